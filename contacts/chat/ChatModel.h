#pragma once
// TChatModel: the rules of one chat window without its widgets: sending lines (escaped,
// linked, wrapped in the input font, enciphered), showing received ones (deciphered,
// reduced to our own markup), typing marks with their 5 s period, the 1 s send lock and
// the buzz. Participants are the other users' UIDs. Main thread only.

#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ObjConvLines.h"
#include "core/runtime/Scheduler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ChatHost;
class TObjEvent;
class TObjTransExec;

class TChatModel {
public:
    static constexpr int kTypingPeriodMs = 5000;
    static constexpr int kSendLockMs = 1000;
    static constexpr int kShakeStepMs = 20;
    static constexpr int kShakeLengthMs = 1000;
    static constexpr int kShakeSound = 4;

    TChatModel(ChatHost &host, TObjTransExec &trans, Scheduler &scheduler, std::unique_ptr<TObjConvLines> lines);
    ~TChatModel();
    TChatModel(const TChatModel &) = delete;
    TChatModel &operator=(const TChatModel &) = delete;

    // The first participant becomes the Owner.
    void AddParticipant(int32_t uid, std::string userName = {});
    void RemoveParticipant(int32_t uid);
    const std::vector<int32_t> &Participants() const { return m_participants; }
    std::string ParticipantName(int32_t uid) const;
    int32_t Owner() const { return m_owner; }
    const std::string &Topic() const { return m_topic; }
    const std::string &ChannelID() const { return m_channel; }
    void SetChannelID(std::string channel) { m_channel = std::move(channel); }
    const std::string &LastSent() const { return m_lastSent; }
    TObjConvLines &Lines() { return *m_lines; }

    // The input changed: typing marks and the send button follow.
    void InputChanged(std::string_view input);
    // Send button or Enter: false when the lock runs or the input holds nothing to send.
    bool SendClicked(std::string_view input, const ChatFont &font);
    bool SendEnabled() const { return m_sendEnabled; }
    // Sends the buzz to every participant and shakes the own window.
    void Buzz();
    bool IsShaking() const;
    // A received chat line (event 51).
    void ReceiveMessage(const TObjEvent &event);
    // Typing states (event 87), delivery reports (event 88), users leaving (event 146) and
    // topics (event 148) for this window's channel. Channel messages count only when
    // their sender is the participant they name.
    void HandleEvent(const TObjEvent &event);
    // The window closes: a running typing period ends with "0".
    void Close();

private:
    void sendLine(std::string_view typed, const ChatFont &font);
    void showLine(std::string_view name, std::string_view cipher);
    void startTyping();
    void endTyping();
    void shake();
    void updateSendButton();

    ChatHost &m_host;
    TObjTransExec &m_trans;
    std::unique_ptr<TObjConvLines> m_lines;
    void notice(const std::string &text);
    bool isParticipant(int32_t uid) const;

    std::vector<int32_t> m_participants;
    std::vector<std::pair<int32_t, std::string>> m_names;
    int32_t m_owner = -1;
    std::string m_topic;
    std::string m_channel;
    std::string m_lastSent;
    std::string m_input;
    bool m_sendEnabled = false;
    bool m_shakePhase = false;
    std::unique_ptr<Scheduler::Timer> m_typingTimer;
    std::unique_ptr<Scheduler::Timer> m_sendLock;
    std::unique_ptr<Scheduler::Timer> m_shakeStep;
    std::unique_ptr<Scheduler::Timer> m_shakeLength;
};

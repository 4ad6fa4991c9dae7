#pragma once
// TChatModel: the rules of one chat window without its widgets: participants and the
// channel they share (invitations, users leaving, the topic), sending lines (escaped,
// linked, wrapped in the input font, enciphered), showing received ones (deciphered,
// reduced to our own markup, one far too long cut to its start), rendering the
// conversation as HTML with emoticons, typing marks with their 5 s period, the 1 s send
// lock, the buzz, delivery failures, the away notice and which buttons are enabled. Lines
// that come in a flood go to the history file together. Participants are the other users.
// Main thread only.

#include "contacts/chat/ChatHost.h"
#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ObjConvLines.h"
#include "core/runtime/Scheduler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObjEvent;
class TObjTransExec;

class TChatModel {
public:
    static constexpr int kTypingPeriodMs = 5000;
    static constexpr int kSendLockMs = 1000;
    static constexpr int kShakeStepMs = 20;
    static constexpr int kShakeLengthMs = 1000;
    static constexpr int kShakeSound = 4;
    // The newest lines a window keeps and shows; older ones stay in the history file only.
    static constexpr int kShownLines = 500;
    // Lines that come faster than this apart go to the history file together.
    static constexpr int kHistoryPaceMs = 100;

    TChatModel(ChatHost &host, TObjTransExec &trans, Scheduler &scheduler, std::unique_ptr<TObjConvLines> lines);
    ~TChatModel();
    TChatModel(const TChatModel &) = delete;
    TChatModel &operator=(const TChatModel &) = delete;

    // The first participant becomes the Owner. Nothing for the own UID or one already here;
    // a user outside the contact list gets a presence subscription.
    void AddParticipant(const ChatParticipant &participant);
    void AddParticipant(int32_t uid, std::string userName = {});
    void RemoveParticipant(int32_t uid);
    const std::vector<int32_t> &Participants() const { return m_participants; }
    const ChatParticipant *Participant(int32_t uid) const;
    std::string ParticipantName(int32_t uid) const;
    // The window is set up: tells the peer (ITYPE 7) with the Owner and the channel.
    void Start();
    // Adds a user to the chat; the window becomes a channel window. channelId names the
    // channel when the window has none yet.
    void Invite(const ChatParticipant &user, const std::string &channelId);
    // The user set a topic: false when it is the current one.
    bool SetTopic(const std::string &topic);

    // "WinCap" with the topic or the participants' names.
    std::string Caption() const;
    struct AwayNotice {
        bool visible = false;
        bool inputEnabled = true;
        int32_t status = 0; // the picture's status (5 blocked) and gender
        int32_t gender = -1;
        std::string html;
    };
    AwayNotice GetAwayNotice() const;
    struct Buttons {
        bool sendFile = false;
        bool invite = false;
        bool call = false;
        bool hangUp = false;
    };
    Buttons GetButtons() const;
    // One line of the conversation as the view shows it: a notice, or a heading above the
    // line's body, which the view indents. Each part is rich text of its own (the body may
    // hold blocks of the peer's markup); emoticon codes become pictures "0".."6".
    struct ShownLine {
        bool notice = false;
        std::string heading; // empty for a notice
        std::string body;
    };
    // Nothing for an index outside the lines.
    ShownLine RenderLine(int index, bool emoticons) const;
    // "info_last_received" with the time of the last line any chat window received, as the
    // language writes it.
    std::string LastReceivedText() const;
    static ConvDateTime LastReceived() { return s_lastReceived; }
    int32_t Owner() const { return m_owner; }
    const std::string &Topic() const { return m_topic; }
    const std::string &ChannelID() const { return m_channel; }
    void SetChannelID(std::string channel) { m_channel = std::move(channel); }
    const std::string &LastSent() const { return m_lastSent; }
    TObjConvLines &Lines() { return *m_lines; }

    // The input holds input now: the send button follows, and a change of its text marks
    // typing (the input emptied by sending is no change: the model emptied it then).
    void InputChanged(std::string_view input);
    // Send button or Enter: false when the lock runs or the input holds nothing to send.
    bool SendClicked(std::string_view input, const ChatFont &font);
    bool SendEnabled() const { return m_sendEnabled; }
    // Sends the buzz to every participant and shakes the own window.
    void Buzz();
    bool IsShaking() const;
    // A received chat line (event 51).
    void ReceiveMessage(const TObjEvent &event);
    // Presence (2), the call state (38), blocking (56), going offline (60, 83), typing
    // states (87), delivery reports (88) and the channel messages (145-148) of this
    // window's channel. Channel messages count only when their sender is the user they
    // name as the one who acted.
    void HandleEvent(const TObjEvent &event);
    // The window closes: a running typing period ends with "0"; in a channel every
    // participant learns that we left.
    void Close();

private:
    void sendLine(std::string_view typed, const ChatFont &font);
    void showLine(std::string_view name, std::string_view cipher);
    void startTyping();
    void endTyping();
    void shake();
    void updateSendButton();
    void userAdded(const TObjEvent &event);
    void peerOpened(const TObjEvent &event);
    void userLeft(const TObjEvent &event);
    void topicArrived(const TObjEvent &event);
    void sendUserAdded(int32_t to, const ChatParticipant &user, bool requestAnswer);
    // A line left this window for every participant.
    void lineSent();
    // Whether this window sent the last line on the channel of a delivery report.
    bool sentLastOn(const std::string &channel) const;

    ChatHost &m_host;
    TObjTransExec &m_trans;
    std::unique_ptr<TObjConvLines> m_lines;
    void notice(const std::string &text);
    void lineAppended();
    // Writes the history lines that wait, then lets those that follow soon wait a moment.
    void writeHistory();
    bool isParticipant(int32_t uid) const;

    std::vector<int32_t> m_participants;
    std::vector<ChatParticipant> m_info; // in the order of m_participants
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
    std::unique_ptr<Scheduler::Timer> m_historyPace;
    // Shared by every chat window of the process.
    static inline ConvDateTime s_lastReceived = 0;
    // A delivery report names only a channel, and every one-to-one window has the empty
    // one: of the windows that sent on a channel, the one that sent last takes its
    // reports. Lines are counted across all windows; each channel keeps the count at its
    // last line, each window the count at its own.
    static inline uint64_t s_linesSent = 0;
    static inline std::map<std::string, uint64_t> s_lastLineOn;
    uint64_t m_sentAt = 0;
    std::string m_sentOn;
};

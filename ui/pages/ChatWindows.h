#pragma once
// TChatWindows: the registry of the open chat windows, in the order of opening. It opens
// the window for a contact or channel (minimised and flashing for an incoming line),
// takes the session's chat lines (event 51) from its event router and routes them to
// them, keeps which of them is inactive, shows a
// contact's history page and closes them all when the session ends. It owns none of the
// session: the requests go through the TransSender, the windows listen on the event
// queue, and what only the main window knows (the call state, the own presence, sending
// files, profiles) comes through ChatWindowsHost.
//
// Needs: everything it takes outlives it. Main thread only.

#include "ui/dialogs/dlg_Chat.h"

#include "core/protocol/EventRouter.h"
#include "ui/calls/SoundEvent.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ChatSettings;
class PromptService;
class QMenu;
class Scheduler;
class TLangMod;
class TObjContactList;
class TObjEvent;
class TObjEventQue;
class TransSender;
class TOwnPresence;
struct Contact;

// What the chat windows need of the window that owns them.
class ChatWindowsHost {
public:
    virtual ~ChatWindowsHost() = default;
    // The signed-in period's contact list; null while no session exists.
    virtual TObjContactList *ChatContacts() = 0;
    virtual bool ChatPhoneIdle() const = 0;
    // Asks for a file and offers it to the user.
    virtual void ChatSendFile(int32_t uid, const QString &userName) = 0;
    virtual void ChatShowProfile(int32_t uid) = 0;
    // The own presence and the menu that changes it.
    virtual TOwnPresence *ChatOwnPresence() = 0;
    virtual void ChatFillStatusMenu(QMenu &menu) = 0;
};

class TChatWindows final : private ChatWinOwner {
public:
    struct Parts {
        TransSender &sender;
        TObjEventQue &queue;
        ChatConnection &connection;
        ChatSettings &settings;
        TLangMod &lang;
        Scheduler &scheduler;
        ChatWindowsHost &host;
        PromptService &prompt;
        // Plays one of the client's sound events.
        std::function<void(SoundEvent sound)> playSound;
    };

    struct ChatWinRec {
        QPointer<TChatWin> ChatWin;
        int32_t UID = -1;
        bool Inactive = true;
    };

    explicit TChatWindows(Parts parts);
    ~TChatWindows() override;
    TChatWindows(const TChatWindows &) = delete;
    TChatWindows &operator=(const TChatWindows &) = delete;

    // The window for the contact and channel, brought up or made; a new one minimised and
    // flashing for an incoming line. Null when a new window could not be set up.
    TChatWin *ShowChatWin(const Contact &contact, const std::string &channel, bool incoming);
    // The last window of that channel, else the last one-to-one window of uid; -1 when none.
    int FindChatWinIndex(int32_t uid, const std::string &channel) const;
    bool HasChatWin(int32_t uid, const std::string &channel) const { return FindChatWinIndex(uid, channel) >= 0; }
    TChatWin *FindChatWin(int32_t uid, const std::string &channel) const;
    bool AnyChatWinHasUser(int32_t uid) const;
    const std::vector<ChatWinRec> &Windows() const { return m_chatWins; }
    // Takes the chat lines of the session whose router this is, until that session ends.
    void Follow(EventRouter &events);
    // A chat line (event 51) from the server: dropped for a user not on the list while
    // only contacts may chat, and for a blocked user no window shows.
    void OnChatMessage(const TObjEvent &event);
    void ReceiveChatLine(const TObjEvent &event);
    // The contact's chat history as a page in the browser.
    void ShowChatHistory(int32_t uid) override;
    // Closes every window at once (their listeners sit in the queue and they use the
    // contact list); one that a font or topic dialog waits over is deleted once that
    // dialog's loop has returned.
    void CloseAll();

private:
    // ChatWinOwner
    void UnregisterChatWin(int32_t uid, const std::string &channel) override;
    void ChatWinActivated(int32_t uid, const std::string &channel) override;
    void ChatWinDeactivated(int32_t uid, const std::string &channel) override;
    bool ChatPhoneIdle() const override { return m_parts.host.ChatPhoneIdle(); }
    void ChatPlaySound(int sound) override;
    void ChatSendFile(int32_t uid, const QString &userName) override { m_parts.host.ChatSendFile(uid, userName); }
    void ChatShowProfile(int32_t uid) override { m_parts.host.ChatShowProfile(uid); }
    TOwnPresence *ChatOwnPresence() override { return m_parts.host.ChatOwnPresence(); }
    void ChatFillStatusMenu(QMenu &menu) override { m_parts.host.ChatFillStatusMenu(menu); }

    Parts m_parts;
    std::vector<ChatWinRec> m_chatWins;
    EventRouter::Route m_events;
};

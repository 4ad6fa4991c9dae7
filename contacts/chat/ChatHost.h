#pragma once
// What the chat model needs of the window and the main window around it: redrawing the
// conversation, the send button, the participant rows, the shake, sounds, the own user,
// the contact list's view of a user, the log and the chat key from the settings. ui/
// implements it; the model never sees a widget.

#include <cstdint>
#include <string>
#include <string_view>

// One other user of a conversation. Texts are Latin-1.
struct ChatParticipant {
    int32_t UID = -1;
    int32_t Age = -1;
    int32_t Gender = -1;
    int32_t Status = 0;
    std::string Username;
};

class ChatHost {
public:
    virtual ~ChatHost() = default;
    // The conversation changed: render it again.
    virtual void ConversationChanged() = 0;
    // One line was added at the end (and the oldest beyond the shown limit dropped):
    // show it after the others.
    virtual void LineAppended() = 0;
    virtual void SendButtonChanged(bool enabled) = 0;
    // Participants, topic or channel changed: caption, topic strip and panel follow.
    virtual void CaptionChanged() = 0;
    // Statuses, the call state or the participants changed: buttons and away notice follow.
    virtual void ButtonsChanged() = 0;
    // Rows of the participant panel.
    virtual void RowAdded(const ChatParticipant &participant) = 0;
    virtual void RowRemoved(int32_t uid) = 0;
    virtual void RowStatusChanged(int32_t uid, int32_t status) = 0;
    // Marks or clears the typing mark on a participant's row.
    virtual void SetTyping(int32_t uid, bool typing) = 0;
    // The session ended: the window closes.
    virtual void CloseRequested() = 0;
    // One step of a shake: move the window by (dx, dy).
    virtual void ShakeStep(int dx, int dy) = 0;
    virtual void PlaySoundEvent(int sound) = 0;
    // The own user's UID and display name for own lines.
    virtual int32_t OwnUID() const = 0;
    virtual std::string OwnAlias() const = 0;
    // The contact list's view of a user: a contact, blocked, its status (0 when unknown).
    virtual bool IsContact(int32_t uid) const = 0;
    virtual bool IsBlocked(int32_t uid) const = 0;
    virtual int32_t ContactStatus(int32_t uid) const = 0;
    // Presence subscriptions for participants outside the contact list.
    virtual void Subscribe(int32_t uid) = 0;
    virtual void Unsubscribe(int32_t uid) = 0;
    // The status's text, Latin-1.
    virtual std::string StatusText(int32_t status) const = 0;
    virtual bool IsPhoneIdle() const = 0;
    // A text of the language module, Latin-1.
    virtual std::string LangText(std::string_view key) const = 0;
    // The key text of the chat cipher (a setting; every client uses the same).
    virtual std::string ChatKey() const = 0;
    // One line for the program's log.
    virtual void Log(const std::string &line) = 0;
};

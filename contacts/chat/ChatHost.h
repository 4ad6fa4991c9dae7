#pragma once
// What the chat model needs of the window and the main window around it: redrawing the
// conversation, the send button, the shake, sounds, the own name and the chat key from
// the settings. ui/ implements it; the model never sees a widget.

#include <cstdint>
#include <string>
#include <string_view>

class ChatHost {
public:
    virtual ~ChatHost() = default;
    // The conversation changed: render it again.
    virtual void ConversationChanged() = 0;
    virtual void SendButtonChanged(bool enabled) = 0;
    // Participants, topic or channel changed: caption, topic strip and panel follow.
    virtual void CaptionChanged() = 0;
    // One step of a shake: move the window by (dx, dy).
    virtual void ShakeStep(int dx, int dy) = 0;
    virtual void PlaySoundEvent(int sound) = 0;
    // The own user's display name for own lines.
    virtual std::string OwnAlias() const = 0;
    // Marks or clears the typing mark on a participant's row.
    virtual void SetTyping(int32_t uid, bool typing) = 0;
    // A text of the language module, Latin-1.
    virtual std::string LangText(std::string_view key) const = 0;
    // The key text of the chat cipher (a setting; every client uses the same).
    virtual std::string ChatKey() const = 0;
};

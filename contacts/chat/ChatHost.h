#pragma once
// What the chat model needs of the window and the main window around it: redrawing the
// conversation, the send button, the shake, sounds, the own name and the chat key from
// the settings. ui/ implements it; the model never sees a widget.

#include <string>

class ChatHost {
public:
    virtual ~ChatHost() = default;
    // The conversation changed: render it again.
    virtual void ConversationChanged() = 0;
    virtual void SendButtonChanged(bool enabled) = 0;
    // One step of a shake: move the window by (dx, dy).
    virtual void ShakeStep(int dx, int dy) = 0;
    virtual void PlaySoundEvent(int sound) = 0;
    // The own user's display name for own lines.
    virtual std::string OwnAlias() const = 0;
    // The key text of the chat cipher (a setting; every client uses the same).
    virtual std::string ChatKey() const = 0;
};

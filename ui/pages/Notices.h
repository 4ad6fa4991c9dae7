#pragma once
// Notices: how a page tells the user of news that the window shows as its alerts (the
// alert pop-up, with a sound where the user chose one). The page decides that there is
// news; the window decides how it shows.

#include <QString>

#include <cstdint>

class Notices {
public:
    virtual ~Notices() = default;
    // A contact came online.
    virtual void ContactCameOnline(int32_t uid, const QString &userName) = 0;
    // Unread voice-mail messages wait (more than none).
    virtual void VoiceMailWaiting(int unread) = 0;
};

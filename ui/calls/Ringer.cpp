// The ring cadence, the shake, the handsets' rings and displays, the PC speaker and the
// media-player pause; see Ringer.h.
#include "ui/calls/Ringer.h"

#include "core/settings/SettingsSlices.h"
#include "ui/calls/CallRules.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"

TRinger::TRinger(Scheduler &scheduler, const CallSettings &settings, RingerParts &parts)
    : m_settings(settings), m_parts(parts)
{
    // The shake timer flips the phase on each step, moving the window +3 and then -3, so every two
    // steps bring it back to where it started.
    m_ringTimer = scheduler.repeatingTimer([this] { RingTick(); });
    m_shakeTimer = scheduler.repeatingTimer([this] {
        m_shakePhase = !m_shakePhase;
        m_parts.Shake(m_shakePhase ? 3 : -3);
    });
    m_burstTimer = scheduler.singleShotTimer([this] { BurstEnded(); });
}

TRinger::~TRinger()
{
    m_ringTimer->stop();
    m_shakeTimer->stop();
    m_burstTimer->stop();
}

void TRinger::StartRinging(RingKind kind, std::function<bool()> due)
{
    m_kind = kind;
    m_due = std::move(due);
    // A new ringing replaces the kind and the due check, rings at once, and then follows the timer
    // every 4 s.
    m_ringTicks = 0;
    RingTick();
    m_ringTimer->start(kRingIntervalMs);
}

void TRinger::RingTick()
{
    // The cadence goes on while the call is in no state that rings, silently.
    if (m_due && !m_due()) {
        // A tick that should not sound is still counted, so RingTicks keeps the cadence count
        // while the call is silent.
        ++m_ringTicks;
        return;
    }
    if (m_kind == RingKind::Incoming) {
        // The burst lasts 1 s; when it ends, BurstEnded stops the shake, switches the USB ringer
        // off and buzzes the PC speaker.
        m_burstTimer->start(kBurstMs);
        if (TUSBPhoneHandler *usb = m_parts.ActiveUsbPhone())
            usb->SetRinger(true);
        if (TYLUHandler *ylu = m_parts.ActiveYlu())
            ylu->SetRing(true);
        // With VIBPHONE and AUTOANS both on, the shake timer is neither started nor stopped.
        if (m_settings.GetVibPhone() && !m_settings.GetAutoAns())
            m_shakeTimer->start(kShakeStepMs);
        else if (!m_settings.GetVibPhone())
            m_shakeTimer->stop();
        if (m_settings.GetSnd1())
            m_parts.PlaySound(SoundEvent::PhoneIn);
    } else {
        // Ring-back only plays its sound; it has no burst, shake or handset ringer.
        m_parts.PlaySound(SoundEvent::PhoneOut);
    }
    ++m_ringTicks;
}

void TRinger::BurstEnded()
{
    m_shakeTimer->stop();
    // A shake left at +3 is undone, so the window returns to its place.
    if (m_shakePhase) {
        m_shakePhase = false;
        m_parts.Shake(-3);
    }
    if (TUSBPhoneHandler *usb = m_parts.ActiveUsbPhone())
        usb->SetRinger(false);
    if (m_settings.GetPcSpeaker())
        m_parts.SpeakerBuzz();
}

void TRinger::StopRinging()
{
    // This is read before the timers stop, because stopping clears it; the USB ringer is still on
    // only while a burst runs, since BurstEnded switches it off otherwise.
    const bool burst = m_burstTimer->isActive();
    m_ringTimer->stop();
    m_burstTimer->stop();
    m_shakeTimer->stop();
    m_due = nullptr;
    if (m_shakePhase) {
        m_shakePhase = false;
        m_parts.Shake(-3);
    }
    if (burst)
        if (TUSBPhoneHandler *usb = m_parts.ActiveUsbPhone())
            usb->SetRinger(false);
    // A ring or ring-back still playing ends with the ringing.
    m_parts.StopSound();
}

void TRinger::Play(CallTone tone)
{
    m_parts.PlaySound(tone == CallTone::Busy ? SoundEvent::PhoneBusy : SoundEvent::PhoneHang);
}

void TRinger::PlayKey(int key)
{
    // Keys 0..9 map to KeySound (events 8..17), star maps to KeyStar and hash to KeyHash; any
    // other key, such as 102 or 103, stays silent.
    const int digit = DtmfForKey(key);
    if (digit < 0)
        return;
    m_parts.PlaySound(digit == 10 ? SoundEvent::KeyStar : digit == 11 ? SoundEvent::KeyHash : KeySound(digit));
}

void TRinger::ShowParty(bool incoming, const std::string &party)
{
    TYLUHandler *ylu = m_parts.ActiveYlu();
    // Without an active YLU handset the party is not shown anywhere.
    if (!ylu)
        return;
    if (incoming)
        ylu->ShowIncomingCall(party);
    else
        ylu->ShowOutgoingCall(party);
}

void TRinger::Talking()
{
    if (TYLUHandler *ylu = m_parts.ActiveYlu())
        ylu->SetTalkMode();
}

void TRinger::HandsetIdle()
{
    if (TYLUHandler *ylu = m_parts.ActiveYlu())
        ylu->ResetToIdle();
}

void TRinger::ClearDisplay()
{
    if (TYLUHandler *ylu = m_parts.ActiveYlu())
        ylu->SetDisplayNumber(std::string());
}

void TRinger::PauseMedia(bool on)
{
    if (on) {
        // A pause is asked for only when PAUSEWA is on, and the flag records it so the resume
        // below does not depend on the setting.
        if (m_settings.GetPauseWa()) {
            m_parts.PauseMediaPlayer(true);
            m_mediaPaused = true;
        }
        return;
    }
    // What was paused resumes, whatever the setting says by now.
    if (m_mediaPaused)
        m_parts.PauseMediaPlayer(false);
    // The flag is cleared even when nothing was paused, so a second resume never reaches the media
    // player.
    m_mediaPaused = false;
}

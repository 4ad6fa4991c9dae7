#pragma once
// TRinger: how calls make themselves heard and felt. An incoming call rings every 4 s:
// a 1 s burst in which the window shakes (VIBPHONE, not with AUTOANS), the ring sound
// plays (SND1) and the COM handset's ringer sounds, then the PC speaker buzzes
// (PCSPEAKER); an outgoing call plays the ring-back every 4 s. The YLU handset shows the
// party and follows the call; a playing media player pauses during the call's audio
// (PAUSEWA). Stopping the ringing stops whatever sound still plays. Main thread only.

#include "core/runtime/Scheduler.h"
#include "ui/calls/CallRoles.h"
#include "ui/calls/SoundEvent.h"

#include <functional>
#include <memory>

class CallSettings;
class TUSBPhoneHandler;
class TYLUHandler;

// The hardware the ringer drives, as the window's sound devices have it.
class RingerParts {
public:
    virtual void PlaySound(SoundEvent sound) = 0;
    virtual void StopSound() = 0;
    // The active handsets; null when none is active.
    virtual TUSBPhoneHandler *ActiveUsbPhone() = 0;
    virtual TYLUHandler *ActiveYlu() = 0;
    virtual void SpeakerBuzz() = 0;
    // Pauses a playing media player (true) or resumes the one paused here (false).
    virtual void PauseMediaPlayer(bool pause) = 0;
    // Moves the window by step pixels right and down.
    virtual void Shake(int step) = 0;

protected:
    ~RingerParts() = default;
};

class TRinger final : public CallAlerts {
public:
    static constexpr int kRingIntervalMs = 4000;
    static constexpr int kBurstMs = 1000;
    static constexpr int kShakeStepMs = 20;

    TRinger(Scheduler &scheduler, const CallSettings &settings, RingerParts &parts);
    ~TRinger();

    void StartRinging(RingKind kind, std::function<bool()> due) override;
    void StopRinging() override;
    void Play(CallTone tone) override;
    void PlayKey(int key) override;
    void ShowParty(bool incoming, const std::string &party) override;
    void Talking() override;
    void HandsetIdle() override;
    void ClearDisplay() override;
    void PauseMedia(bool on) override;

    bool Ringing() const { return m_ringTimer->isActive(); }
    // Ring cadence ticks since the ringing started.
    int RingTicks() const { return m_ringTicks; }

private:
    void RingTick();
    void BurstEnded();

    const CallSettings &m_settings;
    RingerParts &m_parts;
    RingKind m_kind = RingKind::Incoming;
    std::function<bool()> m_due;
    int m_ringTicks = 0;
    // A media player was asked to pause for the call's audio and has not been resumed.
    bool m_mediaPaused = false;
    bool m_shakePhase = false;
    std::unique_ptr<Scheduler::Timer> m_ringTimer, m_shakeTimer, m_burstTimer;
};

// Beeps and the buzz as timed tone sequences.
#include "voice/sounds/PcSpeaker.h"

TPcSpeaker::TPcSpeaker(std::unique_ptr<SpeakerBackend> device, Scheduler &scheduler, std::function<void()> desktopBeep)
    : m_device(std::move(device)), m_desktopBeep(std::move(desktopBeep))
{
    // The one timer drives both beeps and the buzz, so starting either restarts it and replaces
    // whatever was pending.
    m_timer = scheduler.singleShotTimer([this] { Step(); });
}

TPcSpeaker::~TPcSpeaker()
{
    // The timer is released before the speaker is silenced with tone(0).
    m_timer.reset();
    if (m_device)
        m_device->tone(0);
}

void TPcSpeaker::SpeakerTone(int hz)
{
    if (hz <= 18 || !m_device)
        return;
    m_device->tone(hz);
}

void TPcSpeaker::SpeakerBeep(int hz, int ms)
{
    if (!m_device) {
        if (m_desktopBeep)
            m_desktopBeep();
        return;
    }
    if (hz <= 18)
        return;
    // Clearing the count lets a beep cut short a running buzz: when the timer fires, Step sees no
    // tones left and silences.
    m_buzzLeft = 0;
    SpeakerTone(hz);
    // A length of 0 or less still runs 1 ms, so Step always ends the tone.
    m_timer->start(ms > 0 ? ms : 1);
}

void TPcSpeaker::SpeakerBuzz()
{
    if (!m_device) {
        if (m_desktopBeep)
            m_desktopBeep();
        return;
    }
    m_buzzLeft = kBuzzTones;
    SpeakerTone(kBuzzHz);
    m_timer->start(kBuzzToneMs);
}

void TPcSpeaker::Step()
{
    // Counting down from 51, fifty more tones follow the first, about 765 ms in all.
    if (m_buzzLeft > 1) {
        --m_buzzLeft;
        SpeakerTone(kBuzzHz);
        m_timer->start(kBuzzToneMs);
        return;
    }
    m_buzzLeft = 0;
    // tone(0) is sent directly because SpeakerTone ignores frequencies of 18 Hz and below.
    m_device->tone(0);
}

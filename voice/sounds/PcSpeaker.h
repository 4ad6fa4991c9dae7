#pragma once
// The incoming-call buzz and single beeps on the PC speaker. Tones run on Scheduler
// timers, so the main loop keeps running; without a speaker device a buzz or beep is one
// desktop beep instead.

#include "core/runtime/Scheduler.h"
#include "platform/audio/PcSpeaker.h"

#include <functional>
#include <memory>

class TPcSpeaker {
public:
    static constexpr int kBuzzTones = 51;
    static constexpr int kBuzzHz = 800;
    static constexpr int kBuzzToneMs = 15;

    // device may be null; desktopBeep is the window's beep.
    TPcSpeaker(std::unique_ptr<SpeakerBackend> device, Scheduler &scheduler, std::function<void()> desktopBeep);
    ~TPcSpeaker();

    bool HasDevice() const { return m_device != nullptr; }
    // One tone of hz for ms.
    void SpeakerBeep(int hz, int ms);
    // 51 tones of 800 Hz, 15 ms each; a buzz asked for while one runs starts it over.
    void SpeakerBuzz();
    // Starts a tone; 18 Hz and below are not a tone the speaker can make.
    void SpeakerTone(int hz);
    bool IsBuzzing() const { return m_buzzLeft > 0; }

private:
    void Step();

    std::unique_ptr<SpeakerBackend> m_device;
    std::function<void()> m_desktopBeep;
    std::unique_ptr<Scheduler::Timer> m_timer;
    int m_buzzLeft = 0;
};

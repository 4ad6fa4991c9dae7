// Run-time choice of the audio backend.
#include "platform/audio/WaveBackend.h"

#include "platform/audio/AlsaAudio.h"
#include "platform/audio/FakeAudio.h"
#include "platform/audio/NullAudio.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

WaveBackendChoice chooseWaveBackend(const char *value)
{
    const std::string asked = value ? value : "";
    if (asked == "fake")
        return {std::make_shared<FakeAudio>(FakeAudio::Options{.realClock = true}), ""};
    if (asked == "null")
        return {std::make_shared<NullAudio>(), ""};
    std::string note;
    if (!asked.empty() && asked != "alsa")
        note = "ZELVO_AUDIO=" + asked + " is not alsa, fake or null; using alsa. ";
    if (!AlsaAudio::canOpen("default"))
        return {std::make_shared<NullAudio>(), note + "No sound card opens; audio goes to the null device."};
    return {std::make_shared<AlsaAudio>(), note};
}

std::shared_ptr<WaveBackend> defaultWaveBackend()
{
    static std::once_flag once;
    static std::shared_ptr<WaveBackend> backend;
    std::call_once(once, [] {
        auto choice = chooseWaveBackend(std::getenv("ZELVO_AUDIO"));
        if (!choice.note.empty())
            std::fprintf(stderr, "audio: %s\n", choice.note.c_str());
        backend = choice.backend;
    });
    return backend;
}

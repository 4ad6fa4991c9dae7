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

namespace {

// The process's backend, chosen when it is first asked anything: opening a sound card to
// see whether one works (and reading the sound system's configuration for it) waits
// until a sound plays or a call starts, not for the program's start.
class FirstUseWaveBackend final : public WaveBackend {
public:
    std::string name() const override { return chosen().name(); }
    int deviceCount(WaveDirection direction) override { return chosen().deviceCount(direction); }
    int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
             std::unique_ptr<WaveStream> &stream) override
    {
        return chosen().open(direction, deviceId, pcmFormat, std::move(callback), stream);
    }
    bool deviceOpens(WaveDirection direction, int deviceId) override
    {
        return chosen().deviceOpens(direction, deviceId);
    }

private:
    // Any thread may ask first.
    WaveBackend &chosen() const
    {
        std::call_once(m_once, [this] {
            WaveBackendChoice choice = chooseWaveBackend(std::getenv("ZELVO_AUDIO"));
            if (!choice.note.empty())
                std::fprintf(stderr, "audio: %s\n", choice.note.c_str());
            m_backend = std::move(choice.backend);
        });
        return *m_backend;
    }

    mutable std::once_flag m_once;
    mutable std::shared_ptr<WaveBackend> m_backend;
};

} // namespace

std::shared_ptr<WaveBackend> defaultWaveBackend()
{
    static const std::shared_ptr<WaveBackend> backend = std::make_shared<FirstUseWaveBackend>();
    return backend;
}

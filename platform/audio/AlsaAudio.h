#pragma once
// The ALSA backend: one I/O thread per open device runs snd_pcm_readi/writei over the
// queued headers and returns each one done. Device -1 is the default PCM (normally
// "default"); other ids index the PCM names of snd_device_name_hint.

#include "platform/audio/WaveBackend.h"

#include <string>
#include <vector>

class AlsaAudio : public WaveBackend {
public:
    explicit AlsaAudio(std::string defaultDevice = "default") : m_defaultDevice(std::move(defaultDevice)) {}

    std::string name() const override { return "alsa"; }
    int deviceCount(WaveDirection direction) override;
    int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
             std::unique_ptr<WaveStream> &stream) override;
    bool deviceOpens(WaveDirection direction, int deviceId) override;

    // The PCM names ALSA lists for a direction, in the order device ids use.
    static std::vector<std::string> deviceNames(WaveDirection direction);
    // Whether a PCM of that name opens now (a card the sound server holds does not).
    static bool canOpen(const std::string &device, WaveDirection direction = WaveDirection::Playback);

private:
    std::string m_defaultDevice;
};

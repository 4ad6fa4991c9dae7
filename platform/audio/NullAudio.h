#pragma once
// The silent backend: capture yields silence, playback is discarded, both at the real
// pace of the audio. Used when no sound card opens.

#include "platform/audio/WaveBackend.h"

class NullAudio : public WaveBackend {
public:
    std::string name() const override { return "null"; }
    int deviceCount(WaveDirection) override { return 1; }
    int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
             std::unique_ptr<WaveStream> &stream) override;
    bool deviceOpens(WaveDirection, int deviceId) override { return deviceId == -1 || deviceId == 0; }
};

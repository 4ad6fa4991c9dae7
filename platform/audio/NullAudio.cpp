// Silent backend.
#include "platform/audio/NullAudio.h"

#include "platform/audio/PacedStream.h"

int NullAudio::open(WaveDirection direction, int deviceId, const WavePcmSpec &spec, WaveCallback callback,
                    std::unique_ptr<WaveStream> &stream)
{
    if (deviceId < -1 || deviceId >= 1)
        return kWaveErrBadDeviceId;
    if (spec.rate == 0 || spec.channels == 0 || (spec.bits != 8 && spec.bits != 16))
        return kWaveErrBadFormat;
    auto paced = std::make_unique<PacedStream>(direction, spec, callback, 0.0);
    if (callback)
        callback(WaveNotice::Opened, nullptr);
    stream = std::move(paced);
    return kWaveOk;
}

// Silent backend.
#include "platform/audio/NullAudio.h"

#include "platform/audio/PacedStream.h"

// Opened is sent before the caller's stream is set, so a callback that wants the stream cannot get
// it from that notice.
int NullAudio::open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
                    std::unique_ptr<WaveStream> &stream)
{
    // Only -1, the default, and 0 pass: the one device this backend reports.
    if (deviceId < -1 || deviceId >= 1)
        return kWaveErrBadDeviceId;
    if (pcmFormat.rate == 0 || pcmFormat.channels == 0 || (pcmFormat.bits != 8 && pcmFormat.bits != 16))
        return kWaveErrBadFormat;
    auto paced = std::make_unique<PacedStream>(direction, pcmFormat, callback, 0.0);
    if (callback)
        callback(WaveNotice::Opened, nullptr);
    stream = std::move(paced);
    return kWaveOk;
}

// ALSA streams: non-blocking PCM, polled with a short wait so that close and reset are
// never held up by a device that stopped moving.
#include "platform/audio/AlsaAudio.h"

#include "platform/audio/AlsaLibrary.h"
#include "platform/audio/QueuedStream.h"

#include <alloca.h>
#include <cstring>

using platform::alsa;

namespace {

// A wait slice short enough that close() returns promptly.
constexpr int kPollMs = 50;

// One open PCM driven by the I/O thread that QueuedStream runs. Each queued header goes to
// transfer, which moves its frames with snd_pcm_readi or snd_pcm_writei. The stream owns the
// handle and closes it when destroyed.
class AlsaStream : public QueuedStream {
public:
    AlsaStream(snd_pcm_t *pcm, WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback)
        : QueuedStream(direction, pcmFormat, std::move(callback)), m_pcm(pcm)
    {
        // The thread is started only after m_pcm is set, because the transfers it runs use the
        // handle.
        startThread();
    }
    ~AlsaStream() override
    {
        close();
        alsa().snd_pcm_close(m_pcm);
    }
    int start() override
    {
        // A capture PCM is started explicitly here. A playback PCM is left to begin with its first
        // write.
        if (direction() == WaveDirection::Capture)
            alsa().snd_pcm_start(m_pcm);
        return QueuedStream::start();
    }

protected:
    // Only whole frames move. With 16-bit stereo (4-byte frames) and a 4410-byte buffer, total is
    // 1102 frames and the last 2 bytes are left alone. The result is true only when every frame
    // went through, and false after an interruption or a failed recovery.
    bool transfer(WaveBufferHeader *header) override
    {
        const uint32_t frameSize = frameBytes();
        const snd_pcm_uframes_t total = header->bufferLength / frameSize;
        snd_pcm_uframes_t done = 0;
        while (done < total) {
            if (interrupted())
                break;
            uint8_t *at = header->data + done * frameSize;
            snd_pcm_sframes_t n = direction() == WaveDirection::Capture
                                      ? alsa().snd_pcm_readi(m_pcm, at, total - done)
                                      : alsa().snd_pcm_writei(m_pcm, at, total - done);
            // The PCM is non-blocking, so a device that is not ready returns -EAGAIN. Waiting at
            // most kPollMs before retrying means interrupted() is rechecked at that pace.
            if (n == -EAGAIN) {
                alsa().snd_pcm_wait(m_pcm, kPollMs);
                continue;
            }
            if (n < 0) {
                // Over- or underrun, or a suspended device: recover and go on.
                if (alsa().snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0)
                    break;
                // A recovered capture PCM is started again, as start() did at first.
                if (direction() == WaveDirection::Capture)
                    alsa().snd_pcm_start(m_pcm);
                continue;
            }
            // ALSA may accept fewer frames than asked, and the next pass resumes right after them.
            done += static_cast<snd_pcm_uframes_t>(n);
        }
        if (direction() == WaveDirection::Capture)
            header->bytesRecorded = static_cast<uint32_t>(done * frameSize);
        return done == total;
    }

private:
    snd_pcm_t *m_pcm;
};

// ALSA prints its configuration errors itself; without a sound card that is a screenful at
// every probe, while the caller reports the outcome in one line.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

void silenceAlsaErrors()
{
    // A function-local static runs its initializer once, even with concurrent callers, so the
    // library-wide handler is installed by the first probe or open and never again.
    static const bool once = [] {
        alsa().snd_lib_error_set_handler(quietAlsa);
        return true;
    }();
    (void)once;
}

} // namespace

// An entry without IOID serves both directions and is listed for each. The list is read anew on
// every call, so device ids follow what ALSA lists at that moment. A missing library or a failed
// hint query gives an empty list.
std::vector<std::string> AlsaAudio::deviceNames(WaveDirection direction)
{
    std::vector<std::string> names;
    if (!alsa().ok)
        return names;
    silenceAlsaErrors();
    void **hints = nullptr;
    if (alsa().snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return names;
    const char *wanted = direction == WaveDirection::Capture ? "Input" : "Output";
    for (void **h = hints; *h; ++h) {
        char *name = alsa().snd_device_name_get_hint(*h, "NAME");
        char *ioid = alsa().snd_device_name_get_hint(*h, "IOID");
        if (name && (!ioid || std::strcmp(ioid, wanted) == 0))
            names.emplace_back(name);
        free(name);
        free(ioid);
    }
    alsa().snd_device_name_free_hint(hints);
    return names;
}

int AlsaAudio::deviceCount(WaveDirection direction) { return static_cast<int>(deviceNames(direction).size()); }

bool AlsaAudio::canOpen(const std::string &device, WaveDirection direction)
{
    if (!alsa().ok)
        return false;
    silenceAlsaErrors();
    snd_pcm_t *pcm = nullptr;
    const auto kind = direction == WaveDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    // Opened non-blocking, so a device held by another client fails at once instead of waiting.
    if (alsa().snd_pcm_open(&pcm, device.c_str(), kind, SND_PCM_NONBLOCK) < 0)
        return false;
    alsa().snd_pcm_close(pcm);
    return true;
}

// -1 is the default PCM. Any other id must index the current list, so a negative id or one past
// its end gives false.
bool AlsaAudio::deviceOpens(WaveDirection direction, int deviceId)
{
    if (deviceId == -1)
        return canOpen(m_defaultDevice, direction);
    const auto names = deviceNames(direction);
    return deviceId >= 0 && deviceId < static_cast<int>(names.size())
           && canOpen(names[static_cast<size_t>(deviceId)], direction);
}

// Checks run in order: the id, then the format, then the library. -EBUSY from snd_pcm_open maps to
// kWaveErrAllocated and any other open failure to kWaveErrBadDeviceId. A rejected hardware setup
// closes the handle and gives kWaveErrBadFormat.
int AlsaAudio::open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
                    std::unique_ptr<WaveStream> &stream)
{
    std::string device = m_defaultDevice;
    if (deviceId != -1) {
        const auto names = deviceNames(direction);
        if (deviceId < 0 || deviceId >= static_cast<int>(names.size()))
            return kWaveErrBadDeviceId;
        device = names[static_cast<size_t>(deviceId)];
    }
    // Only 8-bit unsigned and 16-bit signed little-endian samples are mapped to ALSA formats
    // below.
    if (pcmFormat.rate == 0 || pcmFormat.channels == 0 || (pcmFormat.bits != 8 && pcmFormat.bits != 16))
        return kWaveErrBadFormat;
    if (!alsa().ok)
        return kWaveErrBadDeviceId;
    silenceAlsaErrors();
    snd_pcm_t *pcm = nullptr;
    const auto kind = direction == WaveDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    int err = alsa().snd_pcm_open(&pcm, device.c_str(), kind, SND_PCM_NONBLOCK);
    if (err < 0)
        return err == -EBUSY ? kWaveErrAllocated : kWaveErrBadDeviceId;

    snd_pcm_hw_params_t *hw = nullptr;
    // The parameter block's size is known only at run time, so it is allocated on the stack and
    // lives until open returns.
    hw = static_cast<snd_pcm_hw_params_t *>(alloca(alsa().snd_pcm_hw_params_sizeof()));
    std::memset(hw, 0, alsa().snd_pcm_hw_params_sizeof());
    unsigned int rate = pcmFormat.rate;
    const uint32_t frameBytes = pcmFormat.channels * (pcmFormat.bits / 8);
    // The period divides the chunk, so a chunk is always a whole number of periods.
    snd_pcm_uframes_t chunkFrames = pcmFormat.chunkBytes ? pcmFormat.chunkBytes / frameBytes : rate / 25;
    snd_pcm_uframes_t period = chunkFrames % 4 == 0   ? chunkFrames / 4
                               : chunkFrames % 2 == 0 ? chunkFrames / 2
                                                      : chunkFrames;
    snd_pcm_uframes_t buffer = chunkFrames * 4;
    int dir = 0;
    if (alsa().snd_pcm_hw_params_any(pcm, hw) < 0
        || alsa().snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0
        || alsa().snd_pcm_hw_params_set_format(pcm, hw, pcmFormat.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)
               < 0
        || alsa().snd_pcm_hw_params_set_channels(pcm, hw, pcmFormat.channels) < 0
        || alsa().snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0) {
        alsa().snd_pcm_close(pcm);
        return kWaveErrBadFormat;
    }
    // Period and buffer sizes are requests ALSA may round. Their results are not checked, so only
    // the final snd_pcm_hw_params call can fail the open.
    alsa().snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    alsa().snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (alsa().snd_pcm_hw_params(pcm, hw) < 0 || alsa().snd_pcm_prepare(pcm) < 0) {
        alsa().snd_pcm_close(pcm);
        return kWaveErrBadFormat;
    }
    // The stream takes ownership of pcm. The Opened notice follows once the stream is in place.
    stream = std::make_unique<AlsaStream>(pcm, direction, pcmFormat, callback);
    if (callback)
        callback(WaveNotice::Opened, nullptr);
    return kWaveOk;
}

#pragma once
// The wave backend interface under the capture and playback devices: a device opens a
// stream, hands it buffer headers (capture: to fill, playback: to play) and gets each one
// back through the callback, marked done, on the stream's own thread. AlsaAudio,
// FakeAudio and NullAudio implement it; ZELVO_AUDIO picks one at run time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class WaveDirection { Capture, Playback };

struct WavePcmSpec {
    uint32_t rate = 8000;
    uint16_t bits = 16;
    uint16_t channels = 1;
    uint32_t chunkBytes = 0; // the device's chunk; the hardware period is chosen to divide it
};

// Header status flags, as the devices test them.
constexpr uint32_t kWaveHeaderDone = 0x01;
constexpr uint32_t kWaveHeaderPrepared = 0x02;
constexpr uint32_t kWaveHeaderInQueue = 0x10;

struct WaveBufferHeader {
    uint8_t *data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    void *user = nullptr;
    std::atomic<uint32_t> flags{0};
};

enum class WaveNotice { Opened, Done, Closed };
// Opened and Closed confirm the stream's state; Done returns one header, which the owner
// may free at once (the callback must not touch it). Runs on the
// stream's thread (Opened may come from open() itself); it must not close the stream.
using WaveCallback = std::function<void(WaveNotice, WaveBufferHeader *)>;

// Result codes follow the multimedia numbering the devices report (texts in voice/).
constexpr int kWaveOk = 0;
constexpr int kWaveErrUnspecified = 1;
constexpr int kWaveErrBadDeviceId = 2;
constexpr int kWaveErrAllocated = 4;
constexpr int kWaveErrInvalidHandle = 5;
constexpr int kWaveErrInvalidParam = 11;
constexpr int kWaveErrBadFormat = 32;

class WaveStream {
public:
    virtual ~WaveStream() = default;
    // Queues a header: capture fills bufferLength bytes, playback plays them.
    virtual int add(WaveBufferHeader *header) = 0;
    // Capture: starts recording into the queued headers (playback starts on add).
    virtual int start() = 0;
    // Returns every queued header as done (unfilled ones with what they hold).
    virtual int reset() = 0;
    // Stops the stream's thread and confirms with Closed. Not from the callback.
    virtual int close() = 0;
    // Frames captured or played so far.
    virtual uint64_t position() const = 0;
};

class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    virtual std::string name() const = 0;
    virtual int deviceCount(WaveDirection direction) = 0;
    // id -1 is the default device.
    virtual int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
                     std::unique_ptr<WaveStream> &stream) = 0;
    // Whether the device opens now, tried and let go at once: false for a device that
    // does not exist or that another program holds (a sound server, say).
    virtual bool deviceOpens(WaveDirection direction, int deviceId) = 0;
};

struct WaveBackendChoice {
    std::shared_ptr<WaveBackend> backend;
    std::string note; // one log line when the choice differs from what was asked
};

// "alsa" (also empty or unset), "fake" or "null"; alsa falls back to null when no sound
// card opens.
WaveBackendChoice chooseWaveBackend(const char *value);
// The process's backend, chosen once from ZELVO_AUDIO when it is first used (so no sound
// card is opened before then); the note goes to stderr once.
std::shared_ptr<WaveBackend> defaultWaveBackend();

/*
 * Wraps a platform wave backend in stream devices. Each unaWaveHeader owns a byte buffer and the
 * backend buffer header that points into it. A device's worker thread wakes on backend Done
 * notices or incoming data, takes the returned headers in order and passes each one to the
 * subclass's serviceHeader. Capture keeps a fixed number of buffers queued, delivers what they
 * recorded and gates it through a volume-based silence detector. Playback queues chunks from its
 * input queue only once enough data is waiting. Event handlers are set under a mutex and copied
 * out by the worker thread before it calls them.
 */
#pragma once
// The wave devices over a WaveBackend: the device base with its worker loop, capture
// (`unaWaveInDevice`, with the silence detector) and playback (`unaWaveOutDevice`).

#include "platform/audio/WaveBackend.h"
#include "voice/devices/MsAcmStreamDevice.h"

#include <functional>
#include <memory>

// One device buffer. The flag helpers read and change the backend header's flags atomically, so
// they can be used while the backend updates other bits.
class unaWaveHeader : public unaMsAcmDeviceHeader {
public:
    unaWaveHeader(unaMsAcmStreamDevice *device, uint32_t size, const uint8_t *data = nullptr);
    void reset() override;
    bool isDone() const override;
    bool isInQueue() const override;
    void setStatusFlag(uint32_t flag, bool on) override;

    WaveBufferHeader &wave() { return m_wave; }
    uint8_t *data() { return m_buffer.data(); }
    uint32_t capacity() const { return static_cast<uint32_t>(m_buffer.size()); }

private:
    // Its data pointer and user back-pointer are set once, by the constructor.
    WaveBufferHeader m_wave;
    // Sized at construction and never resized, because the backend header keeps a raw pointer into
    // it.
    std::vector<uint8_t> m_buffer;
};

// Adds a backend stream and a worker loop to the stream device. Subclasses choose the direction in
// doOpen and react to buffers in serviceHeader.
class unaWaveDevice : public unaMsAcmStreamDevice {
public:
    ~unaWaveDevice() override;
    int deviceId() const { return m_deviceId; }
    bool mapped() const { return m_mapped; }
    bool direct() const { return m_direct; }
    void setMapped(bool v) { m_mapped = v; }
    void setDirect(bool v) { m_direct = v; }
    int getErrorTextCode() const { return 0; }

protected:
    unaWaveDevice(std::shared_ptr<WaveBackend> backend, int deviceId, bool hasIn, bool hasOut, int32_t overNum,
                  bool direct, bool mapped);

    // Waits on m_anyEvent for one chunk period, drains the headers returned in order, and ends
    // with a serviceHeader call that has no header.
    void execute() override;
    // Hands a prepared header to the device.
    virtual int addHeader(unaWaveHeader *header);
    // Called for each returned header in order, and once more without one.
    virtual bool serviceHeader(unaWaveHeader *header, bool fromDevice);
    virtual void onThreadStart() {}
    virtual void onThreadExit() {}
    int prepareHeader(unaMsAcmDeviceHeader *header) override;
    int unprepareHeader(unaMsAcmDeviceHeader *header) override;
    void abandonHeaders() override;
    int doClose(int timeout) override;
    // Opens the backend stream for a direction with the given format.
    int openStream(WaveDirection direction, const WaveFormat &format);
    // Null before a successful open and after doClose.
    WaveStream *stream() { return m_stream.get(); }
    WaveBackend *backend() { return m_backend.get(); }

private:
    std::shared_ptr<WaveBackend> m_backend;
    std::unique_ptr<WaveStream> m_stream;
    int m_deviceId;
    bool m_mapped;
    bool m_direct;
    // Set whenever the device or data-in event is set, so the worker waits on this one event.
    AutoResetEvent m_anyEvent;
};

// sender, in/out passThrough (whether the input is active).
using unaWaveInOnThresholdEvent = std::function<void(class unaWaveInDevice *sender, bool &passThrough)>;

class unaWaveInDevice : public unaWaveDevice {
public:
    explicit unaWaveInDevice(int deviceId = -1, int32_t overNum = 5, bool direct = false, bool mapped = false,
                             std::shared_ptr<WaveBackend> backend = nullptr);
    ~unaWaveInDevice() override;

    bool primaryIsSource() const override { return false; }
    int64_t getPosition() override;
    void setMinVolumeLevel(uint32_t level);
    uint32_t minVolumeLevel() const { return m_minVolumeLevel.load(); }
    void setMinActiveTime(uint32_t ms) { m_minActiveTime.store(ms); }
    uint32_t minActiveTime() const { return m_minActiveTime.load(); }
    void setOnThreshold(unaWaveInOnThresholdEvent handler);
    bool isSilent() const { return m_silent.load(); }
    // The silence detector's clock in ms (tests inject one).
    void setClock(std::function<long long()> clock) { m_clock = std::move(clock); }

protected:
    int doOpen(uint32_t flags) override;
    int afterOpen() override;
    bool serviceHeader(unaWaveHeader *header, bool fromDevice) override;
    bool inspectData(const uint8_t *data, uint32_t size) override;
    void onThreadStart() override;
    void onThreadExit() override;

private:
    // Tops the device up to the capture buffer count, using the given header first.
    void addBuffers(unaWaveHeader *given);

    // Zero turns the silence detector off. Any other value is the per-channel volume at or above
    // which input counts as active.
    std::atomic<uint32_t> m_minVolumeLevel{0};
    // How long, in ms, quiet input must last before it is marked silent.
    std::atomic<uint32_t> m_minActiveTime{100};
    long long m_quietSince = 0; // 0: the timer is not running
    std::atomic<bool> m_silent{false};
    // m_lastReported is the activity last passed to the handler, and m_noReportYet forces the
    // first report after open.
    bool m_lastReported = false;
    bool m_noReportYet = true;
    // The value the handler left in passThrough, which is returned until the next report.
    bool m_reportedValue = true;
    std::mutex m_thresholdMutex;
    unaWaveInOnThresholdEvent m_onThreshold;
    // A clock that returns 0 is read as 1, because 0 means that no quiet timer is running.
    std::function<long long()> m_clock = steadyMs;
};

using unaWaveOutFeedEvent = std::function<void(class unaWaveOutDevice *device, const uint8_t *data, uint32_t size)>;

// Playback. Input written to the device is cut into chunk-sized headers and queued to the backend
// a few at a time.
class unaWaveOutDevice : public unaWaveDevice {
public:
    explicit unaWaveOutDevice(int deviceId = -1, int32_t overNum = 5, bool direct = false, bool mapped = false,
                              std::shared_ptr<WaveBackend> backend = nullptr);
    ~unaWaveOutDevice() override;

    bool primaryIsSource() const override { return true; }
    bool flush(bool wait) override;
    int64_t getPosition() override;
    uint64_t underruns() const { return m_underruns.load(); }
    void setOnFeedChunk(unaWaveOutFeedEvent handler);
    void setOnFeedDone(unaWaveOutFeedEvent handler);

protected:
    int doOpen(uint32_t flags) override;
    int afterOpen() override;
    bool serviceHeader(unaWaveHeader *header, bool fromDevice) override;
    void onThreadStart() override;
    void onThreadExit() override;

private:
    // Counts feed attempts refused while no header was queued.
    std::atomic<uint64_t> m_underruns{0};
    std::mutex m_feedMutex;
    unaWaveOutFeedEvent m_onFeedChunk, m_onFeedDone;
};

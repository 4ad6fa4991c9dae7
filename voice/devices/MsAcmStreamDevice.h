#pragma once
// The chunk stream device: moves audio between an input queue, a device (system, codec or
// software) and an output queue in fixed-size chunks on its own worker thread. Wave
// devices, codecs and the software devices derive from it.

#include "voice/base/ChunkQueue.h"
#include "voice/base/Sync.h"
#include "voice/base/VoiceThread.h"
#include "voice/base/WaveFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class unaMsAcmStreamDevice;

// One buffer on its trip through a device; delivered in sequence order.
class unaMsAcmDeviceHeader {
public:
    explicit unaMsAcmDeviceHeader(unaMsAcmStreamDevice *device) : m_device(device) {}
    virtual ~unaMsAcmDeviceHeader() = default;

    // A new sequence number for the next trip; no longer free.
    virtual void reset();
    virtual bool isDone() const = 0;
    virtual bool isInQueue() const = 0;
    virtual void setStatusFlag(uint32_t flag, bool on) = 0;
    int prepare();
    int unprepare();

    unaMsAcmStreamDevice *device() const { return m_device; }
    int32_t seq() const { return m_seq; }
    bool isFree() const { return m_free.load(); }
    void setFree(bool value) { m_free.store(value); }

private:
    unaMsAcmStreamDevice *m_device;
    int32_t m_seq = 0;
    bool m_needNewSeq = true;
    std::atomic<bool> m_free{true};
};

using unaOnNewDataEvent = std::function<void(unaMsAcmStreamDevice *device, const uint8_t *data, uint32_t size)>;

class unaMsAcmStreamDevice : public VoiceThread {
public:
    ~unaMsAcmStreamDevice() override;

    // Stores a copy of the format for one side and sizes that side's chunk.
    virtual bool setFormat(bool isSource, const WaveFormat &format);
    virtual int open(bool queryOnly = false, int timeout = 10000, uint32_t flags = 0);
    virtual int close(int timeout = 10000);
    virtual std::string getErrorText(int code) const { return GetErrorText(code); }
    virtual int64_t getPosition();
    virtual bool flush(bool wait)
    {
        (void)wait;
        return true;
    }
    virtual bool primaryIsSource() const = 0;
    virtual void setRealTime(bool value) { m_realTime.store(value); }

    uint32_t write(const void *data, uint32_t size);
    uint32_t readOut(void *buffer, uint32_t size);
    uint32_t getAvailableSize(bool isInput);
    bool isOpen() const { return m_handle.load() != nullptr; }
    void setCalcVolume(bool value);
    bool calcVolume() const { return m_calcVolume.load(); }
    uint32_t getChannelVolume(uint32_t channel) const;
    void setInOverNum(int32_t n);
    void setOutOverNum(int32_t n);
    bool setPrimaryFormat(const WaveFormat &format) { return setFormat(primaryIsSource(), format); }
    bool setPcmFormat(uint32_t rate, uint16_t bits, uint16_t channels)
    {
        return setPrimaryFormat(MakePcmFormat(rate, bits, channels));
    }
    // Replaces a queue under the thread lock; null removes it.
    void assignQueue(bool isInput, std::shared_ptr<ChunkQueue> queue);
    void setOnNewData(unaOnNewDataEvent handler);

    uint64_t inBytes() const { return m_inBytes.load(); }
    uint64_t outBytes() const { return m_outBytes.load(); }
    uint64_t skippedBytes() const { return m_skippedBytes.load(); }
    uint64_t droppedInBytes() const { return m_droppedInBytes.load(); }
    uint64_t droppedOutBytes() const { return m_droppedOutBytes.load(); }
    uint32_t chunkSize() const { return m_chunkSize.load(); }
    uint32_t secondaryChunkSize() const { return m_secondaryChunkSize.load(); }
    uint32_t chunksPerSecond() const { return m_chunksPerSecond.load(); }
    int32_t waitPeriod() const { return m_waitPeriod.load(); }
    uint32_t maxInBytes() const { return m_maxInBytes.load(); }
    uint32_t maxOutBytes() const { return m_maxOutBytes.load(); }
    bool closing() const { return m_closing.load(); }
    bool flushing() const { return m_flushing.load(); }
    bool realTime() const { return m_realTime.load(); }
    uint32_t queuedHeaders() const { return m_queuedHeaders.load(); }
    size_t headerCount();
    WaveFormat srcFormat();
    WaveFormat dstFormat();
    std::string srcFormatText();
    std::string dstFormatText();
    AutoResetEvent &dataOutEvent() { return m_dataOutEvent; }
    AutoResetEvent &dataInEvent() { return m_dataInEvent; }
    AutoResetEvent &deviceEvent() { return m_deviceEvent; }

    // A chunk never exceeds this, whatever rate or byte rate a format claims.
    static constexpr uint32_t kMaxChunkBytes = 1u << 20;

    // Chunk bytes of one side of a format, by the chunk-rate rule (primary: the rate
    // found; other sides: 25 per second), at most kMaxChunkBytes rounded down to whole
    // blocks. Exposed for the tests' tables.
    static uint32_t chunkBytesOf(const WaveFormat &format, bool primary, uint32_t &chunksPerSecond);

protected:
    unaMsAcmStreamDevice(bool hasInQueue, bool hasOutQueue, int32_t overNum);

    virtual int doOpen(uint32_t flags);
    virtual int doClose(int timeout);
    virtual bool inspectData(const uint8_t *data, uint32_t size);
    virtual int prepareHeader(unaMsAcmDeviceHeader *header) = 0;
    virtual int unprepareHeader(unaMsAcmDeviceHeader *header) = 0;
    virtual int afterOpen();
    virtual void afterClose(int result);
    // Drops whatever the device still holds when close gives up waiting for it.
    virtual void abandonHeaders() {}

    // Open bookkeeping without the confirmation (wave devices confirm from the backend).
    void resetForOpen();
    void deliver(const uint8_t *data, uint32_t size);
    uint32_t readIn(void *buffer, uint32_t size);
    std::shared_ptr<ChunkQueue> inQueue();
    std::shared_ptr<ChunkQueue> outQueue();

    // Header list (re-entrant lock).
    void addHeaderToList(std::unique_ptr<unaMsAcmDeviceHeader> header);
    unaMsAcmDeviceHeader *nextInOrderHeader();
    unaMsAcmDeviceHeader *reusableHeader();
    void freeAllHeaders();
    void removeHeader(unaMsAcmDeviceHeader *header);
    TimedLock &headersLock() { return m_headersLock; }
    template <typename F>
    void forEachHeader(F f)
    {
        TimedLockGuard guard(m_headersLock, -1);
        for (auto &h : m_headers)
            f(h.get());
    }

    int32_t nextSeq() { return m_headerSeq.fetch_add(1) + 1; }
    void setHandle(void *handle) { m_handle.store(handle); }
    void *handle() const { return m_handle.load(); }
    void setChunkSizes(uint32_t chunk, uint32_t secondary);
    void setFlushing(bool value) { m_flushing.store(value); }

    AutoResetEvent m_deviceEvent;
    AutoResetEvent m_confirmEvent;
    AutoResetEvent m_dataInEvent;
    AutoResetEvent m_dataOutEvent;
    std::atomic<uint32_t> m_queuedHeaders{0};
    std::atomic<int32_t> m_waitPeriod{40};
    std::atomic<int32_t> m_inOverNum{0};
    std::atomic<int32_t> m_outOverNum{0};

private:
    friend class unaMsAcmDeviceHeader;
    void updateByteLimits();

    std::atomic<void *> m_handle{nullptr};
    std::atomic<uint64_t> m_inBytes{0}, m_outBytes{0}, m_skippedBytes{0};
    std::atomic<uint64_t> m_droppedInBytes{0}, m_droppedOutBytes{0};
    std::atomic<bool> m_closing{false}, m_flushing{false}, m_realTime{false};
    std::atomic<uint32_t> m_chunkSize{0}, m_secondaryChunkSize{0}, m_chunksPerSecond{25};
    std::atomic<uint32_t> m_maxInBytes{0}, m_maxOutBytes{0};
    std::atomic<bool> m_calcVolume{false}, m_savedCalcVolume{false};
    std::array<std::atomic<uint32_t>, 8> m_channelVolume{};
    std::array<std::atomic<uint32_t>, 8> m_prevChannelVolume{};
    std::atomic<int32_t> m_headerSeq{0};
    std::atomic<int32_t> m_lastDeliveredSeq{0};

    std::mutex m_formatMutex; // guards the format copies, texts, queues and callback
    WaveFormat m_srcFormat, m_dstFormat;
    bool m_hasSrc = false, m_hasDst = false;
    std::string m_srcFormatText, m_dstFormatText;
    std::shared_ptr<ChunkQueue> m_inQueue, m_outQueue;
    std::shared_ptr<unaOnNewDataEvent> m_onNewData;

    TimedLock m_gate;
    TimedLock m_headersLock;
    std::vector<std::unique_ptr<unaMsAcmDeviceHeader>> m_headers;

protected:
    void setSavedCalcVolume(bool v) { m_savedCalcVolume.store(v); }
    bool savedCalcVolume() const { return m_savedCalcVolume.load(); }
    void setCalcVolumeOnly(bool v) { m_calcVolume.store(v); }
};

// Chunk stream device: formats and chunk sizes, open/close, queues and delivery.
#include "voice/devices/MsAcmStreamDevice.h"

#include "voice/base/PcmRoutines.h"

#include <algorithm>
#include <numeric>
#include <thread>

void unaMsAcmDeviceHeader::reset()
{
    // Unless m_needNewSeq was cleared, the header draws the device's next sequence number (0
    // without a device). The flag is then set again, so the next reset draws afresh.
    if (m_needNewSeq)
        m_seq = m_device ? m_device->nextSeq() : 0;
    m_needNewSeq = true;
    m_free.store(false);
}

int unaMsAcmDeviceHeader::prepare() { return m_device ? m_device->prepareHeader(this) : 6; }
int unaMsAcmDeviceHeader::unprepare() { return m_device ? m_device->unprepareHeader(this) : 6; }

unaMsAcmStreamDevice::unaMsAcmStreamDevice(bool hasInQueue, bool hasOutQueue, int32_t overNum)
{
    m_inOverNum.store(overNum);
    m_outOverNum.store(overNum);
    // No virtual calls here: the kind (primaryIsSource) is not known yet.
    const size_t spare = static_cast<size_t>(std::max(0, overNum) + 2);
    if (hasInQueue) {
        m_inQueue = std::make_shared<ChunkQueue>();
        m_inQueue->setSpareCount(spare);
    }
    if (hasOutQueue) {
        m_outQueue = std::make_shared<ChunkQueue>();
        m_outQueue->setSpareCount(spare);
    }
}

unaMsAcmStreamDevice::~unaMsAcmStreamDevice()
{
    // Derived devices close in their own destructors; this only makes sure the loop is gone.
    stop(-1);
}

// Returns a chunk size in whole blocks and, for the primary side, a chunk rate. 8000 Hz mono
// 16-bit PCM makes 16000 bytes/s, a multiple of 25, so there are 25 chunks per second. Each is 640
// bytes, or 320 two-byte blocks, unless the kMaxChunkBytes cap is lower.
uint32_t unaMsAcmStreamDevice::chunkBytesOf(const WaveFormat &format, bool primary, uint32_t &chunksPerSecond)
{
    uint64_t bytesPerSecond;
    // PCM, or a format without a byte rate, is sized from its fields, using at least 1000 Hz, one
    // channel and 8 bits.
    if (format.isPcm() || format.avgBytesPerSec == 0)
        bytesPerSecond = uint64_t(std::max<uint32_t>(format.samplesPerSec, 1000))
                         * std::max<uint16_t>(format.channels, 1) * std::max<uint16_t>(format.bitsPerSample, 8) / 8;
    else
        bytesPerSecond = format.avgBytesPerSec;
    uint32_t rate = 25;
    // Only a primary PCM side can lower the rate. 1010 bytes/s is not a multiple of 25 but is one
    // of 5, so it is not rounded. The rate falls to 10, the first that divides both 1010 and 1000,
    // giving 101-byte chunks; the rate never drops below 5.
    if (primary && format.isPcm() && bytesPerSecond % 25 != 0) {
        // A byte rate with no factor of 5 is rounded up to a multiple of 5, for example 1003 to
        // 1005, for sizing only.
        if (std::gcd(bytesPerSecond, uint64_t(5)) == 1)
            bytesPerSecond = (bytesPerSecond + 4) / 5 * 5;
        while (rate > 5 && !(bytesPerSecond % rate == 0 && 1000 % rate == 0))
            --rate;
    }
    if (primary)
        chunksPerSecond = rate;
    // A blockAlign of 0 falls back to 512-byte blocks. The chunk is rounded up to whole blocks and
    // held between one block and the number of blocks that fit in kMaxChunkBytes.
    const uint64_t block = format.blockAlign ? format.blockAlign : 512;
    const uint64_t perChunk = bytesPerSecond / rate;
    const uint64_t blocks = std::min((perChunk + block - 1) / block, std::max<uint64_t>(kMaxChunkBytes / block, 1));
    return static_cast<uint32_t>(block * blocks);
}

bool unaMsAcmStreamDevice::setFormat(bool isSource, const WaveFormat &format)
{
    // Holding the thread lock keeps the worker from running while sizes change; after 1 s without
    // it, nothing is set.
    TimedLockGuard guard(threadLock(), 1000);
    if (!guard)
        return false;
    // A side is primary when its direction matches primaryIsSource.
    const bool primary = isSource == primaryIsSource();
    uint32_t rate = m_chunksPerSecond.load();
    const uint32_t chunk = chunkBytesOf(format, primary, rate);
    {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        WaveFormat copy = format;
        if (copy.isPcm()) {
            // PCM copies drop any extra format bytes.
            copy.cbSize = 0;
            copy.extra.clear();
        }
        (isSource ? m_srcFormat : m_dstFormat) = copy;
        (isSource ? m_hasSrc : m_hasDst) = true;
        (isSource ? m_srcFormatText : m_dstFormatText) = FormatDescription(copy);
    }
    if (primary) {
        m_chunksPerSecond.store(rate);
        // The wait period is one chunk's length in ms: 25 chunks per second give 40.
        m_waitPeriod.store(static_cast<int32_t>(1000 / (rate ? rate : 25)));
        m_chunkSize.store(chunk);
    } else {
        m_secondaryChunkSize.store(chunk);
    }
    updateByteLimits();
    return true;
}

void unaMsAcmStreamDevice::setChunkSizes(uint32_t chunk, uint32_t secondary)
{
    m_chunkSize.store(chunk);
    m_secondaryChunkSize.store(secondary);
    updateByteLimits();
}

void unaMsAcmStreamDevice::updateByteLimits()
{
    // The source side's chunk is the primary one exactly when the source is primary.
    const uint32_t srcChunk = primaryIsSource() ? m_chunkSize.load() : m_secondaryChunkSize.load();
    const uint32_t dstChunk = primaryIsSource() ? m_secondaryChunkSize.load() : m_chunkSize.load();
    // Each limit is that side's overNum times its chunk size. An overNum of 3 with 640-byte chunks
    // allows 1920 queued bytes; an overNum of 0 or less gives 0.
    m_maxInBytes.store(static_cast<uint32_t>(std::max(0, m_inOverNum.load())) * srcChunk);
    m_maxOutBytes.store(static_cast<uint32_t>(std::max(0, m_outOverNum.load())) * dstChunk);
}

void unaMsAcmStreamDevice::setInOverNum(int32_t n)
{
    m_inOverNum.store(n);
    updateByteLimits();
    if (auto q = inQueue())
        q->setSpareCount(static_cast<size_t>(std::max(0, n) + 2));
}

void unaMsAcmStreamDevice::setOutOverNum(int32_t n)
{
    m_outOverNum.store(n);
    updateByteLimits();
    if (auto q = outQueue())
        q->setSpareCount(static_cast<size_t>(std::max(0, n) + 2));
}

WaveFormat unaMsAcmStreamDevice::srcFormat()
{
    // Getters copy under the format mutex. The queue getters hand out shared ownership, so a
    // caller keeps a queue alive even after assignQueue replaces it.
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_srcFormat;
}

WaveFormat unaMsAcmStreamDevice::dstFormat()
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_dstFormat;
}

std::string unaMsAcmStreamDevice::srcFormatText()
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_srcFormatText;
}

std::string unaMsAcmStreamDevice::dstFormatText()
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_dstFormatText;
}

std::shared_ptr<ChunkQueue> unaMsAcmStreamDevice::inQueue()
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_inQueue;
}

std::shared_ptr<ChunkQueue> unaMsAcmStreamDevice::outQueue()
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_outQueue;
}

void unaMsAcmStreamDevice::assignQueue(bool isInput, std::shared_ptr<ChunkQueue> queue)
{
    // The thread lock is taken before the format mutex, the same order setFormat uses; if the lock
    // stays busy for 1 s, nothing changes.
    TimedLockGuard guard(threadLock(), 1000);
    if (!guard)
        return;
    std::lock_guard<std::mutex> lock(m_formatMutex);
    (isInput ? m_inQueue : m_outQueue) = std::move(queue);
}

void unaMsAcmStreamDevice::setOnNewData(unaOnNewDataEvent handler)
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    // Stored as a shared pointer so deliver can call its own copy outside the mutex while a new
    // handler is being set.
    m_onNewData = handler ? std::make_shared<unaOnNewDataEvent>(std::move(handler)) : nullptr;
}

void unaMsAcmStreamDevice::resetForOpen()
{
    // With both sequence counters at 0, the first header delivered in order must carry sequence 1.
    m_headerSeq.store(0);
    m_lastDeliveredSeq.store(0);
    m_droppedInBytes.store(0);
    if (auto q = inQueue())
        q->clear();
    if (auto q = outQueue())
        q->clear();
}

int unaMsAcmStreamDevice::doOpen(uint32_t)
{
    resetForOpen();
    // The base signals its own confirmation, so open and close need not wait out their time-outs.
    m_confirmEvent.set();
    return 0;
}

int unaMsAcmStreamDevice::doClose(int)
{
    m_confirmEvent.set();
    return 0;
}

// Byte counters restart at each open, so getPosition counts from there.
int unaMsAcmStreamDevice::afterOpen()
{
    m_inBytes.store(0);
    m_outBytes.store(0);
    return 0;
}

void unaMsAcmStreamDevice::afterClose(int)
{
    for (auto &v : m_channelVolume)
        v.store(0);
    for (auto &v : m_prevChannelVolume)
        v.store(0);
}

int unaMsAcmStreamDevice::open(bool queryOnly, int timeout, uint32_t flags)
{
    // m_gate keeps open and close from overlapping. 12 comes back when the gate cannot be had
    // within 1.1 s or when confirmation times out.
    TimedLockGuard gate(m_gate, 1100);
    if (!gate)
        return 12;
    if (isOpen())
        return 0;
    // Reset before doOpen so that only a confirmation raised by this open counts.
    m_confirmEvent.reset();
    int result = doOpen(flags);
    if (result != 0) {
        setHandle(nullptr);
        return result;
    }
    // A query-only open stops after doOpen: there is no wait, no header release and no worker
    // start.
    if (queryOnly)
        return result;
    if (!m_confirmEvent.wait(timeout)) {
        close(10000);
        return 12;
    }
    // Headers left from an earlier run are released before afterOpen and start.
    freeAllHeaders();
    result = afterOpen();
    if (result == 0 && !start(10000))
        result = 1;
    // Undoing runs doClose, clears the handle and calls afterClose, in that order.
    if (result != 0) {
        // A device that cannot run does not stay half open.
        m_confirmEvent.reset();
        doClose(timeout);
        setHandle(nullptr);
        afterClose(result);
    }
    return result;
}

int unaMsAcmStreamDevice::close(int timeout)
{
    TimedLockGuard gate(m_gate, 1100);
    if (!gate)
        return 12;
    if (!isOpen())
        return 0;
    // While closing, write refuses data unless a flush is in progress.
    m_closing.store(true);
    flush(false);
    stop(timeout);
    // Every header must be back before the device goes; a device that keeps them past the
    // time-out is reset and its headers are freed all the same.
    const long long deadline = steadyMs() + std::max(timeout, 0);
    // Each pass frees at most one header: first the next one in sequence, otherwise one that is
    // out of the queue, or done and free. A pass that frees nothing sleeps 10 ms. A negative
    // timeout waits for ever; otherwise, once the deadline passes, the rest are abandoned and
    // freed.
    for (;;) {
        bool empty = false;
        bool freed = false;
        {
            TimedLockGuard guard(m_headersLock, 100);
            if (guard) {
                empty = m_headers.empty();
                unaMsAcmDeviceHeader *victim = nextInOrderHeader();
                if (!victim)
                    for (auto &h : m_headers)
                        if (!h->isInQueue() || (h->isDone() && h->isFree())) {
                            victim = h.get();
                            break;
                        }
                if (victim) {
                    removeHeader(victim);
                    freed = true;
                }
            }
        }
        if (empty)
            break;
        if (!freed) {
            if (timeout >= 0 && steadyMs() >= deadline) {
                abandonHeaders();
                freeAllHeaders();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    m_confirmEvent.reset();
    int result = doClose(timeout);
    // The handle is cleared only when doClose succeeds; afterClose and the closing-flag reset run
    // either way.
    if (result == 0) {
        result = m_confirmEvent.wait(timeout) ? 0 : 12;
        setHandle(nullptr);
    }
    afterClose(result);
    m_closing.store(false);
    return result;
}

// Counts frames in the destination format from the primary side's byte count: 32000 bytes of
// 16-bit stereo give 8000. Zero bits or zero channels give 0.
int64_t unaMsAcmStreamDevice::getPosition()
{
    const WaveFormat dst = dstFormat();
    const uint64_t bytes = primaryIsSource() ? inBytes() : outBytes();
    const uint32_t sampleBytes = dst.bitsPerSample / 8;
    if (sampleBytes == 0 || dst.channels == 0)
        return 0;
    return static_cast<int64_t>(bytes / sampleBytes / dst.channels);
}

uint32_t unaMsAcmStreamDevice::write(const void *data, uint32_t size)
{
    // Writes to a closed device, to one closing without a flush, or of zero bytes take nothing and
    // return 0.
    if (!isOpen() || (closing() && !flushing()) || size == 0)
        return 0;
    auto queue = inQueue();
    if (!queue)
        return 0;
    const int32_t overNum = m_inOverNum.load();
    // With a positive overNum, a queue already past its limit drops the whole write and counts it
    // in m_droppedInBytes; an overNum of 0 or less sets no limit.
    if (overNum > 0 && queue->available() > m_maxInBytes.load()) {
        m_droppedInBytes.fetch_add(size);
        return 0;
    }
    // The write waits up to one wait period for queue space.
    if (!queue->write(data, size, std::max(0, m_waitPeriod.load())))
        return 0;
    m_dataInEvent.set();
    return size;
}

uint32_t unaMsAcmStreamDevice::readOut(void *buffer, uint32_t size)
{
    auto queue = outQueue();
    return queue ? static_cast<uint32_t>(queue->read(buffer, size)) : 0;
}

uint32_t unaMsAcmStreamDevice::getAvailableSize(bool isInput)
{
    auto queue = isInput ? inQueue() : outQueue();
    return queue ? static_cast<uint32_t>(queue->available()) : 0;
}

void unaMsAcmStreamDevice::setCalcVolume(bool value)
{
    m_calcVolume.store(value);
    m_savedCalcVolume.store(value);
}

// Channels past the volume array read 0.
uint32_t unaMsAcmStreamDevice::getChannelVolume(uint32_t channel) const
{
    return channel < m_channelVolume.size() ? m_channelVolume[channel].load() : 0;
}

bool unaMsAcmStreamDevice::inspectData(const uint8_t *data, uint32_t size)
{
    // Volume is measured only when enabled, and only for PCM in the primary side's format.
    if (!calcVolume() || size == 0)
        return true;
    const WaveFormat f = primaryIsSource() ? srcFormat() : dstFormat();
    if (!f.isPcm() || f.channels == 0 || f.bitsPerSample == 0)
        return true;
    // Whole frames only: 640 bytes of 16-bit mono make 320 frames. Each channel's RMS replaces the
    // current value, and the old value is kept as the previous one.
    const uint32_t frames = size * 8 / (f.bitsPerSample * f.channels);
    for (uint32_t c = 0; c < f.channels && c < m_channelVolume.size(); ++c) {
        m_prevChannelVolume[c].store(m_channelVolume[c].load());
        m_channelVolume[c].store(ChannelRms(data, frames, f.bitsPerSample, false, c, f.channels));
    }
    return true;
}

void unaMsAcmStreamDevice::deliver(const uint8_t *data, uint32_t size)
{
    if (size == 0)
        return;
    // Data passes the volume check, is counted, goes to the handler and then to the out queue, in
    // that order.
    if (!inspectData(data, size)) {
        m_skippedBytes.fetch_add(size);
        return;
    }
    m_outBytes.fetch_add(size);
    // The handler is copied under the mutex and called outside it, so it may call setOnNewData
    // itself.
    std::shared_ptr<unaOnNewDataEvent> handler;
    {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        handler = m_onNewData;
    }
    if (handler)
        (*handler)(this, data, size);
    if (auto queue = outQueue()) {
        // Past the out limit the chunk is dropped and counted, yet m_dataOutEvent is still set.
        if (m_outOverNum.load() > 0 && queue->available() > m_maxOutBytes.load())
            m_droppedOutBytes.fetch_add(size);
        else
            queue->write(data, size);
    }
    m_dataOutEvent.set();
}

uint32_t unaMsAcmStreamDevice::readIn(void *buffer, uint32_t size)
{
    auto queue = inQueue();
    if (!queue)
        return 0;
    const auto got = static_cast<uint32_t>(queue->read(buffer, size));
    if (got == 0)
        return 0;
    // Only bytes that pass inspection count toward m_inBytes and so toward getPosition.
    if (!inspectData(static_cast<uint8_t *>(buffer), got)) {
        m_skippedBytes.fetch_add(got);
        return 0;
    }
    m_inBytes.fetch_add(got);
    return got;
}

size_t unaMsAcmStreamDevice::headerCount()
{
    // The header list lock is waited on without limit.
    TimedLockGuard guard(m_headersLock, -1);
    return m_headers.size();
}

void unaMsAcmStreamDevice::addHeaderToList(std::unique_ptr<unaMsAcmDeviceHeader> header)
{
    TimedLockGuard guard(m_headersLock, -1);
    m_headers.push_back(std::move(header));
}

unaMsAcmDeviceHeader *unaMsAcmStreamDevice::nextInOrderHeader()
{
    TimedLockGuard guard(m_headersLock, -1);
    for (auto &h : m_headers) {
        int32_t expected = h->seq() - 1;
        // The compare-exchange from seq-1 to seq both checks that the header is next and claims
        // it. With 4 delivered, a done, non-free header 5 moves the count to 5 and is returned,
        // while header 7 is skipped.
        if (h->isDone() && !h->isFree() && m_lastDeliveredSeq.compare_exchange_strong(expected, h->seq()))
            return h.get();
    }
    return nullptr;
}

unaMsAcmDeviceHeader *unaMsAcmStreamDevice::reusableHeader()
{
    TimedLockGuard guard(m_headersLock, -1);
    // The first header that is both done and free can be used again.
    for (auto &h : m_headers)
        if (h->isDone() && h->isFree())
            return h.get();
    return nullptr;
}

void unaMsAcmStreamDevice::removeHeader(unaMsAcmDeviceHeader *header)
{
    TimedLockGuard guard(m_headersLock, -1);
    auto it = std::find_if(m_headers.begin(), m_headers.end(), [header](const auto &h) { return h.get() == header; });
    // A header not in the list is ignored.
    if (it == m_headers.end())
        return;
    (*it)->unprepare();
    // The list owns the header, so erasing destroys it; it is unprepared just before.
    m_headers.erase(it);
}

void unaMsAcmStreamDevice::freeAllHeaders()
{
    TimedLockGuard guard(m_headersLock, -1);
    // Every header is unprepared before the list drops them.
    for (auto &h : m_headers)
        h->unprepare();
    m_headers.clear();
}

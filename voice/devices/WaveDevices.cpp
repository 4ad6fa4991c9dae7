// Wave device worker loop, capture with silence detection, and playback feeding.
#include "voice/devices/WaveDevices.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
// Capture keeps this many buffers with the device so that a late worker loses nothing.
constexpr uint32_t kCaptureBuffers = 5;

// chunkBytes is the device's chunk size, so backend buffers match the header capacity used
// everywhere else.
WavePcmSpec specOf(const WaveFormat &f, uint32_t chunkBytes)
{
    return {f.samplesPerSec, f.bitsPerSample, f.channels, chunkBytes};
}
} // namespace

// The buffer is zero-filled. When data is given, exactly size bytes are copied from it, so it must
// hold at least that many.
unaWaveHeader::unaWaveHeader(unaMsAcmStreamDevice *device, uint32_t size, const uint8_t *data)
    : unaMsAcmDeviceHeader(device), m_buffer(size, 0)
{
    if (data)
        std::memcpy(m_buffer.data(), data, size);
    m_wave.data = m_buffer.data();
    m_wave.bufferLength = size;
    // The back-pointer lets a backend buffer header be mapped back to its unaWaveHeader.
    m_wave.user = this;
}

// Playback shortens bufferLength to the bytes actually read, so reset restores the full capacity
// before reuse.
void unaWaveHeader::reset()
{
    unaMsAcmDeviceHeader::reset();
    m_wave.bytesRecorded = 0;
    m_wave.bufferLength = capacity();
}

// All three conditions must hold. For example, Done|Prepared|InQueue is not done, because the
// backend still holds the buffer.
bool unaWaveHeader::isDone() const
{
    const uint32_t f = m_wave.flags.load();
    return (f & kWaveHeaderDone) && (f & kWaveHeaderPrepared) && !(f & kWaveHeaderInQueue);
}

bool unaWaveHeader::isInQueue() const
{
    const uint32_t f = m_wave.flags.load();
    return (f & kWaveHeaderPrepared) && (f & kWaveHeaderInQueue);
}

void unaWaveHeader::setStatusFlag(uint32_t flag, bool on)
{
    if (on)
        m_wave.flags.fetch_or(flag);
    else
        m_wave.flags.fetch_and(~flag);
}

// Both events also set m_anyEvent, so one wait in execute covers backend notices and new input.
unaWaveDevice::unaWaveDevice(std::shared_ptr<WaveBackend> backend, int deviceId, bool hasIn, bool hasOut,
                             int32_t overNum, bool direct, bool mapped)
    : unaMsAcmStreamDevice(hasIn, hasOut, overNum), m_backend(std::move(backend)), m_deviceId(deviceId),
      m_mapped(mapped), m_direct(direct)
{
    m_deviceEvent.alsoSet(&m_anyEvent);
    m_dataInEvent.alsoSet(&m_anyEvent);
}

unaWaveDevice::~unaWaveDevice() { stop(-1); }

// Returns 6 without a backend. On a backend error its result is returned and any previous stream
// is left in place.
int unaWaveDevice::openStream(WaveDirection direction, const WaveFormat &format)
{
    if (!m_backend)
        return 6;
    std::unique_ptr<WaveStream> stream;
    const int result = m_backend->open(
        direction, m_deviceId, specOf(format, chunkSize()),
        [this](WaveNotice notice, WaveBufferHeader *) {
            if (notice == WaveNotice::Done)
                m_deviceEvent.set();
            else
                m_confirmEvent.set();
        },
        stream);
    if (result != 0)
        return result;
    m_stream = std::move(stream);
    setHandle(m_stream.get());
    return 0;
}

int unaWaveDevice::doClose(int)
{
    // Without a stream no backend notice can arrive, so the confirmation is signalled here
    // directly.
    if (!m_stream) {
        m_confirmEvent.set();
        return 0;
    }
    m_stream->close();
    m_stream.reset();
    return 0;
}

void unaWaveDevice::abandonHeaders()
{
    if (m_stream)
        m_stream->reset();
}

int unaWaveDevice::prepareHeader(unaMsAcmDeviceHeader *header)
{
    auto *h = static_cast<unaWaveHeader *>(header);
    // A plain store, not an OR, so preparing also clears any Done and InQueue left from earlier
    // use.
    h->wave().flags.store(kWaveHeaderPrepared);
    return 0;
}

int unaWaveDevice::unprepareHeader(unaMsAcmDeviceHeader *header)
{
    auto *h = static_cast<unaWaveHeader *>(header);
    // A header the backend still holds cannot be unprepared. Only the Prepared bit is cleared.
    if (h->isInQueue())
        return 33; // still playing
    h->setStatusFlag(kWaveHeaderPrepared, false);
    return 0;
}

int unaWaveDevice::addHeader(unaWaveHeader *header)
{
    // A nonzero result means the header was not queued. Callers use that result to keep their
    // queued count correct.
    if (!m_stream)
        return 5;
    return m_stream->add(&header->wave());
}

bool unaWaveDevice::serviceHeader(unaWaveHeader *, bool) { return true; }

void unaWaveDevice::execute()
{
    onThreadStart();
    // Example: 50 chunks per second gives a 20 ms wait. When chunksPerSecond is 0, the 25 fallback
    // gives 40 ms.
    const int32_t period = static_cast<int32_t>(1000 / (chunksPerSecond() ? chunksPerSecond() : 25));
    m_waitPeriod.store(period);
    while (!shouldStop()) {
        try {
            const bool woke = m_anyEvent.wait(period);
            // The device's notice is taken only on a wake: one that lands just after a
            // timed-out wait also wakes the next pass, which must still see it come from
            // the device, or a capture buffer serviced then is never queued again (and
            // the microphone goes quiet once all of them are lost).
            const bool fromDevice = woke && m_deviceEvent.wait(0);
            // Clears a pending data-in signal, since its wake has already been taken through
            // m_anyEvent.
            m_dataInEvent.wait(0);
            // While closing, headers are still serviced only during a flush.
            const bool active = !closing() || flushing();
            if (woke && active) {
                unaWaveHeader *header = nullptr;
                // Each header is marked free before it is serviced. The pass always ends with one
                // call where header is null, which lets subclasses refill or feed once after
                // draining.
                do {
                    header = static_cast<unaWaveHeader *>(nextInOrderHeader());
                    if (header)
                        header->setFree(true);
                    serviceHeader(header, fromDevice);
                } while (header && !shouldStop() && (!closing() || flushing()));
            } else if (m_queuedHeaders.load() == 0 && active) {
                serviceHeader(nullptr, false);
            }
            // Keeps the loop from spinning while it waits for the stop after a close.
            if (closing() && !flushing())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const std::exception &) {
            // One failed pass must not end the device's thread.
        }
    }
    onThreadExit();
}

// Capture ---------------------------------------------------------------------------

unaWaveInDevice::unaWaveInDevice(int deviceId, int32_t overNum, bool direct, bool mapped,
                                 std::shared_ptr<WaveBackend> backend)
    : unaWaveDevice(backend ? std::move(backend) : defaultWaveBackend(), deviceId, false, true, overNum, direct, mapped)
{}

unaWaveInDevice::~unaWaveInDevice()
{
    // Closes first, with a 10 s timeout, so the worker sees the close before its thread is
    // stopped.
    close(10000);
    stop(-1);
}

int unaWaveInDevice::doOpen(uint32_t)
{
    resetForOpen();
    // Capture opens with the destination format, because this device produces data.
    return openStream(WaveDirection::Capture, dstFormat());
}

int unaWaveInDevice::afterOpen()
{
    int result = unaWaveDevice::afterOpen();
    m_silent.store(false);
    m_noReportYet = true;
    m_quietSince = 0;
    // The queued count is zeroed before addBuffers, so a full set of capture buffers is handed
    // over. The stream starts only after that, so it has somewhere to record from the first
    // moment.
    m_queuedHeaders.store(0);
    addBuffers(nullptr);
    if (stream())
        stream()->start();
    return result;
}

void unaWaveInDevice::onThreadStart() { raisePriority(); }

void unaWaveInDevice::onThreadExit()
{
    if (stream())
        stream()->reset();
}

int64_t unaWaveInDevice::getPosition()
{
    auto *s = stream();
    return s && isOpen() ? static_cast<int64_t>(s->position()) : 0;
}

void unaWaveInDevice::addBuffers(unaWaveHeader *given)
{
    // Example: with 3 headers queued, two more are added. If addHeader fails the loop stops, so
    // the count covers only buffers the backend accepted.
    while (!shouldStop() && m_queuedHeaders.load() < kCaptureBuffers) {
        unaWaveHeader *header = given;
        given = nullptr;
        if (!header)
            header = static_cast<unaWaveHeader *>(reusableHeader());
        // A header sized for an earlier chunk size is dropped rather than reused.
        if (header && header->capacity() != chunkSize()) {
            removeHeader(header);
            header = nullptr;
        }
        if (!header) {
            // The list takes ownership, and the raw pointer stays valid while the header is in it.
            auto fresh = std::make_unique<unaWaveHeader>(this, chunkSize());
            header = fresh.get();
            addHeaderToList(std::move(fresh));
            header->prepare();
        }
        header->reset();
        if (addHeader(header) != 0)
            break;
        m_queuedHeaders.fetch_add(1);
    }
}

bool unaWaveInDevice::serviceHeader(unaWaveHeader *header, bool fromDevice)
{
    if (header) {
        // Only bytesRecorded is delivered, which may be less than the buffer's capacity.
        deliver(header->data(), header->wave().bytesRecorded);
        m_queuedHeaders.fetch_sub(1);
    }
    // Refilling happens only on a backend wake. The headerless call that ends such a pass calls
    // addBuffers(nullptr), which tops up anything still missing.
    if (fromDevice)
        addBuffers(header);
    return true;
}

void unaWaveInDevice::setMinVolumeLevel(uint32_t level)
{
    const uint32_t previous = m_minVolumeLevel.exchange(level);
    // Turning the detector on forces volume calculation and remembers the caller's setting.
    // Turning it off restores that setting. Changing between two nonzero levels leaves both alone.
    if (level != 0 && previous == 0) {
        const bool saved = calcVolume();
        setCalcVolume(true);
        setSavedCalcVolume(saved);
    } else if (level == 0 && previous != 0) {
        setCalcVolumeOnly(savedCalcVolume());
    }
}

void unaWaveInDevice::setOnThreshold(unaWaveInOnThresholdEvent handler)
{
    std::lock_guard<std::mutex> lock(m_thresholdMutex);
    m_onThreshold = std::move(handler);
}

bool unaWaveInDevice::inspectData(const uint8_t *data, uint32_t size)
{
    unaWaveDevice::inspectData(data, size);
    unaWaveInOnThresholdEvent handler;
    {
        std::lock_guard<std::mutex> lock(m_thresholdMutex);
        handler = m_onThreshold;
    }
    const uint32_t level = minVolumeLevel();
    // With the detector off, input always passes. If the last report was silence, the handler is
    // told once that input is active again.
    if (!calcVolume() || level == 0) {
        m_quietSince = 0;
        const bool wasSilent = !m_noReportYet && !m_lastReported;
        m_silent.store(false);
        if (wasSilent && handler) {
            bool pass = true;
            handler(this, pass);
            m_lastReported = true;
        }
        return true;
    }
    const long long now = m_clock();
    // While a quiet timer runs and has not passed minActiveTime, nothing is re-evaluated and the
    // chunk passes.
    if (m_quietSince != 0 && now - m_quietSince <= static_cast<long long>(minActiveTime()))
        return true;
    const WaveFormat f = dstFormat();
    bool quiet = true;
    // Input is quiet only when every channel is below the level. At least one channel is checked,
    // even if the format gives zero channels.
    for (uint32_t c = 0; c < std::max<uint32_t>(f.channels, 1); ++c)
        if (getChannelVolume(c) >= level)
            quiet = false;
    // Example: with minActiveTime 100, a quiet chunk at t=1000 starts the timer. Chunks at 1040
    // and 1080 return early. A quiet chunk at 1120 marks silence. While silent, one loud chunk
    // clears silence at once.
    if (m_silent.load()) {
        if (!quiet) {
            m_silent.store(false);
            m_quietSince = 0;
        }
    } else if (quiet) {
        if (m_quietSince == 0)
            m_quietSince = now ? now : 1;
        else {
            m_silent.store(true);
            m_quietSince = 0;
        }
    }
    const bool active = !m_silent.load();
    // The handler is called on the first pass and on every change between active and silent.
    // Whatever it leaves in pass is kept and returned until the next report.
    if (handler && (m_noReportYet || active != m_lastReported)) {
        bool pass = active;
        handler(this, pass);
        m_noReportYet = false;
        m_lastReported = active;
        m_reportedValue = pass;
    }
    return handler ? m_reportedValue : active;
}

// Playback --------------------------------------------------------------------------

unaWaveOutDevice::unaWaveOutDevice(int deviceId, int32_t overNum, bool direct, bool mapped,
                                   std::shared_ptr<WaveBackend> backend)
    : unaWaveDevice(backend ? std::move(backend) : defaultWaveBackend(), deviceId, true, false, overNum, direct, mapped)
{}

unaWaveOutDevice::~unaWaveOutDevice()
{
    close(10000);
    stop(-1);
}

int unaWaveOutDevice::doOpen(uint32_t)
{
    resetForOpen();
    // Playback opens with the source format, because this device consumes data.
    return openStream(WaveDirection::Playback, srcFormat());
}

int unaWaveOutDevice::afterOpen()
{
    int result = unaWaveDevice::afterOpen();
    m_queuedHeaders.store(0);
    m_underruns.store(0);
    return result;
}

void unaWaveOutDevice::onThreadStart() { raisePriority(); }

void unaWaveOutDevice::onThreadExit()
{
    if (stream())
        stream()->reset();
}

int64_t unaWaveOutDevice::getPosition()
{
    auto *s = stream();
    return s && isOpen() ? static_cast<int64_t>(s->position()) : 0;
}

void unaWaveOutDevice::setOnFeedChunk(unaWaveOutFeedEvent handler)
{
    std::lock_guard<std::mutex> lock(m_feedMutex);
    m_onFeedChunk = std::move(handler);
}

void unaWaveOutDevice::setOnFeedDone(unaWaveOutFeedEvent handler)
{
    std::lock_guard<std::mutex> lock(m_feedMutex);
    m_onFeedDone = std::move(handler);
}

bool unaWaveOutDevice::serviceHeader(unaWaveHeader *header, bool)
{
    // Both handlers are copied under the mutex, so each is called without holding the lock.
    unaWaveOutFeedEvent onChunk, onDone;
    {
        std::lock_guard<std::mutex> lock(m_feedMutex);
        onChunk = m_onFeedChunk;
        onDone = m_onFeedDone;
    }
    if (header) {
        // onDone receives bufferLength, which is the number of bytes that header actually played.
        if (onDone)
            onDone(this, header->data(), header->wave().bufferLength);
        m_queuedHeaders.fetch_sub(1);
    }
    const uint32_t chunk = chunkSize();
    bool handedOver = false;
    do {
        const uint32_t queued = m_queuedHeaders.load();
        const uint32_t waiting = getAvailableSize(true);
        bool allowed;
        // Lead rule: with 0 queued, 2 chunks must be waiting. With 1 queued, 1 chunk. With 2 or 3
        // queued, 1 chunk. With more than 3, nothing is added. Example: chunk 640, none queued and
        // 1000 bytes waiting is refused and counted as an underrun.
        if (queued < 2)
            allowed = waiting >= (2 - queued) * chunk;
        else if (queued <= 3)
            allowed = waiting >= chunk;
        else
            allowed = false;
        if (!allowed || shouldStop() || chunk == 0) {
            if (m_queuedHeaders.load() == 0)
                m_underruns.fetch_add(1);
            return false;
        }
        unaWaveHeader *h = header;
        header = nullptr;
        // Buffers are reused in the same way as capture buffers: the returned header first, then
        // any reusable one, and a new header only when the size differs or none is free.
        if (!h)
            h = static_cast<unaWaveHeader *>(reusableHeader());
        if (h && h->capacity() != chunk) {
            removeHeader(h);
            h = nullptr;
        }
        if (!h) {
            auto fresh = std::make_unique<unaWaveHeader>(this, chunk);
            h = fresh.get();
            addHeaderToList(std::move(fresh));
            h->prepare();
        }
        h->reset();
        // readIn may return less than a chunk. bufferLength is set to got, so a short tail still
        // plays.
        const uint32_t got = readIn(h->data(), chunk);
        if (got == 0) {
            // A header that was not queued is marked free and done, so it counts as available for
            // reuse.
            h->setFree(true);
            h->setStatusFlag(kWaveHeaderDone, true);
            return false;
        }
        h->wave().bufferLength = got;
        handedOver = addHeader(h) == 0;
        if (handedOver) {
            m_queuedHeaders.fetch_add(1);
            if (onChunk)
                onChunk(this, h->data(), got);
        } else {
            h->setFree(true);
            h->setStatusFlag(kWaveHeaderDone, true);
        }
    } while (handedOver && !shouldStop() && m_queuedHeaders.load() <= 2 && getAvailableSize(true) >= chunk);
    return handedOver;
}

bool unaWaveOutDevice::flush(bool wait)
{
    if (!isOpen())
        return true;
    const uint32_t chunk = chunkSize();
    if (wait) {
        // Flushing keeps the worker servicing headers during a close, so the silence chunks push
        // the last real data out.
        setFlushing(true);
        // Silence is 128 for 8-bit samples, which are unsigned, and 0 for every other width.
        std::vector<uint8_t> silence(chunk, srcFormat().bitsPerSample == 8 ? 128 : 0);
        write(silence.data(), chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitPeriod()));
        write(silence.data(), chunk);
        setFlushing(false);
        // When closing from another thread, waits up to 21 × 20 ms = 420 ms for queued headers to
        // return.
        for (int i = 0; i < 21 && closing() && isRunning() && !isCurrentThread() && m_queuedHeaders.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (chunk > 0) {
        std::vector<uint8_t> scratch(chunk);
        auto queue = inQueue();
        // Discards input in whole chunks while more than one chunk is waiting. Example: 1500 bytes
        // with chunk 640 leaves 220 bytes.
        while (queue && isRunning() && queue->available() > chunk)
            if (queue->read(scratch.data(), chunk) == 0)
                break;
    }
    return true;
}

// Software devices: timer pacing, WAV file reading and writing, resampling.
#include "voice/devices/SoftwareDevices.h"

#include "voice/codecs/MsAcmCodec.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <thread>

namespace {
// Files larger than this are not voice mail; reading them into memory is refused.
constexpr uint64_t kMaxWaveFileBytes = 256ull * 1024 * 1024;
} // namespace

// Timer ------------------------------------------------------------------------------

class unaMMTimer::Ticker : public VoiceThread {
public:
    Ticker(uint32_t interval, std::function<void()> onTick) : m_interval(interval), m_onTick(std::move(onTick)) {}
    ~Ticker() override { stop(-1); }

protected:
    // The deadline advances by the interval from the start time, so a late wake-up does not shift
    // later ticks; when the worker falls behind, the overdue ticks fire back to back without
    // sleeping.
    void execute() override
    {
        auto due = std::chrono::steady_clock::now();
        while (!shouldStop()) {
            due += std::chrono::milliseconds(m_interval);
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            // A failed sleep is taken as a stop request and ends the loop without a final tick.
            if (wait.count() > 0 && !sleep(static_cast<int>(wait.count())))
                break;
            m_onTick();
        }
    }

private:
    uint32_t m_interval;
    std::function<void()> m_onTick;
};

unaMMTimer::unaMMTimer(uint32_t interval, uint32_t resolution) : m_interval(interval), m_resolution(resolution) {}

unaMMTimer::~unaMMTimer() { unaMMTimer::stop(); }

void unaMMTimer::start(std::function<void()> onTick)
{
    // Any running ticker is destroyed first, so at most one thread calls a handler.
    stop();
    m_ticker = std::make_unique<Ticker>(m_interval, std::move(onTick));
    m_ticker->start(2000);
}

// Destroying the ticker runs its destructor, which stops its thread before returning.
void unaMMTimer::stop() { m_ticker.reset(); }

// Software device --------------------------------------------------------------------

unaWaveSoftwareDevice::unaWaveSoftwareDevice(bool realTime, int32_t overNum, bool hasOutputQueue)
    : unaWaveDevice(nullptr, -1, !hasOutputQueue, hasOutputQueue, overNum, false, false)
{
    // The base version only stores the flag; no timer exists yet to retime.
    unaMsAcmStreamDevice::setRealTime(realTime);
}

unaWaveSoftwareDevice::~unaWaveSoftwareDevice()
{
    // The worker is stopped before the timer, so no tick wakes a thread that is going away.
    stop(-1);
    if (m_timer)
        m_timer->stop();
}

void unaWaveSoftwareDevice::setTimer(std::unique_ptr<unaMMTimer> timer) { m_timer = std::move(timer); }

bool unaWaveSoftwareDevice::setFormat(bool isSource, const WaveFormat &format)
{
    if (!unaWaveDevice::setFormat(isSource, format))
        return false;
    // Only the primary side sets the chunk rate, so only it changes the timer interval.
    if (isSource == primaryIsSource())
        retime();
    return true;
}

void unaWaveSoftwareDevice::retime()
{
    if (m_timer)
        m_timer->setInterval(1000 / (chunksPerSecond() ? chunksPerSecond() : 25));
}

void unaWaveSoftwareDevice::setRealTime(bool value)
{
    unaMsAcmStreamDevice::setRealTime(value);
    retime();
}

int unaWaveSoftwareDevice::doOpen(uint32_t flags)
{
    const int result = unaMsAcmStreamDevice::doOpen(flags);
    // The device itself serves as the handle, which is what makes isOpen true for a device with no
    // backend.
    if (result == 0)
        setHandle(this);
    return result;
}

int unaWaveSoftwareDevice::doClose(int timeout) { return unaMsAcmStreamDevice::doClose(timeout); }

int unaWaveSoftwareDevice::afterOpen()
{
    const int result = unaWaveDevice::afterOpen();
    // Ticks left over from an earlier open are dropped, so the worker does not start with a burst
    // of passes.
    m_pendingTicks.store(0);
    if (realTime()) {
        if (!m_timer)
            m_timer = std::make_unique<unaMMTimer>();
        retime();
        // Each tick adds one pending pass and wakes the worker through the device event.
        m_timer->start([this] {
            m_pendingTicks.fetch_add(1);
            m_deviceEvent.set();
        });
    }
    return result;
}

void unaWaveSoftwareDevice::afterClose(int result)
{
    if (m_timer)
        m_timer->stop();
    unaWaveDevice::afterClose(result);
}

void unaWaveSoftwareDevice::onThreadStart()
{
    if (realTime())
        raisePriority();
}

// In real time one pending tick is consumed per pass and false means no tick was due. Otherwise,
// with an idle wait set and less than a chunk queued, the worker waits up to that many
// milliseconds for input.
bool unaWaveSoftwareDevice::pace()
{
    if (realTime()) {
        uint32_t ticks = m_pendingTicks.load();
        // A failed compare reloads ticks, so the loop ends either after taking one tick or on
        // finding none.
        while (ticks > 0 && !m_pendingTicks.compare_exchange_weak(ticks, ticks - 1)) {
        }
        return ticks > 0;
    }
    const uint32_t idle = m_idleWait.load();
    if (idle > 0 && getAvailableSize(true) < chunkSize())
        m_dataInEvent.wait(static_cast<int>(idle));
    else
        m_dataInEvent.set();
    return true;
}

// WAV file ---------------------------------------------------------------------------

unaRiffStream::unaRiffStream(const std::string &fileName, unaMsAcm *acm, bool loop, bool realTime)
    : unaWaveSoftwareDevice(realTime, 0, true), m_writer(false), m_acm(acm)
{
    m_loop.store(loop);
    openForReading(fileName);
}

unaRiffStream::unaRiffStream(const std::string &fileName, unaMsAcm *acm, uint16_t formatTag,
                             const WaveFormat &pcmFormat)
    : unaWaveSoftwareDevice(false, 0, false), m_writer(true), m_acm(acm)
{
    openForWriting(fileName, pcmFormat, formatTag);
}

unaRiffStream::~unaRiffStream()
{
    close(10000);
    stop(-1);
}

// A file named anew (the pipe's file name changed) gets its own status, as at creation:
// the next open plays or writes that file or fails for it.
int unaRiffStream::openForReading(const std::string &fileName)
{
    // The status is checked again in afterOpen: 0 opens a reader, 1 a writer, and anything else
    // fails the open.
    m_status = prepareReading(fileName);
    return m_status;
}

int unaRiffStream::openForWriting(const std::string &fileName, const WaveFormat &pcmFormat, uint16_t formatTag)
{
    m_status = prepareWriting(fileName, pcmFormat, formatTag);
    return m_status;
}

int unaRiffStream::prepareReading(const std::string &fileName)
{
    close(10000);
    m_codec.reset();
    m_floatSamples = false;
    // The cursor holds references to the file bytes and the chunk list, so it is dropped before
    // either is replaced.
    m_cursor.reset();
    m_fileName = fileName;
    m_file.clear();
    m_info = {};
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in)
        return -1;
    // Opened at the end, tellg gives the file size; a failed tellg is clamped to 0.
    const auto size = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (size > kMaxWaveFileBytes)
        return -1;
    m_file.resize(size);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(m_file.data()), static_cast<std::streamsize>(size)))
        return -1;
    m_info = ParseRiffWave(m_file.data(), m_file.size());
    // -1 and -2 come from the parser; later failures give -3 (no codec manager), -4 (no driver, or
    // an unsupported float layout) and -5 (codec refused the format).
    if (m_info.status != 0)
        return m_info.status;
    m_cursor = std::make_unique<RiffDataCursor>(m_file.data(), m_info.dataChunks);
    const WaveFormat &format = *m_info.format;
    if (format.formatTag == kWaveFormatIeeeFloat) {
        // No codec takes float samples: the reader converts them, as the sound player
        // does. The pace comes from the layout, not from the header's byte rate.
        if (format.bitsPerSample != 32 || format.blockAlign != 4u * format.channels)
            return -4;
        WaveFormat source = format;
        // For 8000 Hz stereo floats blockAlign is 8, so the byte rate is taken as 64000.
        source.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
        setFormat(true, source);
        setFormat(false, MakePcmFormat(format.samplesPerSec, 16, format.channels));
        m_floatSamples = true;
        return 0;
    }
    setFormat(true, format);
    if (format.isPcm()) {
        setFormat(false, format);
        return 0;
    }
    if (!m_acm)
        return -3;
    unaMsAcmDriver *driver = m_acm->findDriverByTag(format.formatTag);
    if (!driver)
        return -4;
    // The codec decodes the file's format; its output format becomes this device's destination.
    m_codec = std::make_unique<unaMsAcmCodec>(driver, unacdm_acm, realTime(), 0);
    if (!m_codec->setCompressedFormat(false, format)) {
        m_codec.reset();
        return -5;
    }
    setFormat(false, m_codec->dstFormat());
    return 0;
}

int unaRiffStream::prepareWriting(const std::string &fileName, const WaveFormat &pcmFormat, uint16_t formatTag)
{
    close(10000);
    m_codec.reset();
    m_written.store(0);
    m_fileName = fileName;
    m_writerPcm = pcmFormat;
    m_writerTag = formatTag;
    setFormat(true, pcmFormat);
    // Plain PCM is written as it comes; other tags go through a codec. Success is 1, a missing
    // driver 3, a refused format 4.
    if (formatTag == kWaveFormatPcm) {
        setFormat(false, pcmFormat);
        return 1;
    }
    unaMsAcmDriver *driver = m_acm ? m_acm->findDriverByTag(formatTag) : nullptr;
    if (!driver)
        return 3;
    m_codec = std::make_unique<unaMsAcmCodec>(driver, unacdm_acm, false, 0);
    if (!m_codec->setPcmSide(true, pcmFormat, formatTag)) {
        m_codec.reset();
        return 4;
    }
    setFormat(false, m_codec->dstFormat());
    return 1;
}

void unaRiffStream::setOnStreamIsDone(unaOnRiffStreamIsDone handler)
{
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_onStreamIsDone = std::move(handler);
}

int unaRiffStream::afterOpen()
{
    unaWaveSoftwareDevice::afterOpen();
    if (m_status != (m_writer ? 1 : 0))
        return 11;
    // Each open rewinds the cursor and clears the end flag and the delivery count, so a stream can
    // be played again.
    m_reportedEnd.store(false);
    m_accumulated = 0;
    if (m_cursor)
        m_cursor->reset();
    if (m_codec) {
        if (m_codec->open(false, 10000) != 0)
            return 11;
        setChunkSizes(m_writer ? chunkSize() : m_codec->chunkSize(), m_codec->secondaryChunkSize());
        if (!m_writer)
            setChunkSizes(m_codec->chunkSize(), m_codec->secondaryChunkSize());
    } else if (!m_writer) {
        // No larger than the data the file holds (in whole blocks): a short sound with a
        // huge claimed rate gets a buffer of its own size.
        const uint64_t block = std::max<uint16_t>(srcFormat().blockAlign, 1);
        // With 1000 data bytes and 4-byte blocks, held is 1000, so a chunk size of 8820 becomes
        // 1000; with no data it is one block.
        const uint64_t held = std::max<uint64_t>((m_info.dataTotal + block - 1) / block, 1) * block;
        const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(chunkSize(), held));
        // For floats the destination chunk is half the size, since 32-bit samples become 16-bit.
        setChunkSizes(chunk, m_floatSamples ? chunk / 2 : chunk);
    } else {
        setChunkSizes(chunkSize(), chunkSize());
    }
    m_srcBuffer.assign(chunkSize(), 0);
    m_dstBuffer.assign(secondaryChunkSize(), 0);
    if (!realTime())
        m_idleWait.store(m_writer ? 10 : 0);
    if (m_writer) {
        m_out = std::fopen(m_fileName.c_str(), "w+b");
        if (!m_out)
            return 11;
        const WaveFormat dst = dstFormat();
        std::vector<uint8_t> format = PackWaveFormat(dst);
        // The 20 bytes are "RIFF", its size, "WAVE", "fmt " and its size; both sizes left at zero
        // are patched on close.
        std::vector<uint8_t> header(20, 0);
        std::memcpy(&header[0], "RIFF", 4);
        std::memcpy(&header[8], "WAVE", 4);
        std::memcpy(&header[12], "fmt ", 4);
        WriteLe32(&header[16], static_cast<uint32_t>(format.size()));
        header.insert(header.end(), format.begin(), format.end());
        const size_t dataAt = header.size();
        header.resize(dataAt + 8, 0);
        std::memcpy(&header[dataAt], "data", 4);
        // With a 16-byte format record the data id sits at 36, its size field at 40, and the audio
        // starts at 44.
        m_dataSizeAt = static_cast<long>(dataAt + 4);
        std::fwrite(header.data(), 1, header.size(), m_out);
    }
    return 0;
}

void unaRiffStream::afterClose(int result)
{
    unaWaveSoftwareDevice::afterClose(result);
    if (m_codec)
        m_codec->close(10000);
    if (m_out) {
        std::fflush(m_out);
        // The RIFF size is the file length less its 8-byte header: a 44-byte header plus 1000
        // written bytes gives 1036, and the data size field gets the 1000.
        std::fseek(m_out, 0, SEEK_END);
        const long size = std::ftell(m_out);
        uint8_t le[4];
        WriteLe32(le, static_cast<uint32_t>(size - 8));
        std::fseek(m_out, 4, SEEK_SET);
        std::fwrite(le, 1, 4, m_out);
        WriteLe32(le, static_cast<uint32_t>(m_written.load()));
        std::fseek(m_out, m_dataSizeAt, SEEK_SET);
        std::fwrite(le, 1, 4, m_out);
        std::fclose(m_out);
        m_out = nullptr;
    }
}

int64_t unaRiffStream::getPosition()
{
    if (m_writer)
        return static_cast<int64_t>(m_written.load());
    return m_cursor ? static_cast<int64_t>(m_cursor->played()) : 0;
}

bool unaRiffStream::flush(bool wait)
{
    if (!m_writer)
        return true;
    auto queue = inQueue();
    if (!queue)
        return true;
    if (!wait) {
        // Without waiting, queued data is dropped rather than written.
        queue->clear();
        return true;
    }
    // Until all that was written is in the file: close empties the queue, and the worker
    // stops between passes, so what either still holds would be lost.
    size_t last = queue->available();
    // Polls every 50 ms while data is queued or a chunk is being written, and gives up after 21
    // polls with no drop in the queue. It never waits from the worker itself, which would block
    // the worker it waits for.
    for (int sleeps = 0; isRunning() && !isCurrentThread() && (queue->available() > 0 || m_writing.load());) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (queue->available() < last) {
            last = queue->available();
            sleeps = 0;
        } else if (++sleeps >= 21) {
            break;
        }
    }
    return true;
}

void unaRiffStream::writeFile(const uint8_t *data, uint32_t size)
{
    // Only a chunk written in full is counted in the data size.
    if (m_out && size > 0 && std::fwrite(data, 1, size, m_out) == size)
        m_written.fetch_add(size);
}

bool unaRiffStream::serviceHeader(unaWaveHeader *, bool)
{
    // No due tick means the pass did nothing.
    if (!pace())
        return false;
    if (m_writer) {
        serviceWriter();
        return true;
    }
    const bool end = serviceReader();
    m_reportedEnd.store(end);
    if (end) {
        // A finished non-real-time reader then waits 20 ms a pass instead of spinning.
        if (!realTime() && m_idleWait.load() == 0)
            m_idleWait.store(20);
        unaOnRiffStreamIsDone handler;
        {
            std::lock_guard<std::mutex> lock(m_doneMutex);
            // The handler is copied under the lock and called outside it; it runs on every pass
            // that finds the end, not once.
            handler = m_onStreamIsDone;
        }
        if (handler)
            handler(this);
    }
    return true;
}

bool unaRiffStream::serviceReader()
{
    if (!m_cursor)
        return true;
    // 8-bit PCM is unsigned, so its silence is 128.
    const uint8_t silence = srcFormat().bitsPerSample == 8 ? 128 : 0;
    if (!m_codec) {
        if (m_srcBuffer.empty()
            || !m_cursor->fill(m_srcBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size()), m_loop.load(), silence))
            return true;
        if (m_floatSamples) {
            // Each 4-byte float becomes one 16-bit sample, so the output is half the bytes read.
            SamplesTo16(m_srcBuffer.data(), m_srcBuffer.size() / 4, 4, true, m_dstBuffer.data());
            deliver(m_dstBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size() / 2));
        } else {
            deliver(m_srcBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size()));
        }
        return m_cursor->atEnd();
    }
    // Compressed: the codec converts on its own thread; this side feeds it and hands on
    // what it produced, one destination chunk per pass when paced.
    const uint32_t codecChunk = m_codec->chunkSize();
    bool end = m_cursor->atEnd();
    do {
        const uint32_t waiting = m_codec->getAvailableSize(false);
        // e is what may be taken now without passing one destination chunk: with a 640-byte chunk,
        // 500 already delivered and 300 waiting, e is 140.
        const uint32_t e = std::min(waiting, secondaryChunkSize() - std::min(m_accumulated, secondaryChunkSize()));
        if (e + m_accumulated < secondaryChunkSize()) {
            // The codec is fed only when it holds less than a chunk of input; after the file ends,
            // leftovers are waited for, and the end is declared once input and output are both
            // empty.
            if (m_codec->getAvailableSize(true) >= codecChunk)
                m_codec->dataOutEvent().wait(40);
            else if (!m_cursor->atEnd()
                     && m_cursor->fill(m_srcBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size()), m_loop.load(),
                                       silence))
                m_codec->write(m_srcBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size()));
            else if (m_codec->getAvailableSize(true) > 0)
                m_codec->dataOutEvent().wait(40);
            else if (waiting == 0)
                end = true;
        }
        if (e > 0) {
            const uint32_t got = m_codec->readOut(m_dstBuffer.data(), e);
            deliver(m_dstBuffer.data(), got);
            if (realTime()) {
                m_accumulated += got;
                // In real time the pass ends after exactly one destination chunk, since e never
                // lets the count go past it.
                if (m_accumulated >= secondaryChunkSize()) {
                    m_accumulated -= secondaryChunkSize();
                    break;
                }
            }
        }
    } while (realTime() && !end && !shouldStop());
    // The end is reported only once the codec holds less than a chunk of input.
    return end && m_codec->getAvailableSize(true) < codecChunk;
}

void unaRiffStream::serviceWriter()
{
    if (m_srcBuffer.empty())
        return;
    // Set before the chunk leaves the queue, so that flush never sees neither.
    m_writing.store(true);
    struct Done {
        std::atomic<bool> &writing;
        ~Done() { writing.store(false); }
    } done{m_writing};
    const uint32_t got = readIn(m_srcBuffer.data(), static_cast<uint32_t>(m_srcBuffer.size()));
    if (got == 0)
        return;
    if (!m_codec) {
        writeFile(m_srcBuffer.data(), got);
        return;
    }
    m_codec->write(m_srcBuffer.data(), got);
    // At most 50 rounds, each waiting up to 20 ms for output; it stops when no output arrives, or
    // when the codec has no output and less than a chunk of input.
    for (int i = 0; i < 50 && !shouldStop(); ++i) {
        if (m_codec->getAvailableSize(false) == 0 && !m_codec->dataOutEvent().wait(20))
            break;
        const uint32_t n = m_codec->readOut(m_dstBuffer.data(), static_cast<uint32_t>(m_dstBuffer.size()));
        writeFile(m_dstBuffer.data(), n);
        if (m_codec->getAvailableSize(true) < m_codec->chunkSize() && m_codec->getAvailableSize(false) == 0)
            break;
    }
}

// Resampler --------------------------------------------------------------------------

unaWaveResampler::unaWaveResampler(bool realTime, int32_t overNum) : unaWaveSoftwareDevice(realTime, overNum, true)
{
    // Both queues are its own: input from the provider, output to readOut.
    assignQueue(true, std::make_shared<ChunkQueue>(100));
    assignQueue(false, std::make_shared<ChunkQueue>(100));
}

unaWaveResampler::~unaWaveResampler()
{
    close(10000);
    stop(-1);
}

bool unaWaveResampler::setResampleFormat(bool isSource, uint32_t rate, uint16_t bits, uint16_t channels)
{
    // The thread lock keeps a pass from resampling while the records change; if it is not taken
    // within a second the format is refused.
    TimedLockGuard guard(threadLock(), 1000);
    if (!guard || !setFormat(isSource, MakePcmFormat(rate, bits, channels)))
        return false;
    PcmRecord &record = isSource ? m_src : m_dst;
    record.rate = rate;
    record.bits = bits;
    record.channels = channels;
    (isSource ? m_hasSrc : m_hasDst) = true;
    // Until both sides are set, the format is stored but no chunk size is set.
    if (!m_hasSrc || !m_hasDst || m_src.rate == 0 || m_dst.rate == 0)
        return false;
    // Rates sharing a factor with 25 give that factor (8000 and 44100 both give 25); any other
    // rate gives r / 5.
    auto periodOf = [](uint32_t r) {
        const uint32_t c = std::gcd(r, 25u);
        return c == 1 ? r / 5 : c;
    };
    // For 8000 to 44100 g is 25, so a chunk is 40 ms: 320 source samples and 1764 destination
    // samples.
    const uint32_t g = std::gcd(periodOf(m_src.rate), periodOf(m_dst.rate));
    // g is 0 only when both sides give 0, as with rates below 5 that share no factor with 25.
    if (g == 0)
        return false;
    // A chunk is 1/g second of each side; a format claiming more than a device chunk
    // may hold is not taken.
    auto bytesOf = [g](const PcmRecord &r) { return uint64_t(r.rate / g) * r.bits * r.channels / 8; };
    if (bytesOf(m_src) > kMaxChunkBytes || bytesOf(m_dst) > kMaxChunkBytes)
        return false;
    m_src.sizeFor(m_src.rate / g);
    m_dst.sizeFor(m_dst.rate / g);
    setChunkSizes(m_src.capacity(), m_dst.capacity());
    return true;
}

bool unaWaveResampler::serviceHeader(unaWaveHeader *, bool)
{
    if (!pace())
        return false;
    TimedLockGuard guard(threadLock(), 10);
    if (!guard || !m_hasSrc || !m_hasDst)
        return false;
    const uint32_t chunk = chunkSize();
    // Only whole chunks are resampled; a partial chunk waits for more input or for flush.
    if (chunk == 0 || getAvailableSize(true) < chunk)
        return false;
    m_src.bytesUsed = readIn(m_src.buffer.data(), chunk);
    // A result of 0 delivers nothing for this pass.
    if (ResampleRecord(m_src, m_dst) == 0)
        return false;
    deliver(m_dst.buffer.data(), m_dst.bytesUsed);
    return true;
}

bool unaWaveResampler::flush(bool wait)
{
    if (!isOpen() || !m_hasSrc)
        return true;
    const uint32_t chunk = chunkSize();
    const uint32_t waiting = getAvailableSize(true);
    // Input is padded with silence to whole chunks: with 640-byte chunks and 1000 waiting, 280
    // bytes make it 1280.
    if (chunk > 0 && waiting % chunk != 0) {
        std::vector<uint8_t> silence(chunk - waiting % chunk, m_src.bits == 8 ? 128 : 0);
        setFlushing(true);
        write(silence.data(), static_cast<uint32_t>(silence.size()));
        setFlushing(false);
    }
    if (wait)
        for (int i = 0; i < 21 && isRunning() && !isCurrentThread() && getAvailableSize(true) > chunk; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(waitPeriod()));
    return true;
}

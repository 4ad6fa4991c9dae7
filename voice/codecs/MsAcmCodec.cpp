// Codec device: modes, chunk sizes at open and the conversion worker.
#include "voice/codecs/MsAcmCodec.h"

#include <algorithm>
#include <cstring>

// Runs a codec device over either a driver's conversion stream or a plug-in library, chosen by the
// driver mode, and converts audio chunk by chunk on a worker thread. Opening either finds a stream
// or opens the plug-in, after which fixChunkSizes derives the chunk sizes from the codec's own
// size queries; closing saves the plug-in's selected codec for the next open. The format setters
// fill both sides, selecting the plug-in codec first in plug-in mode. execute reads input into a
// reused header, converts it and delivers the output on the next pass, with header status kept in
// atomic flags.
unaMsAcmCodecHeader::unaMsAcmCodecHeader(unaMsAcmCodec *codec, uint32_t srcSize, uint32_t dstSize)
    : unaMsAcmDeviceHeader(codec), src(srcSize), dst(dstSize)
{}

// Only the used counts and the done flag are cleared; the prepared and queue flags survive, so a
// header stays prepared when it is reused.
void unaMsAcmCodecHeader::reset()
{
    unaMsAcmDeviceHeader::reset();
    srcUsed = 0;
    dstUsed = 0;
    setStatusFlag(kCodecHeaderDone, false);
}

// Loads the flags once, so all three checks see one value; a header is done only when it is
// prepared and not in the queue.
bool unaMsAcmCodecHeader::isDone() const
{
    const uint32_t f = m_flags.load();
    return (f & kCodecHeaderDone) && (f & kCodecHeaderPrepared) && !(f & kCodecHeaderInQueue);
}

bool unaMsAcmCodecHeader::isInQueue() const
{
    const uint32_t f = m_flags.load();
    return (f & kCodecHeaderPrepared) && (f & kCodecHeaderInQueue);
}

// fetch_or and fetch_and change one bit atomically, so setting one flag never loses a concurrent
// change to another.
void unaMsAcmCodecHeader::setStatusFlag(uint32_t flag, bool on)
{
    if (on)
        m_flags.fetch_or(flag);
    else
        m_flags.fetch_and(~flag);
}

// realTime is for the worker's priority in execute, while acmRealTime goes to the base stream
// device.
unaMsAcmCodec::unaMsAcmCodec(unaMsAcmDriver *driver, int driverMode, bool realTime, int32_t overNum, bool acmRealTime)
    : unaMsAcmStreamDevice(true, true, overNum), m_driver(driver), m_driverMode(driverMode), m_workerRealTime(realTime)
{
    setCalcVolume(false);
    unaMsAcmStreamDevice::setRealTime(acmRealTime);
}

unaMsAcmCodec::~unaMsAcmCodec()
{
    close(10000);
    stop(-1);
}

// Each device operation starts with this check and passes a nonzero code on unchanged; only the
// three listed modes give 0.
int unaMsAcmCodec::modeCheck() const
{
    switch (m_driverMode) {
    case unacdm_acm:
    case unacdm_installable:
    case unacdm_openH323plugin: return 0;
    case unacdm_internal: return 8;
    default: return 11;
    }
}

int unaMsAcmCodec::open(bool queryOnly, int timeout, uint32_t flags)
{
    return unaMsAcmStreamDevice::open(queryOnly, timeout, flags);
}

// In plug-in mode with no codec selected, the index saved at the last close is selected again
// before opening. Without a driver, each shared driver is tried in turn; if none opens a stream,
// the last error is returned, or kAcmErrNotPossible when that error is 0.
int unaMsAcmCodec::doOpen(uint32_t)
{
    resetForOpen();
    if (int check = modeCheck())
        return check;
    int result = 0;
    if (m_driverMode == unacdm_openH323plugin) {
        if (!m_plugin)
            return 6;
        if (m_plugin->selectedIndex() < 0 && m_lastCodecIndex >= 0)
            m_plugin->selectCodec(m_lastCodecIndex);
        if (m_plugin->open() != kEncoderOk)
            return 6;
    } else {
        if (m_driverMode == unacdm_installable && !m_driver)
            return 6;
        const WaveFormat src = srcFormat(), dst = dstFormat();
        if (m_driver) {
            m_stream = m_driver->openStream(src, dst, result);
        } else {
            result = kAcmErrNotPossible;
            for (const auto &driver : sharedAcm().drivers())
                if ((m_stream = driver->openStream(src, dst, result)))
                    break;
        }
        if (!m_stream)
            return result ? result : kAcmErrNotPossible;
    }
    setHandle(this);
    m_deviceEvent.set();
    fixChunkSizes();
    // The confirm event is set only after the chunk sizes are fixed.
    m_confirmEvent.set();
    return 0;
}

// Asks for the output size of one input chunk (direction 0), using 16 chunks instead when the
// query fails or gives 0. It then asks for the input size that this output needs (direction 1) and
// adopts it when it is nonzero and differs. With chunk 320, a reverse answer of 304 makes the
// chunk 304.
void unaMsAcmCodec::fixChunkSizes()
{
    uint32_t chunk = chunkSize();
    uint32_t secondary = 0;
    if (streamSize(chunk, secondary, 0) != 0 || secondary == 0)
        secondary = 16 * chunk;
    uint32_t x = 0;
    if (streamSize(secondary, x, 1) == 0 && x != 0 && x != chunk)
        chunk = x;
    setChunkSizes(chunk, secondary);
}

int unaMsAcmCodec::doClose(int)
{
    if (int check = modeCheck())
        return check;
    if (m_driverMode == unacdm_openH323plugin) {
        if (m_plugin) {
            // The selected index is saved before closing so that doOpen can select it again.
            m_lastCodecIndex = m_plugin->selectedIndex();
            m_plugin->close();
        }
    } else {
        m_stream.reset();
    }
    setHandle(nullptr);
    m_deviceEvent.set();
    m_confirmEvent.set();
    return 0;
}

int unaMsAcmCodec::prepareHeader(unaMsAcmDeviceHeader *header)
{
    if (int check = modeCheck())
        return check;
    // Preparing only sets a flag; no buffers are handed to the codec.
    header->setStatusFlag(kCodecHeaderPrepared, true);
    return 0;
}

int unaMsAcmCodec::unprepareHeader(unaMsAcmDeviceHeader *header)
{
    if (int check = modeCheck())
        return check;
    header->setStatusFlag(kCodecHeaderPrepared, false);
    return 0;
}

int unaMsAcmCodec::convert(unaMsAcmCodecHeader *header, uint32_t)
{
    if (int check = modeCheck())
        return check;
    const auto srcLength = static_cast<uint32_t>(header->src.size());
    const auto dstLength = static_cast<uint32_t>(header->dst.size());
    // In plug-in mode, srcUsed takes size after the encode, size having started as the whole
    // source. A result of 0 counts as an error, and the output count is capped at the destination
    // size.
    if (m_driverMode == unacdm_openH323plugin) {
        if (!m_plugin)
            return 6;
        uint32_t size = srcLength;
        const uint32_t produced = m_plugin->encode(header->src.data(), size, dstLength, header->dst.data());
        if (produced == 0)
            return kAcmErrNotPossible;
        header->srcUsed = size;
        header->dstUsed = std::min(dstLength, produced);
        return 0;
    }
    if (!m_stream)
        return m_driverMode == unacdm_installable ? 6 : 5;
    // In stream modes, the stream writes srcUsed and dstUsed itself.
    return m_stream->convert(header->src.data(), srcLength, header->srcUsed, header->dst.data(), dstLength,
                             header->dstUsed);
}

int unaMsAcmCodec::streamSize(uint32_t size, uint32_t &other, int direction)
{
    if (int check = modeCheck())
        return check;
    if (m_driverMode == unacdm_openH323plugin) {
        if (!m_plugin)
            return 6;
        if (m_plugin->selectedIndex() < 0 || !m_plugin->configured())
            return 5;
        // The plug-in answers with its frame sizes whatever size is asked about; a plug-in without
        // a selected, configured codec fails.
        if (direction == 0)
            other = m_plugin->outputFrameSize();
        else if (direction == 1)
            other = m_plugin->inputFrameSize();
        else
            return 10;
        return 0;
    }
    if (!m_stream)
        return m_driverMode == unacdm_installable ? 6 : 5;
    return m_stream->size(size, other, direction);
}

int unaMsAcmCodec::resetStream()
{
    if (int check = modeCheck())
        return check;
    return m_driverMode == unacdm_openH323plugin ? 8 : 0;
}

void unaMsAcmCodec::setDriverLibrary(const std::string &name)
{
    // The same name returns early unless plug-in mode has no plug-in loaded, so a failed load can
    // be retried with the same name.
    if (name == m_driverLibrary && (m_plugin || m_driverMode != unacdm_openH323plugin))
        return;
    m_driverLibrary = name;
    if (m_driverMode != unacdm_openH323plugin)
        return;
    // A loaded plug-in is closed before it is replaced. If the new library does not load, m_plugin
    // stays empty and the handle is cleared.
    if (m_plugin) {
        close(10000);
        m_plugin.reset();
    }
    auto plugin = std::make_unique<una_openH323plugin>(name, 0);
    if (!plugin->loaded()) {
        setHandle(nullptr);
        return;
    }
    m_plugin = std::move(plugin);
}

bool unaMsAcmCodec::setCompressedFormat(bool isEncoder, const WaveFormat &format)
{
    if (m_driverMode == unacdm_openH323plugin) {
        if (!m_plugin)
            return false;
        // Definitions come in encoder/decoder pairs: tag t uses 2t and 2t + 1.
        auto kindOf = [this](int index) {
            return una_openH323plugin::definitionIsEncoder(m_plugin->getDefinition(index));
        };
        // Tag 3 gives index 6. An encoder keeps 6 when definition 6 is an encoder; a decoder
        // request, or a non-encoder at 6, moves to 7. The chosen definition must then exist and be
        // of the kind asked for.
        int i = format.formatTag * 2;
        if (!isEncoder || !kindOf(i))
            i += 1;
        if (!m_plugin->getDefinition(i) || kindOf(i) != isEncoder)
            return false;
        if (m_plugin->selectCodec(i) != kEncoderOk)
            return false;
        // Both sides are one frame: 16-bit mono PCM at the codec's rate and the coded side.
        const auto *d = m_plugin->getDefinition(i);
        // A definition without a sample rate is taken as 8000 Hz.
        const uint32_t rate = d->sampleRate ? d->sampleRate : 8000;
        WaveFormat coded = format;
        coded.samplesPerSec = rate;
        coded.channels = 1;
        setFormat(isEncoder, MakePcmFormat(rate, 16, 1));
        setFormat(!isEncoder, coded);
        setChunkSizes(m_plugin->inputFrameSize(), m_plugin->outputFrameSize());
        return true;
    }
    if (!m_driver || modeCheck() != 0)
        return false;
    WaveFormat pcm;
    pcm.formatTag = kWaveFormatPcm;
    if (m_driver->suggestFormat(format, pcm, kAcmSuggestFormatTag) != 0)
        return false;
    // PCM goes on the side named by isEncoder and the compressed format on the other, matching
    // setPcmSide.
    setFormat(!isEncoder, format);
    setFormat(isEncoder, pcm);
    return true;
}

bool unaMsAcmCodec::setPcmSide(bool isEncoder, const WaveFormat &pcmFormat, uint16_t tag)
{
    // In plug-in mode the PCM format is ignored, and only the tag selects the codec.
    if (m_driverMode == unacdm_openH323plugin) {
        WaveFormat record;
        record.formatTag = tag;
        return setCompressedFormat(isEncoder, record);
    }
    if (!m_driver || modeCheck() != 0)
        return false;
    WaveFormat suggestion;
    suggestion.formatTag = tag;
    // A tag of 0 lets the driver suggest any format; a nonzero tag restricts the suggestion to
    // that tag.
    const uint32_t flags = tag != 0 ? kAcmSuggestFormatTag : 0;
    if (m_driver->suggestFormat(pcmFormat, suggestion, flags) != 0)
        return false;
    setFormat(isEncoder, pcmFormat);
    setFormat(!isEncoder, suggestion);
    return true;
}

bool unaMsAcmCodec::setPcmSideOf(bool isEncoder, uint32_t rate, uint16_t tag, uint16_t channels, uint16_t bits)
{
    return setPcmSide(isEncoder, MakePcmFormat(rate, bits, channels), tag);
}

const PluginCodecDefinition *unaMsAcmCodec::getPluginDefinition(int index) const
{
    if (!m_plugin)
        return nullptr;
    // -1 means the selected codec; with none selected, or with any other negative index, the
    // result is null.
    if (index == -1)
        index = m_plugin->selectedIndex();
    return index < 0 ? nullptr : m_plugin->getDefinition(index);
}

void unaMsAcmCodec::execute()
{
    const uint32_t cps = chunksPerSecond();
    // Waits one chunk's time in milliseconds: 25 chunks per second gives 40 ms, and a rate of 0
    // also gives 40 ms.
    const int period = cps ? static_cast<int>(1000 / cps) : 40;
    m_waitPeriod.store(period);
    if (m_workerRealTime)
        raisePriority();
    uint32_t leftover = 0;
    uint32_t leftoverAt = 0;
    int pending = 0;
    unaMsAcmCodecHeader *header = nullptr;
    while (!shouldStop()) {
        try {
            if (pending == 0)
                m_dataInEvent.wait(period);
            // The previous pass's output is delivered first. The input the codec did not consume
            // is kept as a leftover length and offset for the next chunk.
            if (pending > 0 && header) {
                deliver(header->dst.data(), header->dstUsed);
                leftover =
                    static_cast<uint32_t>(header->src.size()) - std::min<uint32_t>(header->srcUsed, header->src.size());
                leftoverAt = header->srcUsed;
                header->setFree(true);
                --pending;
            }
            const uint32_t chunk = chunkSize();
            // Skips the pass when input is short of a full chunk minus the leftover. With chunk
            // 320 and 20 bytes left over, 300 bytes must be available.
            if (pending > 2 || shouldStop() || chunk == 0 || getAvailableSize(true) < chunk - std::min(leftover, chunk))
                continue;
            // A new header is made only when the chunk size changed; the leftover is dropped
            // because it belonged to the old size.
            if (!header || header->src.size() != chunk) {
                if (header)
                    removeHeader(header);
                auto fresh = std::make_unique<unaMsAcmCodecHeader>(this, chunk, secondaryChunkSize());
                header = fresh.get();
                addHeaderToList(std::move(fresh));
                header->prepare();
                leftover = 0;
            }
            if (leftover > 0 && leftoverAt > 0)
                std::memmove(header->src.data(), header->src.data() + leftoverAt, leftover);
            header->reset();
            const uint32_t want = chunk - leftover;
            const uint32_t got = readIn(header->src.data() + leftover, want);
            leftover = 0;
            if (got < want)
                continue; // refused input: nothing to convert
            if (convert(header, 0) != 0) {
                // One bad frame must not silence the call: drop it and go on.
                m_failedConversions.fetch_add(1);
                header->setFree(true);
                continue;
            }
            // Counted as pending so that the next pass delivers it and frees the header.
            ++pending;
            header->setStatusFlag(kCodecHeaderDone, true);
        } catch (const std::exception &) {
            // One failed pass must not end the codec's thread.
        }
    }
}

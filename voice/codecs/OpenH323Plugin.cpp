// Encoder base, lazy-write thread and the plug-in codec.
#include "voice/codecs/OpenH323Plugin.h"

#include <algorithm>
#include <cstring>
#include <thread>

// Lazy-write thread ---------------------------------------------------------------------

void unaLazyWriteThread::write(const void *data, uint32_t size)
{
    m_input.write(data, size);
    // Waking after the write lets the loop code the new data without waiting out its 100 ms poll.
    m_wake.set();
}

void unaLazyWriteThread::drain()
{
    {
        TimedLockGuard guard(threadLock(), 1000);
        // The flag lets execute code a tail shorter than one frame.
        m_draining.store(true);
    }
    // Returns at once when called on the loop's own thread, which could not code while it waited,
    // and once the thread has stopped.
    while (m_input.available() > 0 && isRunning() && !isCurrentThread()) {
        m_wake.set();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void unaLazyWriteThread::execute()
{
    while (!shouldStop()) {
        if (!m_wake.wait(100))
            continue;
        TimedLockGuard guard(threadLock(), 100);
        // When the thread lock stays busy for 100 ms, the wake is re-armed so the queued data is
        // tried again.
        if (!guard) {
            m_wake.set();
            continue;
        }
        const uint32_t frame = m_encoder.inputFrameSize();
        const size_t available = m_input.available();
        // Codes only whole frames, except for a short tail while draining. With a 320-byte frame
        // and 200 bytes queued it waits, but once draining it codes the 200 bytes. A zero frame
        // size means there is no configuration, so nothing is coded.
        if (frame == 0 || (available < frame && !(m_draining.load() && available > 0)))
            continue;
        m_scratch.resize(frame);
        const auto got = static_cast<uint32_t>(m_input.read(m_scratch.data(), frame));
        uint32_t consumed = 0;
        // consumed is not used here; on success the frame's output passes through flushOutput to
        // the handler and the output queue.
        if (m_encoder.encodeChunk(m_scratch.data(), got, consumed) == kEncoderOk)
            m_encoder.flushOutput();
        // Re-waking codes the remaining frames at once instead of waiting for the next write.
        if (m_input.available() > 0)
            m_wake.set();
    }
}

// Encoder base ------------------------------------------------------------------------

unaAbstractEncoder::unaAbstractEncoder(int priority) : m_priority(priority) {}

unaAbstractEncoder::~unaAbstractEncoder() = default;

void unaAbstractEncoder::setUp() { m_lazyWrite = std::make_unique<unaLazyWriteThread>(*this); }

void unaAbstractEncoder::tearDown()
{
    // Closing first drains and stops the lazy-write thread while that thread still exists.
    close();
    m_lazyWrite.reset();
}

bool unaAbstractEncoder::doDataAvailable(const uint8_t *data, uint32_t size)
{
    // With no handler every output is accepted; otherwise the handler decides, starting from
    // false.
    if (!m_onDataAvailable)
        return true;
    bool accept = false;
    m_onDataAvailable(this, data, accept, size);
    return accept;
}

int unaAbstractEncoder::setConfig(int index)
{
    // Any open codec is closed before the configuration changes, which also leaves m_configured
    // false unless applyConfig succeeds.
    close();
    const int result = applyConfig(index);
    // The output buffer grows to one output frame but is never shrunk here.
    if (result == kEncoderOk && m_output.size() < m_outputFrameSize)
        m_output.resize(m_outputFrameSize);
    m_lastError = result;
    m_configured = result == kEncoderOk;
    return result;
}

int unaAbstractEncoder::open()
{
    // setConfig must have succeeded first; a second open while already opened does nothing.
    if (!m_configured)
        return kEncoderNotConfigured;
    if (m_opened)
        return kEncoderOk;
    m_outputQueue.clear();
    m_total = 0;
    if (m_lazyWrite)
        m_lazyWrite->start(10000);
    // The lazy-write thread starts before begin, and m_opened is set even when begin fails, so
    // close still runs afterwards.
    const int result = begin();
    m_opened = true;
    return result;
}

int unaAbstractEncoder::close()
{
    int result = kEncoderOk;
    if (m_opened && m_lazyWrite) {
        m_lazyWrite->drain();
        m_lazyWrite->stop(10000);
    }
    if (m_configured) {
        result = end();
        if (result == kEncoderOk)
            flushOutput();
    }
    m_opened = false;
    // close drops the configuration too, so setConfig must run again before the next open.
    m_configured = false;
    m_lastError = result;
    return result;
}

uint32_t unaAbstractEncoder::encode(const void *data, uint32_t &size, uint32_t dstCapacity, void *dst)
{
    // Sizing the output buffer to dstCapacity makes encodeChunk's output limit equal to the
    // caller's buffer.
    if (m_output.size() != dstCapacity)
        m_output.resize(dstCapacity);
    uint32_t consumed = 0;
    if (encodeChunk(data, size, consumed) != kEncoderOk)
        return 0;
    const uint32_t produced = m_produced;
    if (dst)
        std::memcpy(dst, m_output.data(), std::min(dstCapacity, produced));
    m_total += static_cast<int32_t>(produced);
    m_produced = 0;
    size = consumed;
    return produced;
}

void unaAbstractEncoder::flushOutput()
{
    if (m_produced > 0) {
        // Output the handler rejects still counts in m_total but is not queued.
        m_total += static_cast<int32_t>(m_produced);
        if (doDataAvailable(m_output.data(), m_produced))
            m_outputQueue.write(m_output.data(), m_produced);
    }
    m_produced = 0;
}

// Plug-in codec -------------------------------------------------------------------------

una_openH323plugin::una_openH323plugin(const std::string &libraryName, int priority)
    : unaAbstractEncoder(priority), m_libraryName(libraryName)
{
    // The library is loaded before setUp; if loading fails, m_count stays 0 and every index is
    // refused.
    loadLibrary();
    setUp();
}

una_openH323plugin::~una_openH323plugin()
{
    // tearDown runs end, which destroys the codec context while the plug-in code is still loaded.
    tearDown();
    unloadLibrary();
}

int una_openH323plugin::loadLibrary()
{
    if (LoadCodecPlugin(m_record, m_libraryName) != 0) {
        m_lastError = kEncoderLoadFailed;
        return m_lastError;
    }
    m_loaded = true;
    unsigned count = 0;
    m_definitions = m_record.getCodecs(&count, 1);
    m_count = m_definitions ? count : 0;
    return kEncoderOk;
}

void una_openH323plugin::unloadLibrary()
{
    UnloadCodecPlugin(m_record);
    m_loaded = false;
    m_definitions = nullptr;
    m_count = 0;
}

const PluginCodecDefinition *una_openH323plugin::getDefinition(int index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_count || !m_definitions)
        return nullptr;
    return &m_definitions[index];
}

bool una_openH323plugin::definitionIsEncoder(const PluginCodecDefinition *definition)
{
    if (!definition || !definition->sourceFormat)
        return false;
    std::string format = definition->sourceFormat;
    format.erase(0, format.find_first_not_of(" \t"));
    // " L16 " becomes "L16"; an all-blank string becomes empty and does not match.
    format.erase(format.find_last_not_of(" \t") + 1);
    return format == "L16";
}

bool una_openH323plugin::isEncoder(int index) const
{
    // With a live context the active definition decides, whatever index is passed.
    if (m_context && m_active)
        return definitionIsEncoder(m_active);
    return definitionIsEncoder(getDefinition(index == -1 ? m_selected : index));
}

int una_openH323plugin::selectCodec(int index)
{
    if (m_configured && index == m_selected)
        return kEncoderOk;
    const int result = setConfig(index);
    m_selected = result == kEncoderOk ? index : -1;
    return result;
}

int una_openH323plugin::applyConfig(int index)
{
    const auto *definition = getDefinition(index);
    if (!definition)
        return kEncoderBadIndex;
    if (definitionIsEncoder(definition)) {
        // An encoder takes samplesPerFrame 16-bit samples of two bytes each, so 160 samples make a
        // 320-byte input frame and bytesPerFrame of output; a decoder swaps the two sizes.
        m_inputFrameSize = definition->samplesPerFrame * 2;
        m_outputFrameSize = definition->bytesPerFrame;
    } else {
        m_inputFrameSize = definition->bytesPerFrame;
        m_outputFrameSize = definition->samplesPerFrame * 2;
    }
    return kEncoderOk;
}

int una_openH323plugin::begin()
{
    // end first releases any context left from before a new one is made.
    end();
    const auto *definition = getDefinition(m_selected);
    if (!definition)
        return kEncoderBadIndex;
    m_active = definition;
    // Without createCodec the context stays null and encodeChunk refuses every chunk.
    m_context = definition->createCodec ? definition->createCodec(definition) : nullptr;
    return kEncoderOk;
}

int una_openH323plugin::end()
{
    if (m_active) {
        if (m_context && m_active->destroyCodec)
            m_active->destroyCodec(m_active, m_context);
        m_context = nullptr;
        m_active = nullptr;
        // The selection is cleared too, so a codec must be selected again after close.
        m_selected = -1;
    }
    return kEncoderOk;
}

int una_openH323plugin::encodeChunk(const void *data, uint32_t size, uint32_t &consumed)
{
    if (!m_active || !m_context || !m_active->codecFunction)
        return kEncoderBadIndex;
    unsigned flags = 0;
    unsigned fromLength = size;
    unsigned toLength = static_cast<unsigned>(m_output.size());
    if (!m_active->codecFunction(m_active, m_context, data, &fromLength, m_output.data(), &toLength, &flags))
        return kEncoderCodecFailed;
    // The lengths the plug-in reports back are clamped to the sizes handed in.
    consumed = std::min<uint32_t>(fromLength, size);
    m_produced = std::min<uint32_t>(toLength, static_cast<uint32_t>(m_output.size()));
    return kEncoderOk;
}

// Test backend driven by hand, by a virtual clock or by the real clock.
#include "platform/audio/FakeAudio.h"

#include "platform/audio/PacedStream.h"

#include <algorithm>
#include <cstring>

namespace {
// Tone frequency used for capture data, both by finish on the virtual clock and by PacedStream on
// the real one.
constexpr double kToneHz = 1000.0;
}

FakeWaveStream::FakeWaveStream(FakeAudio &owner, WaveDirection direction, const WavePcmSpec &pcmFormat,
                               WaveCallback callback)
    : QueuedStream(direction, pcmFormat, std::move(callback)), m_owner(owner)
{}

FakeWaveStream::~FakeWaveStream()
{
    // close() runs before forget, so the stream is unlisted before it is destroyed and stream()
    // cannot return it afterwards.
    close();
    m_owner.forget(this);
}

int FakeWaveStream::reset()
{
    // With returnOnReset off, reset reports success while every header stays queued.
    if (!m_owner.options().returnOnReset)
        return kWaveOk;
    return QueuedStream::reset();
}

void FakeWaveStream::finish(WaveBufferHeader *header, const std::vector<uint8_t> *captured)
{
    if (direction() == WaveDirection::Capture) {
        if (captured) {
            // The copy is capped at the buffer: 3000 given bytes into a 2048-byte buffer records
            // 2048.
            const auto n = static_cast<uint32_t>(std::min<size_t>(captured->size(), header->bufferLength));
            std::memcpy(header->data, captured->data(), n);
            header->bytesRecorded = n;
        } else {
            // m_phase carries across headers so the tone continues without a jump between buffers.
            FillCaptureData(header->data, header->bufferLength, pcmFormat(), kToneHz, m_phase);
            header->bytesRecorded = header->bufferLength;
        }
    } else {
        // The played bytes are kept under m_mutex, which played() and playedHeaders() also take.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_played.insert(m_played.end(), header->data, header->data + header->bufferLength);
        ++m_playedHeaders;
    }
    complete(header);
}

bool FakeWaveStream::completeAt(size_t index, const std::vector<uint8_t> &captured)
{
    auto *header = takeAt(index);
    if (!header)
        return false;
    // An empty vector on capture means the header gets the tone; on playback the pointer is passed
    // but never read.
    finish(header, captured.empty() && direction() == WaveDirection::Capture ? nullptr : &captured);
    return true;
}

size_t FakeWaveStream::advanceClock(uint32_t ms)
{
    m_clockUs += static_cast<uint64_t>(ms) * 1000;
    const auto durationUs = [this](const WaveBufferHeader &header) {
        // Duration in microseconds is frames x 1000000 / rate: a 3200-byte buffer of 4-byte frames
        // at 8000 Hz is 100000 us. With a zero rate every header is due at once.
        return pcmFormat().rate ? uint64_t(header.bufferLength / frameBytes()) * 1000000 / pcmFormat().rate : 0;
    };
    size_t done = 0;
    // Only a header that is due leaves the queue: taking one out to look at it would let a
    // header the owner adds meanwhile jump ahead of it.
    while (auto *header = takeFrontIf([&](const WaveBufferHeader &front) { return durationUs(front) <= m_clockUs; })) {
        // Only the due header's time is used up; advancing 250 ms over 100 ms headers completes
        // two and keeps 50000 us toward the next.
        m_clockUs -= durationUs(*header);
        finish(header, nullptr);
        ++done;
    }
    return done;
}

std::vector<uint8_t> FakeWaveStream::played()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_played;
}

size_t FakeWaveStream::playedHeaders()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_playedHeaders;
}

int FakeAudio::open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
                    std::unique_ptr<WaveStream> &stream)
{
    // Every attempt is counted before any check, so failed opens appear in openAttempts too.
    ++m_openAttempts[static_cast<int>(direction)];
    if (deviceId < -1 || deviceId >= m_options.devices)
        return kWaveErrBadDeviceId;
    if (m_options.openResult != 0)
        return m_options.openResult;
    if (held(direction, deviceId))
        return kWaveErrAllocated;
    // Anything other than 8- or 16-bit samples, such as 24, is rejected.
    if (pcmFormat.rate == 0 || pcmFormat.channels == 0 || (pcmFormat.bits != 8 && pcmFormat.bits != 16))
        return kWaveErrBadFormat;
    ++m_opened;
    if (m_options.realClock) {
        // A real-clock stream is not put in m_streams, so stream() never returns it.
        stream = std::make_unique<PacedStream>(direction, pcmFormat, callback, kToneHz);
    } else {
        auto fake = std::make_unique<FakeWaveStream>(*this, direction, pcmFormat, callback);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_streams.push_back(fake.get());
        stream = std::move(fake);
    }
    if (callback && m_options.confirmOpen)
        callback(WaveNotice::Opened, nullptr);
    return kWaveOk;
}

bool FakeAudio::held(WaveDirection direction, int deviceId) const
{
    const auto &list = m_options.heldDevices;
    return std::find(list.begin(), list.end(), std::make_pair(direction, deviceId)) != list.end();
}

bool FakeAudio::deviceOpens(WaveDirection direction, int deviceId)
{
    // Applies open's checks for device range, forced result and held devices, but not its format
    // check.
    return deviceId >= -1 && deviceId < m_options.devices && m_options.openResult == 0 && !held(direction, deviceId);
}

FakeWaveStream *FakeAudio::stream(WaveDirection direction)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Walking the list backwards returns the most recently opened stream of that direction.
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it)
        if ((*it)->direction() == direction)
            return *it;
    return nullptr;
}

void FakeAudio::forget(FakeWaveStream *stream)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::erase(m_streams, stream);
}

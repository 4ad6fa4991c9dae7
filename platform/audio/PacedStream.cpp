// Real-clock pacing for the null and fake backends.
#include "platform/audio/PacedStream.h"

#include <cmath>
#include <cstring>
#include <thread>

void FillCaptureData(uint8_t *data, uint32_t size, const WavePcmSpec &pcmFormat, double toneHz, uint64_t &phaseFrames)
{
    // A sample below 8 bits counts as 1 byte, and 0 channels as 1, so frameBytes is never 0.
    const uint32_t sampleBytes = pcmFormat.bits / 8 ? pcmFormat.bits / 8 : 1;
    const uint32_t frameBytes = sampleBytes * (pcmFormat.channels ? pcmFormat.channels : 1);
    const uint32_t frames = size / frameBytes;
    for (uint32_t f = 0; f < frames; ++f, ++phaseFrames) {
        double v = 0.0;
        // A quarter of full scale is 8192 of 32767. For example, toneHz 1000 at rate 8000 repeats
        // every 8 frames. phaseFrames carries on across calls, so the wave has no seam between
        // headers.
        if (toneHz > 0 && pcmFormat.rate > 0)
            v = 8192.0 * std::sin(2.0 * M_PI * toneHz * static_cast<double>(phaseFrames) / pcmFormat.rate);
        const auto s = static_cast<int16_t>(std::lround(v));
        for (uint32_t c = 0; c < pcmFormat.channels; ++c) {
            uint8_t *p = data + f * frameBytes + c * sampleBytes;
            // 8-bit PCM is unsigned: the top byte of the 16-bit value plus 128, so 0 becomes 128.
            if (sampleBytes == 1)
                *p = static_cast<uint8_t>((s >> 8) + 128);
            else {
                std::memset(p, 0, sampleBytes);
                std::memcpy(p + sampleBytes - 2, &s, 2);
            }
        }
    }
    // A tail shorter than one frame gets silence: 128 for 8-bit, 0 otherwise.
    std::memset(data + frames * frameBytes, sampleBytes == 1 ? 128 : 0, size - frames * frameBytes);
}

PacedStream::PacedStream(WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback, double toneHz)
    : QueuedStream(direction, pcmFormat, std::move(callback)), m_toneHz(toneHz)
{
    startThread();
}

PacedStream::~PacedStream() { close(); }

bool PacedStream::transfer(WaveBufferHeader *header)
{
    const auto now = std::chrono::steady_clock::now();
    // A deadline more than 200 ms late is not caught up, so headers are not returned back to back
    // after a stall.
    if (!m_running || m_due < now - std::chrono::milliseconds(200))
        m_due = now; // first header, or we fell far behind: restart the clock
    m_running = true;
    const uint64_t frames = header->bufferLength / frameBytes();
    // The deadline moves by the audio length of the header. For example, 320 bytes of 16-bit mono
    // at 8000 Hz is 160 frames, or 20000 microseconds.
    m_due += std::chrono::microseconds(pcmFormat().rate ? frames * 1000000 / pcmFormat().rate : 0);
    // Sleeping in 2 ms steps lets close or reset be seen within about that long.
    while (std::chrono::steady_clock::now() < m_due) {
        if (interrupted()) {
            header->bytesRecorded = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (direction() == WaveDirection::Capture) {
        FillCaptureData(header->data, header->bufferLength, pcmFormat(), m_toneHz, m_phaseFrames);
        header->bytesRecorded = header->bufferLength;
    }
    return true;
}

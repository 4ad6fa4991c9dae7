#pragma once
// A stream that returns each header after the time its audio lasts, on the real clock:
// capture yields a tone (or silence), playback data is discarded. NullAudio and the real
// clock of FakeAudio run on it.

#include "platform/audio/QueuedStream.h"

#include <chrono>

class PacedStream : public QueuedStream {
public:
    // toneHz 0 captures silence.
    PacedStream(WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback, double toneHz);
    ~PacedStream() override;

protected:
    bool transfer(WaveBufferHeader *header) override;

private:
    double m_toneHz;
    uint64_t m_phaseFrames = 0;
    std::chrono::steady_clock::time_point m_due;
    bool m_running = false;
};

// Fills capture data: a sine of toneHz at a quarter of full scale, or silence.
void FillCaptureData(uint8_t *data, uint32_t size, const WavePcmSpec &pcmFormat, double toneHz, uint64_t &phaseFrames);

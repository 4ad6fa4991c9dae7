#pragma once
// PCM sample routines of the audio layer: reading and writing samples by bit depth, the
// per-channel RMS level, volume scaling and rate/bit/channel conversion. Every routine
// works on signed values in the 16-bit range; 8-bit samples are unsigned with 128 as 0.

#include <cstdint>
#include <vector>

// A PCM work buffer with its format (resampler, volume scaling).
struct PcmRecord {
    uint32_t rate = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    uint32_t bytesUsed = 0;
    std::vector<uint8_t> buffer; // its size is the capacity

    uint32_t capacity() const { return static_cast<uint32_t>(buffer.size()); }
    uint32_t frames() const;
    // Sized for n samples (frames): capacity n x bits x channels / 8, nothing used.
    void sizeFor(uint32_t samples);
};

int32_t ReadSample(uint32_t bits, const uint8_t *&position);
void WriteSample(int32_t value, uint32_t bits, uint8_t *&position);
// Root mean square of one channel over frames; with delta, of the differences between
// successive samples (the first against 0).
uint32_t ChannelRms(const uint8_t *data, uint32_t frames, uint32_t bits, bool delta, uint32_t channel,
                    uint32_t channels);
// Multiplies the samples of channel (-1: all) by factor / 1000 with clamping; returns frames.
uint32_t ScaleVolume(int32_t factor, uint8_t *data, uint32_t frames, int32_t channel, uint32_t channels, uint32_t bits);
uint32_t ScaleRecordChannel(int32_t factor, PcmRecord &record, int32_t channel);
// Nearest-sample conversion with channel mixing and bit-depth change; returns the
// destination bytes written (0 when any buffer, count or format value is 0). The
// writing stops at dstCapacity bytes.
uint32_t ResamplePcm(const uint8_t *source, uint8_t *destination, uint32_t frames, uint32_t dstRate, uint32_t srcRate,
                     uint32_t dstBits, uint32_t srcBits, uint32_t dstChannels, uint32_t srcChannels,
                     uint32_t dstCapacity = UINT32_MAX);
// Converts the source record's frames into the destination record, never past its capacity.
uint32_t ResampleRecord(const PcmRecord &source, PcmRecord &destination);
// Destination frames ResamplePcm writes for the given source frames.
uint32_t ResampledFrames(uint32_t frames, uint32_t dstRate, uint32_t srcRate);

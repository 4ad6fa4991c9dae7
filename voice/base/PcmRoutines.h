#pragma once
// PCM sample routines of the audio layer: reading and writing samples by bit depth, the
// per-channel RMS level, volume scaling and rate/bit/channel conversion. Every routine
// works on signed values in the 16-bit range; 8-bit samples are unsigned with 128 as 0,
// deeper ones (24 and 32 bits, and 32-bit float in WAV files) are brought to that range
// by the one conversion below, which the sound player and the WAV reader share.

#include <cstddef>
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

// Bytes one sample of that many bits takes (a 20-bit sample sits in 3, 8 bits or fewer in 1).
uint32_t SampleBytes(uint32_t bits);
// One little-endian sample of sampleBytes on the 16-bit scale: one byte is unsigned with
// 128 as 0; two to four bytes are signed and give their 16 most significant bits; with
// isFloat four bytes are a float from -1 to 1, clamped to it, and a value that is not a
// number is 0.
int32_t SampleTo16(const uint8_t *sample, uint32_t sampleBytes, bool isFloat);
// Converts count samples into 16-bit PCM at destination (2 x count bytes).
void SamplesTo16(const uint8_t *source, size_t count, uint32_t sampleBytes, bool isFloat, uint8_t *destination);

// Integer samples by bit depth, through SampleTo16; writing is its inverse (the value is
// clamped to the 16-bit range and, for 24 and 32 bits, placed in the high bytes).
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

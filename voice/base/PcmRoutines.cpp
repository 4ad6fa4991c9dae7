// PCM sample routines.
#include "voice/base/PcmRoutines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

uint32_t PcmRecord::frames() const
{
    // Zero bits or channels would divide by zero, so such a record reports no frames.
    if (bits == 0 || channels == 0)
        return 0;
    // The 64-bit product keeps large byte counts from overflowing; 1000 bytes of 16-bit stereo
    // give 8000 / 32 = 250 frames.
    return static_cast<uint32_t>(static_cast<uint64_t>(bytesUsed) * 8 / (bits * channels));
}

void PcmRecord::sizeFor(uint32_t samples)
{
    // The capacity uses bits x channels / 8, not SampleBytes; the contents are zeroed and
    // bytesUsed is reset.
    buffer.assign(static_cast<size_t>(static_cast<uint64_t>(samples) * bits * channels / 8), 0);
    bytesUsed = 0;
}

// 20 and 24 bits both give 3 bytes; 0 to 8 bits give 1.
uint32_t SampleBytes(uint32_t bits) { return bits <= 8 ? 1 : (bits + 7) / 8; }

int32_t SampleTo16(const uint8_t *sample, uint32_t sampleBytes, bool isFloat)
{
    if (isFloat) {
        float value;
        std::memcpy(&value, sample, sizeof value);
        // NaN and infinities map to silence here, because clamping does not remove a NaN.
        if (!std::isfinite(value))
            return 0;
        // Example: 0.5 x 32767 = 16383.5, which rounds away from zero to 16384; the float path
        // always reads four bytes, whatever sampleBytes says.
        return static_cast<int32_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    if (sampleBytes <= 1)
        return (static_cast<int32_t>(sample[0]) - 128) * 256;
    // Little-endian: the two most significant bytes are the last two.
    return static_cast<int16_t>(sample[sampleBytes - 2] | (sample[sampleBytes - 1] << 8));
}

void SamplesTo16(const uint8_t *source, size_t count, uint32_t sampleBytes, bool isFloat, uint8_t *destination)
{
    // Each sample is written as two little-endian bytes; the source advances by sampleBytes, so
    // float input needs sampleBytes 4.
    for (size_t i = 0; i < count; ++i, source += sampleBytes) {
        const auto value = static_cast<uint16_t>(SampleTo16(source, sampleBytes, isFloat));
        *destination++ = static_cast<uint8_t>(value);
        *destination++ = static_cast<uint8_t>(value >> 8);
    }
}

int32_t ReadSample(uint32_t bits, const uint8_t *&position)
{
    const uint32_t bytes = SampleBytes(bits);
    const int32_t value = SampleTo16(position, bytes, false);
    position += bytes;
    return value;
}

void WriteSample(int32_t value, uint32_t bits, uint8_t *&position)
{
    if (bits <= 8) {
        // Example: 32767 maps to 127 + 128 = 255 and -32768 maps to 0; values beyond the 16-bit
        // range fall outside 0..255 and are clamped below.
        int32_t v = value < -32768 ? 0 : (value >> 8) + 128;
        if (v > 255)
            v = 255;
        if (v < 0)
            v = 0;
        position[0] = static_cast<uint8_t>(v);
        position += 1;
        return;
    }
    const uint32_t bytes = SampleBytes(bits);
    // For 16 bits, bytes is 2 and the memset writes nothing; for 24 bits, one zero byte precedes
    // the value.
    const auto v = static_cast<uint16_t>(std::clamp(value, -32768, 32767));
    // The 16-bit value fills the high bytes; the bytes below it are 0.
    std::memset(position, 0, bytes - 2);
    position[bytes - 2] = static_cast<uint8_t>(v);
    position[bytes - 1] = static_cast<uint8_t>(v >> 8);
    position += bytes;
}

uint32_t ChannelRms(const uint8_t *data, uint32_t frames, uint32_t bits, bool delta, uint32_t channel,
                    uint32_t channels)
{
    if (!data || frames == 0 || channels == 0 || channel >= channels || bits == 0)
        return 0;
    const uint32_t sampleBytes = SampleBytes(bits);
    const uint32_t frameBytes = sampleBytes * channels;
    uint64_t sum = 0;
    int32_t previous = 0;
    // Starts at the channel's sample inside the first frame, then strides by whole frames.
    const uint8_t *frame = data + channel * sampleBytes;
    for (uint32_t i = 0; i < frames; ++i, frame += frameBytes) {
        const uint8_t *p = frame;
        int32_t sample = ReadSample(bits, p);
        int64_t v = delta ? std::llabs(static_cast<int64_t>(sample) - previous) : sample;
        previous = sample;
        sum += static_cast<uint64_t>(v * v);
    }
    // Example: samples 3 and 4 give (9 + 16) / 2 = 12.5, whose root 3.54 rounds to 4.
    return static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(sum) / frames)));
}

uint32_t ScaleVolume(int32_t factor, uint8_t *data, uint32_t frames, int32_t channel, uint32_t channels, uint32_t bits)
{
    if (!data || frames == 0 || channels == 0 || bits == 0
        || (channel >= 0 && static_cast<uint32_t>(channel) >= channels))
        return 0;
    const uint32_t sampleBytes = SampleBytes(bits);
    uint8_t *p = data;
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Any negative channel selects all channels.
            if (channel < 0 || static_cast<uint32_t>(channel) == c) {
                const uint8_t *r = p;
                int64_t scaled = static_cast<int64_t>(ReadSample(bits, r)) * factor / 1000;
                // A large factor can push the product beyond int32, so it is clamped before
                // narrowing; WriteSample then clamps to the 16-bit range, so 20000 at factor 2000
                // becomes 32767.
                scaled = scaled < INT32_MIN ? INT32_MIN : scaled > INT32_MAX ? INT32_MAX : scaled;
                // WriteSample rewrites the sample in place and advances p past it; skipped
                // channels advance by hand below.
                WriteSample(static_cast<int32_t>(scaled), bits, p);
            } else {
                p += sampleBytes;
            }
        }
    }
    return frames;
}

uint32_t ScaleRecordChannel(int32_t factor, PcmRecord &record, int32_t channel)
{
    return ScaleVolume(factor, record.buffer.data(), record.frames(), channel, record.channels, record.bits);
}

uint32_t ResampledFrames(uint32_t frames, uint32_t dstRate, uint32_t srcRate)
{
    if (srcRate == 0)
        return 0;
    const double ratio = static_cast<double>(dstRate) / srcRate;
    // The ratio is summed frame by frame, as ResamplePcm does, so floating-point rounding gives
    // the same count; 441 frames from 44100 to 8000 Hz give 80.
    double acc = 0.0;
    for (uint32_t i = 0; i < frames; ++i)
        acc += ratio;
    return static_cast<uint32_t>(std::nearbyint(acc));
}

uint32_t ResamplePcm(const uint8_t *source, uint8_t *destination, uint32_t frames, uint32_t dstRate, uint32_t srcRate,
                     uint32_t dstBits, uint32_t srcBits, uint32_t dstChannels, uint32_t srcChannels,
                     uint32_t dstCapacity)
{
    if (!source || !destination || frames == 0 || dstRate == 0 || srcRate == 0 || dstBits == 0 || srcBits == 0
        || dstChannels == 0 || srcChannels == 0)
        return 0;
    // Same rate, depth and channels reduce to a byte copy; memmove lets source and destination
    // overlap, including in place.
    if (dstRate == srcRate && dstBits == srcBits && dstChannels == srcChannels) {
        uint64_t bytes = static_cast<uint64_t>(frames) * srcChannels * srcBits / 8;
        if (bytes > dstCapacity)
            bytes = dstCapacity - dstCapacity % (srcChannels * srcBits / 8 ? srcChannels * srcBits / 8 : 1);
        if (source != destination)
            std::memmove(destination, source, bytes);
        return static_cast<uint32_t>(bytes);
    }
    const double ratio = static_cast<double>(dstRate) / srcRate;
    // Destination channels per source channel, in hundredths: 1 to 2 gives 200, and 2 to 1 gives
    // 50.
    const uint32_t step = dstChannels * 100 / srcChannels;
    const uint32_t srcSampleBytes = SampleBytes(srcBits);
    const uint32_t srcFrameBytes = srcSampleBytes * srcChannels;
    const uint32_t dstSampleBytes = SampleBytes(dstBits);
    const uint32_t dstFrameBytes = dstSampleBytes * dstChannels;
    uint8_t *out = destination;
    uint64_t written = 0;
    double acc = 0.0;
    for (uint32_t f = 0; f < frames; ++f) {
        acc += ratio;
        // Each source frame is emitted as often as the rounded running total grows. With ratio
        // 0.5, the totals 0.5, 1.0, 1.5 and 2.0 round (default mode, ties to even) to 0, 1, 2 and
        // 2, so frames 1 and 2 are emitted and frames 0 and 3 are dropped.
        const auto end = static_cast<uint64_t>(std::nearbyint(acc));
        while (written < end) {
            // Stops before a frame that would not fit whole and returns the bytes written so far.
            if (static_cast<uint64_t>(out - destination) + dstFrameBytes > dstCapacity)
                return static_cast<uint32_t>(out - destination);
            // in restarts for every output frame, so a repeated frame re-reads the same source
            // samples.
            const uint8_t *in = source + static_cast<size_t>(f) * srcFrameBytes;
            int64_t sum = 0;
            uint32_t count = 0;
            uint32_t weight = 0;
            uint32_t emitted = 0;
            for (uint32_t c = 0; c < srcChannels; ++c) {
                sum += ReadSample(srcBits, in);
                ++count;
                weight += step;
                // Once the weight reaches 100, the average of the gathered source channels is
                // written weight / 100 times: for 2 to 1 both channels are averaged once, and for
                // 1 to 2 the single sample is written twice.
                if (weight >= 100) {
                    const auto average = static_cast<int32_t>(sum / count);
                    for (; weight >= 100 && emitted < dstChannels; weight -= 100, ++emitted)
                        WriteSample(average, dstBits, out);
                    sum = 0;
                    count = 0;
                    weight = 0;
                }
            }
            // Channel counts that do not divide leave fewer samples; keep frames aligned.
            for (; emitted < dstChannels; ++emitted)
                WriteSample(0, dstBits, out);
            ++written;
        }
    }
    return static_cast<uint32_t>(out - destination);
}

uint32_t ResampleRecord(const PcmRecord &source, PcmRecord &destination)
{
    // The destination must be sized first (sizeFor); with an empty buffer the capacity is 0 and
    // nothing is written, and bytesUsed becomes the bytes written.
    destination.bytesUsed =
        ResamplePcm(source.buffer.data(), destination.buffer.data(), source.frames(), destination.rate, source.rate,
                    destination.bits, source.bits, destination.channels, source.channels, destination.capacity());
    return destination.bytesUsed;
}

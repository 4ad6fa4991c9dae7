// PCM sample routines and the resampler's conversion rule.
#include "voice/base/PcmRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Every depth reads to the 16-bit scale by its high bytes and writes back there; before,
// 24-bit samples were read four bytes at a time and 32-bit ones clipped.
TEST(PcmRoutines, SamplesOfEveryDepthMeetOnTheSixteenBitScale)
{
    // Each case gives a depth, its little-endian bytes, and the value ReadSample must return on
    // the 16-bit scale.
    struct Read {
        uint32_t bits;
        std::vector<uint8_t> bytes;
        int32_t value;
    };
    // 8-bit samples are unsigned: (200 - 128) × 256 = 18432, and 0 maps to -32768. 24-bit reads
    // drop the lowest byte, so 56 34 12 gives 0x1234, and 32-bit reads drop the two lowest.
    const Read reads[] = {
        {8, {200}, 18432},
        {8, {0}, -32768},
        {16, {0x34, 0x12}, 0x1234},
        {16, {0xFB, 0xFF}, -5},
        {24, {0x56, 0x34, 0x12}, 0x1234},
        {24, {0xAA, 0xCB, 0xED}, -4661},
        {24, {0xFF, 0xFF, 0x7F}, 32767},
        {32, {0x78, 0x56, 0x34, 0x12}, 0x1234},
        {32, {0x00, 0x00, 0x00, 0x80}, -32768},
        {32, {0xFF, 0xFF, 0xFF, 0x7F}, 32767},
    };
    for (const Read &c : reads) {
        const uint8_t *p = c.bytes.data();
        // ReadSample advances p past exactly one sample, so the pointer has moved by the byte
        // count of that depth.
        EXPECT_EQ(ReadSample(c.bits, p), c.value) << c.bits << " bits";
        EXPECT_EQ(p - c.bytes.data(), static_cast<long>(c.bytes.size())) << c.bits << " bits";
    }

    struct Write {
        int32_t value;
        uint32_t bits;
        std::vector<uint8_t> bytes;
    };
    // WriteSample clamps to the 16-bit range before writing: ±40000 becomes 0x7FFF and 0x8000 at
    // 16 bits, and 255 or 0 at 8 bits. The lower bytes of 24- and 32-bit samples are written as
    // zero.
    const Write writes[] = {
        {32767, 8, {255}},
        {-32768, 8, {0}},
        {-40000, 8, {0}},
        {40000, 8, {255}},
        {18432, 8, {200}},
        {40000, 16, {0xFF, 0x7F}},
        {-40000, 16, {0x00, 0x80}},
        {-5, 16, {0xFB, 0xFF}},
        {0x1234, 24, {0, 0x34, 0x12}},
        {70000, 24, {0, 0xFF, 0x7F}},
        {-4661, 32, {0, 0, 0xCB, 0xED}},
        {-40000, 32, {0, 0, 0x00, 0x80}},
    };
    for (const Write &c : writes) {
        // The buffer starts as 0xAA in all four bytes. The pointer check measures how many bytes
        // were written before the vector is cut to the expected length.
        std::vector<uint8_t> out(4, 0xAA);
        uint8_t *p = out.data();
        WriteSample(c.value, c.bits, p);
        ASSERT_EQ(p - out.data(), static_cast<long>(c.bytes.size())) << c.value << " at " << c.bits << " bits";
        out.resize(c.bytes.size());
        EXPECT_EQ(out, c.bytes) << c.value << " at " << c.bits << " bits";
    }

    // For float samples, 1.5 clips to 32767 and -1.0 gives -32767 rather than -32768. NaN and
    // infinity both give 0.
    const std::pair<float, int32_t> floats[] = {
        {0.5f, 16384}, {-0.25f, -8192}, {1.5f, 32767}, {-1.0f, -32767}, {0.0f, 0}, {NAN, 0}, {INFINITY, 0},
    };
    for (const auto &[value, expected] : floats) {
        uint8_t bytes[4];
        // The float's bytes are copied as they sit in memory, and SampleTo16 reads them as a
        // 4-byte float because of the true flag.
        std::memcpy(bytes, &value, 4);
        EXPECT_EQ(SampleTo16(bytes, 4, true), expected) << value;
    }
}

TEST(PcmRoutines, ScaleVolumeAndRms)
{
    int16_t samples[4] = {30000, -100, 1000, -30000};
    // A volume of 1500 multiplies by 1.5 on both channels (-1), clipping at the 16-bit limits:
    // 30000 gives 32767 and -100 gives -150. The return value is the frame count, 2.
    EXPECT_EQ(ScaleVolume(1500, reinterpret_cast<uint8_t *>(samples), 2, -1, 2, 16), 2u);
    EXPECT_EQ(samples[0], 32767);
    EXPECT_EQ(samples[1], -150);
    EXPECT_EQ(samples[3], -32768);
    int16_t left[4] = {1000, 7, -1000, 7};
    // Channel 0 of two scales only the left samples, so 1000 and -1000 are halved and the 7s on
    // channel 1 stay.
    EXPECT_EQ(ScaleVolume(500, reinterpret_cast<uint8_t *>(left), 2, 0, 2, 16), 2u);
    EXPECT_EQ(left[0], 500);
    EXPECT_EQ(left[1], 7);
    EXPECT_EQ(left[2], -500);
    // Channel 2 does not exist with two channels, so nothing is scaled and 0 comes back.
    EXPECT_EQ(ScaleVolume(500, reinterpret_cast<uint8_t *>(left), 2, 2, 2, 16), 0u);

    int16_t tone[4] = {100, -100, 100, -100};
    // A ±100 square wave read as one channel has an RMS of 100.
    EXPECT_EQ(ChannelRms(reinterpret_cast<uint8_t *>(tone), 4, 16, false, 0, 1), 100u);
    // Differences: 100, 200, 200, 200 -> sqrt((1e4 + 3 * 4e4) / 4) = 180.3
    EXPECT_EQ(ChannelRms(reinterpret_cast<uint8_t *>(tone), 4, 16, true, 0, 1), 180u);
    // Read as two channels, channel 1 holds -100 twice, giving RMS 100. Channel 2 is out of range
    // and gives 0.
    EXPECT_EQ(ChannelRms(reinterpret_cast<uint8_t *>(tone), 2, 16, false, 1, 2), 100u);
    EXPECT_EQ(ChannelRms(reinterpret_cast<uint8_t *>(tone), 2, 16, false, 2, 2), 0u);
}

TEST(PcmRoutines, ResampleEightKilohertzMonoToCdStereo)
{
    PcmRecord src;
    src.rate = 8000;
    src.bits = 16;
    src.channels = 1;
    // 320 frames at 8000 Hz last 40 ms, which is 1764 frames at 44100 Hz.
    src.sizeFor(320);
    // Setting bytesUsed to the full capacity makes all 320 source frames input.
    src.bytesUsed = src.capacity();
    auto *s = reinterpret_cast<int16_t *>(src.buffer.data());
    for (int i = 0; i < 320; ++i)
        s[i] = static_cast<int16_t>(i * 10);
    PcmRecord dst;
    dst.rate = 44100;
    dst.bits = 16;
    dst.channels = 2;
    dst.sizeFor(1764);
    // The return value is in bytes: 1764 frames × 2 channels × 2 bytes = 7056.
    EXPECT_EQ(ResampleRecord(src, dst), 7056u);
    EXPECT_EQ(dst.frames(), 1764u);
    const auto *d = reinterpret_cast<const int16_t *>(dst.buffer.data());
    // Every destination frame repeats one source sample on both channels, in order, and
    // each source frame is written 5 or 6 times.
    int current = 0, run = 0;
    // 44100 / 8000 = 5.5125 destination frames per source frame, so each run of repeats must be 5
    // or 6. Only runs that end are checked; the last run is not.
    for (int f = 0; f < 1764; ++f) {
        ASSERT_EQ(d[2 * f], d[2 * f + 1]);
        if (d[2 * f] != current * 10) {
            ASSERT_TRUE(run == 5 || run == 6) << run;
            ++current;
            ASSERT_EQ(d[2 * f], current * 10);
            run = 0;
        }
        ++run;
    }
    // Ending on source sample 319 means all 320 source samples appeared in order, none skipped.
    EXPECT_EQ(current, 319);
}

TEST(PcmRoutines, ResampleChannelAndBitTable)
{
    struct Case {
        std::vector<uint8_t> in;
        uint32_t frames, srcBits, srcCh, dstBits, dstCh;
        std::vector<uint8_t> out;
    };
    // Arguments after the frame count are destination rate, source rate, destination bits, source
    // bits, destination channels and source channels. In this table the rates differ by one.
    const Case cases[] = {
        // stereo 16 -> mono 16: average (100 + 301) / 2 = 200
        {{100, 0, 45, 1}, 1, 16, 2, 16, 1, {200, 0}},
        // mono 8 -> stereo 8: duplicated
        {{200}, 1, 8, 1, 8, 2, {200, 200}},
        // 8 -> 16: (200 - 128) x 256 = 18432
        {{200}, 1, 8, 1, 16, 1, {0x00, 0x48}},
        // stereo 24 -> mono 16: the high bytes, averaged (16 + 48) / 2 = 32
        {{0xEE, 16, 0, 0xEE, 48, 0}, 1, 24, 2, 16, 1, {32, 0}},
        // mono 16 -> stereo 32: the value in the high bytes of each channel
        {{0x34, 0x12}, 1, 16, 1, 32, 2, {0, 0, 0x34, 0x12, 0, 0, 0x34, 0x12}},
        // three channels into two: the first two averaged, the third discarded, frame padded
        {{2, 0, 4, 0, 9, 0}, 1, 16, 3, 16, 2, {3, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // The buffer is 8 bytes longer than the expected output, and the capacity is the expected
        // length. Cutting out to the return value makes a wrong byte count fail the comparison.
        std::vector<uint8_t> out(c.out.size() + 8, 0xEE);
        const uint32_t n = ResamplePcm(c.in.data(), out.data(), c.frames, 8001, 8000, c.dstBits, c.srcBits, c.dstCh,
                                       c.srcCh, static_cast<uint32_t>(c.out.size()));
        out.resize(n);
        EXPECT_EQ(out, c.out);
    }
    uint8_t buf[4] = {1, 2, 3, 4};
    // Same rate and format returns 2 frames × 2 bytes = 4 bytes. Zero frames or a source rate of 0
    // returns 0.
    EXPECT_EQ(ResamplePcm(buf, buf, 2, 8000, 8000, 16, 16, 1, 1), 4u);
    EXPECT_EQ(ResamplePcm(buf, buf, 0, 8000, 8000, 16, 16, 1, 1), 0u);
    EXPECT_EQ(ResamplePcm(buf, buf, 2, 8000, 0, 16, 16, 1, 1), 0u);
    // Writing never passes the capacity.
    uint8_t small[6];
    // Doubling 2 frames of 16-bit mono would need 8 bytes, but the capacity of 6 caps the result
    // at 6.
    EXPECT_EQ(ResamplePcm(buf, small, 2, 16000, 8000, 16, 16, 1, 1, 6), 6u);
}

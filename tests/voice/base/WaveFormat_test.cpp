// Wave format routines, byte layout and result texts.
#include "voice/base/WaveFormat.h"

#include <gtest/gtest.h>

TEST(WaveFormat, FillPcmFormat)
{
    struct Case {
        uint32_t rate;
        uint16_t bits, channels, align;
        uint32_t avg;
    };
    // The last: fields as a file's header may give them, kept to 16 bits without overflow.
    for (const Case c : {Case{8000, 16, 1, 2, 16000}, Case{44100, 16, 2, 4, 176400}, Case{8000, 8, 1, 1, 8000},
                         Case{8000, 63479, 63479, 53770, 430160000}}) {
        WaveFormat f;
        f.cbSize = 7;
        // FillPcmFormat sets tag 1, blockAlign to channels × bits / 8 and avgBytesPerSec to
        // blockAlign × rate. In the last case, 63479 × 63479 / 8 = 503697930, whose low 16 bits
        // are 53770, and 53770 × 8000 = 430160000.
        FillPcmFormat(f, c.rate, c.bits, c.channels);
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.blockAlign, c.align);
        EXPECT_EQ(f.avgBytesPerSec, c.avg);
        EXPECT_EQ(f.cbSize, 7) << "the extra-byte count is not touched";
    }
}

TEST(WaveFormat, Equality)
{
    // For PCM, FormatsEqual ignores cbSize, so 22 and 0 still compare equal, but it does compare
    // the rate.
    auto a = MakePcmFormat(8000, 16, 1), b = a;
    b.cbSize = 22;
    EXPECT_TRUE(FormatsEqual(a, b));
    b.samplesPerSec = 8001;
    EXPECT_FALSE(FormatsEqual(a, b));

    WaveFormat x;
    x.formatTag = kWaveFormatALaw;
    x.channels = 1;
    x.samplesPerSec = 8000;
    x.bitsPerSample = 8;
    x.cbSize = 2;
    x.extra = {1, 2};
    auto y = x;
    EXPECT_TRUE(FormatsEqual(x, y));
    // For this tag-6 format the extra bytes take part in the comparison, so changing one of them
    // makes the formats unequal.
    y.extra[1] = 3;
    EXPECT_FALSE(FormatsEqual(x, y));
}

TEST(WaveFormat, TagNamesAndDescriptions)
{
    EXPECT_EQ(FormatTagName(85), "MP3");
    EXPECT_EQ(FormatTagName(113), "VOXW");
    EXPECT_EQ(FormatTagName(305), "ACELP");
    // A tag with no name prints as '#' plus its number.
    EXPECT_EQ(FormatTagName(99), "#99");
    // The separator groups thousands and defaults to ','. 800 needs no separator, and more than
    // two channels print as "N channels".
    EXPECT_EQ(FormatDescription(MakePcmFormat(8000, 16, 1), ','), "PCM: 8,000 Hz; 16 Bit; Mono");
    EXPECT_EQ(FormatDescription(MakePcmFormat(44100, 16, 2)), "PCM: 44,100 Hz; 16 Bit; Stereo");
    EXPECT_EQ(FormatDescription(MakePcmFormat(1234567, 8, 6), '.'), "PCM: 1.234.567 Hz; 8 Bit; 6 channels");
    EXPECT_EQ(FormatDescription(MakePcmFormat(800, 8, 1), ','), "PCM: 800 Hz; 8 Bit; Mono");
}

TEST(WaveFormat, ErrorTexts)
{
    // The text is the code, a colon, then the message. Codes outside the table, such as 600 and 0,
    // give "unknown error code".
    EXPECT_EQ(GetErrorText(7), "7: memory allocation error.");
    EXPECT_EQ(GetErrorText(12), "12: handle being used simultaneously on another thread (eg callback).");
    EXPECT_EQ(GetErrorText(512), "512: NOT POSSIBLE.");
    EXPECT_EQ(GetErrorText(600), "600: unknown error code.");
    EXPECT_EQ(GetErrorText(0), "0: unknown error code.");
}

TEST(WaveFormat, PacksAndReadsLittleEndian)
{
    const auto pcm = PackWaveFormat(MakePcmFormat(8000, 16, 1));
    // PCM packs to 16 bytes with no cbSize field: tag, channels, rate, average bytes, block align
    // and bits, each little-endian.
    const std::vector<uint8_t> expected = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    EXPECT_EQ(pcm, expected);

    WaveFormat gsm;
    gsm.formatTag = 49;
    gsm.channels = 1;
    gsm.samplesPerSec = 8000;
    gsm.extra = {0x40, 0x01};
    gsm.cbSize = 2;
    const auto bytes = PackWaveFormat(gsm);
    // With extra bytes the record is 20 bytes: the 16 fixed bytes, a 2-byte cbSize at offsets 16
    // and 17, then the 2 extra bytes.
    ASSERT_EQ(bytes.size(), 20u);
    auto back = UnpackWaveFormat(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(FormatsEqual(*back, gsm));

    // An extra count past the record keeps only what is there.
    auto cut = bytes;
    // This sets cbSize to 0xFFFF. Unpacking keeps that count but takes only the 2 extra bytes
    // actually present, and a 15-byte record is rejected.
    cut[16] = 0xFF;
    cut[17] = 0xFF;
    back = UnpackWaveFormat(cut.data(), cut.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cbSize, 0xFFFF);
    EXPECT_EQ(back->extra.size(), 2u);
    EXPECT_FALSE(UnpackWaveFormat(cut.data(), 15));
}

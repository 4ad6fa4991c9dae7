// G.711 against SpanDSP's reference routines over every input, and anchor values of the
// ITU-T tables.
#include "voice/base/G711.h"

#include <spandsp.h>

#include <gtest/gtest.h>

// Sweeps all 65536 16-bit inputs. Both the default encoders and the Rule variants must equal
// SpanDSP's results, and ASSERT stops at the first mismatch, printing that input.
TEST(G711, EncodesEveryLinearValueLikeTheReference)
{
    for (int v = -32768; v <= 32767; ++v) {
        const auto s = static_cast<int16_t>(v);
        ASSERT_EQ(g711::linearToALaw(s), linear_to_alaw(v)) << v;
        ASSERT_EQ(g711::linearToMuLaw(s), linear_to_ulaw(v)) << v;
        ASSERT_EQ(g711::linearToALawRule(s), linear_to_alaw(v)) << v;
        ASSERT_EQ(g711::linearToMuLawRule(s), linear_to_ulaw(v)) << v;
    }
}

// Each of the 256 codes must decode exactly as SpanDSP decodes it. Every A-law code, and every
// mu-law code but one, must survive a decode followed by an encode.
TEST(G711, DecodesEveryCodeLikeTheReference)
{
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        ASSERT_EQ(g711::aLawToLinear(code), alaw_to_linear(code)) << c;
        ASSERT_EQ(g711::muLawToLinear(code), ulaw_to_linear(code)) << c;
        // Decoding then encoding gives the code back (mu-law's two zeros fold into 0xFF).
        if (c != 0x7F) {
            ASSERT_EQ(g711::linearToMuLaw(g711::muLawToLinear(code)), code) << c;
        }
        ASSERT_EQ(g711::linearToALaw(g711::aLawToLinear(code)), code) << c;
    }
}

// Decoding does not give back the encoded input. Zero encodes to 0xD5, which decodes to 8, and
// 0xD5 and 0x55 decode to 8 and -8, differing only in the top bit.
TEST(G711, AnchorValuesOfTheTables)
{
    struct Case {
        int16_t linear;
        uint8_t alaw;
        uint8_t mulaw;
    };
    const Case cases[] = {
        {0, 0xD5, 0xFF}, {-1, 0x55, 0x7F}, {8, 0xD5, 0xFE}, {16, 0xD4, 0xFD}, {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(g711::linearToALaw(c.linear), c.alaw) << c.linear;
        EXPECT_EQ(g711::linearToMuLaw(c.linear), c.mulaw) << c.linear;
    }
    EXPECT_EQ(g711::aLawToLinear(0xD5), 8);
    EXPECT_EQ(g711::aLawToLinear(0x55), -8);
    // The A-law extremes decode to ±32256 and the mu-law extremes to ±32124, so neither reaches
    // the full 16-bit range.
    EXPECT_EQ(g711::aLawToLinear(0xAA), 32256);
    EXPECT_EQ(g711::aLawToLinear(0x2A), -32256);
    EXPECT_EQ(g711::muLawToLinear(0xFF), 0);
    EXPECT_EQ(g711::muLawToLinear(0x80), 32124);
    EXPECT_EQ(g711::muLawToLinear(0x00), -32124);
}

TEST(G711, BlockRoutinesMatchSampleRoutines)
{
    // Inputs step by 127 from -32768 to 32129, covering nearly the whole 16-bit range in 512
    // samples.
    int16_t in[512];
    for (int i = 0; i < 512; ++i)
        in[i] = static_cast<int16_t>(i * 127 - 32768);
    uint8_t a[512], u[512];
    int16_t back[512];
    // The block routines must match the per-sample routines at every index, with mu-law checked on
    // the encoding side only.
    g711::encodeALaw(in, a, 512);
    g711::encodeMuLaw(in, u, 512);
    g711::decodeALaw(a, back, 512);
    for (int i = 0; i < 512; ++i) {
        EXPECT_EQ(a[i], g711::linearToALaw(in[i]));
        EXPECT_EQ(u[i], g711::linearToMuLaw(in[i]));
        EXPECT_EQ(back[i], g711::aLawToLinear(a[i]));
    }
}

// The codec-driver registry: lookup by tag, suggestions and streams.
#include "voice/base/AcmRegistry.h"

#include "voice/base/G711.h"

#include <gtest/gtest.h>

// enumDrivers has to run before any lookup. findDriverByTag returns a pointer owned by the
// registry, or nullptr when no enumerated driver answers the tag.
TEST(AcmRegistry, FindsDriversByTag)
{
    unaMsAcm acm;
    acm.enumDrivers();
    auto *pcm = acm.findDriverByTag(1);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->getDetails().manufacturerId, 1);
    EXPECT_EQ(pcm->getDetails().productId, 38);
    // Finding tag 1 must not make any driver list its formats, so every driver in drivers() is
    // checked after the lookup.
    for (const auto &d : acm.drivers())
        EXPECT_FALSE(d->formatsEnumerated()) << "tag 1 is answered from the details alone";
    auto *alaw = acm.findDriverByTag(6);
    auto *mulaw = acm.findDriverByTag(7);
    ASSERT_NE(alaw, nullptr);
    ASSERT_NE(mulaw, nullptr);
    // Tags 6 and 7 resolve to two different driver objects, so one driver does not answer both
    // tags.
    EXPECT_NE(alaw, mulaw);
    EXPECT_EQ(acm.findDriverByTag(49), nullptr);
    // Neither tag 49 nor this installable driver file name yields a driver here.
    EXPECT_EQ(acm.addInstallableDriver("msgsm32.acm"), nullptr);
}

TEST(AcmRegistry, EnumeratesFormatsOfATemplate)
{
    unaMsAcm acm;
    acm.enumDrivers();
    auto *alaw = acm.findDriverByTag(6);
    WaveFormat templ;
    templ.samplesPerSec = 8000;
    templ.channels = 1;
    // With the template fixed to 8000 Hz mono, enumFormats returns 0. The driver then holds two
    // format tags and three formats, with the tag-6 entry last at index 2.
    ASSERT_EQ(alaw->enumFormats(0, true, false, &templ), 0);
    EXPECT_EQ(alaw->formatTags().size(), 2u);
    ASSERT_EQ(alaw->formats().size(), 3u); // PCM 8 and 16 bit, A-law
    EXPECT_EQ(alaw->formats()[2].format.formatTag, 6);
    EXPECT_EQ(alaw->formats()[2].name, "ALaw: 8,000 Hz; 8 Bit; Mono");
}

TEST(AcmRegistry, SuggestsAndConverts)
{
    unaMsAcm acm;
    acm.enumDrivers();
    auto *alaw = acm.findDriverByTag(6);
    const auto pcm = MakePcmFormat(8000, 16, 1);
    WaveFormat coded;
    coded.formatTag = 6;
    // kAcmSuggestFormatTag keeps the tag already in coded and fills the rest from the source: 8000
    // Hz 16-bit PCM gives 8000 Hz 8-bit for tag 6.
    ASSERT_EQ(alaw->suggestFormat(pcm, coded, kAcmSuggestFormatTag), 0);
    EXPECT_EQ(coded.samplesPerSec, 8000u);
    EXPECT_EQ(coded.bitsPerSample, 8);
    WaveFormat wrongTag;
    wrongTag.formatTag = 7;
    // The same flag with tag 7 is refused by this driver with kAcmErrNotPossible, not answered
    // with another tag.
    EXPECT_EQ(alaw->suggestFormat(pcm, wrongTag, kAcmSuggestFormatTag), kAcmErrNotPossible);
    WaveFormat back;
    back.formatTag = 1;
    ASSERT_EQ(alaw->suggestFormat(coded, back, kAcmSuggestFormatTag), 0);
    EXPECT_TRUE(FormatsEqual(back, pcm));

    int result = -1;
    auto stream = alaw->openStream(pcm, coded, result);
    ASSERT_TRUE(stream);
    int16_t in[4] = {0, 1000, -1000, 32767};
    uint8_t out[4];
    uint32_t used = 0, made = 0;
    // 8 input bytes are four 16-bit samples and each becomes one byte, so all 8 are used and 4
    // made, each equal to the per-sample encoder's output.
    ASSERT_EQ(stream->convert(reinterpret_cast<uint8_t *>(in), 8, used, out, 4, made), 0);
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(made, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], g711::linearToALaw(in[i]));
    uint32_t other = 0;
    // size() maps 640 source bytes to 320 destination bytes, the same 2:1 ratio as the conversion
    // above.
    EXPECT_EQ(stream->size(640, other, 0), 0);
    EXPECT_EQ(other, 320u);
    // A stream from PCM to identical PCM is refused: openStream returns an empty stream and sets
    // result to kAcmErrNotPossible.
    EXPECT_FALSE(alaw->openStream(pcm, MakePcmFormat(8000, 16, 1), result));
    EXPECT_EQ(result, kAcmErrNotPossible);
}

// Tone definitions and the program's rendered sounds.
#include "voice/sounds/ToneSound.h"

#include "platform/FileIo.h"
#include "voice/devices/RiffFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ToneSound, DefinitionsParseOrNameTheirFault)
{
    // Each text with the segment count it should parse to; 0 means the parse must fail.
    struct Case {
        const char *text;
        size_t segments; // 0: a fault
    } cases[] = {
        {"# comment\n120 941 1336\n30\n", 2},
        {"  500 425   # on\r\n500\n", 2},
        {"", 0},
        {"120 941 1336 1477\n", 0},
        {"120 6000\n", 0},
        {"abc\n", 0},
        {"120 440x\n", 0},
        {"-5 440\n", 0},
        {"40000 440\n40000 440\n", 0},
    };
    // Accepted: # comments, extra spaces and CRLF endings. Refused: an empty text, three
    // frequencies on a line, 6000 Hz, letters where a number belongs, a number with trailing
    // letters, a negative length, and two 40000-long segments together.
    for (const auto &c : cases) {
        std::string error;
        const auto parsed = ParseToneDefinition(c.text, error);
        EXPECT_EQ(parsed ? parsed->size() : 0, c.segments) << c.text;
        // A fault always comes with error text, and a successful parse leaves the error empty.
        EXPECT_EQ(error.empty(), c.segments != 0) << c.text;
    }
}

TEST(ToneSound, RenderedSoundsAreShortPcmFiles)
{
    std::string error;
    const auto segments = ParseToneDefinition("101 941 1336\n50\n", error);
    ASSERT_TRUE(segments);
    const auto wav = RenderToneWav(*segments);
    const auto info = ParseRiffWave(wav.data(), wav.size());
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(info.format->bitsPerSample, 8);
    EXPECT_EQ(info.format->channels, 1);
    EXPECT_EQ(info.format->samplesPerSec, 11025u);
    ASSERT_EQ(info.dataChunks.size(), 1u);
    // At 11025 samples per second the expected counts match milliseconds cut down to whole
    // samples: 101 gives 1113.5, kept as 1113, and 50 gives 551.25, kept as 551.
    EXPECT_EQ(info.dataTotal, 1113u + 551u);
    // The tone swings round the 8-bit midpoint; the pause is silent.
    const uint8_t *data = wav.data() + info.dataChunks[0].offset;
    uint8_t low = 255, high = 0;
    for (size_t i = 0; i < 1113; ++i) {
        low = std::min(low, data[i]);
        high = std::max(high, data[i]);
    }
    // Both extremes must come within 40 of the 0 and 255 limits, so the tone spans most of the
    // 8-bit range.
    EXPECT_LT(low, 40);
    EXPECT_GT(high, 216);
    for (size_t i = 1113; i < 1113 + 551; ++i)
        ASSERT_EQ(data[i], 128);
}

TEST(ToneSound, TheProgramFolderHoldsEverySoundTheWindowPlays)
{
    // Runs only when the environment names the program folder; otherwise the test is skipped
    // rather than failed.
    const char *dir = std::getenv("ZELVO_PROGRAM_DIR");
    if (!dir)
        GTEST_SKIP() << "ZELVO_PROGRAM_DIR is not set";
    const char *names[] = {"SND_PHONE_IN", "SND_PHONE_OUT", "SND_PHONE_HANG", "SND_PHONE_BUSY", "SND_STATUS",
                           "SND_MESSAGE",  "SND_NEWEMAIL",  "SND_BTN_0",      "SND_BTN_1",      "SND_BTN_2",
                           "SND_BTN_3",    "SND_BTN_4",     "SND_BTN_5",      "SND_BTN_6",      "SND_BTN_7",
                           "SND_BTN_8",    "SND_BTN_9",     "SND_BTN_ST",     "SND_BTN_SQ",     "SND_WTONE"};
    // Each listed name must exist as sounds/<name>.wav in that folder and parse as a RIFF wave
    // holding some sample data.
    for (const char *name : names) {
        const auto bytes = platform::readFile(std::string(dir) + "/sounds/" + name + ".wav");
        ASSERT_TRUE(bytes) << name;
        const auto info = ParseRiffWave(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size());
        EXPECT_EQ(info.status, 0) << name;
        EXPECT_GT(info.dataTotal, 0u) << name;
    }
}

} // namespace

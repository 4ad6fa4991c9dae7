// The ALSA mixer backend as far as a machine without a sound card lets it be checked;
// the rest runs only where "default" has a mixer.
#include "platform/audio/AlsaMixer.h"

#include <gtest/gtest.h>

namespace {

TEST(AlsaMixer, DefaultComesFirstAndBadIndexesOpenNothing)
{
    AlsaMixer mixer;
    ASSERT_GE(mixer.mixerCount(), 1);
    EXPECT_EQ(mixer.mixerName(0), "default");
    EXPECT_EQ(mixer.waveDeviceOf(0, false), -1);
    for (int bad : {-1, mixer.mixerCount()}) {
        EXPECT_FALSE(mixer.open(bad));
        EXPECT_EQ(mixer.openIndex(), -1);
        EXPECT_FALSE(mixer.side(false));
        EXPECT_FALSE(mixer.readVolume(0));
        EXPECT_FALSE(mixer.writeMute(1, true));
    }
    if (!mixer.open(0))
        GTEST_SKIP() << "no mixer behind ALSA's default device here";
    EXPECT_EQ(mixer.openIndex(), 0);
    if (const auto playback = mixer.side(false); playback && playback->master.volumeControl >= 0) {
        const auto volume = mixer.readVolume(playback->master.volumeControl);
        ASSERT_TRUE(volume);
        EXPECT_LE(volume->min, volume->left);
        EXPECT_LE(volume->left, volume->max);
    }
}

} // namespace

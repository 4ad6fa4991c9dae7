// The ALSA mixer backend, over a made-up sound system and as far as the machine's own
// lets it be checked (the rest runs only where "default" has a mixer).
#include "platform/audio/AlsaMixer.h"

#include "tests/support/FakeAlsa.h"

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

// The list is the system's at each rescan; the open mixer keeps its handle while its
// card is there and is closed once it is gone.
TEST(AlsaMixer, ARescanFollowsTheCards)
{
    FakeAlsa alsa;
    alsa.pcms = {{"default", ""}};
    alsa.plug(0, "PCH", "HDA Intel PCH", {FakeAlsa::master(), FakeAlsa::playback("PCM")});
    alsa.plug(2, "Headset", "USB Headset", {FakeAlsa::playback("Speaker")});
    AlsaMixer mixer;
    const auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < mixer.mixerCount(); ++i)
            out.push_back(mixer.mixerName(i));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"default", "HDA Intel PCH", "USB Headset"}));
    EXPECT_EQ(mixer.waveDeviceOf(2, false), 2);
    ASSERT_TRUE(mixer.open(2));

    // A card comes before the open one: it stays open, one place on.
    alsa.plug(1, "Dock", "Dock Audio", {FakeAlsa::playback("Speaker")});
    mixer.rescan();
    EXPECT_EQ(names(), (std::vector<std::string>{"default", "HDA Intel PCH", "Dock Audio", "USB Headset"}));
    EXPECT_EQ(mixer.openIndex(), 3);
    EXPECT_EQ(mixer.waveDeviceOf(3, false), 2);

    // The open one goes, and another card takes its number: nothing is open.
    alsa.unplug(2);
    alsa.plug(2, "Other", "Other Card", {FakeAlsa::master()});
    mixer.rescan();
    EXPECT_EQ(names(), (std::vector<std::string>{"default", "HDA Intel PCH", "Dock Audio", "Other Card"}));
    EXPECT_EQ(mixer.openIndex(), -1);
    EXPECT_FALSE(mixer.side(false));
}

// A side with its master alone (a sound server's mixer) has the master as its one line;
// the recording master is the input while it is switched on.
TEST(AlsaMixer, AMasterAloneIsItsSidesLine)
{
    FakeAlsa alsa;
    alsa.pcms = {{"default", ""}, {"pipewire", ""}};
    FakeAlsa::Element capture = FakeAlsa::capture("Capture");
    alsa.mixers["default"] = {FakeAlsa::master(), capture};
    AlsaMixer mixer;
    ASSERT_EQ(mixer.mixerCount(), 2);
    EXPECT_EQ(mixer.mixerName(1), "PipeWire Sound Server");
    EXPECT_EQ(mixer.waveDeviceOf(1, true), 1);
    ASSERT_TRUE(mixer.open(1)); // through "default": the server has no mixer of its name
    const auto playback = mixer.side(false);
    ASSERT_TRUE(playback);
    ASSERT_EQ(playback->sources.size(), 1u);
    EXPECT_EQ(playback->sources[0].name, "Master");
    EXPECT_EQ(playback->sources[0].volumeControl, playback->master.volumeControl);
    const auto recording = mixer.side(true);
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->sources.size(), 1u);
    EXPECT_EQ(recording->sources[0].name, "Capture");
    EXPECT_EQ(recording->selectedSource, 0);

    // Switched off, it is no input, and nothing switches it on by looking.
    ASSERT_TRUE(mixer.writeMute(recording->master.muteControl, true));
    EXPECT_EQ(mixer.side(true)->selectedSource, -1);
    EXPECT_EQ(mixer.readMute(recording->master.muteControl), true);

    // A card with lines of its own keeps its master apart.
    alsa.plug(0, "PCH", "HDA Intel PCH", {FakeAlsa::master(), FakeAlsa::playback("PCM")});
    mixer.rescan();
    ASSERT_TRUE(mixer.open(2));
    const auto card = mixer.side(false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->master.name, "Master");
    ASSERT_EQ(card->sources.size(), 1u);
    EXPECT_EQ(card->sources[0].name, "PCM");
}

} // namespace

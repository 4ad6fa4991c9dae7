// The mixer model on the in-memory fake mixer.
#include "voice/sounds/ObjMixerDevice.h"

#include "platform/audio/FakeMixer.h"

#include <gtest/gtest.h>

namespace {

// One OnVolumeChanged call: the mixer device, the watch line and the volume in percent.
struct MixerReport {
    int dev, line, volume;
    bool operator==(const MixerReport &) const = default;
};

// One card: playback master 10 (0..31) with the line "PCM" (11, mute 12); recording
// master 20 (-10..10) with "Mic" (21, mute 22) chosen as input and "Line" (23).
FakeMixer MixerTestCard()
{
    FakeMixer fake;
    MixerSide playback{{"Master", 10, -1}, {{"PCM", 11, 12}}, -1};
    MixerSide recording{{"Capture", 20, -1}, {{"Mic", 21, 22}, {"Line", 23, -1}}, 0};
    fake.mixers = {{"default", playback, recording}, {"Card A", playback, recording}};
    // Each control has four numbers, the last two being its range as given in the comment above.
    // PCM's 10 and 20 on 0 to 31 report as 48, which is their mean of 15 out of 31.
    fake.volumes = {{10, {31, 31, 0, 31}},
                    {11, {10, 20, 0, 31}},
                    {20, {0, 0, -10, 10}},
                    {21, {5, 5, -10, 10}},
                    {23, {-10, -10, -10, 10}}};
    fake.mutes = {{12, false}, {22, true}};
    // Maps a card and a recording flag to a wave device: card 1 gives 3 for playback and 2 for
    // recording, and card 0 has none (-1).
    fake.waveDevices = {{{0, false}, -1}, {{1, false}, 3}, {{1, true}, 2}};
    fake.preferredPlayback = 1;
    return fake;
}

TEST(ObjMixerDevice, SelectingReportsEveryWatchAndReadsTheMutes)
{
    FakeMixer fake = MixerTestCard();
    TObjMixerDevice mixer(fake);
    std::vector<MixerReport> reports;
    mixer.OnVolumeChanged = [&](int dev, int line, int volume) { reports.push_back({dev, line, volume}); };
    EXPECT_EQ(mixer.MixerNames(), (std::vector<std::string>{"default", "Card A"}));
    // Selecting the output side reports watches 0 and 1 (master and line); selecting the input
    // side reports 2 and 3 (master and chosen input).
    EXPECT_EQ(mixer.SelectMixer(1, false), 3);
    EXPECT_EQ(mixer.SelectMixer(1, true), 2);
    EXPECT_EQ(mixer.SelectMixer(0, false), -1);
    EXPECT_EQ(mixer.GetOutMixerName(), "default");
    const std::vector<MixerReport> expected = {{1, 0, 100}, {1, 1, 48},  {1, 2, 50},
                                               {1, 3, 75},  {0, 0, 100}, {0, 1, 48}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(mixer.SpeakerMuted());
    EXPECT_TRUE(mixer.MicMuted());
    mixer.SetSpeakerMuted(true);
    EXPECT_TRUE(fake.mutes[12]);

    // A notice of a control no watch has: the recording input moved to "Line".
    reports.clear();
    // Line sits at -10 on a range of -10 to 10, so the input watch reports 0 once the notice leads
    // the mixer to reread its controls.
    fake.mixers[1].recording->selectedSource = 1;
    fake.changed = {999};
    mixer.HandleMixerNotices();
    EXPECT_EQ(reports, (std::vector<MixerReport>{{1, 3, 0}}));
    EXPECT_FALSE(mixer.MicMuted()); // "Line" has no mute control
}

TEST(ObjMixerDevice, ASharedControlGoesToTheFirstWatchInTheOrder3120)
{
    struct Case {
        bool recordingSourceShares, playbackLineShares, recordingMasterShares;
        int watch;
    } cases[] = {{true, true, true, 3}, {false, true, true, 1}, {false, false, true, 2}, {false, false, false, 0}};
    for (const auto &c : cases) {
        FakeMixer fake = MixerTestCard();
        auto &card = fake.mixers[1];
        card.playback->master.volumeControl = 5;
        if (c.playbackLineShares)
            card.playback->sources[0].volumeControl = 5;
        if (c.recordingMasterShares)
            card.recording->master.volumeControl = 5;
        if (c.recordingSourceShares)
            card.recording->sources[0].volumeControl = 5;
        fake.volumes[5] = {1, 1, 0, 4};
        TObjMixerDevice mixer(fake);
        mixer.SelectMixer(1, false);
        mixer.SelectMixer(1, true);
        std::vector<int> lines;
        // The callback is set after selection, so only the ControlChanged report is collected.
        mixer.OnVolumeChanged = [&](int, int line, int) { lines.push_back(line); };
        mixer.ControlChanged(5);
        EXPECT_EQ(lines, std::vector<int>{c.watch}) << c.watch;
    }
}

TEST(ObjMixerDevice, InvalidIndexesAndMissingControls)
{
    FakeMixer fake = MixerTestCard();
    fake.mixers[1].playback->sources[0].muteControl = -1;
    fake.mixers[1].recording->sources[0].muteControl = -1;
    TObjMixerDevice mixer(fake);
    std::vector<MixerReport> reports;
    mixer.OnVolumeChanged = [&](int dev, int line, int volume) { reports.push_back({dev, line, volume}); };

    // An index past the cards returns -2 and leaves no output lines, yet a report for watch 0 at
    // 0% is still made, and setting the volume writes nothing.
    EXPECT_EQ(mixer.SelectMixer(7, false), -2);
    EXPECT_FALSE(mixer.HasOutLines());
    EXPECT_EQ(mixer.GetOutMixerName(), "");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().line, 0);
    EXPECT_EQ(reports.front().volume, 0);
    mixer.SetOutVolume(50);
    EXPECT_TRUE(fake.writes.empty());

    mixer.SelectMixer(1, false);
    mixer.SelectMixer(1, true);
    // With the lines' mute controls removed, the speaker reads as muted and the microphone as not
    // muted, and setting the mic mute has no effect.
    EXPECT_TRUE(mixer.SpeakerMuted());
    EXPECT_FALSE(mixer.MicMuted());
    mixer.SetMicMuted(true);
    EXPECT_FALSE(mixer.MicMuted());

    fake.preferredPlayback = 0;
    // A name that does not match exactly gives the preferred playback index: 0 here, and -1 once
    // no preference is set.
    EXPECT_EQ(mixer.IndexOfMixer("Card A"), 1);
    EXPECT_EQ(mixer.IndexOfMixer("card a"), 0); // names compare exactly
    fake.preferredPlayback = -1;
    EXPECT_EQ(mixer.IndexOfMixer("No Such Card"), -1);
}

TEST(ObjMixerDevice, VolumeScaleKeepsSmallRanges)
{
    struct Case {
        long min, max;
        int percent;
        long value;
    } cases[] = {{0, 31, 50, 15},        {0, 31, 100, 31}, {0, 31, 3, 0}, {0, 31, 4, 1},    {-10, 10, 50, 0},
                 {0, 65536, 100, 65536}, {0, 3, 67, 2},    {5, 5, 80, 5}, {0, 31, 150, 31}, {0, 31, -5, 0}};
    // Expected values match min + percent × (max − min) / 100 with the fraction dropped, after
    // percent is clamped to 0 to 100. So 3% of 31 is 0.93, giving 0; 4% is 1.24, giving 1; 67% of
    // 3 is 2.01, giving 2; and 0 to 65536 at 100% gives 65536.
    for (const auto &c : cases)
        EXPECT_EQ(TObjMixerDevice::ScaleVolume(c.min, c.max, c.percent), c.value) << c.max << " " << c.percent;

    FakeMixer fake = MixerTestCard();
    TObjMixerDevice mixer(fake);
    mixer.SelectMixer(1, false);
    mixer.SelectMixer(1, true);
    mixer.SetOutVolume(50);
    mixer.SetInVolume(25);
    // 50% of the master range 0 to 31 writes 15 to control 10, and 25% of -10 to 10 writes -5 to
    // control 20.
    const std::vector<std::pair<int, long>> writes = {{10, 15}, {20, -5}};
    EXPECT_EQ(fake.writes, writes);
}

} // namespace

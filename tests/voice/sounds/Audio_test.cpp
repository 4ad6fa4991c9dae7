// The sound-event player on the hand-driven fake backend.
#include "voice/sounds/Audio.h"

#include "platform/audio/FakeAudio.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/voice/devices/WaveBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

std::vector<uint8_t> PlayerTestPcm(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

std::vector<uint8_t> PlayerTestWav(const std::vector<uint8_t> &pcm, uint32_t rate = 11025, uint16_t bits = 8,
                                   uint16_t channels = 1)
{
    using namespace wavebytes;
    return riff({pcmFormatChunk(rate, bits, channels), chunk("data", pcm)});
}

class PlayerTest : public TempHomeTest {
protected:
    PlayerTest() : audio(fake, scheduler, m_home.path() + "sounds")
    {
        ::mkdir((m_home.path() + "sounds").c_str(), 0700);
        audio.Player().TempDir = m_home.path() + "tmp";
        audio.Player().Wave_From = TwWave::icFile;
        audio.OnPlayed = [this](TAudio &) { ++played; };
    }

    std::string write(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const std::string path = m_home.path() + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    void play(const std::string &path)
    {
        audio.Player().Wave_Name = path;
        audio.Player().Play();
    }
    // Completes buffers one at a time until the device closes; returns what it played.
    std::vector<uint8_t> drain(int *completions = nullptr)
    {
        std::vector<uint8_t> bytes;
        for (int guard = 0; guard < 1000; ++guard) {
            scheduler.runPosted();
            auto *stream = fake.stream(WaveDirection::Playback);
            if (!stream)
                break;
            const auto before = stream->played().size();
            if (!stream->completeAt(0))
                break;
            const auto now = stream->played();
            bytes.insert(bytes.end(), now.begin() + static_cast<long>(before), now.end());
            if (completions)
                ++*completions;
        }
        scheduler.runPosted();
        return bytes;
    }
    std::vector<uint8_t> queueFile()
    {
        std::ifstream in(audio.Player().QueueFilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    FakeAudio fake;
    ManualScheduler scheduler;
    TAudio audio;
    int played = 0;
};

TEST_F(PlayerTest, SoundsRequestedWhilePlayingAreAppendedToTheSameRun)
{
    // The first is longer than the four buffers, so the queue file is still being read.
    const auto a = PlayerTestPcm(40000, 1), b = PlayerTestPcm(5000, 9);
    play(write("a.wav", PlayerTestWav(a)));
    play(write("b.wav", PlayerTestWav(b)));
    EXPECT_EQ(fake.opened(), 1);
    auto both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(queueFile(), both);
    struct stat st {};
    ASSERT_EQ(::stat(audio.Player().TempDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(drain(), both);
    EXPECT_EQ(played, 1);
    EXPECT_FALSE(audio.Player().IsOpen());
}

TEST_F(PlayerTest, DataOfTwoBuffersClosesOnTheSecondCompletion)
{
    play(write("two.wav", PlayerTestWav(PlayerTestPcm(8192 + 100, 3))));
    ASSERT_NE(fake.stream(WaveDirection::Playback), nullptr);
    EXPECT_EQ(fake.stream(WaveDirection::Playback)->queued(), 2u);
    int completions = 0;
    drain(&completions);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(played, 1);
}

TEST_F(PlayerTest, AnotherFormatWaitsForTheQueueAndTheDefaultComesBack)
{
    const auto first = PlayerTestPcm(4000, 5), second = PlayerTestPcm(4000, 11);
    play(write("mono.wav", PlayerTestWav(first)));
    play(write("stereo.wav", PlayerTestWav(second, 22050, 16, 2)));
    EXPECT_EQ(audio.Player().PendingCount(), 1u);
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_8);
    // The first run plays out, then the second opens the device in its own format.
    auto *stream = fake.stream(WaveDirection::Playback);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->completeAt(0));
    scheduler.runPosted();
    EXPECT_EQ(fake.opened(), 2);
    ASSERT_NE(fake.stream(WaveDirection::Playback), nullptr);
    EXPECT_EQ(fake.stream(WaveDirection::Playback)->pcmFormat().bits, 16);
    EXPECT_EQ(fake.stream(WaveDirection::Playback)->pcmFormat().rate, 22050u);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Stereo);
    EXPECT_EQ(audio.Player().BufferBytes(), 8192u * 4);
    EXPECT_EQ(drain(), second);
    EXPECT_EQ(played, 2);
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_8);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
    EXPECT_EQ(audio.Player().SampleRate(), 11025);
}

TEST_F(PlayerTest, TheFormatWaitEndsAfterItsLimitWhenTheDeviceHoldsItsBuffers)
{
    play(write("mono.wav", PlayerTestWav(PlayerTestPcm(4000, 5))));
    play(write("stereo.wav", PlayerTestWav(PlayerTestPcm(400, 1), 22050, 16, 2)));
    scheduler.advance(TAudio::kWaitLimitMs - 1);
    EXPECT_EQ(fake.opened(), 1);
    scheduler.advance(1);
    EXPECT_EQ(fake.opened(), 2);
    EXPECT_EQ(played, 1);
}

TEST_F(PlayerTest, StopStates)
{
    audio.Player().Stop();
    EXPECT_EQ(audio.LastError(), "Player already closed");

    // A driver that keeps its buffers on reset: the stop ends after its limit anyway, and
    // a sound asked for meanwhile plays after it.
    fake.setOptions({.returnOnReset = false});
    play(write("long.wav", PlayerTestWav(PlayerTestPcm(40000, 2))));
    audio.Player().Stop();
    EXPECT_TRUE(audio.LastError().empty());
    const auto next = PlayerTestPcm(500, 4);
    play(write("next.wav", PlayerTestWav(next)));
    EXPECT_EQ(fake.opened(), 1);
    EXPECT_TRUE(audio.Player().IsOpen());
    scheduler.advance(TAudio::kWaitLimitMs);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(fake.opened(), 2);
    fake.setOptions({});
    EXPECT_EQ(drain(), next);
    EXPECT_EQ(played, 2);

    // A driver that returns them: closed as soon as they are back.
    play(write("again.wav", PlayerTestWav(PlayerTestPcm(40000, 2))));
    audio.Player().Stop();
    scheduler.runPosted();
    EXPECT_FALSE(audio.Player().IsOpen());
    EXPECT_EQ(played, 3);
}

TEST_F(PlayerTest, AnOpenFailureKeepsItsTextAndDropsTheSound)
{
    fake.setOptions({.openResult = kWaveErrAllocated});
    play(write("a.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_EQ(audio.LastError(), "Could not open the output device for playing: " + GetErrorText(kWaveErrAllocated));
    EXPECT_FALSE(audio.Player().IsOpen());
    fake.setOptions({});
    play(write("b.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_TRUE(audio.Player().IsOpen());
}

TEST_F(PlayerTest, WaveLayouts)
{
    using namespace wavebytes;
    const auto pcm = PlayerTestPcm(300, 7);
    auto fmt18 = formatBody(1, 11025, 8, 1);
    le16(fmt18, 0);
    auto pastEnd = PlayerTestWav(pcm);
    pastEnd.resize(pastEnd.size() - 100);
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        bool plays;
    } cases[] = {
        {"canonical", PlayerTestWav(pcm), true},
        {"18-byte fmt", riff({chunk("fmt ", fmt18), chunk("data", pcm)}), true},
        {"LIST before data", riff({pcmFormatChunk(11025, 8, 1), list({chunk("INAM", {'x', 0})}), chunk("data", pcm)}),
         true},
        {"no data", riff({pcmFormatChunk(11025, 8, 1)}), false},
        {"length past the file", pastEnd, false},
        {"not RIFF", std::vector<uint8_t>(64, 'x'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        play(write("case.wav", c.file));
        // The next sound plays whatever the one before was.
        const auto next = PlayerTestPcm(50, 1);
        play(write("next.wav", PlayerTestWav(next)));
        auto expected = c.plays ? pcm : std::vector<uint8_t>{};
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(drain(), expected);
        if (!c.plays) {
            EXPECT_FALSE(audio.LastError().empty());
        }
    }
}

TEST_F(PlayerTest, ProgramSoundsComeFromTheSoundsFolderByPlainName)
{
    const auto pcm = PlayerTestPcm(200, 3);
    write("sounds/SND_PHONE_IN.wav", PlayerTestWav(pcm));
    write("outside.wav", PlayerTestWav(pcm));
    audio.Player().Wave_From = TwWave::icResource;
    for (const char *name : {"SND_MISSING", "../outside", ""}) {
        audio.Player().Wave_Name = name;
        audio.Player().Play();
        EXPECT_FALSE(audio.Player().IsOpen()) << name;
    }
    audio.Player().Wave_Name = "SND_PHONE_IN";
    audio.Player().Play();
    EXPECT_EQ(drain(), pcm);
}

TEST_F(PlayerTest, DeviceIdAndSeparateSettings)
{
    audio.SetAudioDeviceID(12);
    EXPECT_EQ(audio.AudioDeviceID(), -1);
    audio.SetAudioDeviceID(1);
    EXPECT_EQ(audio.AudioDeviceID(), 1);

    TAudioSettings own(audio);
    own.SetBitsPerSample(TBPS::_16);
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_16); // without SeparateCtrls: the player's
    EXPECT_EQ(own.BitsPerSample(), TBPS::_8);
    audio.SeparateCtrls = true;
    own.SetChannels(TChannels::Stereo);
    EXPECT_EQ(own.Channels(), TChannels::Stereo);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
    EXPECT_EQ(own.BufferBytes(), 8192u * 2);
}

TEST_F(PlayerTest, AQueueFileLinkIsNotFollowed)
{
    ::mkdir(audio.Player().TempDir.c_str(), 0700);
    const std::string victim = write("victim", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(::symlink(victim.c_str(), audio.Player().QueueFilePath().c_str()), 0);
    play(write("a.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_FALSE(audio.Player().IsOpen());
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

} // namespace

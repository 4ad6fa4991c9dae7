// The sound-event player on the hand-driven fake backend.
#include "voice/sounds/Audio.h"

#include "platform/audio/FakeAudio.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/voice/devices/WaveBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <tuple>

namespace {

// Bytes run seed, seed + 7, seed + 14 and so on, wrapped to a byte. With seed 1 they start 1, 8,
// 15, so a misplaced or missing byte shows up in a comparison.
std::vector<uint8_t> PlayerTestPcm(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

// The defaults, 11025 Hz 8-bit mono, are the format the player returns to in
// AnotherFormatWaitsForTheQueueAndTheDefaultComesBack.
std::vector<uint8_t> PlayerTestWav(const std::vector<uint8_t> &pcm, uint32_t rate = 11025, uint16_t bits = 8,
                                   uint16_t channels = 1)
{
    using namespace wavebytes;
    return riff({pcmFormatChunk(rate, bits, channels), chunk("data", pcm)});
}

class PlayerTest : public TempHomeTest {
protected:
    // Wave_From is icFile, so Wave_Name is taken as a path. The temporary folder is not made here;
    // a later check expects the player to create it with mode 0700.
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
        // Each pass runs posted calls first, so a reopen or close the player has posted happens
        // before the next completion. The loop stops when no playback stream is left or no buffer
        // completes, collecting the bytes each completion adds to played(); the guard caps it at
        // 1000 passes.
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
        // Runs the calls posted by the last completion, such as the close and OnPlayed.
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
    // b is requested while a plays. The test expects one device open, a queue file holding a then
    // b, and a single OnPlayed for the whole run.
    play(write("a.wav", PlayerTestWav(a)));
    play(write("b.wav", PlayerTestWav(b)));
    EXPECT_EQ(fake.opened(), 1);
    auto both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(queueFile(), both);
    struct stat st {};
    // The player makes its temporary folder with mode 0700 for the queue file.
    ASSERT_EQ(::stat(audio.Player().TempDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(drain(), both);
    EXPECT_EQ(played, 1);
    EXPECT_FALSE(audio.Player().IsOpen());
}

TEST_F(PlayerTest, DataOfTwoBuffersClosesOnTheSecondCompletion)
{
    // In the default 8-bit mono format a buffer holds 8192 bytes, so 8292 bytes queue one full
    // buffer and one of 100 bytes.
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
    // A file in another format is held back as one pending sound, while the player keeps its 8-bit
    // format.
    EXPECT_EQ(audio.Player().PendingCount(), 1u);
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_8);
    // The first run plays out, then the second opens the device in its own format.
    auto *stream = fake.stream(WaveDirection::Playback);
    ASSERT_NE(stream, nullptr);
    // 4000 bytes fit in a single buffer, so this completion ends the first run, and the device
    // reopens once posted calls run.
    ASSERT_TRUE(stream->completeAt(0));
    scheduler.runPosted();
    EXPECT_EQ(fake.opened(), 2);
    ASSERT_NE(fake.stream(WaveDirection::Playback), nullptr);
    EXPECT_EQ(fake.stream(WaveDirection::Playback)->pcmFormat().bits, 16);
    EXPECT_EQ(fake.stream(WaveDirection::Playback)->pcmFormat().rate, 22050u);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Stereo);
    // A 16-bit stereo frame is four times the size of an 8-bit mono one, and the buffer grows with
    // it: 8192 × 4.
    EXPECT_EQ(audio.Player().BufferBytes(), 8192u * 4);
    EXPECT_EQ(drain(), second);
    EXPECT_EQ(played, 2);
    // After the run in another format, the settings return to 8-bit mono at 11025 Hz.
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_8);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
    EXPECT_EQ(audio.Player().SampleRate(), 11025);
}

TEST_F(PlayerTest, TheFormatWaitEndsAfterItsLimitWhenTheDeviceHoldsItsBuffers)
{
    play(write("mono.wav", PlayerTestWav(PlayerTestPcm(4000, 5))));
    play(write("stereo.wav", PlayerTestWav(PlayerTestPcm(400, 1), 22050, 16, 2)));
    // No buffer is ever completed. The wait for the queue ends exactly at kWaitLimitMs, not one
    // millisecond sooner; then the first run counts as played and the second opens.
    scheduler.advance(TAudio::kWaitLimitMs - 1);
    EXPECT_EQ(fake.opened(), 1);
    scheduler.advance(1);
    EXPECT_EQ(fake.opened(), 2);
    EXPECT_EQ(played, 1);
}

TEST_F(PlayerTest, StopStates)
{
    // Stopping a closed player is reported in LastError.
    audio.Player().Stop();
    EXPECT_EQ(audio.LastError(), "Player already closed");

    // A driver that keeps its buffers on reset: the stop ends after its limit anyway, and
    // a sound asked for meanwhile plays after it.
    fake.setOptions({.returnOnReset = false});
    play(write("long.wav", PlayerTestWav(PlayerTestPcm(40000, 2))));
    // Stop on a device that keeps its buffers reports no error and leaves the player open, and
    // next waits behind it.
    audio.Player().Stop();
    EXPECT_TRUE(audio.LastError().empty());
    const auto next = PlayerTestPcm(500, 4);
    play(write("next.wav", PlayerTestWav(next)));
    EXPECT_EQ(fake.opened(), 1);
    EXPECT_TRUE(audio.Player().IsOpen());
    // At the limit the stopped run ends with OnPlayed, and next opens the device a second time.
    // Clearing the option then lets its buffers complete.
    scheduler.advance(TAudio::kWaitLimitMs);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(fake.opened(), 2);
    fake.setOptions({});
    EXPECT_EQ(drain(), next);
    EXPECT_EQ(played, 2);

    // A driver that returns them: closed as soon as they are back.
    play(write("again.wav", PlayerTestWav(PlayerTestPcm(40000, 2))));
    // With buffers returned on reset, the stop closes the player once posted calls run, and the
    // stopped run still counts as played.
    audio.Player().Stop();
    scheduler.runPosted();
    EXPECT_FALSE(audio.Player().IsOpen());
    EXPECT_EQ(played, 3);
}

TEST_F(PlayerTest, AnOpenFailureKeepsItsTextAndDropsTheSound)
{
    // The open fails with kWaveErrAllocated. LastError carries that code's text after a fixed
    // prefix, the sound is not kept, and a later sound opens normally.
    fake.setOptions({.openResult = kWaveErrAllocated});
    play(write("a.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_EQ(audio.LastError(), "Could not open the output device for playing: " + GetErrorText(kWaveErrAllocated));
    EXPECT_FALSE(audio.Player().IsOpen());
    fake.setOptions({});
    play(write("b.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_TRUE(audio.Player().IsOpen());
}

namespace {

// Frames of a ramp, each sample `bytes` wide and little-endian, distinct and rising.
std::vector<uint8_t> PlayerTestRamp(size_t samples, uint32_t bytes)
{
    // Each sample is i × 0x010203 + 0x0100, shifted up so its low bytes fall off; its top `bytes`
    // bytes are then written low first. With bytes = 2, sample 0 is 00 01 and sample 1 is 03 03,
    // since 0x010303 << 16 wraps to 0x03030000.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t value = static_cast<uint32_t>(i * 0x010203 + 0x0100) << (8 * (4 - bytes));
        for (uint32_t b = 4 - bytes; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    }
    return out;
}

// The two most significant bytes of every sample: a deeper sample played as 16-bit.
std::vector<uint8_t> PlayerTestTop16(const std::vector<uint8_t> &pcm, uint32_t bytes)
{
    // For little-endian samples the last two bytes are the top ones, so a 3-byte sample b0 b1 b2
    // gives b1 b2. A trailing partial sample is skipped.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + bytes <= pcm.size(); i += bytes) {
        out.push_back(pcm[i + bytes - 2]);
        out.push_back(pcm[i + bytes - 1]);
    }
    return out;
}

std::vector<uint8_t> PlayerTestExtensible(uint32_t rate, uint16_t bits, uint16_t channels, uint16_t subTag,
                                          const std::vector<uint8_t> &pcm)
{
    using namespace wavebytes;
    // Tag 0xFFFE marks the extensible form of a WAVE fmt chunk. The extension carries its size 22,
    // the valid bits, a mask and a sub-format built from subTag and the fixed bytes below. In the
    // cases, subTag 1 and 3 play as PCM and float, and 2 is refused.
    auto body = formatBody(0xFFFE, rate, bits, channels);
    le16(body, 22);
    le16(body, bits);
    le32(body, channels == 2 ? 3 : 4);
    le16(body, subTag);
    for (uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        body.push_back(b);
    return riff({chunk("fmt ", body), chunk("data", pcm)});
}

// A file written as a stream: the RIFF and data lengths are placeholders.
std::vector<uint8_t> PlayerTestStreamed(std::vector<uint8_t> file, uint32_t placeholder)
{
    // Offset 4 is the RIFF length, and offset 40 is the data length when the fmt chunk is the
    // plain 16-byte one, which gives a 44-byte header.
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = static_cast<uint8_t>(placeholder >> (8 * i));
        file[40 + i] = static_cast<uint8_t>(placeholder >> (8 * i));
    }
    return file;
}

} // namespace

// The kinds of WAV file found in desktop sound themes and sound packages, played through
// the player: what it can convert plays in the nearest format the device takes, the rest
// is refused with a reason and the next sound plays as usual.
TEST_F(PlayerTest, WaveFilesPlayConvertedOrAreRefused)
{
    using namespace wavebytes;
    const auto pcm8 = PlayerTestPcm(300, 7);
    const auto pcm16 = PlayerTestRamp(400, 2);
    const auto pcm24 = PlayerTestRamp(300, 3);
    const auto pcm32 = PlayerTestRamp(200, 4);
    // Appending a zero extension size turns the 16-byte fmt body into an 18-byte one.
    auto fmt18 = formatBody(1, 11025, 8, 1);
    le16(fmt18, 0);
    // Cutting 100 bytes off the end leaves the data chunk claiming more than the file holds.
    auto pastEnd = PlayerTestWav(pcm8);
    pastEnd.resize(pastEnd.size() - 100);
    auto byteRateLie = formatBody(1, 8000, 16, 1);
    // In the fmt body, bytes 8 to 11 are the byte rate, 12 to 13 the block alignment and 14 to 15
    // the bits per sample; each altered body below changes one of them.
    for (int i = 0; i < 4; ++i)
        byteRateLie[8 + i] = std::array<uint8_t, 4>{0x56, 0x21, 0xf7, 0x00}[i];
    auto alignLie = formatBody(1, 8000, 16, 2);
    // A block alignment of 3 does not equal the 4 bytes of a 16-bit stereo frame, and the file is
    // refused.
    alignLie[12] = 3;
    auto twelveBits = formatBody(1, 8000, 16, 1);
    twelveBits[14] = 12;
    std::vector<uint8_t> floats;
    // These float samples are expected to play as the 16-bit values in floats16: 0.0 becomes 0,
    // 0.5 becomes 16384, −1.0 becomes −32767, 1.5 is clipped to 32767, and NaN becomes 0.
    for (float f : {0.0f, 0.5f, -1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        uint8_t raw[4];
        std::memcpy(raw, &f, 4);
        floats.insert(floats.end(), raw, raw + 4);
    }
    const std::vector<uint8_t> floats16 = {0x00, 0x00, 0x00, 0x40, 0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00};
    // An extra byte leaves half a frame at the end, which is not played.
    auto oddTail = pcm16;
    oddTail.push_back(0x55);
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> played; // empty: refused
        uint32_t rate;
        int bits;
        int channels;
    } cases[] = {
        {"8-bit mono 8 kHz", PlayerTestWav(pcm8, 8000, 8, 1), pcm8, 8000, 8, 1},
        {"18-byte fmt", riff({chunk("fmt ", fmt18), chunk("data", pcm8)}), pcm8, 11025, 8, 1},
        {"LIST before data", riff({pcmFormatChunk(11025, 8, 1), list({chunk("INAM", {'x', 0})}), chunk("data", pcm8)}),
         pcm8, 11025, 8, 1},
        {"16-bit stereo 44.1 kHz", PlayerTestWav(pcm16, 44100, 16, 2), pcm16, 44100, 16, 2},
        {"24-bit mono 48 kHz", PlayerTestWav(pcm24, 48000, 24, 1), PlayerTestTop16(pcm24, 3), 48000, 16, 1},
        {"32-bit stereo 22.05 kHz", PlayerTestWav(pcm32, 22050, 32, 2), PlayerTestTop16(pcm32, 4), 22050, 16, 2},
        {"float mono 16 kHz", riff({chunk("fmt ", formatBody(3, 16000, 32, 1)), chunk("data", floats)}), floats16,
         16000, 16, 1},
        {"extensible 16-bit stereo", PlayerTestExtensible(48000, 16, 2, 1, pcm16), pcm16, 48000, 16, 2},
        {"extensible 24-bit mono", PlayerTestExtensible(44100, 24, 1, 1, pcm24), PlayerTestTop16(pcm24, 3), 44100, 16,
         1},
        {"extensible float", PlayerTestExtensible(16000, 32, 1, 3, floats), floats16, 16000, 16, 1},
        {"streamed, lengths -1", PlayerTestStreamed(PlayerTestWav(pcm16, 8000, 16, 1), 0xFFFFFFFF), pcm16, 8000, 16, 1},
        {"streamed, lengths 0", PlayerTestStreamed(PlayerTestWav(pcm16, 8000, 16, 1), 0), pcm16, 8000, 16, 1},
        {"a byte rate of 16 MB/s", riff({chunk("fmt ", byteRateLie), chunk("data", pcm16)}), pcm16, 8000, 16, 1},
        {"12 bits in 16", riff({chunk("fmt ", twelveBits), chunk("data", pcm16)}), pcm16, 8000, 16, 1},
        {"half a frame at the end", PlayerTestWav(oddTail, 8000, 16, 1), pcm16, 8000, 16, 1},
        {"extensible of another kind", PlayerTestExtensible(8000, 16, 1, 2, pcm16), {}, 0, 0, 0},
        {"block alignment that does not fit", riff({chunk("fmt ", alignLie), chunk("data", pcm16)}), {}, 0, 0, 0},
        {"six channels", PlayerTestWav(PlayerTestRamp(600, 2), 8000, 16, 6), {}, 0, 0, 0},
        {"500 Hz", PlayerTestWav(pcm8, 500, 8, 1), {}, 0, 0, 0},
        {"A-law", riff({chunk("fmt ", formatBody(6, 8000, 8, 1)), chunk("data", pcm8)}), {}, 0, 0, 0},
        {"no data", riff({pcmFormatChunk(11025, 8, 1)}), {}, 0, 0, 0},
        {"length past the file", pastEnd, {}, 0, 0, 0},
        {"not RIFF", std::vector<uint8_t>(64, 'x'), {}, 0, 0, 0},
    };
    // A played case opens the device in the expected format; a refused case names the file in
    // LastError.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        play(write("case.wav", c.file));
        if (!c.played.empty()) {
            auto *stream = fake.stream(WaveDirection::Playback);
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(stream->pcmFormat().rate, c.rate);
            EXPECT_EQ(stream->pcmFormat().bits, c.bits);
            EXPECT_EQ(stream->pcmFormat().channels, c.channels);
        } else {
            EXPECT_NE(audio.LastError().find("case.wav"), std::string::npos) << audio.LastError();
        }
        // The next sound plays whatever the one before was.
        const auto next = PlayerTestPcm(50, 1);
        // drain follows the device through any reopen, so a played case yields its own bytes and
        // then next's, while a refused case yields next's alone.
        play(write("next.wav", PlayerTestWav(next)));
        auto expected = c.played;
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(drain(), expected);
    }
}

// Rates above what the device format holds are brought down by a whole factor, each
// frame written being one of the file's own.
TEST_F(PlayerTest, FastRatesPlayAtAWholeFraction)
{
    // The factor is the smallest whole number that brings the rate low enough. Since 96000 is
    // itself brought down in the first case, 192000 divides by 3 to reach 64000, while 70000 drops
    // by 2.
    for (const auto &[rate, channels, slower] :
         {std::tuple{96000u, uint16_t(1), 48000u}, std::tuple{88200u, uint16_t(2), 44100u},
          std::tuple{192000u, uint16_t(2), 64000u}, std::tuple{70000u, uint16_t(1), 35000u}}) {
        SCOPED_TRACE(rate);
        const size_t frames = 1200;
        const auto pcm = PlayerTestRamp(frames * channels, 2);
        play(write("fast.wav", PlayerTestWav(pcm, rate, 16, channels)));
        auto *stream = fake.stream(WaveDirection::Playback);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->pcmFormat().rate, slower);
        EXPECT_EQ(stream->pcmFormat().channels, channels);
        const auto bytes = drain();
        const size_t factor = rate / slower;
        // 1200 frames are divided by the factor: 600 frames for a factor of 2 and 400 for a factor
        // of 3.
        ASSERT_EQ(bytes.size(), pcm.size() / factor);
        // Every frame played is a frame of the file, in the file's order.
        size_t from = 0;
        for (size_t at = 0; at < bytes.size(); at += 2u * channels) {
            bool found = false;
            // from only moves forward and passes the matched frame, so each played frame must be a
            // file frame later than the one before it.
            for (; from + 2u * channels <= pcm.size() && !found; from += 2u * channels)
                found = std::equal(bytes.begin() + static_cast<long>(at),
                                   bytes.begin() + static_cast<long>(at + 2u * channels),
                                   pcm.begin() + static_cast<long>(from));
            ASSERT_TRUE(found) << "frame at " << at;
        }
    }
}

TEST_F(PlayerTest, ProgramSoundsComeFromTheSoundsFolderByPlainName)
{
    const auto pcm = PlayerTestPcm(200, 3);
    write("sounds/SND_PHONE_IN.wav", PlayerTestWav(pcm));
    write("outside.wav", PlayerTestWav(pcm));
    // With icResource the name is looked up in the sounds folder. A missing sound, a name leading
    // out of the folder (though outside.wav exists) and an empty name each leave the player
    // closed.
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
    // An id of 12 is not kept and reads back as -1, while 1 is kept.
    audio.SetAudioDeviceID(12);
    EXPECT_EQ(audio.AudioDeviceID(), -1);
    audio.SetAudioDeviceID(1);
    EXPECT_EQ(audio.AudioDeviceID(), 1);

    // Without SeparateCtrls, the settings object's setters change the player and its own value
    // stays 8-bit. With SeparateCtrls, its own value changes and the player keeps mono.
    TAudioSettings own(audio);
    own.SetBitsPerSample(TBPS::_16);
    EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_16); // without SeparateCtrls: the player's
    EXPECT_EQ(own.BitsPerSample(), TBPS::_8);
    audio.SeparateCtrls = true;
    own.SetChannels(TChannels::Stereo);
    EXPECT_EQ(own.Channels(), TChannels::Stereo);
    EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
    // An 8-bit stereo frame is two bytes, so the buffer is 8192 × 2.
    EXPECT_EQ(own.BufferBytes(), 8192u * 2);
}

TEST_F(PlayerTest, AQueueFileLinkIsNotFollowed)
{
    ::mkdir(audio.Player().TempDir.c_str(), 0700);
    const std::string victim = write("victim", {'k', 'e', 'e', 'p'});
    // The queue file's path is made a symlink to another file. Playing must then fail and leave
    // that file's contents as they were.
    ASSERT_EQ(::symlink(victim.c_str(), audio.Player().QueueFilePath().c_str()), 0);
    play(write("a.wav", PlayerTestWav(PlayerTestPcm(100, 1))));
    EXPECT_FALSE(audio.Player().IsOpen());
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

} // namespace

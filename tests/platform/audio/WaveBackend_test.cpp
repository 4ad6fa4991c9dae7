// Backend choice, the null backend's pacing, and ALSA on its "null" device.
#include "platform/audio/AlsaAudio.h"
#include "platform/audio/FakeAudio.h"
#include "platform/audio/NullAudio.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

TEST(WaveBackend, ChoiceByEnvironmentValue)
{
    // Whether ALSA's default device opens decides the fallback, so any case that would pick ALSA
    // expects "null" here when it does not.
    const bool alsaOpens = AlsaAudio::canOpen("default");
    struct Case {
        const char *value;
        std::string name;
        bool noted;
    };
    // A null or empty value behaves like "alsa". An unknown value such as "pulse" carries a note
    // in every case. The ALSA cases carry a note only when they fall back.
    const Case cases[] = {
        {"fake", "fake", false},
        {"null", "null", false},
        {"alsa", alsaOpens ? "alsa" : "null", !alsaOpens},
        {nullptr, alsaOpens ? "alsa" : "null", !alsaOpens},
        {"", alsaOpens ? "alsa" : "null", !alsaOpens},
        {"pulse", alsaOpens ? "alsa" : "null", true},
    };
    for (const auto &c : cases) {
        const auto choice = chooseWaveBackend(c.value);
        ASSERT_TRUE(choice.backend);
        EXPECT_EQ(choice.backend->name(), c.name) << (c.value ? c.value : "(unset)");
        // Only the presence of a note is checked. Its text is printed when the check fails.
        EXPECT_EQ(!choice.note.empty(), c.noted) << choice.note;
    }
}

namespace {
// Collects notices from whatever thread the backend calls back on. Every notice wakes the waiters,
// and done counts only Done notices.
struct Returned {
    std::mutex mutex;
    std::condition_variable cond;
    int done = 0;
    bool opened = false;
    WaveCallback callback()
    {
        return [this](WaveNotice notice, WaveBufferHeader *) {
            std::lock_guard<std::mutex> lock(mutex);
            if (notice == WaveNotice::Done)
                ++done;
            if (notice == WaveNotice::Opened)
                opened = true;
            cond.notify_all();
        };
    }
    bool waitDone(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives up after kEventWaitMs and returns false, so a lost notice fails the callers'
        // ASSERT instead of hanging the test.
        return cond.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return done >= count; });
    }
};
} // namespace

TEST(WaveBackend, NullCapturesSilenceAndFakeRealClockATone)
{
    for (bool fake : {false, true}) {
        std::shared_ptr<WaveBackend> backend =
            fake ? std::shared_ptr<WaveBackend>(std::make_shared<FakeAudio>(FakeAudio::Options{.realClock = true}))
                 : std::make_shared<NullAudio>();
        Returned returned;
        std::unique_ptr<WaveStream> stream;
        // At 8000 Hz, 16-bit mono, one 640-byte buffer is 320 samples, or 40 ms. Device index -1
        // is accepted by both backends.
        ASSERT_EQ(backend->open(WaveDirection::Capture, -1, {8000, 16, 1, 640}, returned.callback(), stream), 0);
        // This is read right after open returns, without waiting, so Opened must be delivered
        // during open itself.
        EXPECT_TRUE(returned.opened);
        // The 0x55 fill means the null backend passes only if it overwrites every byte with zero.
        std::vector<uint8_t> buffer(640, 0x55);
        WaveBufferHeader header;
        header.data = buffer.data();
        header.bufferLength = 640;
        ASSERT_EQ(stream->add(&header), 0);
        stream->start();
        ASSERT_TRUE(returned.waitDone(1));
        EXPECT_EQ(header.bytesRecorded, 640u);
        EXPECT_TRUE(header.flags.load() & kWaveHeaderDone);
        int nonZero = 0;
        for (uint8_t b : buffer)
            nonZero += b != 0;
        if (fake) {
            // More than 300 of the 640 bytes being nonzero tells a tone from silence.
            EXPECT_GT(nonZero, 300);
        } else {
            EXPECT_EQ(nonZero, 0);
        }
        // Position counts samples, not bytes: 640 bytes / 2 bytes per sample = 320.
        EXPECT_EQ(stream->position(), 320u);
        stream->close();
    }
    std::unique_ptr<WaveStream> stream;
    // Device 3 is refused with the bad-device error, even with an empty format and no callback.
    EXPECT_EQ(NullAudio().open(WaveDirection::Playback, 3, {}, nullptr, stream), kWaveErrBadDeviceId);
}

TEST(WaveBackend, AlsaPlaysAndCapturesOnItsNullDevice)
{
    if (!AlsaAudio::canOpen("null"))
        GTEST_SKIP() << "no ALSA null device here";
    AlsaAudio alsa("null");
    for (auto direction : {WaveDirection::Playback, WaveDirection::Capture}) {
        Returned returned;
        std::unique_ptr<WaveStream> stream;
        ASSERT_EQ(alsa.open(direction, -1, {8000, 16, 1, 640}, returned.callback(), stream), 0);
        std::vector<uint8_t> a(640, 1), b(640, 2);
        WaveBufferHeader ha, hb;
        ha.data = a.data();
        ha.bufferLength = 640;
        hb.data = b.data();
        hb.bufferLength = 640;
        // Two buffers are queued so that waiting for two Done notices checks that the queue drains
        // in both directions.
        stream->add(&ha);
        stream->add(&hb);
        stream->start();
        ASSERT_TRUE(returned.waitDone(2));
        stream->close();
    }
    std::unique_ptr<WaveStream> stream;
    // An out-of-range index is refused at open, before any format or callback is used.
    EXPECT_EQ(alsa.open(WaveDirection::Playback, 100000, {8000, 16, 1, 640}, nullptr, stream), kWaveErrBadDeviceId);
}

TEST(WaveBackend, FakeVirtualClockCompletesHeadersInOrderWhenDue)
{
    // With default options the clock is virtual and moves only through advanceClock, so the
    // completions below happen inside those calls.
    FakeAudio fake;
    Returned returned;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(fake.open(WaveDirection::Capture, -1, {8000, 16, 1, 640}, returned.callback(), stream), 0);
    auto *fs = fake.stream(WaveDirection::Capture);
    ASSERT_EQ(fs, stream.get());
    std::vector<uint8_t> a(640), b(640);
    WaveBufferHeader ha, hb;
    ha.data = a.data();
    ha.bufferLength = 640;
    hb.data = b.data();
    hb.bufferLength = 640;
    stream->add(&ha);
    stream->add(&hb);
    // advanceClock returns how many headers it completed. The first header is due at exactly 40 ms
    // of accumulated time.
    EXPECT_EQ(fs->advanceClock(39), 0u) << "40 ms of audio is not due after 39 ms";
    EXPECT_EQ(fs->advanceClock(1), 1u);
    EXPECT_TRUE(ha.flags.load() & kWaveHeaderDone);
    EXPECT_FALSE(hb.flags.load() & kWaveHeaderDone);
    EXPECT_EQ(fs->advanceClock(100), 1u);
    EXPECT_EQ(hb.bytesRecorded, 640u);
    // done is read without the lock or a wait, since both callbacks must already have run within
    // advanceClock.
    EXPECT_EQ(returned.done, 2);
}

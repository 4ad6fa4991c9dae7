// The sound-event player on ALSA without a sound card: the "file" plug-in records what
// reaches the device. Skipped where ALSA cannot open it.
#include "voice/sounds/Audio.h"

#include "platform/audio/AlsaAudio.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Timers by hand, posted calls waited for: completions come from ALSA's own thread.
class AlsaPlayerScheduler : public Scheduler {
public:
    // Timers go to a ManualScheduler that nothing advances here, so only posted calls ever run.
    std::unique_ptr<Timer> createTimer(TimerKind kind, std::function<void()> fn) override
    {
        return m_timers.createTimer(kind, std::move(fn));
    }
    // Called from ALSA's thread. The call is queued under the lock, and the waiter is woken after
    // the lock is released.
    void post(std::function<void()> fn) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_posted.push_back(std::move(fn));
        }
        m_cond.notify_all();
    }
    // Runs posted calls until done() or the time-out.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // done is checked before each wait, so a condition already met returns true without
        // waiting, and an empty queue at the deadline returns false. Each call runs outside the
        // lock, so it may post further calls.
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_cond.wait_until(lock, deadline, [this] { return !m_posted.empty(); }))
                    return false;
                fn = std::move(m_posted.front());
                m_posted.pop_front();
            }
            fn();
        }
        return true;
    }

private:
    ManualScheduler m_timers;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_posted;
};

TEST(PlayerOnAlsa, ThePhoneRingReachesTheDeviceByteForByte)
{
    TempHome home;
    const std::string out = home.path() + "played.raw";
    // The file plug-in with the raw format writes the played samples to the file without any
    // header.
    const std::string device = "file:'" + out + "',raw";
    if (!AlsaAudio::canOpen(device))
        GTEST_SKIP() << "ALSA's file plug-in does not open here";
    const char *programDir = std::getenv("ZELVO_PROGRAM_DIR");
    if (!programDir)
        GTEST_SKIP() << "ZELVO_PROGRAM_DIR is not set";
    std::ifstream wav(std::string(programDir) + "/sounds/SND_PHONE_IN.wav", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(wav), {}};
    // The comparison below skips the first 44 bytes as the WAV header, so the file must hold more
    // than that.
    ASSERT_GT(file.size(), 44u);

    AlsaAudio alsa(device);
    AlsaPlayerScheduler scheduler;
    TAudio audio(alsa, scheduler, std::string(programDir) + "/sounds");
    audio.Player().TempDir = home.path() + "tmp";
    audio.Player().Wave_Name = "SND_PHONE_IN";
    int played = 0;
    audio.OnPlayed = [&](TAudio &) { ++played; };
    // Play opens the device at once. OnPlayed arrives through a posted call, which runUntil runs.
    audio.Player().Play();
    ASSERT_TRUE(audio.Player().IsOpen()) << audio.LastError();
    ASSERT_TRUE(scheduler.runUntil([&] { return played == 1; }, std::chrono::milliseconds(kEventWaitMs)));
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The output must equal the file's bytes after its 44-byte header, byte for byte.
    EXPECT_EQ(bytes, std::vector<uint8_t>(file.begin() + 44, file.end()));
}

} // namespace

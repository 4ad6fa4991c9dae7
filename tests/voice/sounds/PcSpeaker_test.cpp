// The speaker's buzz and beeps on a recording device, and the desktop-beep fallback.
#include "voice/sounds/PcSpeaker.h"

#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// One call the device saw: the scheduler time of the call and the frequency asked for; the
// defaulted == lets whole logs be compared in one check.
struct SpeakerTestTone {
    int64_t at;
    int hz;
    bool operator==(const SpeakerTestTone &) const = default;
};

class SpeakerTestDevice : public SpeakerBackend {
public:
    // Both references must outlive the device; each tone call is logged with the scheduler's
    // current time and always reports success.
    SpeakerTestDevice(const ManualScheduler &clock, std::vector<SpeakerTestTone> &log) : m_clock(clock), m_log(log) {}
    bool tone(int hz) override
    {
        m_log.push_back({m_clock.now(), hz});
        return true;
    }

private:
    const ManualScheduler &m_clock;
    std::vector<SpeakerTestTone> &m_log;
};

TEST(PcSpeaker, BuzzIs51TonesOf800HzEach15MsOnTimers)
{
    ManualScheduler scheduler;
    std::vector<SpeakerTestTone> log;
    int desktop = 0;
    {
        TPcSpeaker speaker(std::make_unique<SpeakerTestDevice>(scheduler, log), scheduler, [&] { ++desktop; });
        // Buzzing twice checks that a finished buzz leaves nothing behind that changes the next
        // one.
        for (int shake = 0; shake < 2; ++shake) {
            log.clear();
            const int64_t start = scheduler.now();
            speaker.SpeakerBuzz();
            EXPECT_TRUE(speaker.IsBuzzing()); // SpeakerBuzz returns at once; timers do the rest
            scheduler.advance(1000);
            std::vector<SpeakerTestTone> expected;
            // Tones fall at start, start + 15, … start + 750; the closing 0 comes at start + 765,
            // well inside the 1000 advanced.
            for (int i = 0; i < 51; ++i)
                expected.push_back({start + 15 * i, 800});
            expected.push_back({start + 15 * 51, 0});
            EXPECT_EQ(log, expected);
            EXPECT_FALSE(speaker.IsBuzzing());
        }
        log.clear();
        // 18 Hz is expected to reach the device neither as a tone nor as a beep, so the log stays
        // empty.
        speaker.SpeakerTone(18);
        speaker.SpeakerBeep(18, 10);
        EXPECT_TRUE(log.empty());
        speaker.SpeakerBeep(1000, 40);
        scheduler.advance(100);
        // now() - 100 is when the beep started; now() - 60 is 40 later, when the 0 follows.
        EXPECT_EQ(log, (std::vector<SpeakerTestTone>{{scheduler.now() - 100, 1000}, {scheduler.now() - 60, 0}}));
    }
    // With a device present the desktop fallback is never called.
    EXPECT_EQ(desktop, 0);
}

TEST(PcSpeaker, WithoutADeviceEachBuzzIsOneDesktopBeep)
{
    ManualScheduler scheduler;
    int desktop = 0;
    TPcSpeaker speaker(nullptr, scheduler, [&] { ++desktop; });
    speaker.SpeakerBuzz();
    speaker.SpeakerBuzz();
    // Without a device the test expects advance to return 0, and each of the two buzzes to count
    // as one desktop beep.
    EXPECT_EQ(scheduler.advance(1000), 0);
    EXPECT_EQ(desktop, 2);
    // A plain tone without a device adds no desktop beep.
    speaker.SpeakerTone(800);
    EXPECT_EQ(desktop, 2);
}

} // namespace

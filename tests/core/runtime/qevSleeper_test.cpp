// The idle sleeper, driven by a fake idle source.
#include "core/runtime/qevSleeper.h"

#include "tests/support/FakeIdleSource.h"
#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SleeperTest : public ::testing::Test {
protected:
    SleeperTest()
    {
        m_sleeper.OnSleep = [this](TqevSleeper &) { m_events.push_back("sleep"); };
        m_sleeper.OnAwake = [this](TqevSleeper &) { m_events.push_back("awake"); };
    }

    // Lets the detector look at the given idle time a few times.
    void idleFor(int seconds)
    {
        m_idle.setIdleSeconds(seconds);
        const int target = m_idle.queries() + 3;
        m_scheduler.advance(300); // three polls, one every 100 ms
        ASSERT_GE(m_idle.queries(), target);
    }

    ManualScheduler m_scheduler;
    FakeIdleSource m_idle;
    TqevSleeper m_sleeper{m_scheduler, &m_idle};
    std::vector<std::string> m_events;
};

TEST_F(SleeperTest, SleepsOnceWhenIdleReachesTheIntervalAndWakesOnInput)
{
    m_sleeper.SetInterval(60);
    m_sleeper.SetActive(true);
    idleFor(30);
    idleFor(59);
    EXPECT_TRUE(m_events.empty());
    idleFor(60);
    idleFor(75);
    EXPECT_EQ(m_events, (std::vector<std::string>{"sleep"}));
    idleFor(0);
    EXPECT_EQ(m_events, (std::vector<std::string>{"sleep", "awake"}));
    // A poll that missed the exact second (a busy or suspended machine) still sleeps.
    idleFor(61);
    idleFor(0);
    EXPECT_EQ(m_events, (std::vector<std::string>{"sleep", "awake", "sleep", "awake"}));
}

TEST_F(SleeperTest, NegativeIntervalNeverSleeps)
{
    m_sleeper.SetInterval(-1);
    m_sleeper.SetActive(true);
    idleFor(1);
    idleFor(100000);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SleeperTest, ChangingTheIntervalKeepsPollingOnlyWhenActive)
{
    EXPECT_FALSE(m_sleeper.Active());
    m_sleeper.SetInterval(5);
    EXPECT_FALSE(m_sleeper.Active());
    m_sleeper.SetActive(true);
    m_sleeper.SetInterval(10);
    EXPECT_TRUE(m_sleeper.Active());
    EXPECT_EQ(m_sleeper.Interval(), 10);
    idleFor(9);
    EXPECT_TRUE(m_events.empty());
    idleFor(10);
    EXPECT_EQ(m_events, (std::vector<std::string>{"sleep"}));
    m_sleeper.SetActive(false);
    EXPECT_FALSE(m_sleeper.Active());
}

} // namespace

#pragma once
// A Scheduler for tests, driven by hand: a fake clock that only moves when the test calls
// advance(), and posted calls that run only in runPosted().
//
//   ManualScheduler scheduler;
//   TObjAccount account(lang, scheduler);
//   account.StartCostCountdown();
//   EXPECT_EQ(scheduler.advance(1000), 1);       // one tick of the countdown
//   EXPECT_EQ(scheduler.runningIntervals(), std::vector<int> {1000});

#include "core/runtime/Scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ManualScheduler final : public Scheduler {
public:
    ManualScheduler() = default;
    // Timers still alive are left detached (inactive for good).
    ~ManualScheduler() override;
    ManualScheduler(const ManualScheduler &) = delete;
    ManualScheduler &operator=(const ManualScheduler &) = delete;

    std::unique_ptr<Timer> createTimer(TimerKind kind, std::function<void()> onTimeout) override;
    // Safe from any thread; runs in runPosted().
    void post(std::function<void()> fn) override;

    // Moves the clock on by ms, expiring every timer that falls due on the way in time
    // order (equal times: in the order they were started or last expired): single-shot
    // ones once, repeating ones at each interval (an interval below 1 ms counts as 1).
    // Timers that callbacks start take part. Returns the number of expiries.
    int advance(int64_t ms);
    // Runs the posted calls, also those they post, until none is left; returns how many ran.
    int runPosted();

    int64_t now() const { return m_now; }
    // The intervals of the running timers, in the order they were made.
    std::vector<int> runningIntervals() const;
    size_t postedCount() const;

    class ManualTimer;

private:
    friend class ManualTimer;

    int64_t m_now = 0;
    uint64_t m_sequence = 0;
    std::vector<ManualTimer *> m_timers;
    mutable std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
};

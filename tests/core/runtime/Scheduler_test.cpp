// The scheduler seam: the hand-driven one the tests rely on and the program's Qt one.
#include "core/runtime/QtScheduler.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// ManualScheduler's clock moves only through advance, which fires every due timer in time order
// and returns how many fired; now() gives the virtual time inside a callback.
TEST(ManualScheduler, ExpiresTimersInTimeOrder)
{
    ManualScheduler scheduler;
    std::string log;
    auto every300 = scheduler.repeatingTimer([&] { log += "r" + std::to_string(scheduler.now()) + " "; });
    auto once500 = scheduler.singleShotTimer([&] { log += "s" + std::to_string(scheduler.now()) + " "; });
    auto stopped = scheduler.singleShotTimer([&] { log += "never "; });
    every300->start(300);
    once500->start(500);
    stopped->start(100);
    // Stopped before anything is due, so "never" must not show up in the log.
    stopped->stop();

    // At 299 ms nothing is due yet.
    EXPECT_EQ(scheduler.advance(299), 0);
    // Up to 1000 ms the repeating timer fires at 300, 600 and 900 and the single shot at 500,
    // which makes four expiries.
    EXPECT_EQ(scheduler.advance(1000 - 299), 4);
    EXPECT_EQ(log, "r300 s500 r600 r900 ");
    EXPECT_FALSE(once500->isActive());
    EXPECT_TRUE(every300->isActive());
    // Only the still-active repeating timer shows in runningIntervals.
    EXPECT_EQ(scheduler.runningIntervals(), std::vector<int>{300});

    // A restart counts from now; destroying a handle cancels it.
    log.clear();
    // start without an argument reuses the 300 ms interval and counts from now (1000), so it is
    // due at 1300.
    every300->start();   // due at 1300
    once500->start(250); // due at 1250
    // Both 1250 and 1300 fall inside the 300 ms step, so two fire, the earlier one first.
    EXPECT_EQ(scheduler.advance(300), 2);
    EXPECT_EQ(log, "s1250 r1300 ");
    // Destroying the handle cancels the timer, so nothing fires in the next 10 s.
    every300.reset();
    EXPECT_EQ(scheduler.advance(10000), 0);
}

// The single shot restarts itself at 10 and 20 ms and destroys its own handle on the third shot at
// 30 ms; advance must cope with both from inside a callback.
TEST(ManualScheduler, CallbackMayRestartOrDestroyItsOwnTimer)
{
    ManualScheduler scheduler;
    int shots = 0;
    std::unique_ptr<Scheduler::Timer> timer;
    timer = scheduler.singleShotTimer([&] {
        if (++shots < 3)
            timer->start(10);
        else
            timer.reset();
    });
    timer->start(10);
    EXPECT_EQ(scheduler.advance(100), 3);
    EXPECT_EQ(timer, nullptr);

    int ticks = 0;
    auto repeating = scheduler.repeatingTimer([&] { ++ticks; });
    std::unique_ptr<Scheduler::Timer> killer = scheduler.singleShotTimer([&] { repeating.reset(); });
    repeating->start(10);
    killer->start(35);
    // Ticks at 10, 20 and 30 ms, then the killer at 35 ms destroys the repeating timer before its
    // tick at 40.
    EXPECT_EQ(scheduler.advance(100), 4); // three ticks and the killer
    EXPECT_EQ(ticks, 3);
}

// post only queues, from any thread; runPosted also runs calls posted while it runs and returns
// the total.
TEST(ManualScheduler, PostedCallsRunOnlyWhenAsked)
{
    ManualScheduler scheduler;
    std::vector<int> ran;
    scheduler.post([&] {
        ran.push_back(1);
        scheduler.post([&] { ran.push_back(3); });
    });
    std::thread other([&] { scheduler.post([&] { ran.push_back(2); }); });
    other.join();
    EXPECT_TRUE(ran.empty());
    // Two calls are queued; the third exists only once the first one runs.
    EXPECT_EQ(scheduler.postedCount(), 2u);
    EXPECT_EQ(scheduler.runPosted(), 3);
    // Call 2 was queued before call 1 ran, so the call posted from inside call 1 runs last.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// QtScheduler's timers fire only while the event loop turns, here inside qWaitFor.
TEST(QtScheduler, TimersOnTheEventLoop)
{
    QtScheduler scheduler;
    int shots = 0;
    int ticks = 0;
    auto once = scheduler.singleShotTimer([&] { ++shots; });
    std::unique_ptr<Scheduler::Timer> repeating;
    repeating = scheduler.repeatingTimer([&] {
        if (++ticks == 3)
            repeating.reset(); // from inside its own callback
    });
    auto cancelled = scheduler.singleShotTimer([&] { ADD_FAILURE() << "a destroyed timer expired"; });
    once->start(1);
    repeating->start(1);
    cancelled->start(1);
    EXPECT_TRUE(cancelled->isActive());
    // Destroying an active timer cancels it; if it still fired, the callback would fail the test.
    cancelled.reset();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !repeating && shots == 1; }, kEventWaitMs));
    EXPECT_EQ(ticks, 3);
    // A single shot is inactive after firing and can be started again.
    EXPECT_FALSE(once->isActive());
    once->start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 2; }, kEventWaitMs));
}

// A posted call never runs inside post. Calls from both this thread and a worker run on the thread
// that owns the scheduler.
TEST(QtScheduler, PostRunsLaterOnTheSchedulersThread)
{
    QtScheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    scheduler.post([&] { ranOn.push_back(std::this_thread::get_id()); });
    EXPECT_TRUE(ranOn.empty()); // never inside post
    std::thread other([&] { scheduler.post([&] { ranOn.push_back(std::this_thread::get_id()); }); });
    other.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(ranOn, (std::vector<std::thread::id>{mainThread, mainThread}));

    // Calls still waiting when the scheduler goes are dropped.
    bool ran = false;
    {
        // Destroyed with its call still queued, so that call must never run.
        QtScheduler shortLived;
        shortLived.post([&] { ran = true; });
    }
    bool later = false;
    // The later call gives the event loop a turn, in which the dropped call would have run if it
    // were still queued.
    scheduler.post([&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, kEventWaitMs));
    EXPECT_FALSE(ran);
}

} // namespace

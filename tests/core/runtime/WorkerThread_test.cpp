// The shared worker: what a stopped run posted never arrives, a wake interrupts the
// worker's wait without stopping it, and a stop from inside only asks.
#include "core/runtime/WorkerThread.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

constexpr auto kWait = std::chrono::seconds(10);

TEST(WorkerThread, WhatAStoppedRunPostedIsDropped)
{
    WorkerThread worker;
    std::vector<int> arrived;
    std::promise<void> posted;
    ASSERT_TRUE(worker.start([&] {
        worker.post([&] { arrived.push_back(1); });
        posted.set_value();
        while (!worker.stopRequested())
            worker.waitForWake(-1);
    }));
    ASSERT_EQ(posted.get_future().wait_for(kWait), std::future_status::ready);
    worker.stop(); // the event loop has not run: the item waits, and now belongs to no run
    EXPECT_FALSE(worker.running());

    ASSERT_TRUE(worker.start([&] { worker.post([&] { arrived.push_back(2); }); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.empty(); }, 5000));
    EXPECT_EQ(arrived, std::vector<int>{2});
    worker.join();
}

TEST(WorkerThread, WakeInterruptsAWaitAndAStopFromInsideOnlyAsks)
{
    WorkerThread worker;
    std::promise<void> waiting;
    std::promise<bool> outcome;
    ASSERT_TRUE(worker.start([&] {
        waiting.set_value();
        // A wait far longer than the test: only the wake can end it in time.
        const bool woken = worker.waitForWake(WorkerThread::kMaxWaitSliceMs);
        const bool stoppedBefore = worker.stopRequested();
        worker.stop(); // from inside: sets the flag, joins nothing
        outcome.set_value(woken && !stoppedBefore && worker.stopRequested());
    }));
    ASSERT_EQ(waiting.get_future().wait_for(kWait), std::future_status::ready);
    worker.wake();
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(result.get());
    worker.join();
}

} // namespace

// Hand-over of work items from worker threads to the main thread.
#include "core/runtime/ThreadEventData.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// The counters are atomic because the test thread reads them while items are handled and freed;
// handledOn is written only by Handle.
struct Probe {
    std::atomic<int> handled{0};
    std::atomic<int> freed{0};
    std::thread::id handledOn;
};

// Counts when it is handled and when it is destroyed, so a test can tell run-and-freed apart from
// freed-unrun; with `fail` set, Handle throws after counting.
class ProbeItem : public TThreadEventData {
public:
    ProbeItem(Probe &probe, bool fail = false) : m_probe(probe), m_fail(fail) {}
    ~ProbeItem() override { ++m_probe.freed; }
    void Handle() override
    {
        m_probe.handledOn = std::this_thread::get_id();
        ++m_probe.handled;
        if (m_fail)
            throw std::runtime_error("item failed");
    }

private:
    Probe &m_probe;
    bool m_fail;
};

// Posting from a worker never runs the item. It runs on the receiver's thread, here the test
// thread, once the event loop turns, and is freed afterwards, which is why the wait is on `freed`.
TEST(ThreadEventData, ItemFromWorkerRunsOnMainThreadAndIsFreed)
{
    ThreadEventReceiver receiver;
    Probe probe;
    std::thread worker([&] { PostThreadEvent(&receiver, kThreadEventMessage, std::make_unique<ProbeItem>(probe)); });
    worker.join();
    EXPECT_EQ(probe.handled, 0); // posting never runs the item
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.freed == 1; }, kEventWaitMs));
    EXPECT_EQ(probe.handled, 1);
    EXPECT_EQ(probe.handledOn, std::this_thread::get_id());
}

// The first item throws, yet the second is still handled, and both are freed.
TEST(ThreadEventData, ThrowingItemIsContainedAndFreed)
{
    ThreadEventReceiver receiver;
    Probe probe;
    PostThreadEvent(&receiver, kThreadEventMessage, std::make_unique<ProbeItem>(probe, true));
    PostThreadEvent(&receiver, kThreadEventMessage, std::make_unique<ProbeItem>(probe));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.freed == 2; }, kEventWaitMs));
    EXPECT_EQ(probe.handled, 2);
}

// The receiver is destroyed while the item is still queued: after an event pass the item has been
// freed without being handled.
TEST(ThreadEventData, ItemForDestroyedReceiverIsFreedUnrun)
{
    Probe probe;
    {
        ThreadEventReceiver receiver;
        PostThreadEvent(&receiver, kThreadEventMessage, std::make_unique<ProbeItem>(probe));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.handled, 0);
    EXPECT_EQ(probe.freed, 1);
}

} // namespace

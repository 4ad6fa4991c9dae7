// The diagnostic logger and its direct and thread handlers.
#include "core/runtime/Logger.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// Equality leaves out the thread, so expected entries can be written with a default id; the thread
// is checked on its own where it matters.
struct Entry {
    QString category, text, detail;
    std::thread::id thread;
    bool operator==(const Entry &o) const { return category == o.category && text == o.text && detail == o.detail; }
};

// Records each entry on the calling thread, and throws for the text "throw" to show that a direct
// handler's fault reaches the caller.
class FakeHandler : public TLogHandler {
public:
    void Handle(const QString &category, const QString &text, const QString &detail) override
    {
        if (text == "throw")
            throw std::runtime_error("handler failed");
        entries.push_back({category, text, detail, std::this_thread::get_id()});
    }
    std::vector<Entry> entries;
};

// Takes its receiver through the base constructor. Entries may be added while the test thread
// reads them, so a mutex guards the vector.
class FakeThreadHandler : public TThreadLogHandler {
public:
    using TThreadLogHandler::TThreadLogHandler;
    void Handle(const QString &category, const QString &text, const QString &detail) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({category, text, detail, std::this_thread::get_id()});
    }
    // The test thread polls this while entries arrive, so it reads under the same lock.
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries.size();
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Every registered handler gets each entry in the order logged. Enabled tracks whether any handler
// is registered.
TEST(Logger, HandlersGetEveryEntryInOrder)
{
    TLogger logger;
    EXPECT_FALSE(logger.Enabled());
    // With no handlers registered, Log is a no-op and must not fail.
    logger.Log("Nobody", "is listening"); // harmless without handlers

    auto first = std::make_shared<FakeHandler>();
    auto second = std::make_shared<FakeHandler>();
    logger.AddHandler(first);
    logger.AddHandler(second);
    EXPECT_TRUE(logger.Enabled());
    logger.Log("ObjFileTransfers", "TFileTransferInfo.OnAccept");
    logger.LogWithDetail("ObjFileTransfers", "TFileTransferInfo.OnAccept", "Session accepted");
    // Log without detail delivers an empty detail; the default thread id is ignored by operator==.
    const std::vector<Entry> expected{{"ObjFileTransfers", "TFileTransferInfo.OnAccept", "", {}},
                                      {"ObjFileTransfers", "TFileTransferInfo.OnAccept", "Session accepted", {}}};
    EXPECT_EQ(first->entries, expected);
    EXPECT_EQ(second->entries, expected);

    // RemoveHandler takes the raw pointer; from then on only the remaining handler gets entries (2
    // against 3).
    logger.RemoveHandler(first.get());
    logger.Log("c", "after");
    EXPECT_EQ(first->entries.size(), 2u);
    EXPECT_EQ(second->entries.size(), 3u);
    logger.RemoveHandler(second.get());
    EXPECT_FALSE(logger.Enabled());
}

// A direct handler runs inside Log itself, so its exception propagates to the caller.
TEST(Logger, AFailingDirectHandlerReachesTheCaller)
{
    TLogger logger;
    logger.AddHandler(std::make_shared<FakeHandler>());
    EXPECT_THROW(logger.Log("c", "throw"), std::runtime_error);
}

// A thread handler runs at once when Log is called on its window's thread; from any other thread
// the entry is posted and handled later on the window's thread.
TEST(Logger, ThreadHandlerRunsOnItsWindowThread)
{
    TLogger logger;
    ThreadEventReceiver window;
    auto handler = std::make_shared<FakeThreadHandler>(&window);
    logger.AddHandler(handler);

    // From the window's own thread the entry is handled at once.
    logger.LogWithDetail("c", "main", "d");
    ASSERT_EQ(handler->count(), 1u);
    EXPECT_EQ(handler->entries[0].thread, std::this_thread::get_id());

    // From a worker it is posted and handled on the window's thread.
    std::thread worker([&] { logger.LogWithDetail("c", "worker", "d"); });
    worker.join();
    // The worker has finished, but the main thread has not run its event loop yet, so the posted
    // entry is still waiting.
    EXPECT_EQ(handler->count(), 1u);
    // qWaitFor runs the event loop until the posted entry has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->count() == 2; }, kEventWaitMs));
    EXPECT_EQ(handler->entries[1], (Entry{"c", "worker", "d", {}}));
    EXPECT_EQ(handler->entries[1].thread, std::this_thread::get_id());
}

// A posted entry holds its own share of the handler: after the handler is removed and the test's
// pointer released, the object lives until the entry has been delivered and dropped.
TEST(Logger, PendingEntryKeepsItsHandlerAlive)
{
    TLogger logger;
    ThreadEventReceiver window;
    auto handler = std::make_shared<FakeThreadHandler>(&window);
    std::weak_ptr<FakeThreadHandler> watch = handler;
    logger.AddHandler(handler);
    std::thread worker([&] { logger.Log("c", "late"); });
    worker.join();
    // Unregistered and released before the entry arrives: it still runs safely.
    logger.RemoveHandler(handler.get());
    handler.reset();
    // Right after the release only the pending entry keeps the handler alive.
    ASSERT_FALSE(watch.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, kEventWaitMs));
}

// The handler stays registered, but its window is gone, so the entry is dropped instead of
// handled.
TEST(Logger, EntriesForAGoneWindowAreDropped)
{
    TLogger logger;
    auto window = std::make_unique<ThreadEventReceiver>();
    auto handler = std::make_shared<FakeThreadHandler>(window.get());
    logger.AddHandler(handler);
    window.reset();
    logger.Log("c", "nobody sees this");
    EXPECT_EQ(handler->count(), 0u);
}

} // namespace

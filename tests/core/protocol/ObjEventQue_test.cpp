// The event queue: dispatch order and listeners that change the queue while it dispatches.
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "tests/support/FaultLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A queue with a journal: every listener writes "<name><event id>" when called.
class ObjEventQue : public ::testing::Test {
protected:
    // Creates a listener under the given name and registers it, then attaches a handler that
    // writes to the journal. The queue receives a raw pointer and nothing in these tests deletes
    // it, so the listener stays alive as long as the queue holds it.
    TObjEventListener *listen(const std::string &name)
    {
        auto *listener = new TObjEventListener(name);
        queue.Add(listener);
        // The handler is attached only after Add, so registering does not depend on a handler
        // being present. The name is captured by value, so the caller's string can go away.
        listener->SetOnEvent([this, name](const TObjEvent &event) { note(name, event); });
        return listener;
    }

    void note(const std::string &name, const TObjEvent &event)
    {
        // Entries are separated by single spaces with none at the front; for example, A then B on
        // event 0 gives "A0 B0".
        journal += (journal.empty() ? "" : " ") + name + std::to_string(event.Id());
    }

    // Each event is passed in as a unique_ptr, so the queue owns it for the whole dispatch.
    void post(int32_t id) { queue.Post(std::make_unique<TObjEvent>(id)); }

    TObjEventQue queue;
    std::string journal;
};

// Dispatch runs from the newest registration back to the oldest: A, B and C registered in that
// order are called as C, B, A.
TEST_F(ObjEventQue, LastRegisteredFirst)
{
    listen("A");
    listen("B");
    listen("C");
    post(0);
    EXPECT_EQ(journal, "C0 B0 A0");
}

TEST_F(ObjEventQue, DuplicateAddKeepsOneEntry)
{
    TObjEventListener *a = listen("A");
    listen("B");
    // Adding an already registered listener returns 0 and adds no second entry. The order stays as
    // it was, so B still runs before A.
    EXPECT_EQ(queue.Add(a), 0);
    EXPECT_EQ(queue.GetCount(), 2);
    post(1);
    EXPECT_EQ(journal, "B1 A1");
}

TEST_F(ObjEventQue, ThrowingHandlerDoesNotStopTheOthers)
{
    listen("A");
    auto *failing = new TObjEventListener("FAIL");
    queue.Add(failing);
    failing->SetOnEvent([](const TObjEvent &) { throw std::runtime_error("listener failed"); });
    queue.Add(new TObjEventListener("NO_HANDLER"));
    listen("C");
    post(2);
    post(3);
    // The listener that throws and the listener without a handler produce no entries. Both events
    // still reach C and A, so neither an exception nor a missing handler stops this dispatch or
    // the next Post.
    EXPECT_EQ(journal, "C2 A2 C3 A3");
}

TEST_F(ObjEventQue, FailingListenerIsLoggedByName)
{
    // FaultLog collects what the queue reports. The expected line carries the listener's name in
    // parentheses, followed by the exception message.
    FaultLog log;
    auto *failing = new TObjEventListener("FAIL");
    queue.Add(failing);
    failing->SetOnEvent([](const TObjEvent &) { throw std::runtime_error("listener failed"); });
    post(2);
    EXPECT_EQ(log.faults(), QStringList{QStringLiteral("event dispatch (FAIL): listener failed")});
}

TEST_F(ObjEventQue, HandlerRemovesItsOwnListener)
{
    listen("A");
    auto *self = new TObjEventListener("SELF");
    queue.Add(self);
    self->SetOnEvent([this, self](const TObjEvent &event) {
        // The listener removes itself and then still reads its own Name. This passes only because
        // removal is held back until the dispatch finishes.
        queue.Remove(self);
        // Still alive here: removal waits for the dispatch to end.
        note(self->Name(), event);
    });
    listen("C");
    post(4);
    // Once the dispatch is over the removal has taken effect: the count drops from 3 to 2, and
    // event 5 reaches only C and A.
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_FALSE(queue.Contains(self));
    post(5);
    EXPECT_EQ(journal, "C4 SELF4 A4 C5 A5");
}

TEST_F(ObjEventQue, ListenerRemovedAheadOfTheDispatchIsSkipped)
{
    TObjEventListener *a = listen("A");
    TObjEventListener *b = listen("B");
    auto *remover = new TObjEventListener("R");
    queue.Add(remover);
    remover->SetOnEvent([&](const TObjEvent &) {
        // R was registered last, so it runs first and removes B before B's turn comes; B never
        // sees event 6. The remaining two are A and R.
        queue.Remove(b);
        queue.Remove(b); // twice is harmless
    });
    post(6);
    EXPECT_EQ(journal, "A6");
    EXPECT_TRUE(queue.Contains(a));
    EXPECT_EQ(queue.GetCount(), 2);
}

TEST_F(ObjEventQue, ListenerAddedDuringDispatchGetsTheNextEvent)
{
    listen("A");
    auto *adder = new TObjEventListener("ADDER");
    queue.Add(adder);
    adder->SetOnEvent([this](const TObjEvent &event) {
        // NEW is added while event 7 is being dispatched, so it is not called for 7. Being the
        // newest registration, it is the first to run for event 8.
        if (event.Id() == 7)
            listen("NEW");
    });
    post(7);
    post(8);
    EXPECT_EQ(journal, "A7 NEW8 A8");
}

TEST_F(ObjEventQue, NestedPostCompletesBeforeTheOuterDispatchGoesOn)
{
    listen("A");
    auto *poster = new TObjEventListener("P");
    queue.Add(poster);
    poster->SetOnEvent([this](const TObjEvent &event) {
        note("P", event);
        if (event.Id() == 0)
            post(1000);
    });
    listen("C");
    post(0);
    EXPECT_EQ(journal, "C0 P0 C1000 P1000 A1000 A0");
}

TEST_F(ObjEventQue, ClearDuringDispatchAndRemoveOfStrangers)
{
    listen("A");
    auto *clearer = new TObjEventListener("CLR");
    queue.Add(clearer);
    // Clearing from inside the handler stops A from seeing event 9 and leaves the queue empty, so
    // event 10 reaches nobody.
    clearer->SetOnEvent([this](const TObjEvent &) { queue.Clear(); });
    TObjEventListener stranger("STRANGER");
    // Removing a listener that was never added, or removing nullptr, changes nothing. Adding
    // nullptr is refused and returns -1.
    queue.Remove(&stranger); // not registered: ignored
    queue.Remove(nullptr);
    EXPECT_EQ(queue.Add(nullptr), -1);
    post(9);
    EXPECT_EQ(journal, "");
    EXPECT_EQ(queue.GetCount(), 0);
    post(10);
    EXPECT_EQ(journal, "");
}

TEST_F(ObjEventQue, HandlerMayReplaceItsOwnHandler)
{
    auto *listener = new TObjEventListener("SWAP");
    queue.Add(listener);
    // The captured text lives in the closure that the handler itself replaces.
    listener->SetOnEvent([this, listener, captured = std::string(40, 'x')](const TObjEvent &event) {
        // The handler clears itself first and then uses its capture. The expected "xxxxx11" shows
        // that the closure is still usable until the call returns, and that event 12 finds no
        // handler.
        listener->SetOnEvent(nullptr);
        note(captured.substr(0, 5), event);
    });
    post(11);
    post(12);
    EXPECT_EQ(journal, "xxxxx11");
}

} // namespace

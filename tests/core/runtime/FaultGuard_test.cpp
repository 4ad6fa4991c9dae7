/*
 * Checks that RunGuarded runs its callable and returns true when the callable finishes and false
 * when it throws. What was thrown is logged as the label, the place in parentheses when one is
 * given, and the exception's message, with a fixed text for types that are not std exceptions. A
 * FaultLog made for each run collects these reports. A second test adds a log handler that throws
 * to the process-wide logger and shows that the guard still contains the fault.
 */
#include "core/runtime/FaultGuard.h"

#include "core/runtime/Logger.h"
#include "tests/support/FaultLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Each case runs through the three-argument form, with "MAIN" as the place.
TEST(FaultGuard, RunsTheCallableAndReportsWhatItRaisedWithWhere)
{
    struct Case {
        const char *name;
        std::function<void()> body;
        bool completes;
        // An empty string means no fault at all may be logged for the case.
        QString logged; // empty: nothing is logged
    };
    const Case cases[] = {
        {"completes", [] {}, true, QString()},
        {"std exception", [] { throw std::runtime_error("disk gone"); }, false,
         QStringLiteral("event dispatch (MAIN): disk gone")},
        {"other type", [] { throw 42; }, false, QStringLiteral("event dispatch (MAIN): an exception of unknown type")},
    };
    for (const Case &c : cases) {
        FaultLog log;
        bool ran = false;
        // `ran` shows the body really ran, even when it threw before finishing.
        const bool completed = RunGuarded("event dispatch", "MAIN", [&] {
            ran = true;
            c.body();
        });
        EXPECT_TRUE(ran) << c.name;
        EXPECT_EQ(completed, c.completes) << c.name;
        EXPECT_EQ(log.faults(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged}) << c.name;
    }

    FaultLog log;
    // The two-argument form has no place, so the log line has no parentheses: "thread hand-over:
    // broken call".
    EXPECT_FALSE(RunGuarded("thread hand-over", [] { throw std::logic_error("broken call"); }));
    EXPECT_EQ(log.faults(), QStringList{QStringLiteral("thread hand-over: broken call")});
}

TEST(FaultGuard, ALogHandlerThatRaisesDoesNotEscapeTheGuard)
{
    // Throws from every Handle, so logging the fault itself fails inside RunGuarded.
    struct Raising : TLogHandler {
        void Handle(const QString &, const QString &, const QString &) override
        {
            throw std::runtime_error("log handler failed");
        }
    };
    auto handler = std::make_shared<Raising>();
    // TLogger::Instance is shared by the whole process. The handler is removed at the end so that
    // later tests do not log into a handler that throws.
    TLogger::Instance().AddHandler(handler);
    bool completed = true;
    // The guard's own report throws through the handler, yet nothing may leave RunGuarded, and it
    // must still return false.
    EXPECT_NO_THROW(completed = RunGuarded("main loop", [] { throw std::runtime_error("x"); }));
    EXPECT_FALSE(completed);
    TLogger::Instance().RemoveHandler(handler.get());
}

} // namespace

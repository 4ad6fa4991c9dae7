// Name lookups: numeric addresses, local names, names that do not exist, answers nobody
// wants any more, and a program that ends while the resolver still sits on a name.
#include "platform/HostLookup.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

using platform::HostLookup;
using platform::HostLookupResult;

std::vector<std::string> texts(const HostLookupResult &result)
{
    std::vector<std::string> out;
    for (const auto &address : result.addresses)
        out.push_back(address.text());
    return out;
}

// Runs every lookup still with the resolver to its end and hands out what they queued.
void settleLookups()
{
    ASSERT_TRUE(QTest::qWaitFor([] { return HostLookup::running() == 0; }, kEventWaitMs));
    QCoreApplication::sendPostedEvents();
}

TEST(HostLookup, AnswersOnTheLoopAfterTheCall)
{
    struct Case {
        const char *name;
        std::vector<std::string> anyOf; // one of these must be among the addresses
        const char *errorPart;          // empty when addresses are expected
    };
    const Case cases[] = {
        {"127.0.0.1", {"127.0.0.1"}, ""},        {"::1", {"::1"}, ""},
        {"localhost", {"127.0.0.1", "::1"}, ""}, {"nothing.invalid", {}, "nothing.invalid"},
        {"", {}, "No host name given"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HostLookupResult> answer;
        int calls = 0;
        QObject receiver;
        HostLookup::lookup(c.name, &receiver, [&](const HostLookupResult &result) {
            ++calls;
            answer = result;
        });
        EXPECT_EQ(calls, 0) << "answered inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kEventWaitMs));
        settleLookups();
        EXPECT_EQ(calls, 1);
        if (*c.errorPart) {
            EXPECT_TRUE(answer->addresses.empty());
            EXPECT_NE(answer->errorText.find(c.errorPart), std::string::npos) << answer->errorText;
            continue;
        }
        EXPECT_TRUE(answer->errorText.empty()) << answer->errorText;
        const auto got = texts(*answer);
        EXPECT_TRUE(std::any_of(c.anyOf.begin(), c.anyOf.end(),
                                [&](const std::string &want) { return std::ranges::count(got, want) == 1; }));
        for (const auto &address : answer->addresses) {
            EXPECT_TRUE(address.family() == AF_INET || address.family() == AF_INET6);
            EXPECT_EQ(address.port(), 0);
        }
    }
}

TEST(HostLookup, AbortedOrOutlivedLookupsCallNobody)
{
    for (const char *name : {"127.0.0.1", "localhost", "nothing.invalid"}) {
        SCOPED_TRACE(name);
        int abortedCalls = 0;
        int orphanCalls = 0;
        int keptCalls = 0;
        QObject receiver;
        auto *goesAway = new QObject;
        auto payload = std::make_shared<std::string>("held by the callback");
        const int aborted =
            HostLookup::lookup(name, &receiver, [&abortedCalls, payload](const HostLookupResult &) { ++abortedCalls; });
        HostLookup::lookup(name, goesAway, [&orphanCalls, payload](const HostLookupResult &) { ++orphanCalls; });
        HostLookup::lookup(name, &receiver, [&keptCalls](const HostLookupResult &) { ++keptCalls; });
        HostLookup::abort(aborted);
        HostLookup::abort(aborted); // twice is harmless
        delete goesAway;
        ASSERT_TRUE(QTest::qWaitFor([&] { return keptCalls > 0; }, kEventWaitMs));
        settleLookups();
        EXPECT_EQ(abortedCalls, 0);
        EXPECT_EQ(orphanCalls, 0);
        EXPECT_EQ(keptCalls, 1);
        // The callbacks were let go, with what they held.
        EXPECT_EQ(payload.use_count(), 1);
    }
}

constexpr char kExitChild[] = "ZELVO_LOOKUP_EXIT_CHILD";

// The child of the test below: the resolver sits on a name for minutes, and the program
// ends the way the client does, through the application's teardown and the statics.
TEST(HostLookup, ExitChild)
{
    if (qEnvironmentVariableIsEmpty(kExitChild))
        GTEST_SKIP() << "run in a child by ProgramEndsWithoutWaitingForTheResolver";
    HostLookup::setResolver([](const std::string &) {
        std::this_thread::sleep_for(std::chrono::minutes(3));
        return HostLookupResult{};
    });
    QObject receiver;
    HostLookup::lookup("slow.test", &receiver, [](const HostLookupResult &) {});
    ASSERT_TRUE(QTest::qWaitFor([] { return HostLookup::running() == 1; }, kEventWaitMs));
}

TEST(HostLookup, ProgramEndsWithoutWaitingForTheResolver)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExitChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HostLookup.ExitChild")});
    ASSERT_TRUE(child.waitForStarted());
    // Well short of the resolver's three minutes, and long enough for a slow machine.
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program waited for the resolver at exit";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace

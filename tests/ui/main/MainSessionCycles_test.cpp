// Logging in again while a session is live: a second hello that the server accepts, a
// redirect of a logged-in session, and the session lost and won back; each ends the old
// session before the new one starts, and many such cycles leave the process's
// descriptors, threads and memory where they were.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/pages/ChatWindows.h"

#include <QAbstractItemView>
#include <algorithm>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_TEST_ASAN 1
#endif

#ifdef ZELVO_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

size_t allocatedBytes()
{
#ifdef ZELVO_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class SessionCyclesTest : public MainFormTest {
protected:
    SessionCyclesTest()
    {
        storeCredentials("anna", "pw", true);
        answerLogins();
        m_server.onLine([this](const ScriptedServer::Line &line) {
            m_logins += line.text.find("<TRANS TYPE=\"1\">") != std::string::npos ? 1 : 0;
            // The window's last request of a login (the blocked list) marks a session
            // that started completely.
            m_sessions += line.text.find("<TRANS TYPE=\"60\">") != std::string::npos ? 1 : 0;
        });
    }

    bool waitSessions(int sessions)
    {
        return QTest::qWaitFor([&] { return m_sessions >= sessions && m_form->LoggedIn(); }, kEventWaitMs);
    }

    std::string redirectLine() const
    {
        return "<TRANS TYPE=\"0\"><REDIRECT>1</REDIRECT><HOST>127.0.0.1</HOST><PORT>" + std::to_string(m_server.port())
               + "</PORT></TRANS>";
    }

    // One of three ways to a new session on the same window.
    void cycle(int kind)
    {
        const int newest = m_server.connectionCount() - 1;
        const int expected = m_sessions + 1;
        switch (kind) {
        case 0: m_server.sendLine(helloLine(), newest); break; // logs in again on the same connection
        case 1: m_server.sendLine(redirectLine(), newest); break;
        default: m_server.close(newest); break; // offline, then the countdown logs in again
        }
        ASSERT_TRUE(waitSessions(expected)) << "kind " << kind << " session " << expected;
    }

    size_t chatWindows() const
    {
        const TChatWindows *windows = m_form->ChatWindows();
        return windows ? windows->Windows().size() : 0;
    }

    int m_logins = 0;
    int m_sessions = 0;
};

TEST_F(SessionCyclesTest, EachWayOfLoggingInAgainEndsTheOldSessionFirst)
{
    TMainForm &form = start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    ASSERT_TRUE(waitSessions(1));
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // A chat window and the contact tree belong to the session that is ending.
        Contact peer;
        peer.UID = 815;
        peer.Username = "bert";
        ASSERT_NE(form.ChatWindows()->ShowChatWin(peer, {}, false), nullptr);
        ASSERT_EQ(chatWindows(), 1u);
        const int loginsBefore = m_logins;
        cycle(kind);
        EXPECT_EQ(m_logins, loginsBefore + 1);
        // The old session's chat window went with it; the new session has its own list
        // in the tree.
        EXPECT_EQ(chatWindows(), 0u);
        ASSERT_NE(form.ContactList(), nullptr);
        EXPECT_EQ(child<QAbstractItemView>("Buddies")->model(), static_cast<QAbstractItemModel *>(form.ContactList()));
        EXPECT_EQ(form.ConnState(), TCommState::csAuthenticated);
    }
}

TEST_F(SessionCyclesTest, ManyCyclesLeaveDescriptorsThreadsAndMemoryWhereTheyWere)
{
    start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    ASSERT_TRUE(waitSessions(1));
    const auto settle = [&] {
        QTest::qWait(200);
        m_server.forget(); // the test server keeps nothing of its own either
        QTest::qWait(0);
    };
    // 3 x 67 cycles, each way of logging in again on its own.
    constexpr int kCyclesEach = 67;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // A few rounds first, so that what the process makes once (thread pools, caches)
        // exists before counting.
        for (int i = 0; i < 3; ++i)
            cycle(kind);
        settle();
        const size_t descriptors = ownDescriptors();
        const size_t threads = ownThreads();
        const size_t bytes = allocatedBytes();
        size_t halfway = bytes;
        for (int i = 0; i < kCyclesEach && !HasFatalFailure(); ++i) {
            cycle(kind);
            m_server.forget();
            if (i == kCyclesEach / 2 - 1)
                halfway = allocatedBytes();
        }
        ASSERT_FALSE(HasFatalFailure());
        settle();
        // Something made once along the way (a thread started on first use, a device the
        // first sound opens) may still be there; what each cycle leaked would be 67 of.
        constexpr size_t kOnce = 6;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownDescriptors() <= descriptors + kOnce; }, kEventWaitMs))
            << ownDescriptors() << " descriptors, " << descriptors << " before";
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownThreads() <= threads + kOnce; }, kEventWaitMs))
            << ownThreads() << " threads, " << threads << " before";
        // A session's models, windows and views take tens of kilobytes: one left behind
        // per cycle would show many times over, and so would a single object of a view or
        // an icon made anew per session (about a kilobyte each). What leaks per cycle grows
        // in both halves of the run; what grows once (a pool, a cache, a table doubling)
        // grows in one of them, so the quieter half must stay under a kilobyte a cycle.
        const size_t after = allocatedBytes();
        const size_t firstHalf = halfway > bytes ? halfway - bytes : 0;
        const size_t secondHalf = after > halfway ? after - halfway : 0;
        constexpr size_t kHalfCycles = kCyclesEach / 2;
        EXPECT_LT(std::min(firstHalf, secondHalf), kHalfCycles * 1024)
            << bytes << " bytes before, " << halfway << " halfway, " << after << " after";
    }
}

} // namespace

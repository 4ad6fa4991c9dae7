// The server socket: connecting, states, lines in order, and every way a connection ends.
#include "core/net/ObjZelvoSock.h"

#include "core/runtime/QtScheduler.h"
#include "tests/support/FreePorts.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Waits.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Records each reported state by name, in order; onState lets a test act from inside the report,
// as the hub's listeners do.
class StateRecorder : public ZelvoSockHost {
public:
    void PostNewState(TCommState state) override
    {
        const std::string stateName(CommStateName(state));
        states.push_back(stateName);
        if (onState)
            onState(stateName);
    }
    // Counts how often a state was reported, so tests can wait for a second csConnected or check
    // that csClosed never came.
    size_t count(const std::string &name) const { return std::count(states.begin(), states.end(), name); }

    std::vector<std::string> states;
    std::function<void(const std::string &)> onState;
};

// A port where nobody listens.
quint16 closedPort() { return static_cast<quint16>(FreePortsBelowEphemeralRange()); }

// A listener whose accept queue is full: the kernel drops further SYNs, so a connect to
// it neither succeeds nor fails until its time-out.
class BlackHole {
public:
    BlackHole()
    {
        // The address is zeroed, so binding to loopback with port 0 lets the kernel pick a free
        // port, which getsockname then reads back into address.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The listener never calls accept, and its backlog is 0, so the filler's connection is
        // what fills the queue.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(address.sin_port);
        // The filler is non-blocking, so connect returns at once and its result is left unchecked.
        // The poll below waits up to five seconds for the connection to complete, which is when it
        // sits in the accept queue.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length);
        pollfd wait{m_filler, POLLOUT, 0};
        if (::poll(&wait, 1, 5000) != 1)
            throw std::runtime_error("cannot fill the accept queue");
    }
    ~BlackHole()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

class ZelvoSockTest : public ::testing::Test {
protected:
    ZelvoSockTest()
    {
        // SetComm makes the recorder the receiver of every state report; OnLine collects each
        // delivered line with its terminator.
        m_sock.SetComm(&m_states);
        m_sock.OnLine = [this](const std::string &line) { m_lines.push_back(line); };
    }

    bool waitForState(const std::string &name, size_t count = 1)
    {
        return QTest::qWaitFor([&] { return m_states.count(name) >= count; }, kEventWaitMs);
    }
    bool waitForLines(size_t count)
    {
        return QTest::qWaitFor([&] { return m_lines.size() >= count; }, kEventWaitMs);
    }
    // A failing ASSERT here ends only this helper; the calling test goes on, and its own
    // expectations then fail.
    void connectToServer()
    {
        m_sock.Connect(m_server.host(), m_server.port());
        ASSERT_TRUE(waitForState("csConnected"));
        ASSERT_TRUE(m_server.waitForConnection());
    }

    ScriptedServer m_server;
    StateRecorder m_states;
    Lines m_lines;
    QtScheduler m_scheduler;
    // m_sock is declared last, so it is built after the scheduler it takes and is destroyed first,
    // while the recorder and server it reports to and talks with still exist.
    TObjZelvoSock m_sock{m_scheduler};
};

TEST_F(ZelvoSockTest, ConnectReportsProgressAndLinesArriveInOrder)
{
    connectToServer();
    // A successful connect reports exactly these three states, in this order.
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csConnected"}));
    EXPECT_EQ(m_sock.Host(), "127.0.0.1");
    EXPECT_EQ(m_sock.Port(), m_server.port());

    m_server.sendPieces({"<TRANS TYPE=\"0\">", "<RAND>12", "345</RAND></TRANS>\n"}); // one line, three writes
    m_server.sendRaw("A\nB\n");                                                      // two lines, one write
    m_server.sendRaw("\n<TRANS TYPE=\"202\"/>\n"); // a lone LF stays in front of the next line
    m_server.sendRaw("C\r\nD");                    // CR LF kept; "D" waits for the rest
    // Five lines are complete at this point; "D" has no LF yet and is held back until "E\n"
    // completes it as "DE\n".
    ASSERT_TRUE(waitForLines(5));
    m_server.sendRaw("E\n");
    ASSERT_TRUE(waitForLines(6));
    // Each delivered line keeps its own terminator, LF or CR LF, and pieces split over writes are
    // joined.
    EXPECT_EQ(m_lines, (Lines{"<TRANS TYPE=\"0\"><RAND>12345</RAND></TRANS>\n", "A\n", "B\n",
                              "\n<TRANS TYPE=\"202\"/>\n", "C\r\n", "DE\n"}));
}

TEST_F(ZelvoSockTest, ABurstFarBeyondTheReadAheadArrivesWholeAndInOrder)
{
    connectToServer();
    // Short lines, then a lone LF in front of a line longer than the read-ahead.
    Lines expected;
    std::string burst;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("line " + std::to_string(i) + "\n");
        burst += expected.back();
    }
    // The long line is three read-aheads of 'x'. The test counts on this staying within the line
    // limit, since no csClosed may be reported.
    expected.push_back("\n" + std::string(3 * TObjZelvoSock::kReadAhead, 'x') + "\n");
    expected.push_back("last\n");
    // The long line and "last" are the final two entries of expected; they are appended to the
    // burst in that order.
    burst += expected[expected.size() - 2] + expected.back();
    m_server.sendRaw(burst);
    ASSERT_TRUE(waitForLines(expected.size())) << m_lines.size() << " lines came";
    // EXPECT_TRUE on == keeps a failure from printing all 20002 lines.
    EXPECT_TRUE(m_lines == expected);
    EXPECT_EQ(m_states.count("csClosed"), 0u);
}

TEST_F(ZelvoSockTest, WriteLineSendsCrLfOnlyWhileConnected)
{
    // With no connection, WriteLine sends nothing and reports no state.
    m_sock.WriteLine("lost before connecting");
    EXPECT_TRUE(m_states.states.empty());

    connectToServer();
    m_sock.WriteLine("<TRANS TYPE=\"255\"></TRANS>");
    m_sock.WriteLine("second");
    ASSERT_TRUE(m_server.waitForLine(1));
    // Each written line gets CR LF appended, and the lines arrive in the order written.
    EXPECT_EQ(m_server.received(), "<TRANS TYPE=\"255\"></TRANS>\r\nsecond\r\n");

    // Disconnect returns true because there was a connection to end.
    ASSERT_TRUE(m_sock.Disconnect(true));
    m_sock.WriteLine("lost after disconnecting");
    ASSERT_TRUE(m_server.waitForClientClose());
    // The line written after disconnecting never reached the server, which still holds only the
    // two.
    EXPECT_EQ(m_server.lines().size(), 2u);
}

TEST_F(ZelvoSockTest, HandlerErrorLosesOnlyItsLine)
{
    // A throw for one line must not stop the lines after it or close the connection.
    m_sock.OnLine = [this](const std::string &line) {
        if (line == "bad\n")
            throw std::runtime_error("handler failed");
        m_lines.push_back(line);
    };
    connectToServer();
    m_server.sendRaw("one\nbad\ntwo\n");
    ASSERT_TRUE(waitForLines(2));
    EXPECT_EQ(m_lines, (Lines{"one\n", "two\n"}));
    EXPECT_EQ(m_states.count("csClosed"), 0u);
}

TEST_F(ZelvoSockTest, ServerClosingMidLineDropsThePartialLine)
{
    connectToServer();
    // The second line has no LF when the server closes, so it is dropped instead of being
    // delivered.
    m_server.sendRaw("<TRANS TYPE=\"1\"/>\n<TRANS TYPE=\"2\"><CONTACT>cut off");
    m_server.close();
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(m_lines, (Lines{"<TRANS TYPE=\"1\"/>\n"}));
    EXPECT_EQ(m_sock.LastError(), SockError::ClosedByPeer);
    // A close by the peer reports csClosed alone; csDisconnecting shows up only when Disconnect is
    // called.
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csConnected", "csClosed"}));
    // Nothing is left to disconnect: the hub then reports "csClosed" itself.
    EXPECT_FALSE(m_sock.Disconnect(true));
}

TEST_F(ZelvoSockTest, OverlongLineEndsTheConnection)
{
    connectToServer();
    // One byte more than kMaxLineLength, with no LF, ends the connection, while the complete line
    // before it is still delivered.
    m_server.sendRaw("before\n" + std::string(TObjZelvoSock::kMaxLineLength + 1, 'x'));
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(m_sock.LastError(), SockError::LineTooLong);
    EXPECT_EQ(m_lines, (Lines{"before\n"}));
    // The socket closes its own side too, so the server sees the client close.
    EXPECT_TRUE(m_server.waitForClientClose());
}

TEST_F(ZelvoSockTest, RefusedConnectionTriesTheFallbackPortOnce)
{
    // One socket serves all three cases. Each case connects to a closed port and differs only in
    // its fallback.
    const int closed = closedPort();
    struct Case {
        int fallback;
        Lines states;
    };
    // A fallback of -1, or the same closed port, ends after a single reported attempt. Only the
    // server's port as fallback brings a second csResolving and csConnecting pair, which then
    // connects.
    const Case cases[] = {
        {-1, {"csResolving", "csConnecting", "csClosed"}},
        {closed, {"csResolving", "csConnecting", "csClosed"}},
        {m_server.port(), {"csResolving", "csConnecting", "csResolving", "csConnecting", "csConnected"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fallback);
        m_states.states.clear();
        m_sock.Connect("127.0.0.1", closed, c.fallback);
        // Waits until as many states as expected have arrived, then compares them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_states.states.size() >= c.states.size(); }, kEventWaitMs));
        EXPECT_EQ(m_states.states, c.states);
    }
    // After the fallback succeeded, Port() reports the fallback port, not the refused one.
    EXPECT_EQ(m_sock.Port(), m_server.port());
    ASSERT_TRUE(m_server.waitForConnection());
}

TEST_F(ZelvoSockTest, RefusalAndMissingTargetAreReported)
{
    m_sock.Connect("127.0.0.1", closedPort());
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(m_sock.LastError(), SockError::Refused);

    // An empty host, port 0 and port 70000 (above 65535) all fail before any connect. Their states
    // are already recorded when Connect returns, without csConnecting.
    for (const auto &[host, port] : {std::pair<std::string, int>{"", 1070}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}}) {
        m_states.states.clear();
        m_sock.Connect(host, port);
        EXPECT_EQ(m_states.states, (Lines{"csResolving", "csClosed"}));
        EXPECT_EQ(m_sock.LastError(), SockError::HostNotFound);
    }
}

TEST_F(ZelvoSockTest, ConnectGivesUpAfterItsTimeOut)
{
    BlackHole hole;
    // The black hole never completes the handshake, so only the 300 ms connect time-out ends the
    // attempt.
    m_sock.SetConnectTimeout(300);
    m_sock.Connect("127.0.0.1", hole.port());
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csClosed"}));
    EXPECT_EQ(m_sock.LastError(), SockError::TimedOut);
}

TEST_F(ZelvoSockTest, DisconnectAbortsAConnectInProgress)
{
    BlackHole hole;
    m_sock.Connect("127.0.0.1", hole.port());
    ASSERT_TRUE(waitForState("csConnecting"));
    // Disconnect reports csDisconnecting and csClosed before it returns, as the check right after
    // it shows.
    EXPECT_TRUE(m_sock.Disconnect(true));
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csDisconnecting", "csClosed"}));

    // Nothing more comes from the abandoned attempt; a new one works as usual.
    m_sock.Connect(m_server.host(), m_server.port());
    ASSERT_TRUE(waitForState("csConnected"));
    // A count of 1 means the abandoned attempt reported no csClosed of its own later on.
    EXPECT_EQ(m_states.count("csClosed"), 1u);
}

TEST_F(ZelvoSockTest, DisconnectWithoutConnectionReportsNothing)
{
    // With nothing to end, Disconnect returns false for either argument and reports no state.
    EXPECT_FALSE(m_sock.Disconnect(true));
    EXPECT_FALSE(m_sock.Disconnect(false));
    EXPECT_TRUE(m_states.states.empty());
}

TEST_F(ZelvoSockTest, RedirectDropsEverythingOfTheOldConnection)
{
    ScriptedServer second;
    // The hub redirects from inside the handler of the first line; the line behind it,
    // already read, and the old connection's end must not reach the new session.
    m_sock.OnLine = [&](const std::string &line) {
        m_lines.push_back(line);
        if (line == "redirect\n") {
            // Disconnect(false) still reports csDisconnecting and csClosed, as the expected states
            // below show. The -1 gives the new connect no fallback.
            m_sock.Disconnect(false);
            m_sock.Connect(second.host(), second.port(), -1);
        }
    };
    connectToServer();
    // Both lines come in one write, so "stale" is already read when "redirect" is handled, yet it
    // must not be delivered.
    m_server.sendRaw("redirect\nstale\n");
    ASSERT_TRUE(waitForState("csConnected", 2));
    // The client must have closed the first connection, index 0.
    ASSERT_TRUE(m_server.waitForClientClose(0));
    ASSERT_TRUE(second.waitForConnection());
    second.sendLine("fresh");
    ASSERT_TRUE(waitForLines(2));
    m_sock.WriteLine("after");
    ASSERT_TRUE(second.waitForLine(0));

    // "stale" is missing, and the line written after the redirect went to the second server.
    EXPECT_EQ(m_lines, (Lines{"redirect\n", "fresh\n"}));
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csConnected", "csDisconnecting", "csClosed",
                                      "csResolving", "csConnecting", "csConnected"}));
    EXPECT_EQ(m_sock.Host(), second.host());
    EXPECT_EQ(m_sock.Port(), second.port());
    EXPECT_EQ(second.line(0), "after");
}

TEST_F(ZelvoSockTest, StateHandlerMayDisconnectWhileConnecting)
{
    // The hub's listeners run inside the state report; a user's cancel can land there.
    m_states.onState = [this](const std::string &state) {
        // Disconnect runs while csConnecting is still being reported. The expected states show
        // csDisconnecting and csClosed follow, and a later connect works normally.
        if (state == "csConnecting")
            m_sock.Disconnect(true);
    };
    m_sock.Connect(m_server.host(), m_server.port());
    EXPECT_TRUE(waitForState("csClosed"));
    m_states.onState = nullptr;
    connectToServer();
    EXPECT_EQ(m_states.states, (Lines{"csResolving", "csConnecting", "csDisconnecting", "csClosed", "csResolving",
                                      "csConnecting", "csConnected"}));
}

TEST(ZelvoSockLifetime, DestroyingTheSocketEndsItsConnectionsQuietly)
{
    ScriptedServer server;
    BlackHole hole;
    StateRecorder states;
    QtScheduler scheduler;
    {
        // Both sockets are destroyed at the end of this block: one connected with an unread line
        // waiting, one still connecting to the black hole.
        TObjZelvoSock connected(scheduler);
        connected.SetComm(&states);
        connected.Connect(server.host(), server.port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return states.count("csConnected") == 1; }, kEventWaitMs));
        server.sendRaw("pending line\n");

        TObjZelvoSock connecting(scheduler);
        connecting.SetComm(&states);
        connecting.Connect("127.0.0.1", hole.port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return states.count("csConnecting") == 2; }, kEventWaitMs));
        // The list is cleared once both sockets have reached their states, so anything recorded
        // later came from their destruction.
        states.states.clear();
    }
    ASSERT_TRUE(server.waitForClientClose());
    // Destruction closed the server's connection but reported no state.
    EXPECT_TRUE(states.states.empty());
}

} // namespace

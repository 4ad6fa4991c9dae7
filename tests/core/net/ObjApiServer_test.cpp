// The local API server: commands to events, refused lines, loopback only.
#include "core/net/ObjApiServer.h"

#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEvent.h"
#include "tests/support/EventDump.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Poster handed to the server under test: each posted event becomes its dumped text, so tests
// compare plain strings in arrival order.
class RecordingPoster : public EventPoster {
public:
    // The hook runs after the text is appended, so a listener that reads posted already sees the
    // event that triggered it.
    void PostEvent(std::unique_ptr<TObjEvent> event) override
    {
        posted.push_back(dumpEvent(*event));
        if (onPosted)
            onPosted(posted.back());
    }
    // Only the burst test clears this, between its rounds; everything else only appends.
    Lines posted;
    // Runs inside the post, as a listener of the event would.
    std::function<void(const std::string &event)> onPosted;
};

// Fixture with one listening server per test; each test opens its own client sockets against it.
class ApiServerTest : public ::testing::Test {
protected:
    // The uid lambda reads m_ownUid on every call, so a test may set the uid after the server
    // exists, as CommandsBecomeEvents does with 258. Listening on "0" leaves the choice of port to
    // the system, and Port() reports it. A failed listen throws so that no test runs against a
    // server that is not there.
    ApiServerTest() : m_server(m_poster, m_scheduler, [this] { return m_ownUid; })
    {
        if (!m_server.Listen("0"))
            throw std::runtime_error("API server cannot listen");
    }

    // The socket is returned whether or not it connected; ListensOnLoopbackOnly relies on this to
    // inspect the failed one.
    std::unique_ptr<QTcpSocket> connectClient(const QString &address = QStringLiteral("127.0.0.1"))
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(address, static_cast<quint16>(m_server.Port()));
        socket->waitForConnected(30000); // ends as soon as the loopback connection is up
        return socket;
    }
    // At least count, not exactly: tests that must prove nothing extra arrived compare the whole
    // list afterwards.
    bool waitForEvents(size_t count)
    {
        return QTest::qWaitFor([&] { return m_poster.posted.size() >= count; }, kEventWaitMs);
    }
    // True once the socket is unconnected, whether the server closed it or it never connected;
    // false after kEventWaitMs.
    static bool waitForClose(QTcpSocket &socket)
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs);
    }
    static void send(QTcpSocket &socket, const std::string &bytes)
    {
        // The flush pushes the bytes out now rather than at the next event-loop turn, so
        // consecutive sends leave in order.
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.flush();
    }

    RecordingPoster m_poster;
    ManualScheduler m_scheduler;
    int32_t m_ownUid = -1;
    // Declared after the poster, scheduler and uid that it refers to, so it is built after them
    // and destroyed before them.
    TObjApiServer m_server;
};

TEST_F(ApiServerTest, CommandsBecomeEvents)
{
    m_ownUid = 258;
    auto client = connectClient();
    // Eleven lines give seven events. In order: TONE 103 gives 79; a root other than TRANS is
    // still read (TONE 5); TYPE 4 drops its fields ("700: "); TYPE 5 ends with LF alone and keeps
    // A; the empty line is skipped; TYPE 6 gives 702; STATUS 2 gets the own uid 258 added; TYPE 9,
    // STATUS 5 and a STATUS line carrying its own UID yield nothing; TONE 0 comes last.
    send(*client, "<TRANS TYPE=\"2\"><TONE>103</TONE></TRANS>\r\n"
                  "<X TYPE=\"2\"><TONE>5</TONE></X>\r\n"
                  "<TRANS TYPE=\"4\"><A>1</A></TRANS>\r\n"
                  "<TRANS TYPE=\"5\"><A>1</A></TRANS>\n"
                  "\r\n"
                  "<TRANS TYPE=\"6\"><B>2</B></TRANS>\r\n"
                  "<TRANS TYPE=\"3\"><STATUS>2</STATUS></TRANS>\r\n"
                  "<TRANS TYPE=\"9\"><A>1</A></TRANS>\r\n"
                  "<TRANS TYPE=\"3\"><STATUS>5</STATUS></TRANS>\r\n"
                  "<TRANS TYPE=\"3\"><STATUS>1</STATUS><UID>17</UID></TRANS>\r\n"
                  "<TRANS TYPE=\"2\"><TONE>0</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(7));
    EXPECT_EQ(m_poster.posted, (Lines{"79: TONE=103", "79: TONE=5", "700: ", "701: A=1", "702: B=2",
                                      "2: STATUS=2 UID=258", "79: TONE=0"}));
    // The lines that yielded nothing were skipped without closing the connection, unlike a line
    // without TYPE.
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
}

// A command may run a dialog's loop while it is handled (dialling asks for the prefix):
// its connection may end in there and more lines arrive; each waits for the one before.
TEST_F(ApiServerTest, ACommandThatRunsALoopOfItsOwnHoldsTheLinesAfterIt)
{
    auto first = connectClient();
    auto second = connectClient();
    // Both must be registered first, so that a later count of one proves that the first connection
    // was erased.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.ClientCount() == 2; }, kEventWaitMs));
    Lines seenInside;
    bool ranInside = false;
    // Runs inside the post of each event; only the first TONE=102 acts.
    m_poster.onPosted = [&](const std::string &event) {
        if (event != "79: TONE=102" || ranInside)
            return;
        // Set before the nested loop, so a post arriving while the loop runs returns at once.
        ranInside = true;
        // The dialog's loop: the peer goes, another one speaks, the erase of the first
        // connection runs; then the dialog closes.
        first->close();
        // The second connection speaks while the first post is still in progress.
        send(*second, "<TRANS TYPE=\"2\"><TONE>103</TONE></TRANS>\r\n");
        // The erase of the closed first connection has to run inside this nested loop. A failed
        // assert here only leaves the lambda, so seenInside stays empty and the check on it fails
        // as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.ClientCount() == 1; }, kEventWaitMs));
        bool turned = false;
        // A queued call on the server runs only after the events queued before it, so once turned
        // is true the server has had its turn at the second connection's line; the 50 ms wait
        // leaves room for anything later.
        QMetaObject::invokeMethod(
            &m_server, [&] { turned = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, kEventWaitMs));
        QTest::qWait(50);
        // This has to hold only the key that started the loop: neither the first connection's TONE
        // 1 nor the second's TONE 103 may be posted while a post is in progress.
        seenInside = m_poster.posted;
    };
    // The key, a blank line and another key in one write.
    send(*first, "<TRANS TYPE=\"2\"><TONE>102</TONE></TRANS>\r\n\r\n<TRANS TYPE=\"2\"><TONE>1</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(seenInside, Lines{"79: TONE=102"});
    // After the loop returns, the first connection's remaining line is still handled although that
    // connection is gone, and it comes before the second connection's line.
    EXPECT_EQ(m_poster.posted, (Lines{"79: TONE=102", "79: TONE=1", "79: TONE=103"}));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(m_server.ClientCount(), 1);
}

// Many lines at once are all taken, in order, whether the peer stays or closes at once:
// reading pauses while a connection's lines wait and goes on as they are handled.
TEST_F(ApiServerTest, ABurstOfLinesIsHandledInOrderAlsoAfterThePeerClosed)
{
    // Each line is about 35 bytes: 19 for the head, 14 for the tail, up to four digits. So 3000
    // lines make roughly 105,000 bytes.
    constexpr int kLines = 3000; // about 100 KiB, more than is read ahead
    std::string burst;
    Lines expected;
    for (int i = 0; i < kLines; ++i) {
        burst += "<TRANS TYPE=\"5\"><N>" + std::to_string(i) + "</N></TRANS>\r\n";
        expected.push_back("701: N=" + std::to_string(i));
    }
    // Both rounds use the same server. The first round's client is destroyed at the end of its
    // pass, so by the end of the second round neither connection is held.
    for (const bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce);
        m_poster.posted.clear();
        auto client = connectClient();
        send(*client, burst);
        // The close follows the write at once, so the server sees the end of the connection while
        // most of the lines are still waiting.
        if (closeAtOnce)
            client->disconnectFromHost();
        // 30 s rather than kEventWaitMs, because of the size of the burst; on failure the message
        // shows how many lines got through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_poster.posted.size() >= expected.size(); }, 30000))
            << m_poster.posted.size();
        EXPECT_EQ(m_poster.posted, expected);
        // With closeAtOnce the connection is erased once its last line has been handled.
        EXPECT_EQ(m_server.ClientCount(), closeAtOnce ? 0 : 1);
    }
}

TEST_F(ApiServerTest, OnlyDialPadTonesAreTaken)
{
    auto client = connectClient();
    // Of these, 0, 9 and 100 to 103 are taken; 10, 99, 104, -1, a letter and an empty value are
    // dropped.
    for (const char *tone : {"0", "9", "100", "101", "102", "103", "10", "99", "104", "-1", "x", ""})
        send(*client, std::string("<TRANS TYPE=\"2\"><TONE>") + tone + "</TONE></TRANS>\r\n");
    // A TYPE 2 line without TONE is dropped too. The TYPE 4 line is a marker: lines are handled in
    // order, so its 700 event shows that every earlier line was handled.
    send(*client, "<TRANS TYPE=\"2\"></TRANS>\r\n<TRANS TYPE=\"4\"></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(7));
    EXPECT_EQ(m_poster.posted, (Lines{"79: TONE=0", "79: TONE=9", "79: TONE=100", "79: TONE=101", "79: TONE=102",
                                      "79: TONE=103", "700: "}));
}

TEST_F(ApiServerTest, PresenceNeedsASession)
{
    auto client = connectClient();
    // m_ownUid stays -1 here, so the status line yields nothing; the TYPE 4 marker shows it was
    // handled and is not still waiting.
    send(*client, "<TRANS TYPE=\"3\"><STATUS>1</STATUS></TRANS>\r\n<TRANS TYPE=\"4\"></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_poster.posted, Lines{"700: "});
}

TEST_F(ApiServerTest, LineWithoutTypeClosesOnlyItsConnection)
{
    auto bad = connectClient();
    auto good = connectClient();
    // The bad connection closes at its first line, and its valid second line is never posted.
    send(*bad, "<TRANS></TRANS>\r\n<TRANS TYPE=\"2\"><TONE>1</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForClose(*bad));
    send(*good, "<TRANS TYPE=\"2\"><TONE>2</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_poster.posted, Lines{"79: TONE=2"});
    EXPECT_EQ(good->state(), QAbstractSocket::ConnectedState);
    // Waited for, since the erase of the closed connection may land after the good client's event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.ClientCount() == 1; }, kEventWaitMs));
}

TEST_F(ApiServerTest, HttpRequestsAreClosedUnused)
{
    const std::string tone = "<TRANS TYPE=\"2\"><TONE>102</TONE></TRANS>\r\n";
    // Five shapes: a full POST, an OPTIONS with Origin, bare Host and Origin header lines, and a
    // lowercase method with HTTP/1.0. Each ends with a valid tone line that must never become an
    // event.
    const Lines requests = {
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:7070\r\nContent-Type: text/plain\r\nContent-Length: "
            + std::to_string(tone.size()) + "\r\n\r\n" + tone,
        "OPTIONS / HTTP/1.1\r\nOrigin: http://example.com\r\n\r\n" + tone,
        "Host: 127.0.0.1\r\n" + tone,
        "Origin: http://example.com\r\n" + tone,
        "get /x HTTP/1.0\r\n" + tone,
    };
    for (const std::string &request : requests) {
        SCOPED_TRACE(request);
        auto client = connectClient();
        send(*client, request);
        EXPECT_TRUE(waitForClose(*client));
    }
    // Sent in pieces, the request line still decides.
    auto client = connectClient();
    // This write has no line end, so the tone joins it into one line that begins "GET /?x=".
    send(*client, "GET /?x=");
    send(*client, tone);
    EXPECT_TRUE(waitForClose(*client));
    // Checked once at the end: none of these connections produced an event.
    EXPECT_TRUE(m_poster.posted.empty());
}

TEST_F(ApiServerTest, AnOverlongLineClosesTheConnection)
{
    const std::string tone = "<TRANS TYPE=\"2\"><TONE>8</TONE></TRANS>\r\n";
    // Builds a TONE 7 line of exactly length characters, without a line end, by filling a PAD
    // element with x. length must exceed the fixed parts, or the count passed to append wraps.
    const auto padded = [](size_t length) {
        std::string line = "<TRANS TYPE=\"2\"><TONE>7</TONE><PAD>";
        const std::string close = "</PAD></TRANS>";
        line.append(length - line.size() - close.size(), 'x');
        return line + close;
    };
    // Exactly the cap, so it is allowed as a line on its own; any further byte on the same line
    // goes over.
    const std::string longToken(TObjApiClient::kMaxLineLength, 'x');
    struct Case {
        const char *what;
        std::vector<std::string> pieces;
    };
    // The cap counts a line without its "\r\n", so cap + 1 closes. The HTTP case has every one of
    // its lines over the cap. The third case goes over while no line end has arrived yet.
    const Case cases[] = {
        {"one byte over", {padded(TObjApiClient::kMaxLineLength + 1) + "\r\n" + tone}},
        {"an HTTP request of over-long lines only",
         {"POST /" + longToken + " HTTP/1.1\r\nHost: " + longToken + "\r\nX-Pad: " + longToken + "\r\n\r\n" + tone}},
        {"over the cap before any line end", {longToken, "y", tone}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connectClient();
        for (const std::string &piece : c.pieces)
            send(*client, piece);
        EXPECT_TRUE(waitForClose(*client));
    }
    // Every case closed before any of its lines, the trailing tone included, was posted.
    EXPECT_TRUE(m_poster.posted.empty());

    // A line at the cap is still a line.
    auto client = connectClient();
    // A line of exactly the cap, then the tone, in one write: both must be posted and the
    // connection kept.
    send(*client, padded(TObjApiClient::kMaxLineLength) + "\r\n" + tone);
    ASSERT_TRUE(waitForEvents(2));
    // rfind at position 0 is a prefix test; the full padded text is too long to spell out.
    EXPECT_EQ(m_poster.posted.front().rfind("79: TONE=7 PAD=xxx", 0), 0u);
    EXPECT_EQ(m_poster.posted.back(), "79: TONE=8");
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
}

TEST_F(ApiServerTest, ListensOnLoopbackOnly)
{
    // Bound to 127.0.0.1 alone, so even another loopback address finds nobody.
    auto client = connectClient(QStringLiteral("127.0.0.2"));
    // connectClient hands back the failed socket, so its state and error can be checked here.
    EXPECT_TRUE(waitForClose(*client));
    // A real socket error tells a refused connection apart from one that was never attempted.
    EXPECT_NE(client->error(), QAbstractSocket::UnknownSocketError);
    auto local = connectClient();
    EXPECT_EQ(local->state(), QAbstractSocket::ConnectedState);
}

TEST_F(ApiServerTest, HeldConnectionsAreCappedAndIdleOnesClosed)
{
    constexpr size_t kMax = TObjApiServer::kMaxClients;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto closed = [&] {
        return static_cast<size_t>(std::count_if(held.begin(), held.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        }));
    };
    // One more held connection, taken in by the server: beyond the cap, one is closed.
    const auto hold = [&] {
        held.push_back(connectClient());
        // The number the server should have closed so far: none up to the cap, then one for each
        // connection beyond it. For example, with kMax + 1 held, one is closed and the server
        // holds kMax.
        const size_t expected = held.size() > kMax ? held.size() - kMax : 0;
        return QTest::qWaitFor(
            [&] { return m_server.ClientCount() == static_cast<int>(held.size() - expected) && closed() == expected; },
            kEventWaitMs);
    };
    // Fill exactly to the cap; nothing is closed yet.
    for (size_t i = 0; i < kMax; ++i)
        ASSERT_TRUE(hold()) << i;
    // The first one speaks: the one idle longest is now the second.
    send(*held[0], "<TRANS TYPE=\"2\"><TONE>1</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(1));
    // One over the cap: the server closes the connection that has been idle longest.
    ASSERT_TRUE(hold());
    EXPECT_EQ(held[1]->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(held[0]->state(), QAbstractSocket::ConnectedState);

    // A hundred held: the cap holds, and a new connection's command is still taken.
    while (held.size() < 100)
        ASSERT_TRUE(hold()) << held.size();
    // Kept out of held and checked on its own; its arrival evicts one more held connection, so the
    // count stays at the cap.
    auto fresh = connectClient();
    send(*fresh, "<TRANS TYPE=\"2\"><TONE>2</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_poster.posted.back(), "79: TONE=2");
    EXPECT_EQ(m_server.ClientCount(), static_cast<int>(kMax));

    // Idle ones go after a minute; what arrives starts the minute again.
    m_scheduler.advance(TObjApiServer::kIdleTimeoutMs - 1);
    EXPECT_EQ(m_server.ClientCount(), static_cast<int>(kMax));
    // Restarts fresh's idle time at kIdleTimeoutMs - 1.
    send(*fresh, "<TRANS TYPE=\"2\"><TONE>3</TONE></TRANS>\r\n");
    ASSERT_TRUE(waitForEvents(3));
    // Every other connection has now been idle for the full timeout, including held[0], whose only
    // line came at the start.
    m_scheduler.advance(1);
    EXPECT_EQ(m_server.ClientCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == held.size(); }, 30000));
    EXPECT_EQ(fresh->state(), QAbstractSocket::ConnectedState);
    // Fresh times out one full timeout after its last line.
    m_scheduler.advance(TObjApiServer::kIdleTimeoutMs);
    EXPECT_EQ(m_server.ClientCount(), 0);
    EXPECT_TRUE(waitForClose(*fresh));
}

TEST(ApiLines, HttpDetection)
{
    // True for a method followed by a path and an HTTP version, and for a "Name:value" header in
    // any letter case, with or without a space after the colon.
    for (const char *line : {"GET / HTTP/1.1", "POST /x HTTP/1.1", "OPTIONS * HTTP/1.1", "PUT / HTTP/1.1",
                             "Host: 127.0.0.1:7070", "Origin: null", "content-length: 5", "X-Custom:1"})
        EXPECT_TRUE(LooksLikeHttp(line)) << line;
    // False for a bare method, a colon with no name before it, an empty line, and lines that begin
    // with an angle bracket or a space.
    for (const char *line : {"<TRANS TYPE=\"2\"><TONE>1</TONE></TRANS>", " <X TYPE=\"4\"/>", "GET", ":x", ""})
        EXPECT_FALSE(LooksLikeHttp(line)) << line;
}

} // namespace

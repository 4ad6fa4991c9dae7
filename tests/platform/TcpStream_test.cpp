// An accepted connection: large transfers both ways against a slow peer, the peer's
// close mid-line and a reset, reading that waits for its input to be taken, a line
// reader's small read-ahead, reading more within a turn, closing after the last byte
// went out.
#include "platform/TcpListener.h"
#include "platform/TcpStream.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::TcpListener;
using platform::TcpStream;

std::string pattern(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + seed) % 251);
    return data;
}

// A blocking peer socket connected to the listener, and our end of it.
struct Pair {
    int peer = -1;
    std::unique_ptr<TcpStream> ours;
    ~Pair()
    {
        if (peer >= 0)
            ::close(peer);
    }
};

void connectPair(TcpListener &listener, Pair &pair, int peerReceiveBuffer = 0)
{
    pair.peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(pair.peer, 0);
    if (peerReceiveBuffer > 0)
        ::setsockopt(pair.peer, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof peerReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(pair.peer, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (pair.ours = listener.nextPendingConnection()) != nullptr; }, kEventWaitMs));
}

// More than the kernel can hold between our socket and a peer that reads nothing: our
// send buffer at the most it grows to (tcp_wmem's maximum) and the peer's small receive
// buffer, with room to spare. Whatever the machine's settings, a write this large leaves
// bytes waiting with us.
size_t moreThanTheKernelHolds()
{
    size_t sendBufferMax = size_t(4) << 20;
    std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
    size_t least = 0, usual = 0, most = 0;
    if (limits >> least >> usual >> most)
        sendBufferMax = most;
    return std::max(size_t(6) << 20, sendBufferMax + (size_t(2) << 20));
}

// Sends all of data from fd (a blocking socket) on a thread of its own; it stops early
// when the connection ends.
std::thread sendAll(int fd, const std::string &data)
{
    return std::thread([fd, &data] {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    });
}

std::string readToEnd(int fd)
{
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return data;
        data.append(chunk, static_cast<size_t>(n));
    }
}

class TcpStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_listener.listen("127.0.0.1", 0)) << m_listener.errorText(); }
    TcpListener m_listener;
};

TEST_F(TcpStreamTest, MoreThanTheSocketBuffersBothWaysWithAPeerThatReadsSlowly)
{
    const size_t kSize = moreThanTheKernelHolds();
    Pair pair;
    connectPair(m_listener, pair, 16 << 10);
    const std::string toPeer = pattern(kSize, 7);
    const std::string fromPeer = pattern(kSize, 3);

    std::string received;
    int readyReads = 0;
    QObject::connect(pair.ours.get(), &TcpStream::readyRead, [&] {
        ++readyReads;
        received += pair.ours->readAll();
    });

    // The peer writes all at once, and reads in small pieces with pauses once our write
    // has returned, so most of what we write has to wait in our buffer.
    std::string peerGot;
    std::atomic<bool> peerDone{false};
    std::thread writer = sendAll(pair.peer, fromPeer);
    const bool written = pair.ours->write(toPeer);
    EXPECT_GT(pair.ours->bytesToWrite(), 0u) << "the kernel took everything; the test proves nothing";
    std::thread reader([&] {
        char chunk[32768];
        while (peerGot.size() < kSize) {
            const ssize_t n = ::recv(pair.peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            peerGot.append(chunk, static_cast<size_t>(n));
            if (peerGot.size() % (size_t(256) << 10) < sizeof chunk)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        peerDone = true;
    });
    const bool finished =
        written
        && QTest::qWaitFor([&] { return peerDone && received.size() >= kSize && pair.ours->bytesToWrite() == 0; },
                           60000);
    ::shutdown(pair.peer, SHUT_RDWR);
    writer.join();
    reader.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(received == fromPeer) << "received " << received.size() << " bytes, not the ones sent";
    EXPECT_TRUE(peerGot == toPeer) << "the peer got " << peerGot.size() << " bytes, not the ones sent";
    EXPECT_GT(readyReads, 1);
}

TEST_F(TcpStreamTest, PeerClosingMidLineLeavesWhatCameReadableAndEndsOnce)
{
    Pair pair;
    connectPair(m_listener, pair);
    int disconnects = 0;
    std::string atDisconnect;
    QObject::connect(pair.ours.get(), &TcpStream::disconnected, [&] {
        ++disconnects;
        atDisconnect = std::to_string(pair.ours->bytesAvailable());
    });
    const std::string bytes = "first line\r\nsecond li";
    ASSERT_EQ(::send(pair.peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::close(pair.peer);
    pair.peer = -1;

    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnects > 0; }, kEventWaitMs));
    EXPECT_EQ(atDisconnect, std::to_string(bytes.size()));
    EXPECT_FALSE(pair.ours->isOpen());
    EXPECT_EQ(pair.ours->error(), 0); // an orderly close
    ASSERT_TRUE(pair.ours->canReadLine());
    EXPECT_EQ(pair.ours->readLine(255), "first line\r\n");
    EXPECT_FALSE(pair.ours->canReadLine());
    EXPECT_EQ(pair.ours->readLine(4), "seco");
    EXPECT_EQ(pair.ours->readAll(), "nd li");
    // Writing to an ended connection is refused, with no signal to the process.
    EXPECT_FALSE(pair.ours->write("late\r\n"));
    QTest::qWait(0);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(TcpStreamTest, WriteIntoAConnectionThePeerResetIsReportedNotRaised)
{
    Pair pair;
    connectPair(m_listener, pair);
    int disconnects = 0;
    QObject::connect(pair.ours.get(), &TcpStream::disconnected, [&] { ++disconnects; });
    // Closing with unread data makes the peer's kernel answer with a reset.
    const linger abortive{1, 0};
    ::setsockopt(pair.peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(pair.peer);
    pair.peer = -1;
    const std::string block(64 << 10, 'x');
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (pair.ours->isOpen())
                pair.ours->write(block);
            return disconnects > 0;
        },
        kEventWaitMs));
    EXPECT_FALSE(pair.ours->isOpen());
    EXPECT_TRUE(pair.ours->error() == ECONNRESET || pair.ours->error() == EPIPE) << pair.ours->error();
    QTest::qWait(0);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(TcpStreamTest, AReaderMayReadMoreInItsTurnAndTheEndKeepsItsError)
{
    Pair pair;
    connectPair(m_listener, pair);
    int readyReads = 0;
    int disconnects = 0;
    bool more = true;
    QObject::connect(pair.ours.get(), &TcpStream::readyRead, [&] {
        ++readyReads;
        pair.ours->readAll();
        more = pair.ours->readMore(); // the end was seen in this turn: nothing more to read
    });
    QObject::connect(pair.ours.get(), &TcpStream::disconnected, [&] { ++disconnects; });

    // What the kernel holds is taken at once, with no readyRead (the loop does not run
    // here; the kernel may take a moment to pass the bytes on).
    ASSERT_EQ(::send(pair.peer, "abc", 3, MSG_NOSIGNAL), 3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (!pair.ours->readMore() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pair.ours->readAll(), "abc");
    EXPECT_EQ(readyReads, 0);

    // The peer sends a last piece and resets the connection: the turn that reads both
    // reports the piece, and reading more in it neither reads nor loses the reset.
    ASSERT_EQ(::send(pair.peer, "def", 3, MSG_NOSIGNAL), 3);
    const linger abortive{1, 0};
    ::setsockopt(pair.peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(pair.peer);
    pair.peer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnects > 0; }, kEventWaitMs));
    EXPECT_EQ(pair.ours->error(), ECONNRESET);
    EXPECT_FALSE(more);
    EXPECT_FALSE(pair.ours->readMore());
    QTest::qWait(0);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(TcpStreamTest, ReadingPausesAtTheBufferSizeUntilInputIsTaken)
{
    constexpr size_t kLimit = 64 << 10;
    const std::string data = pattern(size_t(2) << 20, 5);
    Pair pair;
    connectPair(m_listener, pair);
    pair.ours->setReadBufferSize(kLimit);
    std::thread writer = sendAll(pair.peer, data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.ours->bytesAvailable() >= kLimit; }, kEventWaitMs));
    // More turns of the loop with the peer still sending read nothing more.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(pair.ours->bytesAvailable(), kLimit);
    EXPECT_EQ(pair.ours->peek(), std::string_view(data).substr(0, kLimit));

    std::string received;
    const bool all = QTest::qWaitFor(
        [&] {
            received += pair.ours->readAll(); // taking the input lets reading go on
            return received.size() >= data.size();
        },
        30000);
    ::shutdown(pair.peer, SHUT_RDWR);
    writer.join();
    ASSERT_TRUE(all);
    EXPECT_TRUE(received == data) << "received " << received.size() << " bytes, not the ones sent";
}

TEST_F(TcpStreamTest, ALineReaderReadsLittleAheadAndALongLineStillComesWhole)
{
    constexpr size_t kAhead = 16 << 10;
    // Short lines, one among them far longer than the read-ahead.
    std::vector<std::string> lines;
    std::string data;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back((i == 5000 ? std::string(size_t(1) << 20, 'x') : "line " + std::to_string(i)) + "\n");
        data += lines.back();
    }
    Pair pair;
    connectPair(m_listener, pair);
    pair.ours->setLineReadAhead(kAhead);
    std::thread writer = sendAll(pair.peer, data);
    // While nobody takes a line, reading stops once the read-ahead waits.
    const bool ahead = QTest::qWaitFor([&] { return pair.ours->bytesAvailable() >= kAhead; }, kEventWaitMs);
    const size_t waiting = pair.ours->bytesAvailable();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(pair.ours->bytesAvailable(), waiting);
    EXPECT_LT(waiting, 2 * kAhead);

    // Taking lines lets the rest come.
    std::vector<std::string> got;
    const bool all = ahead
                     && QTest::qWaitFor(
                         [&] {
                             while (pair.ours->canReadLine())
                                 got.push_back(pair.ours->readLine(SIZE_MAX));
                             return got.size() >= lines.size();
                         },
                         kEventWaitMs);
    ::shutdown(pair.peer, SHUT_RDWR);
    writer.join();
    ASSERT_TRUE(ahead);
    ASSERT_TRUE(all) << got.size() << " lines came";
    EXPECT_TRUE(got == lines);
}

TEST_F(TcpStreamTest, DisconnectFromHostSendsEverythingFirst)
{
    Pair pair;
    connectPair(m_listener, pair, 16 << 10);
    int disconnects = 0;
    QObject::connect(pair.ours.get(), &TcpStream::disconnected, [&] { ++disconnects; });
    const std::string data = pattern(moreThanTheKernelHolds(), 11);
    ASSERT_TRUE(pair.ours->write(data));
    EXPECT_GT(pair.ours->bytesToWrite(), 0u) << "the kernel took everything; the test proves nothing";
    pair.ours->disconnectFromHost();
    EXPECT_FALSE(pair.ours->write("more")); // nothing after the close was asked for
    EXPECT_EQ(disconnects, 0);

    std::string peerGot;
    std::thread reader([&] { peerGot = readToEnd(pair.peer); });
    const bool ended = QTest::qWaitFor([&] { return disconnects > 0; }, kEventWaitMs);
    if (!ended)
        ::shutdown(pair.peer, SHUT_RDWR); // lets the reader go
    reader.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(peerGot == data) << "the peer got " << peerGot.size() << " bytes";
    EXPECT_FALSE(pair.ours->isOpen());
}

} // namespace

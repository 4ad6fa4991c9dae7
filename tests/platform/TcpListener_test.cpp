// The listening socket: where it listens, ports taken or picked, accepting.
#include "platform/TcpListener.h"
#include "platform/TcpStream.h"
#include "tests/support/Waits.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>

namespace {

using platform::TcpListener;
using platform::TcpStream;

// Connects a Qt client and returns it once the listener handed out its end.
std::unique_ptr<QTcpSocket> connectTo(const QString &host, uint16_t port)
{
    auto socket = std::make_unique<QTcpSocket>();
    // connectToHost returns at once. The connection proceeds while the event loop runs, which the
    // callers' qWaitFor calls provide.
    socket->connectToHost(host, port);
    return socket;
}

// An IPv4 address of this machine that is not loopback, when it has one.
std::optional<std::string> nonLoopbackIpv4()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    // The loop stops at the first match, because found then holds a value.
    for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        // ntohl puts the address in host order, so the top byte is the first octet. Any 127.x.x.x
        // address is passed over.
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

TEST(TcpListener, ListensWhereAskedOrSaysWhyNot)
{
    QTcpServer holder; // takes a port for the "taken" case
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    // The holder keeps this port bound for the whole loop, so both "in use" cases find it taken.
    const auto taken = static_cast<uint16_t>(holder.serverPort());

    struct Case {
        const char *what;
        std::string address;
        uint16_t port;
        bool listens;
        const char *errorPart;
    };
    const Case cases[] = {
        {"port 0 picks one on loopback", "127.0.0.1", 0, true, ""},
        {"port 0 on every IPv4 address", "0.0.0.0", 0, true, ""},
        {"a port another socket listens on", "127.0.0.1", taken, false, "in use"},
        {"the same port on every address", "0.0.0.0", taken, false, "in use"},
        {"a name is not an address", "localhost", 0, false, "Not a numeric address: localhost"},
        {"an address this machine does not have", "192.0.2.1", 0, false, "192.0.2.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TcpListener listener;
        EXPECT_EQ(listener.listen(c.address, c.port), c.listens);
        EXPECT_EQ(listener.isListening(), c.listens);
        if (c.listens) {
            EXPECT_GT(listener.port(), 0);
            EXPECT_TRUE(listener.errorText().empty());
        } else {
            // After a failure the listener reports port 0 and error text that holds the expected
            // part.
            EXPECT_EQ(listener.port(), 0);
            EXPECT_NE(listener.errorText().find(c.errorPart), std::string::npos) << listener.errorText();
        }
    }
}

TEST(TcpListener, HandsOutConnectionsWithThePeerAddressAndListensAgainAfterClose)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    const uint16_t port = listener.port();
    int announced = 0;
    // One newConnection may stand for several waiting connections, so the count is only checked to
    // be at least one.
    QObject::connect(&listener, &TcpListener::newConnection, [&] { ++announced; });

    auto first = connectTo(QStringLiteral("127.0.0.1"), port);
    auto second = connectTo(QStringLiteral("127.0.0.1"), port);
    std::unique_ptr<TcpStream> a;
    std::unique_ptr<TcpStream> b;
    // b is taken only after a, so a is whichever connection the listener handed out first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!a)
                a = listener.nextPendingConnection();
            if (!b && a)
                b = listener.nextPendingConnection();
            return a && b;
        },
        kEventWaitMs));
    EXPECT_GE(announced, 1);
    // With both connections taken, the queue is empty.
    EXPECT_EQ(listener.nextPendingConnection(), nullptr);
    EXPECT_EQ(a->peerAddress().text(), "127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->localPort() != 0 && second->localPort() != 0; }, kEventWaitMs));
    const uint16_t peerPort = a->peerAddress().port();
    // Which client was accepted first is not fixed, so a's peer port may match either client's
    // local port.
    EXPECT_TRUE(peerPort == first->localPort() || peerPort == second->localPort()) << peerPort;

    // What waited untaken goes with the listener.
    auto third = connectTo(QStringLiteral("127.0.0.1"), port);
    // Either the listener announced the third connection or the client finished its handshake.
    // Both mean the kernel has queued it untaken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced >= 2 || third->state() == QAbstractSocket::ConnectedState; },
                                kEventWaitMs));
    listener.close();
    EXPECT_FALSE(listener.isListening());
    // Closing the listener also ends the untaken third connection, which the client sees as
    // unconnected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return third->state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));

    // The port, with its connections still open, can be listened on again at once.
    ASSERT_TRUE(listener.listen("127.0.0.1", port)) << listener.errorText();
}

// The process's CPU time so far, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For 1 s and 500000000 ns this gives 1000 + 500 = 1500 ms.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

TEST(TcpListener, WithoutADescriptorLeftAcceptingWaitsAndThenTakesTheConnection)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    // A peer whose connection the kernel completes and queues for the listener.
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect returns once the kernel completes the handshake, before anything is
    // accepted.
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);

    // No descriptor can be made: the soft limit drops to the lowest free number.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // dup returns the lowest unused descriptor number. Setting the soft limit to that number means
    // every lower number is taken and none at or above it may be made, so accept cannot get a
    // descriptor. With 0 to 9 open, dup gives 10 and the limit becomes 10.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const double cpuBefore = processCpuMs();
    QTest::qWait(400);
    const double cpuSpent = processCpuMs() - cpuBefore;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    // The readable socket did not keep the loop spinning on accept.
    EXPECT_LT(cpuSpent, 150.0);
    EXPECT_EQ(listener.nextPendingConnection(), nullptr);

    // With descriptors again, the queued connection is taken.
    std::unique_ptr<TcpStream> taken;
    // Nothing else is called: the listener resumes accepting by itself once descriptors are
    // available again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (taken = listener.nextPendingConnection()) != nullptr; }, kEventWaitMs));
    ::close(peer);
}

TEST(TcpListener, LoopbackListenerIsNotReachableFromOtherAddresses)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    const auto other = nonLoopbackIpv4();
    // Skips when the machine has only loopback addresses, since there is no other address to try.
    if (!other)
        GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    auto outsider = connectTo(QString::fromStdString(*other), listener.port());
    EXPECT_TRUE(QTest::qWaitFor([&] { return outsider->state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
    EXPECT_EQ(outsider->error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(listener.nextPendingConnection(), nullptr);
}

} // namespace

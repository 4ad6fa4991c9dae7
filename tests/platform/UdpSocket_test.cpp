// The main-loop UDP socket: a taken port, datagrams with their sender both ways, a longer
// datagram marked as cut, and an unbound socket that gets its port at the first send.
#include "platform/UdpSocket.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace {

using platform::SocketAddress;
using platform::UdpSocket;

SocketAddress loopback(uint16_t port = 0) { return *SocketAddress::fromText("127.0.0.1", port); }

// Waits for the socket to report arrivals, then reads the next datagram.
std::optional<UdpSocket::Datagram> waitForDatagram(UdpSocket &socket, size_t maxBytes)
{
    bool ready = false;
    const QMetaObject::Connection connection = QObject::connect(&socket, &UdpSocket::readyRead, [&] { ready = true; });
    if (!QTest::qWaitFor([&] { return ready; }, 30000))
        ADD_FAILURE() << "no datagram was reported";
    QObject::disconnect(connection);
    return socket.receive(maxBytes);
}

TEST(UdpSocket, ATakenPortIsReportedAsInUse)
{
    UdpSocket first;
    ASSERT_TRUE(first.bind(loopback()));
    const uint16_t port = first.localPort();
    EXPECT_NE(port, 0);
    UdpSocket second;
    EXPECT_FALSE(second.bind(loopback(port)));
    EXPECT_EQ(second.error(), EADDRINUSE);
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_TRUE(second.bind(loopback(port)));
}

TEST(UdpSocket, DatagramsCarryTheirSenderAndALongerOneIsMarkedCut)
{
    UdpSocket server;
    ASSERT_TRUE(server.bind(loopback()));
    UdpSocket client;
    ASSERT_TRUE(client.open(AF_INET));
    EXPECT_EQ(client.localPort(), 0); // the system picks it at the first send

    ASSERT_TRUE(client.sendTo(std::string("12345678", 8), loopback(server.localPort())));
    EXPECT_NE(client.localPort(), 0);
    std::optional<UdpSocket::Datagram> got = waitForDatagram(server, 64);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, "12345678");
    EXPECT_FALSE(got->truncated);
    EXPECT_EQ(got->sender.text(), "127.0.0.1");
    EXPECT_EQ(got->sender.port(), client.localPort());

    // The answer goes back to the sender's address.
    ASSERT_TRUE(server.sendTo(std::string(100, 'x'), got->sender));
    got = waitForDatagram(client, 8);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->truncated);
    EXPECT_EQ(got->data, std::string(8, 'x'));
    EXPECT_FALSE(client.receive(64)); // nothing more waits

    client.close();
    EXPECT_FALSE(client.sendTo("late", got->sender));
}

} // namespace

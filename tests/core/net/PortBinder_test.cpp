// The free-port finder.
#include "core/net/PortBinder.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

// The lowest port the system hands out for port 0 and for outgoing connections.
int ephemeralLow()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    range >> low;
    return low;
}

// Three consecutive ports free at the time of asking, below the ports the system hands out:
// the tests running beside this one take theirs from there, so they cannot take these
// between the asking and the test.
int freeBase()
{
    // Where the system hands out nearly every port, there is no such room: take the top.
    const int low = ephemeralLow();
    const int top = (low > 2048 ? std::min(low, 65536) : 65536) - 3;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(std::max(1024, top - 10000), top);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = pick(random);
        bool free = true;
        for (int port = base; port <= base + 2 && free; ++port) {
            QTcpServer tcp;
            QUdpSocket udp;
            free = tcp.listen(QHostAddress::Any, static_cast<quint16>(port))
                   && udp.bind(QHostAddress::Any, static_cast<quint16>(port));
        }
        if (free)
            return base;
    }
    throw std::runtime_error("no free ports");
}

TEST(PortBinder, UdpSearchStartsAboveTheTcpResult)
{
    const int base = freeBase();
    const TPortBinder ports(base);
    EXPECT_EQ(ports.TcpPort(), base);
    EXPECT_EQ(ports.UdpPort(), base + 1);
}

TEST(PortBinder, TakenPortsAreSkipped)
{
    const int base = freeBase();
    {
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::Any, static_cast<quint16>(base)));
        const TPortBinder ports(base);
        EXPECT_EQ(ports.TcpPort(), base + 1);
        EXPECT_EQ(ports.UdpPort(), base + 2);
    }
    {
        QUdpSocket taken;
        ASSERT_TRUE(taken.bind(QHostAddress::Any, static_cast<quint16>(base + 1)));
        const TPortBinder ports(base);
        EXPECT_EQ(ports.TcpPort(), base);
        EXPECT_EQ(ports.UdpPort(), base + 2);
    }
}

TEST(PortBinder, NoPortAboveTheLastOne)
{
    // The TCP search takes 65535 or gives up there; the UDP search has nowhere to go.
    EXPECT_EQ(TPortBinder(65535).UdpPort(), -1);
}

} // namespace

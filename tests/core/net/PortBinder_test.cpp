// The free-port finder.
#include "core/net/PortBinder.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Three consecutive ports free at the time of asking.
int freeBase()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            break;
        const int base = probe.serverPort();
        probe.close();
        if (base + 2 > 65535)
            continue;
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

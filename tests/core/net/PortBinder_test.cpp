// The free-port finder.
#include "core/net/PortBinder.h"
#include "tests/support/FreePorts.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// The tests below use base, base + 1 and base + 2.
int freeBase() { return FreePortsBelowEphemeralRange(3); }

TEST(PortBinder, UdpSearchStartsAboveTheTcpResult)
{
    const int base = freeBase();
    const TPortBinder ports(base);
    // With every port free, TCP takes the base itself and the UDP search starts one above it.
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
        // A TCP listener on the base pushes the TCP port to base + 1, and UDP follows one above
        // that.
        EXPECT_EQ(ports.TcpPort(), base + 1);
        EXPECT_EQ(ports.UdpPort(), base + 2);
    }
    {
        QUdpSocket taken;
        ASSERT_TRUE(taken.bind(QHostAddress::Any, static_cast<quint16>(base + 1)));
        const TPortBinder ports(base);
        // A UDP socket on base + 1 leaves TCP at the base but makes the UDP search skip to base +
        // 2.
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

// Numeric socket addresses: what text is taken, and which addresses are the same host.
#include "platform/SocketAddress.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/socket.h>

namespace {

using platform::SocketAddress;

TEST(SocketAddress, TakesNumericAddressesOnly)
{
    struct Case {
        const char *text;
        int family; // 0: refused
        const char *shown;
    };
    // A scope after % is accepted but left out of the text. An empty or unknown scope, a host
    // name, a fifth or out-of-range part and a leading space are all refused.
    const Case cases[] = {
        {"127.0.0.1", AF_INET, "127.0.0.1"},
        {"0.0.0.0", AF_INET, "0.0.0.0"},
        {"::1", AF_INET6, "::1"},
        {"::ffff:10.1.2.3", AF_INET6, "::ffff:10.1.2.3"},
        {"fe80::1%7", AF_INET6, "fe80::1"},
        {"localhost", 0, ""},
        {"", 0, ""},
        {"1.2.3.4.5", 0, ""},
        {"1.2.3.256", 0, ""},
        {"fe80::1%", 0, ""},
        {"fe80::1%no-such-interface", 0, ""},
        {" 1.2.3.4", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = SocketAddress::fromText(c.text, 4321);
        // ASSERT ends the case when acceptance is wrong, so the dereferences below only run on an
        // address.
        ASSERT_EQ(address.has_value(), c.family != 0);
        if (!address)
            continue;
        EXPECT_EQ(address->family(), c.family);
        EXPECT_EQ(address->text(), c.shown);
        EXPECT_EQ(address->port(), 4321);
    }
    // The string is 12 bytes long, with a NUL after 1.2.3.4. It is refused, so the text is not cut
    // at the NUL. This call relies on fromText's default port.
    EXPECT_FALSE(SocketAddress::fromText(std::string("1.2.3.4\0junk", 12)));
}

TEST(SocketAddress, SameHostIgnoresThePortAndTheIpv6FormOfIpv4)
{
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"::ffff:10.9.8.7", "10.9.8.7", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1", "::1", false},
        {"::1", "::1", true},
        {"10.9.8.7", "::10.9.8.7", false}, // the old compatible form is another address
        {"fe80::1%1", "fe80::1%2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const auto a = SocketAddress::fromText(c.a, 1);
        // The ports 1 and 2 differ, so equal results show that the port is ignored. Both orders
        // are checked to show that the comparison is symmetric.
        const auto b = SocketAddress::fromText(c.b, 2);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->sameHost(*b), c.same);
        EXPECT_EQ(b->sameHost(*a), c.same);
    }
    // Two default-constructed addresses are never the same host.
    EXPECT_FALSE(SocketAddress{}.sameHost(SocketAddress{}));
}

} // namespace

// Machine facts for the login.
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cctype>

#include <arpa/inet.h>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

using platform::InterfaceAddress;

// The braces follow InterfaceAddress's field order: name, up, loopback, address text, hardware
// bytes. This entry has no hardware address.
InterfaceAddress ipv4(std::string name, std::string address, bool up = true, bool loopback = false)
{
    return InterfaceAddress{std::move(name), up, loopback, std::move(address), {}};
}

// Builds an up interface entry that carries only a hardware address, with empty address text.
InterfaceAddress link(std::string name, std::vector<uint8_t> hardware, bool loopback = false)
{
    return InterfaceAddress{std::move(name), true, loopback, {}, std::move(hardware)};
}

TEST(SystemInfo, LocalIpIsTheFirstIpv4OfAnUpNonLoopbackInterface)
{
    const std::vector<InterfaceAddress> addresses = {
        ipv4("lo", "127.0.0.1", true, true), link("eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
        ipv4("docker0", "172.17.0.1", false), ipv4("eth0", "192.0.2.10"), ipv4("wlan0", "198.51.100.4")};
    EXPECT_EQ(platform::firstLocalIpv4(addresses), "192.0.2.10");
    EXPECT_EQ(platform::firstLocalIpv4({ipv4("lo", "127.0.0.1", true, true)}), "");
    EXPECT_EQ(platform::firstLocalIpv4({}), "");
}

TEST(SystemInfo, MacAddressSkipsLoopbackZeroAndOddLengthAddresses)
{
    const std::vector<InterfaceAddress> addresses = {link("lo", {0, 0, 0, 0, 0, 0}, true),
                                                     link("tun0", {}),
                                                     link("dummy0", {0, 0, 0, 0, 0, 0}),
                                                     link("ib0", std::vector<uint8_t>(20, 0x80)),
                                                     link("eth0", {0x00, 0x1a, 0x2b, 0xc3, 0x4d, 0xfe}),
                                                     link("eth1", {0x02, 0, 0, 0, 0, 1})};
    // lo, the empty tun0, the all-zero dummy0 and the 20-byte ib0 are passed over. eth0's bytes
    // come out as uppercase hex pairs joined by dashes, so 0xc3 becomes C3, and eth1 is never
    // reached.
    EXPECT_EQ(platform::firstMacAddressText(addresses), "00-1A-2B-C3-4D-FE");
    // A loopback interface is skipped even when its address is nonzero, which leaves an empty
    // result.
    EXPECT_EQ(platform::firstMacAddressText({link("lo", {1, 2, 3, 4, 5, 6}, true)}), "");
}

TEST(SystemInfo, CpuClockFromCpuinfo)
{
    // Only the first cpu MHz line counts, rounded to the nearest whole number: 2399.998 gives 2400
    // rather than 2399, and the second processor's 800 is ignored. Missing, non-numeric, negative
    // or empty input gives 0.
    const struct {
        const char *text;
        int mhz;
    } cases[] = {
        {"processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2399.998\ncache size\t: 512 KB\n"
         "processor\t: 1\ncpu MHz\t\t: 800.000\n",
         2400},
        {"cpu MHz : 1000\n", 1000},
        {"processor\t: 0\nBogoMIPS\t: 48.00\n", 0}, // no clock given (many ARM kernels)
        {"cpu MHz\t\t: fast\n", 0},
        {"cpu MHz\t\t: -5\n", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::cpuMhzFromCpuinfo(c.text), c.mhz);
    }
}

TEST(SystemInfo, RealMachineFacts)
{
    const platform::SystemInfo &info = platform::systemInfo();
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(info.osText(), std::string(names.sysname) + " (version " + names.release + ")");
    EXPECT_FALSE(info.isModemConnection());
    EXPECT_GE(info.cpuMhz(), 0);

    const std::string ip = info.localIp();
    if (!ip.empty()) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
        // rfind at position 0 only tests for a 127. prefix, so this rejects any loopback address.
        EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    }
    const std::string mac = info.macAddressText();
    if (!mac.empty()) {
        // Six pairs of hex digits and five dashes make 17 characters. Indexes 2, 5, 8, 11 and 14
        // are the dashes.
        ASSERT_EQ(mac.size(), 17u) << mac;
        for (size_t i = 0; i < mac.size(); ++i) {
            if (i % 3 == 2)
                EXPECT_EQ(mac[i], '-') << mac;
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(mac[i])) && !std::islower(mac[i])) << mac;
        }
    }

    // The user id is the same on every call and names this user.
    const std::string user = info.userIdText();
    EXPECT_EQ(user, info.userIdText());
    EXPECT_EQ(user.rfind(std::to_string(::getuid()) + "@", 0), 0u) << user;
    // Something must follow the @, so the text is longer than the uid plus one character.
    EXPECT_GT(user.size(), std::to_string(::getuid()).size() + 1);
}

} // namespace

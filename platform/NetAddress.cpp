// Address classes for isInternalAddress; see NetAddress.h.
#include "platform/NetAddress.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

namespace {

bool isInternalV4(uint32_t a)
{
    const auto in = [a](uint32_t network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16)
        || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xC6120000, 15) || a >= 0xE0000000;
}

uint32_t v4At(const unsigned char *bytes)
{
    // The bytes are in network order, most significant first, as inet_pton writes them.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

bool isInternalV6(const unsigned char *b)
{
    static const unsigned char kZero[12] = {};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char kNat64[12] = {0, 0x64, 0xFF, 0x9B};
    // These three 12-byte prefixes carry an IPv4 address in the last four bytes, which is then
    // judged by the IPv4 rules.
    if (std::memcmp(b, kZero, 12) == 0 || std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kNat64, 12) == 0)
        return isInternalV4(v4At(b + 12)); // also :: and ::1, which fall in 0/8
    return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) || b[0] == 0xFF;
}

} // namespace

bool isInternalAddress(std::string_view numericAddress)
{
    // inet_pton needs a NUL-terminated string, and a string_view need not have one.
    std::string text(numericAddress);
    // A scoped IPv6 address ("fe80::1%eth0") names an interface of this host.
    if (text.find('%') != std::string::npos)
        return true;
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return isInternalV4(v4At(bytes));
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return isInternalV6(bytes);
    // Text inet_pton accepts as neither family lands here.
    return true;
}

} // namespace platform

// Numeric socket addresses; see SocketAddress.h.
#include "platform/SocketAddress.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

namespace {

// The address as 16 bytes of IPv6, IPv4 in its mapped form; false for other families.
bool asIpv6Bytes(const SocketAddress &address, std::array<unsigned char, 16> &bytes, uint32_t &scope)
{
    // scope is cleared first, so an IPv4 address or an unknown family reports zero.
    scope = 0;
    if (address.family() == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address.storage);
        bytes.fill(0);
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &in->sin_addr, 4);
        return true;
    }
    if (address.family() == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address.storage);
        std::memcpy(bytes.data(), &in6->sin6_addr, 16);
        scope = in6->sin6_scope_id;
        return true;
    }
    return false;
}

} // namespace

std::optional<SocketAddress> SocketAddress::fromText(std::string_view text, uint16_t port)
{
    std::string host(text);
    // An embedded NUL would cut the text short in the C calls below, so such text is refused
    // instead of being parsed as its prefix.
    if (host.empty() || host.find('\0') != std::string::npos)
        return std::nullopt;
    SocketAddress address;
    auto *in = reinterpret_cast<sockaddr_in *>(&address.storage);
    // IPv4 is tried first. inet_pton returns 1 only for a full dotted quad, so "1.2.3" falls
    // through to the IPv6 parse and fails there.
    if (::inet_pton(AF_INET, host.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        address.length = sizeof(sockaddr_in);
        return address;
    }
    uint32_t scope = 0;
    // The zone after '%' is split off before the IPv6 parse, which takes only the bare address. An
    // interface name such as "eth0" is turned into its index first.
    const size_t percent = host.find('%');
    if (percent != std::string::npos) {
        const std::string zone = host.substr(percent + 1);
        host.resize(percent);
        scope = ::if_nametoindex(zone.c_str());
        if (scope == 0) {
            // A numeric zone ("fe80::1%2").
            char *end = nullptr;
            const unsigned long number = std::strtoul(zone.c_str(), &end, 10);
            // An empty zone ("fe80::1%"), trailing characters ("2x") or a number beyond 32 bits
            // make the whole text unusable.
            if (zone.empty() || *end != '\0' || number > UINT32_MAX)
                return std::nullopt;
            scope = static_cast<uint32_t>(number);
        }
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
    if (::inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr) != 1)
        return std::nullopt;
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_scope_id = scope;
    address.length = sizeof(sockaddr_in6);
    return address;
}

std::optional<SocketAddress> SocketAddress::fromSockaddr(const sockaddr *address, socklen_t length)
{
    if (!address)
        return std::nullopt;
    // The caller's length must cover the full structure of its family, so the copy below never
    // reads past what was given; a longer length is accepted.
    const bool known = (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in)))
                       || (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6)));
    if (!known)
        return std::nullopt;
    SocketAddress result;
    // The stored length is the family's own size, not the caller's length, so a
    // sockaddr_storage-sized input keeps only the part that belongs to its family.
    result.length = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::memcpy(&result.storage, address, result.length);
    return result;
}

uint16_t SocketAddress::port() const
{
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    // A default SocketAddress has no family set, so it reports port 0.
    return 0;
}

void SocketAddress::setPort(uint16_t port)
{
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in *>(&storage)->sin_port = htons(port);
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port = htons(port);
}

std::string SocketAddress::text() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&storage)->sin_addr, buffer, sizeof buffer);
    else if (family() == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_addr, buffer, sizeof buffer);
    // When the family is neither IPv4 nor IPv6, the zeroed buffer yields an empty string.
    return buffer;
}

bool SocketAddress::sameHost(const SocketAddress &other) const
{
    std::array<unsigned char, 16> mine{};
    std::array<unsigned char, 16> theirs{};
    uint32_t myScope = 0;
    uint32_t theirScope = 0;
    // An address of any other family compares unequal to every address, itself included.
    if (!asIpv6Bytes(*this, mine, myScope) || !asIpv6Bytes(other, theirs, theirScope))
        return false;
    // The scope counts, so fe80::1%1 and fe80::1%2 are different hosts.
    return mine == theirs && myScope == theirScope;
}

} // namespace platform

#pragma once
// A numeric socket address (IPv4 or IPv6 with its port), as the TCP layer and the host
// lookup hand it around: made from text, shown as text, compared by host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace platform {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    // A numeric IPv4 or IPv6 address ("fe80::1%eth0" takes its scope); nothing for a name.
    static std::optional<SocketAddress> fromText(std::string_view text, uint16_t port = 0);
    // Copies a kernel address of either family; nothing for any other family.
    static std::optional<SocketAddress> fromSockaddr(const sockaddr *address, socklen_t length);

    int family() const { return storage.ss_family; }
    uint16_t port() const;
    void setPort(uint16_t port);
    // The host part as numeric text ("127.0.0.1", "::1").
    std::string text() const;
    // The same host, the port aside; an IPv4 address equals its IPv6-mapped form
    // (::ffff:a.b.c.d), which is how a dual-stack socket reports an IPv4 peer.
    bool sameHost(const SocketAddress &other) const;
};

} // namespace platform

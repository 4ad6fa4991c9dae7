#pragma once
// Sorts a numeric IP address into the host's own network (loopback, private, link-local
// and the like) or the public internet, for code that must not let a public server steer
// it into the local network. Names are not resolved here.

#include <string_view>

namespace platform {

// True for addresses that are not on the public internet: IPv4 0/8, 10/8, 100.64/10,
// 127/8, 169.254/16, 172.16/12, 192.168/16, 198.18/15, multicast and reserved
// (224/3 and up), and IPv6 ::, ::1, fc00::/7, fe80::/10, ff00::/8, together with IPv4
// addresses written in IPv6 form (::ffff:a.b.c.d, ::a.b.c.d, 64:ff9b::a.b.c.d).
// Text that is not a numeric address counts as internal, so a check fails closed.
bool isInternalAddress(std::string_view numericAddress);

} // namespace platform

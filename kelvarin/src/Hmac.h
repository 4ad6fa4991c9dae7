#pragma once
// HMAC-SHA-256 for the link handshake, through libcrypto opened on first use: a program
// that links the library but makes no link never loads libcrypto. The library keeps to
// POSIX and the C++ library, so it opens libcrypto itself rather than through the client.

#include <array>
#include <optional>
#include <string_view>

namespace kelvarin {

using HmacDigest = std::array<unsigned char, 32>;

// Nothing when libcrypto or one of its functions cannot be found, or the call fails.
std::optional<HmacDigest> hmacSha256(std::string_view key, std::string_view data);

} // namespace kelvarin

#pragma once
// Digests and the one block cipher the client uses, through libcrypto opened on first use
// (SharedLibrary.h): the login and the chat cipher need it, the first window does not.
// Every function reports failure (nothing) when libcrypto or one of the functions it
// needs cannot be found, or the library itself fails; no caller gets a made-up result.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

using Md5Digest = std::array<unsigned char, 16>;
using Sha256Digest = std::array<unsigned char, 32>;

std::optional<Md5Digest> md5(std::string_view bytes);
std::optional<Sha256Digest> sha256(std::string_view bytes);

// Two upper-case hexadecimal digits per byte, in order: how digests travel and are kept.
std::string upperHex(std::span<const unsigned char> bytes);

// AES-128 in ECB mode under a 16-byte key. Without padding the input must be a whole
// number of 16-byte blocks (else nothing); with PKCS#7 padding encryption always adds
// 1 to 16 bytes and decryption checks and removes them (bad padding gives nothing).
enum class AesPadding { None, Pkcs7 };
using Aes128Key = std::array<unsigned char, 16>;

std::optional<std::string> aes128EcbEncrypt(const Aes128Key &key, std::string_view plain, AesPadding padding);
std::optional<std::string> aes128EcbDecrypt(const Aes128Key &key, std::string_view cipher, AesPadding padding);

} // namespace platform

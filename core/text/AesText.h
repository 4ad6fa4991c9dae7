#pragma once
// The cipher of chat message bodies: AES-128 in ECB mode under a fixed key text, the
// plain length as a 32-bit little-endian prefix, the last block filled with zeros.
// The mode and key are what peers speak; they are not ours to change.

#include <stdexcept>
#include <string>
#include <string_view>

class AesTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string AesEncryptText(std::string_view key, std::string_view plain);
// Throws AesTextError when the text is shorter than four bytes, the rest is not a whole
// number of 16-byte blocks, or the blocks are not exactly the ones the length prefix
// needs (it claims more than the text carries, or whole blocks beyond it).
std::string AesDecryptText(std::string_view key, std::string_view cipher);

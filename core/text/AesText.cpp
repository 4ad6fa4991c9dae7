// AES-128-ECB text cipher over the platform's block cipher; see AesText.h.
#include "core/text/AesText.h"

#include "platform/Crypto.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kBlock = 16;

platform::Aes128Key makeKey(std::string_view key)
{
    platform::Aes128Key k{};
    std::memcpy(k.data(), key.data(), std::min(key.size(), k.size()));
    return k;
}

// Runs whole blocks through AES-128-ECB without padding into out, which has room for them.
void runBlocks(bool encrypt, std::string_view key, std::string_view in, char *out)
{
    if (in.empty())
        return;
    const platform::Aes128Key k = makeKey(key);
    const std::optional<std::string> result = encrypt ? platform::aes128EcbEncrypt(k, in, platform::AesPadding::None)
                                                      : platform::aes128EcbDecrypt(k, in, platform::AesPadding::None);
    // A missing libcrypto is reported like any other cipher failure.
    if (!result || result->size() != in.size())
        throw AesTextError("AES is not available");
    std::memcpy(out, result->data(), result->size());
}

} // namespace

std::string AesEncryptText(std::string_view key, std::string_view plain)
{
    const size_t blocks = (plain.size() + kBlock - 1) / kBlock;
    std::string padded(blocks * kBlock, '\0');
    std::memcpy(padded.data(), plain.data(), plain.size());

    std::string out(4 + padded.size(), '\0');
    const auto length = static_cast<uint32_t>(plain.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    runBlocks(true, key, padded, out.data() + 4);
    return out;
}

std::string AesDecryptText(std::string_view key, std::string_view cipher)
{
    if (cipher.size() < 4)
        throw AesTextError("cipher text shorter than its length field");
    const size_t body = cipher.size() - 4;
    if (body % kBlock != 0)
        throw AesTextError("cipher text is not a whole number of blocks");
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(static_cast<unsigned char>(cipher[static_cast<size_t>(i)])) << (8 * i);
    // The blocks are exactly those the length needs: a text that claims more than it
    // carries, or carries whole blocks it does not claim, is not one any client made.
    if ((size_t(length) + kBlock - 1) / kBlock * kBlock != body)
        throw AesTextError("cipher text does not carry the length it claims");

    std::string out(body, '\0');
    runBlocks(false, key, cipher.substr(4), out.data());
    out.resize(length);
    return out;
}

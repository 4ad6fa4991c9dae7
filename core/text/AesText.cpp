// AES-128-ECB text cipher over OpenSSL EVP; see AesText.h.
#include "core/text/AesText.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kBlock = 16;

std::array<unsigned char, kBlock> makeKey(std::string_view key)
{
    std::array<unsigned char, kBlock> k{};
    std::memcpy(k.data(), key.data(), std::min(key.size(), kBlock));
    return k;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs whole blocks through AES-128-ECB without padding.
void runBlocks(bool encrypt, std::string_view key, const unsigned char *in, size_t length, unsigned char *out)
{
    if (length == 0)
        return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    const auto k = makeKey(key);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k.data(), nullptr, encrypt ? 1 : 0) != 1)
        throw AesTextError("AES set-up failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(length)) != 1
        || static_cast<size_t>(written) != length)
        throw AesTextError("AES failed");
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
    runBlocks(true, key, reinterpret_cast<const unsigned char *>(padded.data()), padded.size(),
              reinterpret_cast<unsigned char *>(out.data() + 4));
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
    runBlocks(false, key, reinterpret_cast<const unsigned char *>(cipher.data() + 4), body,
              reinterpret_cast<unsigned char *>(out.data()));
    out.resize(length);
    return out;
}

// Digests and AES-128-ECB over libcrypto's EVP interface, opened on first use; see Crypto.h.
#include "platform/Crypto.h"

#include "platform/SharedLibrary.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace platform {

namespace {

// These are the libcrypto functions this file calls. A member the table cannot resolve stays null,
// and every caller below checks its members before use.
#define ZELVO_CRYPTOAPI_FUNCTIONS(X)                                                                                   \
    X(EVP_Digest)                                                                                                      \
    X(EVP_md5)                                                                                                         \
    X(EVP_sha256)                                                                                                      \
    X(EVP_aes_128_ecb)                                                                                                 \
    X(EVP_CIPHER_CTX_new)                                                                                              \
    X(EVP_CIPHER_CTX_free)                                                                                             \
    X(EVP_CipherInit_ex)                                                                                               \
    X(EVP_CIPHER_CTX_set_padding)                                                                                      \
    X(EVP_CipherUpdate)                                                                                                \
    X(EVP_CipherFinal_ex)

// Only the soname the headers describe: another major version has another ABI.
ZELVO_LIBRARY_TABLE(CryptoApi, libcrypto, ZELVO_CRYPTOAPI_FUNCTIONS, "libcrypto.so.3")

constexpr size_t kAesBlock = 16;

// N must match the algorithm's output size: 16 for MD5, 32 for SHA-256. A length EVP_Digest
// reports differently is treated as failure.
template <size_t N>
std::optional<std::array<unsigned char, N>> digest(std::string_view bytes, const EVP_MD *(*algorithm)())
{
    const CryptoApi &api = libcrypto();
    // algorithm is itself a looked-up member such as EVP_md5, so it can be null as well.
    if (!api.EVP_Digest || !algorithm)
        return std::nullopt;
    const EVP_MD *md = algorithm();
    std::array<unsigned char, N> out{};
    unsigned int length = 0;
    if (!md || api.EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr) != 1 || length != N)
        return std::nullopt;
    return out;
}

std::optional<std::string> aes128Ecb(bool encrypt, const Aes128Key &key, std::string_view in, AesPadding padding)
{
    const CryptoApi &api = libcrypto();
    if (!api.EVP_aes_128_ecb || !api.EVP_CIPHER_CTX_new || !api.EVP_CIPHER_CTX_free || !api.EVP_CipherInit_ex
        || !api.EVP_CIPHER_CTX_set_padding || !api.EVP_CipherUpdate || !api.EVP_CipherFinal_ex)
        return std::nullopt;
    // Whole blocks without padding; a padded cipher text is whole blocks too, and at least one.
    if ((padding == AesPadding::None || !encrypt) && in.size() % kAesBlock != 0)
        return std::nullopt;
    // An empty input passes the whole-block test (0 % 16 is 0), but a padded cipher text always
    // has at least one block.
    if (padding == AesPadding::Pkcs7 && !encrypt && in.empty())
        return std::nullopt;
    // The EVP calls take int lengths. The extra block reserved below must fit too, so the input is
    // capped 16 bytes short of INT_MAX.
    if (in.size() > size_t(std::numeric_limits<int>::max()) - kAesBlock)
        return std::nullopt;

    const auto freeContext = [&api](EVP_CIPHER_CTX *ctx) { api.EVP_CIPHER_CTX_free(ctx); };
    // The deleter frees the context on every return path, including the early failures.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(freeContext)> ctx(api.EVP_CIPHER_CTX_new(), freeContext);
    const EVP_CIPHER *cipher = api.EVP_aes_128_ecb();
    // ECB takes no IV, so only the key is passed. The last argument selects encryption (1) or
    // decryption (0) on the shared code path.
    if (!ctx || !cipher || api.EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1
        || api.EVP_CIPHER_CTX_set_padding(ctx.get(), padding == AesPadding::Pkcs7 ? 1 : 0) != 1)
        return std::nullopt;
    // Padding can add up to one whole block. For example, 20 plain bytes with PKCS#7 encrypt to 32
    // and fit in the 36 reserved here.
    std::string out(in.size() + kAesBlock, '\0');
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int last = 0;
    if (api.EVP_CipherUpdate(ctx.get(), to, &written, reinterpret_cast<const unsigned char *>(in.data()),
                             static_cast<int>(in.size()))
            != 1
        || api.EVP_CipherFinal_ex(ctx.get(), to + written, &last) != 1)
        return std::nullopt;
    // The string is cut to what Update and Final produced together. Decrypting with PKCS#7 drops
    // the padding bytes here.
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
    return out;
}

} // namespace

std::optional<Md5Digest> md5(std::string_view bytes) { return digest<16>(bytes, libcrypto().EVP_md5); }

std::optional<Sha256Digest> sha256(std::string_view bytes) { return digest<32>(bytes, libcrypto().EVP_sha256); }

std::string upperHex(std::span<const unsigned char> bytes)
{
    // For example, bytes {0x0A, 0xFF} give "0AFF".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

std::optional<std::string> aes128EcbEncrypt(const Aes128Key &key, std::string_view plain, AesPadding padding)
{
    return aes128Ecb(true, key, plain, padding);
}

std::optional<std::string> aes128EcbDecrypt(const Aes128Key &key, std::string_view cipher, AesPadding padding)
{
    return aes128Ecb(false, key, cipher, padding);
}

} // namespace platform

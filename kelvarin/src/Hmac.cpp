// HMAC-SHA-256 over a lazily opened libcrypto; see Hmac.h.
#include "Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

#include <dlfcn.h>

namespace kelvarin {

namespace {

// The two functions, resolved once (a function-local static is thread-safe to make); the
// library stays open for the life of the process.
struct LibCrypto {
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;

    LibCrypto()
    {
        // Only the soname the headers describe: another major version has another ABI.
        void *handle = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        hmac = reinterpret_cast<decltype(&::HMAC)>(::dlsym(handle, "HMAC"));
        sha256 = reinterpret_cast<decltype(&::EVP_sha256)>(::dlsym(handle, "EVP_sha256"));
    }
};

const LibCrypto &libCrypto()
{
    static const LibCrypto library;
    return library;
}

} // namespace

std::optional<HmacDigest> hmacSha256(std::string_view key, std::string_view data)
{
    const LibCrypto &crypto = libCrypto();
    if (!crypto.hmac || !crypto.sha256 || key.size() > size_t(INT_MAX))
        return std::nullopt;
    const EVP_MD *md = crypto.sha256();
    HmacDigest digest{};
    unsigned int length = 0;
    if (!md
        || !crypto.hmac(md, key.data(), static_cast<int>(key.size()),
                        reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest.data(), &length)
        || length != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace kelvarin

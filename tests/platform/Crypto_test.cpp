// Digests and AES-128-ECB through the lazily opened libcrypto: published vectors, the
// padding rules and the inputs each mode refuses.
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::AesPadding;

std::string fromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::string hexOf(std::string_view bytes)
{
    return platform::upperHex({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()});
}

TEST(Crypto, DigestsMatchPublishedVectors)
{
    const struct {
        std::string input, md5, sha256;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B",
         "59B271AE1BBCB1D31D41929817F4B16FB439EB4F31520B5AD1D5CE98920A7138"},
    };
    for (const auto &c : cases) {
        const auto md5 = platform::md5(c.input);
        ASSERT_TRUE(md5) << "libcrypto is part of the test machine";
        EXPECT_EQ(platform::upperHex(*md5), c.md5) << c.input;
        const auto sha = platform::sha256(c.input);
        ASSERT_TRUE(sha);
        EXPECT_EQ(platform::upperHex(*sha), c.sha256) << c.input;
    }
}

TEST(Crypto, AesEcbFollowsFips197AndItsPaddingRules)
{
    platform::Aes128Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i);
    const std::string plain = fromHex("00112233445566778899AABBCCDDEEFF");
    const auto cipher = platform::aes128EcbEncrypt(key, plain, AesPadding::None);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(hexOf(*cipher), "69C4E0D86A7B0430D8CDB78070B4C55A"); // FIPS-197, appendix C.1
    EXPECT_EQ(platform::aes128EcbDecrypt(key, *cipher, AesPadding::None), plain);

    // ECB: equal blocks give equal cipher blocks, and each block stands alone.
    const auto twice = platform::aes128EcbEncrypt(key, plain + plain, AesPadding::None);
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, *cipher + *cipher);

    // PKCS#7 adds 1 to 16 bytes: a whole block when the text is already whole blocks.
    for (size_t length : {0u, 1u, 15u, 16u, 17u}) {
        const std::string text(length, 'x');
        const auto padded = platform::aes128EcbEncrypt(key, text, AesPadding::Pkcs7);
        ASSERT_TRUE(padded) << length;
        EXPECT_EQ(padded->size(), (length / 16 + 1) * 16) << length;
        EXPECT_EQ(platform::aes128EcbDecrypt(key, *padded, AesPadding::Pkcs7), text) << length;
    }

    // Refused: partial blocks without padding, cipher texts that are no whole blocks, and
    // a last block whose padding bytes are wrong.
    EXPECT_FALSE(platform::aes128EcbEncrypt(key, "short", AesPadding::None));
    EXPECT_FALSE(platform::aes128EcbDecrypt(key, cipher->substr(1), AesPadding::None));
    EXPECT_FALSE(platform::aes128EcbDecrypt(key, "", AesPadding::Pkcs7));
    const auto noPadding = platform::aes128EcbEncrypt(key, std::string(15, 'x') + '\x05', AesPadding::None);
    ASSERT_TRUE(noPadding);
    EXPECT_FALSE(platform::aes128EcbDecrypt(key, *noPadding, AesPadding::Pkcs7));
}

} // namespace

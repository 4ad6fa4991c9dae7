// The chat text cipher.
#include "core/text/AesText.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "a key text longer than sixteen bytes";

TEST(AesText, LayoutAndRoundTrip)
{
    struct Case {
        size_t plainLength;
        size_t cipherLength;
    };
    // Each text is a four-byte length header plus its 16-byte blocks, rounded up: 0 gives just the
    // header (4), 1 to 16 give one block (20), 17 gives two (36), and 100 needs seven blocks, 4 +
    // 112 = 116.
    const Case cases[] = {{0, 4}, {1, 20}, {15, 20}, {16, 20}, {17, 36}, {100, 116}};
    for (const auto &c : cases) {
        const std::string plain(c.plainLength, 'x');
        const std::string cipher = AesEncryptText(kKey, plain);
        ASSERT_EQ(cipher.size(), c.cipherLength) << c.plainLength;
        // The header holds the plain length low byte first, so for these lengths under 256 only
        // the first byte is nonzero.
        EXPECT_EQ(static_cast<unsigned char>(cipher[0]), c.plainLength & 0xFF);
        EXPECT_EQ(cipher.substr(1, 3), std::string(3, '\0'));
        EXPECT_EQ(AesDecryptText(kKey, cipher), plain);
    }
    EXPECT_EQ(AesEncryptText(kKey, ""), std::string(4, '\0'));
}

TEST(AesText, KnownAnswerWithZeroPaddedShortKey)
{
    // FIPS-197 appendix C.1: key 000102...0f, plain 00112233...ff.
    std::string key;
    for (int i = 0; i < 16; ++i)
        key.push_back(static_cast<char>(i));
    std::string plain;
    for (int i = 0; i < 16; ++i)
        plain.push_back(static_cast<char>(i * 0x11));
    const std::string cipher = AesEncryptText(key, plain);
    const unsigned char expected[] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                      0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    // substr(4) skips the length header so only the single encrypted block is compared with the
    // known answer.
    EXPECT_EQ(cipher.substr(4), std::string(reinterpret_cast<const char *>(expected), 16));

    // A short key is filled with zero bytes: "ab" and "ab\0\0" are the same key.
    EXPECT_EQ(AesEncryptText("ab", "text"), AesEncryptText(std::string("ab\0\0", 4), "text"));
}

TEST(AesText, MalformedCipherTextsAreRefused)
{
    // Three bytes cannot even hold the length header.
    EXPECT_THROW(AesDecryptText(kKey, "abc"), AesTextError);
    // A header followed by 15 bytes is not a whole number of blocks.
    EXPECT_THROW(AesDecryptText(kKey, std::string(4 + 15, 'x')), AesTextError);
}

TEST(AesText, TextThatDoesNotCarryTheLengthItClaimsIsRefused)
{
    const std::string hello = AesEncryptText(kKey, "hello"); // one block
    const std::string twoBlocks = AesEncryptText(kKey, std::string(20, 'a'));
    // Rewrites the header with a forged length, low byte first, leaving the blocks untouched.
    auto claiming = [](std::string cipher, uint32_t length) {
        for (int i = 0; i < 4; ++i)
            cipher[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        return cipher;
    };
    struct Case {
        const char *what;
        std::string cipher;
        bool refused;
    };
    // The claimed length must need exactly the blocks present: too many for them, too few, or zero
    // with a block present are all refused.
    const Case cases[] = {
        {"as made", hello, false},
        {"a full last block", claiming(hello, 16), false},
        {"one byte more than the block", claiming(hello, 17), true},
        {"about two gigabytes", claiming(hello, 0x7f000005), true},
        {"the largest length", claiming(hello, 0xffffffff), true},
        {"nothing, with a block", claiming(hello, 0), true},
        {"a block it does not claim", claiming(twoBlocks, 16), true},
        {"the empty text", std::string(4, '\0'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refused)
            EXPECT_THROW(AesDecryptText(kKey, c.cipher), AesTextError);
        else
            EXPECT_NO_THROW(AesDecryptText(kKey, c.cipher));
    }
    // With 16 claimed, the whole block comes back, so the text begins with the original five
    // bytes.
    EXPECT_EQ(AesDecryptText(kKey, claiming(hello, 16)).substr(0, 5), "hello");
}

} // namespace

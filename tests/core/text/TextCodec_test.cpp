// Base64 and Latin-1/UTF-8.
#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

namespace {

struct Base64Case {
    std::string plain;
    std::string encoded;
};

TEST(Base64, Rfc4648VectorsRoundTrip)
{
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StrToBase64(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(Base64ToStr(c.encoded), c.plain) << c.encoded;
    }
}

TEST(Base64, DecoderSkipsPaddingAnywhereAndDropsLoneCharacter)
{
    EXPECT_EQ(Base64ToStr("TW=Fu"), "Man");
    EXPECT_EQ(Base64ToStr("==TWFu=="), "Man");
    EXPECT_EQ(Base64ToStr("TWFuT"), "Man"); // a single character left over gives nothing
    EXPECT_EQ(Base64ToStr("TWE"), "Ma");
    EXPECT_EQ(Base64ToStr("TQ"), "M");
}

TEST(Base64, CharacterOutsideAlphabetIsNotSkipped)
{
    // A line break is not dropped like "=": it takes a place in its group and shifts
    // every byte after it.
    const std::string decoded = Base64ToStr("TWFu\nTWFu");
    EXPECT_EQ(decoded.substr(0, 3), "Man");
    EXPECT_NE(decoded.substr(3), "Man");
    // "\nTWF" is a group of four; the lone "u" after it gives nothing.
    EXPECT_EQ(decoded.size(), 6u);
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t len = 0; len <= all.size(); len += 37)
        EXPECT_EQ(Base64ToStr(StrToBase64(all.substr(0, len))), all.substr(0, len));
}

TEST(Latin1Utf8, ConversionTable)
{
    struct Case {
        std::string latin1;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\x7f", "\xc1\xbf"}, // DEL is widened too
        {"\xe9", "\xc3\xa9"}, // e acute
        {"\x80\xff", "\xc2\x80\xc3\xbf"},
        {"", ""},
        // Past whole words of ASCII, and at the edge of one.
        {"abcdefgh", "abcdefgh"},
        {"abcdefgh\xe5", "abcdefgh\xc3\xa5"},
        {"abcdefg\xe5xyz", "abcdefg\xc3\xa5xyz"},
        {"a long plain name, then\xe9 and more", "a long plain name, then\xc3\xa9 and more"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8);
        EXPECT_EQ(Utf8ToLatin1(c.utf8), c.latin1);
    }
}

TEST(Latin1Utf8, Utf8OutsideLatin1)
{
    EXPECT_EQ(Utf8ToLatin1("\xe2\x82\xac"), "\x80\x80\x80"); // euro sign: three 0x80
    EXPECT_EQ(Utf8ToLatin1("\xc5\x91"), "Q");                // U+0151: low eight bits
    EXPECT_EQ(Utf8ToLatin1("a\xc3"), std::string("a\xc0"));  // lead at the end takes 0
    EXPECT_EQ(Utf8ToLatin1("\x80x"), "\x80x");               // stray continuation byte
    EXPECT_EQ(Utf8ToLatin1("\xf0\x9f\x98\x80"), "\x80\x80\x80\x80");
}

TEST(Latin1Utf8, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
}

} // namespace

// The settings scrambler.
#include "core/text/StringScrambler.h"

#include <gtest/gtest.h>

namespace {

TEST(StringScrambler, OutputLengthsAndAlphabet)
{
    EXPECT_EQ(ScrambleText(""), "");
    const std::string one = ScrambleText("x");
    // One byte gives two characters. The second carries only the two leftover bits, so it is one
    // of four letters.
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NE(std::string("ABCD").find(one[1]), std::string::npos);
    // n bytes give 4 characters per whole group of three plus one more than the remaining bytes: 3
    // gives 4, 4 gives 4 + 2 = 6, and 5 gives 4 + 3 = 7.
    EXPECT_EQ(ScrambleText("abc").size(), 4u);
    EXPECT_EQ(ScrambleText("abcd").size(), 6u);
    EXPECT_EQ(ScrambleText("abcde").size(), 7u);

    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Every byte value from 0 to 255 must scramble into the 64-character alphabet above.
    for (char c : ScrambleText(all))
        EXPECT_NE(alphabet.find(c), std::string::npos);
}

TEST(StringScrambler, RoundTripAndStability)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(255 - i));
    // All 256 byte values, in prefixes of 0, 17, … up to 255 bytes, must round-trip exactly.
    for (size_t n = 0; n <= all.size(); n += 17)
        EXPECT_EQ(UnscrambleText(ScrambleText(all.substr(0, n))), all.substr(0, n));
    // The same input always gives the same output, and that output differs from the input.
    EXPECT_EQ(ScrambleText("AUTOLOGIN"), ScrambleText("AUTOLOGIN"));
    EXPECT_NE(ScrambleText("AUTOLOGIN"), "AUTOLOGIN");
}

TEST(StringScrambler, SharedPrefixSharesWholeGroups)
{
    const std::string a = ScrambleText("PASSWORD1");
    const std::string b = ScrambleText("PASSWORD2");
    // "PASSWO" (two whole groups of three bytes) are shared: 8 characters.
    EXPECT_EQ(a.substr(0, 8), b.substr(0, 8));
    EXPECT_NE(a, b);
}

TEST(StringScrambler, DamagedInputNeverFails)
{
    // Decoding damaged text returns something instead of throwing, and unharmed text still decodes
    // exactly.
    const std::string stored = ScrambleText("hello");
    // A fifth character after a whole group of four is dropped.
    EXPECT_EQ(UnscrambleText(ScrambleText("abc") + "Q"), "abc");
    // Stray characters decode as 0 instead of failing.
    EXPECT_EQ(UnscrambleText("!!!!").size(), 3u);
    EXPECT_EQ(UnscrambleText(stored), "hello");
}

} // namespace

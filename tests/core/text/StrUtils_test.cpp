// Text routines.
#include "core/text/StrUtils.h"

#include <gtest/gtest.h>

namespace {

// Matches are taken left to right without overlap, and an inserted value is not scanned again. An
// empty token leaves the source unchanged. Case-insensitive matching also folds Latin-1 accented
// letters such as 0xE9 and 0xC9.
TEST(ReplaceAll, Cases)
{
    struct Case {
        const char *source, *token, *value;
        bool caseSensitive;
        const char *expected;
    };
    const Case cases[] = {
        {"[nr] and [NR]", "[NR]", "5", false, "5 and 5"},
        {"[nr] and [NR]", "[NR]", "5", true, "[nr] and 5"},
        {"aaa", "aa", "b", false, "ba"},  // no overlap
        {"xx", "x", "xx", false, "xxxx"}, // inserted value is not scanned again
        {"", "a", "b", false, ""},
        {"abc", "", "z", false, "abc"},
        {"\xe9t\xc9", "\xc9", "E", false, "EtE"}, // accented letters fold too
        {"Hello [NAME]!", "[name]", "Ann", false, "Hello Ann!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceAll(c.source, c.token, c.value, c.caseSensitive), c.expected) << c.source;
}

// A single trailing separator adds no empty piece, but an empty piece between or before separators
// is kept. Empty text gives no pieces, and "," gives one empty piece.
TEST(SplitByChar, Cases)
{
    struct Case {
        const char *text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}}, {"abc", {"abc"}},
    };
    // The list starts with a stale entry and is reused across cases, so each call must replace its
    // contents rather than append.
    std::vector<std::string> list{"stale"};
    for (const auto &c : cases) {
        SplitByChar(c.text, ',', list);
        EXPECT_EQ(list, c.pieces) << c.text;
    }
}

TEST(Positions, CharPosStrPosMidText)
{
    // Positions are 1-based, and 0 means not found, also when the start lies past the end.
    EXPECT_EQ(CharPosFrom("abcabc", 'b', 1), 2);
    EXPECT_EQ(CharPosFrom("abcabc", 'b', 3), 5);
    EXPECT_EQ(CharPosFrom("abc", 'z', 1), 0);
    EXPECT_EQ(CharPosFrom("abc", 'a', 4), 0);

    EXPECT_EQ(StrPosFrom("abcabc", "bc", 6, 2, 1), 2);
    EXPECT_EQ(StrPosFrom("abcabc", "bc", 6, 2, 3), 5);
    // Only the first 4 characters, "abca", are searched, so "bc" from position 3 is not found.
    EXPECT_EQ(StrPosFrom("abcabc", "bc", 4, 2, 3), 0); // beyond the given text length
    EXPECT_EQ(StrPosFrom("ab", "abc", 2, 3, 1), 0);

    EXPECT_EQ(MidText("abc", 2, 10), "bc");
    // Start 0 gives an empty result rather than being clamped to 1. A length past the end is cut
    // to what remains.
    EXPECT_EQ(MidText("abc", 0, 2), "");
    EXPECT_EQ(MidText("abc", 1, 0), "");
    EXPECT_EQ(MidText("abc", 4, 1), "");
    EXPECT_EQ(MidText("abc", 2, 1), "b");
    EXPECT_EQ(MidText("", 1, 1), "");
}

TEST(StringHashCode, KnownValuesAndWrap)
{
    EXPECT_EQ(StringHashCode(""), 0);
    // h = h * 31 + byte: ((97 * 31) + 98) * 31 + 99 = 96354.
    EXPECT_EQ(StringHashCode("abc"), 96354);
    EXPECT_EQ(StringHashCode("Hello, World"), -505841268); // 31-polynomial hash wraps
    // Each byte is taken as unsigned, so 0xFF adds 255, not -1.
    EXPECT_EQ(StringHashCode("\xff"), 255);                // bytes count as 0..255
}

TEST(FormatFileSize, KilobytesAndMegabytes)
{
    // Sizes are shown in KB with one decimal below 1048576 bytes, and in MB from there.
    EXPECT_EQ(FormatFileSize(0), "0.0 KB");
    EXPECT_EQ(FormatFileSize(512), "0.5 KB");
    EXPECT_EQ(FormatFileSize(1048576), "1.0 MB");
    EXPECT_EQ(FormatFileSize(1572864), "1.5 MB");
    EXPECT_EQ(FormatFileSize(256), "0.3 KB");     // 0.25 KB: a half rounds up
    EXPECT_EQ(FormatFileSize(1310720), "1.3 MB"); // 1.25 MB
    // 1048575 bytes is 1023.999 KB. It rounds to 1024.0 but stays in KB, because the unit is
    // chosen from the byte count.
    EXPECT_EQ(FormatFileSize(1048575), "1024.0 KB");
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatFileSize(1536), "1,5 KB");
    // The expectations here assume '.', so the separator is set back to '.'.
    SetDecimalSeparator('.');
}

// Tags are stripped before entities are decoded, each entity is decoded once, and entity names
// match in any case. A lone ">" is dropped, as "x > y" shows. Unknown entities and an "&amp" with
// no semicolon stay as written.
TEST(HtmlToPlainText, Cases)
{
    const struct {
        std::string html;
        std::string plain;
    } cases[] = {
        {"a<b>c</b>d", "acd"},
        {"x > y", "x  y"},
        // What the text escaped stays text: the tags are stripped before the entities are
        // decoded, and each entity is decoded once.
        {"&lt;b&gt;x", "<b>x"},
        {"a &lt; b", "a < b"},
        {"<FONT FACE=\"Verdana\"><DIV STYLE=\"font-size: 10pt;\">om a&lt;b och c&gt;d: ok</DIV></FONT>",
         "om a<b och c>d: ok"},
        {"&amp;lt;", "&lt;"},
        {"Tom&NBSP;&Amp;&nbsp;Jerry &QUOT;", "Tom & Jerry \""},
        {"&unknown; & &amp", "&unknown; & &amp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlToPlainText(c.html), c.plain) << c.html;
}

TEST(SmallFormatters, ColorUpperFirstDashes)
{
    // The low byte is red, so 0x00FF8000 becomes #0080FF.
    EXPECT_EQ(ColorToHtml(0x0000FF), "#FF0000");
    EXPECT_EQ(ColorToHtml(0x00FF8000), "#0080FF");
    EXPECT_EQ(UpperFirst("zelvo"), "Zelvo");
    EXPECT_EQ(UpperFirst(""), "");
    // A first byte outside ASCII, such as 0xE9, is left as it is.
    EXPECT_EQ(UpperFirst("\xe9t"), "\xe9t");
    EXPECT_EQ(RemoveSpacesAndDashes(" 070-123 45 67 "), "0701234567");
}

// A valid address needs exactly one "@", a non-empty part before it, and a dot in the domain with
// text on both sides. Blanks, parentheses, colons and non-ASCII letters are rejected.
TEST(IsInvalidEmail, Table)
{
    struct Case {
        const char *text;
        bool invalid;
    };
    const Case cases[] = {
        {"a@b.c", false},   {"first.last@example.org", false},
        {"a@b.", true},     {"@b.c", true},
        {"a@@b.c", true},   {"a b@c.d", true},
        {"", true},         {"   ", true},
        {"ab.c", true},     {"a@", true},
        {"a@.bc", true},    {"a@b", true},
        {"a@bc", true},     {"a@b.c@d.e", true},
        {"\xc4@b.c", true}, // upper-case umlaut counts through the lower-casing
        {"a(b)@c.d", true}, {"a:b@c.d", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsInvalidEmail(c.text), c.invalid) << c.text;
}

TEST(CaseMapping, SameTextAndTrim)
{
    EXPECT_TRUE(SameText("Software\\Zelvo", "SOFTWARE\\zelvo"));
    EXPECT_TRUE(SameText("\xe5\xe4\xf6", "\xc5\xc4\xd6"));
    // 0xD7 and 0xF7 differ by 0x20 like the letter pairs do. They must still not be folded
    // together.
    EXPECT_FALSE(SameText("\xf7", "\xd7")); // division and multiplication signs are no letters
    EXPECT_FALSE(SameText("ab", "abc"));
    // Tab, space, CR and LF are all trimmed at both ends.
    EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
}

} // namespace

// The code page's bytes to and from the windows' text and UTF-8.
#include "core/text/AnsiText.h"

#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, CharactersOfTheCodePage)
{
    struct Case {
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"plain", QStringLiteral("plain")},
        {"\xe5\xe4\xf6 \xc9\xfc\xdf", QStringLiteral("åäö Éüß")},
        // The Swedish user's euro, quotes, dash and ellipsis: the bytes of the code page.
        {"\x80 \x84quoted\x93 \x96 \x85", QStringLiteral("€ „quoted“ – …")},
        {"\x82\x83\x86\x87\x88\x89\x8a\x8b\x8c\x8e", QStringLiteral("‚ƒ†‡ˆ‰Š‹ŒŽ")},
        {"\x91\x92\x94\x95\x97\x98\x99\x9a\x9b\x9c\x9e\x9f", QStringLiteral("‘’”•—˜™š›œžŸ")},
        // The bytes the code page leaves unassigned keep their value.
        {"\x81\x8d\x8f\x90\x9d", QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
        {std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AnsiToQString(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(QStringToAnsi(c.text), c.bytes) << c.text.toStdString();
    }
    // An empty text is empty, not null, as a name read from a list is.
    EXPECT_FALSE(AnsiToQString("").isNull());
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    const struct {
        QString text;
        std::string bytes;
    } cases[] = {
        // U+0080 is not the euro's byte: 0x80 is the euro.
        {QStringLiteral("\u0080"), "?"},
        {QStringLiteral("\u0151 \u20ac \u0416"), "? \x80 ?"},
        // One character beyond 16 bits is one "?"; a lone half of one is one too.
        {QStringLiteral("a\U0001F600b"), "a?b"},
        {QString(QChar(0xD800)) + QStringLiteral("x"), "?x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QStringToAnsi(c.text), c.bytes) << c.text.toStdString();
}

TEST(AnsiText, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    const QString text = AnsiToQString(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(QStringToAnsi(text), all);
    // The wire's own steps leave every byte as it is, so a peer sees what was typed.
    EXPECT_EQ(QStringToAnsi(AnsiToQString(Utf8ToLatin1(Latin1ToUtf8(all)))), all);
}

TEST(AnsiText, PeerUtf8BackToTheCodePage)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // What another copy of this program sends comes back byte for byte, 127 and the
    // code page's euro, quotes and dashes (sent as C2 80 and the like) included.
    EXPECT_EQ(PeerUtf8ToAnsi(Latin1ToUtf8(all)), all);
    const std::string typed = "M\xf6te \x80 \x84x\x93 \x96 \x85";
    EXPECT_EQ(PeerUtf8ToAnsi(Latin1ToUtf8(typed)), typed);
    const struct {
        std::string sent;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xc3\x85sa", "\xc5sa"},
        // A client of another kind writes the characters themselves.
        {"\xe2\x82\xac \xe2\x80\x9ex\xe2\x80\x9c \xe2\x80\x93", "\x80 \x84x\x93 \x96"},
        {"\xc5\x91 \xf0\x9f\x98\x80", "? ?"},
        // Not UTF-8: an older client's bytes, kept.
        {"\xc5sa \x80", "\xc5sa \x80"},
        {"M\xf6te \xc3\xb6", "M\xf6te \xc3\xb6"},
        {"cut \xc3", "cut \xc3"},
        {"\xe2\x82", "\xe2\x82"},
        {"\xc0\x80 overlong", "\xc0\x80 overlong"},
        {"\xed\xa0\x80 surrogate", "\xed\xa0\x80 surrogate"},
        {"\xc1\xbe", "\xc1\xbe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PeerUtf8ToAnsi(c.sent), c.bytes) << c.sent;
}

TEST(AnsiText, Utf8OrAnsi)
{
    EXPECT_EQ(Utf8OrAnsiToUtf8("F\xf6rsta \x80"), "F\xc3\xb6rsta \xe2\x82\xac");
    EXPECT_EQ(Utf8OrAnsiToUtf8("\x84quoted\x93"), "\xe2\x80\x9equoted\xe2\x80\x9c");
    // Well-formed UTF-8 is kept as it is.
    EXPECT_EQ(Utf8OrAnsiToUtf8("\xc3\xa5t \xe2\x82\xac"), "\xc3\xa5t \xe2\x82\xac");
    EXPECT_EQ(Utf8OrAnsiToUtf8(""), "");
}

} // namespace

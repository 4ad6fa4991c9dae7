// The pure rules of calls: star codes, shown numbers, caller and party texts, codec
// priorities, codec wiring and the dial-pad keys.
#include "ui/calls/CallRules.h"

#include <gtest/gtest.h>

// The cases expect a star code to start with "**" and then hold at least two digits; spaces and
// dashes between them are skipped, while a second "*", a "#", a letter or a leading "+" make it
// fail, so "** 21 - 45 6" passes but "**21*123" does not.
TEST(CallRules, StarCodes)
{
    const struct {
        const char *text;
        bool star;
    } cases[] = {
        {"**21", true}, {"**21*123", false}, {"**2", false},   {"** 2-1", true},       {"*21", false},   {"**", false},
        {"", false},    {"**2a1", false},    {"+4687", false}, {"** 21 - 45 6", true}, {"**21#", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsStarCode(c.text), c.star) << c.text;
}

// A media port must be plain decimal digits from 1 to 65535: "0", "65536" and "123456" fall
// outside that range, and a sign, a space, a letter or an empty text fail before any range check.
TEST(CallRules, MediaPortsFromTheServer)
{
    const struct {
        const char *text;
        bool port;
    } cases[] = {
        {"1", true},      {"5004", true}, {"65535", true}, {"0", false},   {"65536", false}, {"70000", false},
        {"99999", false}, {"", false},    {"-80", false},  {"80a", false}, {" 80", false},   {"123456", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsMediaPort(c.text), c.port) << c.text;
}

TEST(CallRules, NumbersShownInTheNationalForm)
{
    // The third field replaces the "+46" prefix: "+468123456" is shown as "08123456", and
    // "+4608123" becomes "08123" with no doubled "0"; a foreign "+49" number and a bare "+46" are
    // left as they are.
    const DialRules sweden{"+46", "00", "0"};
    const DialRules noNdd{"+39", "00", ""};
    const struct {
        const char *number;
        const DialRules *rules;
        const char *shown;
    } cases[] = {
        {"+468123456", &sweden, "08123456"},
        {"+4908912", &sweden, "+4908912"},
        {"+46", &sweden, "+46"},
        {"+4608123", &sweden, "08123"},
        {"+390612", &noNdd, "0612"},
        {"", &sweden, ""},
        {"133", &sweden, "133"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayNumber(c.number, *c.rules), c.shown) << c.number;
}

TEST(CallRules, CallerTextOfANumberCall)
{
    const DialRules rules{"+46", "00", "0"};
    const QString unknown = QStringLiteral("Unknown caller");
    // The phonebook matches numbers in their "+" form; without an entry it gives the
    // number back.
    const auto phonebook = [](const std::string &number) {
        return number == "+468123" ? QStringLiteral("Anna (Mobile)") : QString::fromStdString(number);
    };
    // An empty number gives the fallback text whatever the flag says.
    EXPECT_EQ(CallerText("", rules, true, phonebook, unknown), unknown);
    // With the flag false the phonebook is not asked, so only the national form "08123" comes
    // back.
    EXPECT_EQ(CallerText("+468123", rules, false, phonebook, unknown), QStringLiteral("08123"));
    EXPECT_EQ(CallerText("+468123", rules, true, phonebook, unknown), QStringLiteral("Anna (Mobile)"));
    // When the phonebook hands the number back unchanged, it is still shown in national form, so
    // "+4699" appears as "099".
    EXPECT_EQ(CallerText("+4699", rules, true, phonebook, unknown), QStringLiteral("099"));
    // An empty phonebook function gives the same result as a phonebook with no entry.
    EXPECT_EQ(CallerText("+4699", rules, true, {}, unknown), QStringLiteral("099"));
}

TEST(CallRules, UserPartyLinksTheUidAndEscapesTheName)
{
    // The uid goes into the href, and the name is HTML-escaped so that markup in it appears as
    // text.
    EXPECT_EQ(UserPartyText(4711, "bob"), QStringLiteral("<a href=\"4711\">bob</a>"));
    EXPECT_EQ(UserPartyText(5, "<b>x&y</b>"), QStringLiteral("<a href=\"5\">&lt;b&gt;x&amp;y&lt;/b&gt;</a>"));
}

TEST(CallRules, CodecPriorityAndChoice)
{
    const struct {
        int pref, priority, choice;
    } cases[] = {{1, 120, 1}, {2, 110, 2}, {0, 100, 1}, {3, 100, 1}, {-1, 100, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(CodecPriority(c.pref), c.priority) << c.pref;
        EXPECT_EQ(PreferredCodecChoice(c.pref), c.choice) << c.pref;
    }
    // The result depends on the first flag first: when it is false the answer is ALaw whatever the
    // second flag is; when it is true, the second flag picks Unchanged (true) or Ilbc (false).
    EXPECT_EQ(WireCodecChoice(true, true), CallCodecWiring::Unchanged);
    EXPECT_EQ(WireCodecChoice(true, false), CallCodecWiring::Ilbc);
    EXPECT_EQ(WireCodecChoice(false, false), CallCodecWiring::ALaw);
    EXPECT_EQ(WireCodecChoice(false, true), CallCodecWiring::ALaw);
}

TEST(CallRules, DialPadKeys)
{
    const struct {
        int key, dtmf;
        char dial;
    } cases[] = {{0, 0, '0'},    {5, 5, '5'}, {9, 9, '9'}, {100, 10, '*'},
                 {101, 11, '#'}, {10, -1, 0}, {-1, -1, 0}, {102, -1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(DtmfForKey(c.key), c.dtmf) << c.key;
        EXPECT_EQ(DialCharForKey(c.key), c.dial) << c.key;
    }
}

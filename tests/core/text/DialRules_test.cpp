// The dialling rules and the number check that the SMS and call-forward dialogs share.
#include "core/text/DialRules.h"
#include "core/text/StrUtils.h"

#include <gtest/gtest.h>

TEST(DialRules, RewritesTypedNumbers)
{
    const DialRules sweden{"+46", "00", "0"};
    const DialRules noNational{"+1", "011", ""};
    struct Case {
        const char *typed;
        const DialRules *rules;
        const char *expected;
    };
    const Case cases[] = {
        {"070-123 45", &sweden, "+467012345"},
        {"0046 8 123", &sweden, "+468123"},
        {"+44 20", &sweden, "+4420"},
        {"0", &sweden, "0"},     // the national prefix alone is left as typed
        {"00", &sweden, "+460"}, // too short for the international prefix
        {"5551234", &noNational, "+15551234"},
        {"01144", &noNational, "+44"},
        {"", &sweden, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplyDialPrefixes(RemoveSpacesAndDashes(c.typed), *c.rules), c.expected) << c.typed;
}

TEST(DialRules, ChecksTheInternationalForm)
{
    struct Case {
        const char *number;
        bool valid;
    };
    const Case cases[] = {{"+", false},    {"+a", false}, {"+1", true},   {"+4670x", false},
                          {"4670", false}, {"", false},   {"++1", false}, {"+467012345", true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsValidPhoneNumber(c.number), c.valid) << c.number;
}

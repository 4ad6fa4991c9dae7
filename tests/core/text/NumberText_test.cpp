// Reading integer texts.
#include "core/text/NumberText.h"

#include "core/text/StrUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

// Texts may carry a sign, surrounding blanks, and a "$", "0x" or "0X" hex prefix. Hex up to 32
// bits is read as the signed bit pattern, so 0xFFFFFFFF is -1. Decimal outside the int32 range,
// hex over 32 bits, bare prefixes and trailing characters give no value. The sign also applies to
// hex, so "-$10" is -16.
TEST(TextToInt, DecimalAndHexadecimalTexts)
{
    const struct {
        const char *text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"$10", 16},
        {"0x7FFFFFFF", INT32_MAX},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"0xFFFFFFFF", -1},
        {"-$10", -16},
        {"0X1f", 31},
        {"$123456789", std::nullopt},
        {"0x1FFFFFFFF", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

// A double whose decimal text is exactly a tie rounds as that tie, away from zero, even when it is
// stored just below. So 2.675 gives 2.68, while 2.6749 still gives 2.67.
TEST(FormatFloatFixed, HalvesRoundAwayFromZeroOnTheDecimalValue)
{
    struct Case {
        double value;
        int decimals;
        const char *text;
    };
    // A result that rounds to zero never shows a minus sign. Negative decimals act as none, and
    // 1e21 is written out in full rather than in exponent form.
    const Case cases[] = {
        // ties, both signs
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {0.25, 1, "0.3"},
        {1.25, 1, "1.3"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {-0.005, 2, "-0.01"},
        // stored just below the tie, meant as the tie
        {2.675, 2, "2.68"},
        {-2.675, 2, "-2.68"},
        {1.005, 2, "1.01"},
        {0.35, 1, "0.4"},
        {1.15, 1, "1.2"},
        // just below a tie in decimal too, and above one
        {0.1249999, 2, "0.12"},
        {0.12500001, 2, "0.13"},
        {2.6749, 2, "2.67"},
        // carries through nines into a new digit
        {9.995, 2, "10.00"},
        {-99.95, 1, "-100.0"},
        {0.96, 0, "1"},
        // zero keeps no sign
        {0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {-0.004, 2, "0.00"},
        {-1e-17, 2, "0.00"},
        {5e-324, 1, "0.0"},
        // padding and plain values
        {12.5, 2, "12.50"},
        {0.1 + 0.2, 2, "0.30"},
        {0.3, 5, "0.30000"},
        {123.456, 0, "123"},
        {7, -1, "7"},
        {1e21, 2, "1000000000000000000000.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;

    // The separator is global, so it is saved first and restored before the infinity check and any
    // later test.
    const char separator = DecimalSeparator();
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatFloatFixed(2.675, 2), "2,68");
    // With no decimals, no separator appears at all.
    EXPECT_EQ(FormatFloatFixed(3, 0), "3");
    SetDecimalSeparator(separator);
    EXPECT_EQ(FormatFloatFixed(std::numeric_limits<double>::infinity(), 2), "INF");
}

} // namespace

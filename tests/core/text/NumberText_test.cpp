// Reading integer texts.
#include "core/text/NumberText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(TextToInt, DecimalAndHexadecimalTexts)
{
    const struct {
        const char *text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},          {"12", 12},     {"-5", -5},          {"+7", 7},
        {" 42 ", 42},      {"$10", 16},    {"0x7FFFFFFF", INT32_MAX},
        {"2147483647", INT32_MAX},         {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},      {"12abc", std::nullopt},
        {"", std::nullopt},                {"-", std::nullopt}, {"1 2", std::nullopt},
        {"$", std::nullopt},               {"0x", std::nullopt},
        {"0xFFFFFFFF", -1},                {"-$10", -16}, {"0X1f", 31},
        {"$123456789", std::nullopt},      {"0x1FFFFFFFF", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

} // namespace

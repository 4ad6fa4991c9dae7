// The calling code in a locale's telephone prefix text.
#include "platform/LocaleInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleInfo, CallingCodeIsTheWholeNumber)
{
    // Leading zeros are dropped, so "0046" gives 46; text that is empty, holds a letter or a plus
    // sign, is zero, or has five digits gives no code.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"46", 46},
        {"358", 358},
        {"1", 1},
        {"0046", 46},
        {"", std::nullopt},
        {"4a", std::nullopt},
        {"+46", std::nullopt},
        {"0", std::nullopt},
        {"12345", std::nullopt},
    };
    // The input text goes into the failure message, so a failing case names itself.
    for (const auto &[text, code] : cases)
        EXPECT_EQ(platform::parseCallingCode(text), code) << text;
}

} // namespace

#pragma once
// What the user's locale says about telephone numbers.

#include <optional>
#include <string_view>

namespace platform {

// The country calling code of the telephone locale (LC_TELEPHONE), "46" for Sweden; nothing
// when the locale names none or not a number.
std::optional<int> localeCallingCode();

// The calling code in a locale's text: one to four digits, nothing else.
std::optional<int> parseCallingCode(std::string_view text);

} // namespace platform

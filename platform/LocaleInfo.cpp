// The locale's telephone facts; see LocaleInfo.h.
#include "platform/LocaleInfo.h"

#include <langinfo.h>

namespace platform {

std::optional<int> parseCallingCode(std::string_view text)
{
    // Calling codes have at most three digits; four leaves room for a leading zero.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int code = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code > 0 ? std::optional<int>(code) : std::nullopt;
}

std::optional<int> localeCallingCode()
{
    const char *prefix = ::nl_langinfo(_NL_TELEPHONE_INT_PREFIX);
    return prefix ? parseCallingCode(prefix) : std::nullopt;
}

} // namespace platform

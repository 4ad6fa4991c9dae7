// Dialling rules; see DialRules.h.
#include "core/text/DialRules.h"

#include <algorithm>

// For example, with origin "+46", idd "00" and ndd "0": "0046701" becomes "+46701", and "0701234"
// becomes "+46701234".
std::string ApplyDialPrefixes(std::string_view number, const DialRules &rules)
{
    std::string result(number);
    if (result.empty())
        return result;
    // The number must be longer than the prefix, so a bare "00" stays as typed instead of becoming
    // "+".
    if (!rules.idd.empty() && rules.idd.size() < result.size() && result.starts_with(rules.idd))
        result.replace(0, rules.idd.size(), "+");
    // With no national prefix, the empty prefix matches every number not yet in "+" form, and the
    // origin is simply put in front; a number no longer than ndd is left alone.
    if (!result.starts_with('+') && rules.ndd.size() < result.size()
        && (rules.ndd.empty() || result.starts_with(rules.ndd)))
        result.replace(0, rules.ndd.size(), rules.origin);
    return result;
}

bool IsValidPhoneNumber(std::string_view number)
{
    return number.size() >= 2 && number.front() == '+'
           && std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

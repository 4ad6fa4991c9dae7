#pragma once
// The dialling rules that turn a typed telephone number into the "+" form the server
// takes, and the check that a number is in that form. Blanks and dashes are removed by
// the caller first (RemoveSpacesAndDashes).

#include <string>
#include <string_view>

struct DialRules {
    std::string origin; // the home country code in "+" form, "+46"
    std::string idd;    // the international prefix, "00"
    std::string ndd;    // the national prefix, "0"; empty when the country has none
};

// A leading international prefix becomes "+"; then a number not in "+" form has its
// national prefix (or, without one, nothing) replaced by the origin. Empty stays empty.
std::string ApplyDialPrefixes(std::string_view number, const DialRules &rules);
// "+" followed by at least one decimal digit and nothing else.
bool IsValidPhoneNumber(std::string_view number);

#pragma once
// Numbers in protocol texts: strict reading of decimal integers and floats, and the
// general float format of outgoing values. The float routines follow the process-wide
// decimal separator (StrUtils.h), never the C locale.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised where a caller relies on a value being a number and it is not.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decimal integer with an optional sign and nothing else, within 32 bits.
bool TryStrToInt(std::string_view text, int32_t &value);
// As TryStrToInt; raises ConvertError for anything else.
int32_t StrToInt(std::string_view text);

// The integer texts of stored files and the branding archive: decimal, or hexadecimal
// after "$" or "0x" (up to eight digits, taken as the 32-bit pattern, so "0xFFFFFFFF" is
// -1), with an optional sign and blanks around it. Nothing for anything else.
std::optional<int32_t> TextToInt(std::string_view text);

// Digits with at most one decimal separator (the process-wide one), an optional sign
// and an optional exponent ("1,5", "-2.5E3"); nothing else, finite values only.
bool TryStrToFloat(std::string_view text, float &value);

// General format with up to 15 significant digits of the value's exact binary value
// (0.1f gives "0.100000001490116", 2.5f gives "2.5"), fixed notation unless the
// value has more than 15 integral digits or is below 0.00001, then "1.5E-7" style;
// the process-wide decimal separator.
std::string FloatToStrGeneral(double value);

// Fixed notation with exactly decimals digits after the process-wide decimal separator
// (the "0.0" and "0.00" forms of sizes and amounts). A half rounds away from zero, judged
// on the shortest decimal text of the value: 0.125 gives "0.13", 2.675 gives "2.68",
// -0.125 gives "-0.13". A value that rounds to zero has no minus sign. Every shown
// number with fixed decimals goes through here.
std::string FormatFloatFixed(double value, int decimals);

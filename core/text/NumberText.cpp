// Number reading and writing for protocol texts; see NumberText.h.
#include "core/text/NumberText.h"

#include "core/text/StrUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Fails without touching value, so a caller's default survives a bad text.
bool TryStrToInt(std::string_view text, int32_t &value)
{
    // from_chars takes a "-" but no "+"; a "+" may stand only in front of digits.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    // Parsing into a local first leaves value unchanged when from_chars reports out of range, as
    // for "2147483648".
    int32_t result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    value = result;
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

// The text is rebuilt into a plain "." form for from_chars; any character outside the allowed set
// ends the parse with false.
bool TryStrToFloat(std::string_view text, float &value)
{
    const char separator = DecimalSeparator();
    std::string plain;
    plain.reserve(text.size());
    bool sawSeparator = false;
    bool sawDigit = false;
    bool sawExponent = false;
    // Each accepted character is appended to plain, so at i > 0 plain is never empty when its last
    // character is read.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            sawDigit = true;
            plain += c;
        } else if (c == separator && !sawSeparator && !sawExponent) {
            sawSeparator = true;
            plain += '.';
        } else if ((c == 'e' || c == 'E') && sawDigit && !sawExponent) {
            sawExponent = true;
            plain += 'e';
        } else if ((c == '-' || c == '+') && (i == 0 || plain.back() == 'e')) {
            plain += c;
        } else {
            return false;
        }
    }
    // A text with no digit, such as "-" or ",", is refused here; "1e" passes this check but fails
    // below, where from_chars stops before the bare 'e'.
    if (!sawDigit)
        return false;
    // from_chars is locale-independent but takes no leading "+".
    std::string_view view = plain;
    if (view.front() == '+')
        view.remove_prefix(1);
    float result = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), result);
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

// Builds the text from the digit string and decimal exponent of "%.14e": 2.5 gives digits "25" and
// exponent 0, so "2.5".
std::string FloatToStrGeneral(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // 15 significant digits and the decimal exponent of the first one.
    char buffer[40];
    // "%.14e" means one digit before the point and 14 after, so 15 significant digits, already
    // rounded by printf.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    const char *p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    // p now points at the 'e', so the exponent starts after it, sign included ("+02" gives 2).
    const int exponent = std::atoi(p + 1);
    // Trailing zeros are dropped, but at least one digit stays: 100 keeps "1" with exponent 2.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const char separator = DecimalSeparator();
    std::string out = value < 0 ? "-" : "";
    // Example: 1.5e-7 has exponent -7 and becomes "1.5E-7"; a value of 1e15 or more becomes
    // "1E15".
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += separator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += separator;
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // Exponent 2 means three integral digits: 100 with digits "1" is padded to "100", and
        // 123.5 splits into "123" and "5".
        const size_t integral = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= integral) {
            out += digits;
            out.append(integral - digits.size(), '0');
        } else {
            out.append(digits, 0, integral);
            out += separator;
            out.append(digits, integral);
        }
    }
    return out;
}

// Rounds by hand on the decimal digits of the shortest round-trip text, not on the binary value,
// and writes the process-wide separator instead of the C locale's.
std::string FormatFloatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return FloatToStrGeneral(value);
    if (decimals < 0)
        decimals = 0;
    // Rounding works on the shortest text that reads back as the value, the decimal a
    // user or the server meant: 2.675 is stored just below the tie, yet shows as 2.68.
    char buffer[400]; // room for the longest double in fixed notation
    // Fixed format without a precision gives the shortest text that reads back as the same double;
    // the sign is left out and added at the end.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    // On failure the view is empty, and the method then produces all-zero digits.
    const std::string_view shortest(buffer, error == std::errc() ? static_cast<size_t>(end - buffer) : 0);
    const size_t point = shortest.find('.');
    std::string digits(shortest.substr(0, point)); // integral digits, then the kept decimals
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : shortest.substr(point + 1);
    const auto kept = static_cast<size_t>(decimals);
    digits.append(fraction.substr(0, kept));
    // Missing decimals are padded with zeros: 100 with two decimals has no fraction and gives
    // "10000".
    digits.append(kept - std::min(kept, fraction.size()), '0');

    // Half away from zero: the first dropped digit alone decides, as the sign is apart.
    if (fraction.size() > kept && fraction[kept] >= '5') {
        // Carries upward through the 9s: 9.96 with one decimal turns "99" into "00", then prefixes
        // '1' to make "100", which is written as "10.0".
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    // The kept decimals are always the last kept digits, so the integral part is whatever comes
    // before them.
    const size_t integralDigits = digits.size() - kept; // one more after a carry out of 9s

    std::string out;
    // A value that rounds to zero has no minus sign.
    if (std::signbit(value) && digits.find_first_not_of('0') != std::string::npos)
        out += '-';
    out.append(digits, 0, integralDigits);
    if (kept > 0) {
        out += DecimalSeparator();
        out.append(digits, integralDigits, kept);
    }
    return out;
}

// Trims first, then reads sign, then prefix; the result is either the full 32-bit value or
// nothing.
std::optional<int32_t> TextToInt(std::string_view text)
{
    const std::string trimmed = TrimText(text);
    std::string_view digits = trimmed;
    bool negative = false;
    // A single sign only: from_chars into an unsigned type refuses a second '-' or '+', so "--5"
    // fails.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // Needs a digit after "0x"; a bare "0x" falls through to decimal, where parsing stops at the
    // 'x' and the text is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.remove_prefix(1);
    }
    // More than eight hexadecimal digits cannot fit in 32 bits and is refused instead of
    // truncated.
    if (digits.empty() || (base == 16 && digits.size() > 8))
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // Hexadecimal is a bit pattern: "$FFFFFFFF" is -1, and the minus is applied by unsigned
    // negation, so "-$1" is also -1.
    if (base == 16) {
        const auto bits = static_cast<uint32_t>(value);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is not;
    // larger decimal texts already fail in from_chars as out of range.
    if (value > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

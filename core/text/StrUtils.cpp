// Text routines on Latin-1 byte strings; see StrUtils.h for the contracts.
#include "core/text/StrUtils.h"

#include "core/text/NumberText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// Read by the float routines of NumberText; relaxed ordering is enough because it is a single char
// with no other data tied to it.
std::atomic<char> g_decimalSeparator{'.'};

// Latin-1 lower-case letters, skipping 0xF7, the division sign; 0xFF is outside the range and
// stays as it is.
bool isLatin1Lower(unsigned char c) { return c >= 0xE0 && c <= 0xFE && c != 0xF7; }
// Latin-1 upper-case letters, skipping 0xD7, the multiplication sign; each one is exactly 0x20
// below its lower-case partner.
bool isLatin1Upper(unsigned char c) { return c >= 0xC0 && c <= 0xDE && c != 0xD7; }

} // namespace

// ASCII and Latin-1 letters both move by 0x20; 0xDF (sharp s) and 0xFF have no partner in the
// ranges and come back unchanged.
unsigned char AnsiUpperChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || isLatin1Lower(c))
        return static_cast<unsigned char>(c - 0x20);
    return c;
}

unsigned char AnsiLowerChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || isLatin1Upper(c))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

// Works byte by byte, so the result has the same length as the input; ReplaceAll depends on that.
std::string AnsiUpperCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    return out;
}

std::string AnsiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
    return out;
}

// Byte-wise comparison after upper-case folding: "\xE4" matches "\xC4", and texts of different
// length never match.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AnsiUpperChar(static_cast<unsigned char>(a[i])) != AnsiUpperChar(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Every byte at or below the space (tabs, line breaks, NUL) counts as blank; an all-blank text
// gives an empty string.
std::string TrimText(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

// Defaults to '.'; all threads see the last value set, with no ordering against other memory.
char DecimalSeparator() { return g_decimalSeparator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) { g_decimalSeparator.store(separator, std::memory_order_relaxed); }

// Replaces every non-overlapping match from left to right; the replacement is not searched again,
// so ReplaceAll("aa", "a", "aa", true) gives "aaaa".
std::string ReplaceAll(std::string_view source, std::string_view token, std::string_view value, bool caseSensitive)
{
    // An empty token would match everywhere, so the source is returned unchanged.
    if (source.empty())
        return {};
    if (token.empty())
        return std::string(source);

    std::string foldedSource;
    std::string foldedToken;
    std::string_view haystack = source;
    std::string_view needle = token;
    // The search runs on folded copies while the pieces are copied from the original source;
    // upper-casing keeps every byte in place, so the positions line up.
    if (!caseSensitive) {
        foldedSource = AnsiUpperCase(source);
        foldedToken = AnsiUpperCase(token);
        haystack = foldedSource;
        needle = foldedToken;
    }

    std::string out;
    out.reserve(source.size());
    size_t from = 0;
    for (;;) {
        const size_t hit = haystack.find(needle, from);
        if (hit == std::string_view::npos)
            break;
        out.append(source.substr(from, hit - from));
        out.append(value);
        // Searching again after the whole match makes "aaa" with token "aa" replace only once.
        from = hit + needle.size();
    }
    out.append(source.substr(from));
    return out;
}

// target is emptied first; empty items between separators and at the start are kept, but a
// trailing separator adds none: "a,,b," gives "a", "", "b", and empty text gives no items.
void SplitByChar(std::string_view text, char separator, std::vector<std::string> &target)
{
    target.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            target.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        target.emplace_back(text.substr(start));
}

// 1-based positions with 0 for not found: "abcb" with 'b' from 3 gives 4; a start below 1 counts
// as 1.
int CharPosFrom(std::string_view text, char ch, int start)
{
    if (start < 1)
        start = 1;
    if (static_cast<size_t>(start) > text.size())
        return 0;
    const size_t hit = text.find(ch, static_cast<size_t>(start - 1));
    return hit == std::string_view::npos ? 0 : static_cast<int>(hit + 1);
}

// Searches only in the first textLength bytes (capped by the real size), and a match must lie
// wholly inside them; only the first patternLength bytes of pattern are used.
int StrPosFrom(std::string_view text, std::string_view pattern, int textLength, int patternLength, int start)
{
    if (start < 1)
        start = 1;
    if (textLength < 0 || patternLength <= 0)
        return 0;
    const size_t length = std::min(static_cast<size_t>(textLength), text.size());
    const size_t patLength = std::min(static_cast<size_t>(patternLength), pattern.size());
    if (patLength == 0 || static_cast<size_t>(start) > length)
        return 0;
    const std::string_view window = text.substr(0, length);
    const size_t hit = window.find(pattern.substr(0, patLength), static_cast<size_t>(start - 1));
    return hit == std::string_view::npos ? 0 : static_cast<int>(hit + 1);
}

// 1-based start, with count cut at the end of the text: "hello" with 2 and 10 gives "ello"; a
// start past the end or a count of 0 or less gives an empty string.
std::string MidText(std::string_view text, int start, int count)
{
    if (text.empty() || start < 1)
        return {};
    const long long length = static_cast<long long>(text.size());
    long long n = count;
    // Working in long long keeps start + count from overflowing int for a large count.
    if (start + n - 1 > length)
        n = length - start + 1;
    if (n <= 0)
        return {};
    return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

// h = h * 31 + byte in unsigned arithmetic, wrapping on overflow, then read as signed; bytes are
// unsigned, so "ab" gives 97 * 31 + 98 = 3105.
int32_t StringHashCode(std::string_view text)
{
    uint32_t hash = 0;
    for (unsigned char b : text)
        hash = hash * 31u + b;
    return static_cast<int32_t>(hash);
}

// Example: 1536 bytes gives "1.5 KB" and 1048576 bytes gives "1.0 MB"; anything below one
// megabyte, including 0, is shown in KB.
std::string FormatFileSize(int32_t byteCount)
{
    const double kilobytes = byteCount / 1024.0;
    const double megabytes = kilobytes / 1024.0;
    if (megabytes >= 1.0)
        return FormatFloatFixed(megabytes, 1) + " MB";
    return FormatFloatFixed(kilobytes, 1) + " KB";
}

// Single pass, so an '&' already in the text becomes "&amp;" and an entity written by the escape
// is never escaped again.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Two passes: the first drops tags, the second decodes the five known entities; the order keeps
// decoded "<" as text.
std::string HtmlToPlainText(std::string_view html)
{
    // The tags go first: an escaped "<" of the text must not open a tag once decoded.
    std::string text;
    text.reserve(html.size());
    // Counts open '<' not yet closed; text is kept only when no tag is open, so "x<b>y</b>" gives
    // "xy".
    int depth = 0;
    for (const char c : html) {
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth <= 0) {
            text.push_back(c);
            // A stray '>' drives depth below zero; resetting it on the next kept character stops
            // that from hiding later tags.
            depth = 0;
        }
    }

    // Each entity is decoded once, left to right, as a browser reads them: "&amp;lt;" is
    // the text "&lt;".
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
    };
    std::string out;
    out.reserve(text.size());
    const std::string_view rest(text);
    for (size_t i = 0; i < rest.size();) {
        // Entity names match in any letter case through SameText ("&AMP;" also gives '&'); near
        // the end the shorter substring simply fails to match.
        const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto &known) {
            return rest[i] == '&' && SameText(rest.substr(i, known.first.size()), known.first);
        });
        if (entity != std::end(kEntities)) {
            out.push_back(entity->second);
            i += entity->first.size();
        } else {
            out.push_back(rest[i++]);
        }
    }
    return out;
}

// Red sits in the low byte, so 0x0000FF gives "#FF0000"; bits above the third byte are ignored,
// and the eight-byte buffer holds '#', six digits and the terminator.
std::string ColorToHtml(uint32_t color)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu);
    return buffer;
}

// Only an ASCII letter in the first byte is changed; a Latin-1 first letter stays as it is.
std::string UpperFirst(std::string_view text)
{
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 0x20);
    return out;
}

// Returns true for a refused address: blank text, a refused character, anything other than exactly
// one '@' with text on both sides, or a domain with no inner dot.
bool IsInvalidEmail(std::string_view text)
{
    if (TrimText(text).empty())
        return true;
    // Lower-cased so that upper-case umlauts are caught too; a space anywhere, even leading, is
    // refused through kRefused, while tabs are not.
    const std::string lower = AnsiLowerCase(text);
    // a-umlaut, o-umlaut, u-umlaut and sharp s in Latin-1
    static constexpr std::string_view kRefused = " \xE4\xF6\xFC\xDF[]():";
    if (lower.find_first_of(kRefused) != std::string::npos)
        return true;
    // at can be neither 0 nor the last index, so both the local part and the domain are non-empty.
    const size_t at = lower.find('@');
    if (at == std::string::npos || at == 0 || at == lower.size() - 1)
        return true;
    if (lower.find('@', at + 1) != std::string::npos)
        return true;
    const std::string_view domain = std::string_view(lower).substr(at + 1);
    if (domain.size() < 2 || domain.find('.') == std::string_view::npos || domain.front() == '.'
        || domain.back() == '.')
        return true;
    return false;
}

// Neither character has a case, so the case-insensitive replace removes exactly the ASCII spaces
// and dashes.
std::string RemoveSpacesAndDashes(std::string_view text)
{
    return ReplaceAll(ReplaceAll(text, " ", "", false), "-", "", false);
}

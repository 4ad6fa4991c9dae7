// Plain-name checks for names from outside.

#include "platform/OfferedName.h"

namespace platform {
namespace {

constexpr size_t kMaxFileNameBytes = 255;
constexpr const char *kFallbackName = "received_file";

bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The C1 controls U+0080..U+009F (what bytes 0x80-0x9F of a Latin-1 name become), and
// the bidirectional-text controls U+061C, U+200E, U+200F, U+202A..U+202E and
// U+2066..U+2069, in UTF-8.
bool holdsUnicodeControl(std::string_view name)
{
    // Checks each byte position for the start of one of the listed sequences. The i + 1 and i + 2
    // bounds stop a sequence cut off at the end from being read past the name.
    for (size_t i = 0; i < name.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(name[k]); };
        if (at(i) == 0xC2 && i + 1 < name.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
            return true;
        if (at(i) == 0xD8 && i + 1 < name.size() && at(i + 1) == 0x9C)
            return true;
        if (at(i) != 0xE2 || i + 2 >= name.size())
            continue;
        const unsigned char b = at(i + 1), c = at(i + 2);
        if ((b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE)))
            || (b == 0x81 && c >= 0xA6 && c <= 0xA9))
            return true;
    }
    return false;
}

} // namespace

bool isPlainFileName(std::string_view name)
{
    // The byte limit is checked on the raw name, so a UTF-8 name of many multi-byte characters can
    // fail it with fewer than 255 characters.
    if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || isControlByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string SafeOfferedName(std::string_view offered)
{
    // Both separators count, so "a\\b/c.txt" and "c:\\x\\c.txt" both give "c.txt". A name ending
    // in a separator leaves an empty part, which fails isPlainFileName and gives the fallback.
    const size_t slash = offered.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? offered : offered.substr(slash + 1);
    if (!isPlainFileName(name) || !isUtf8(name) || holdsUnicodeControl(name))
        return kFallbackName;
    return std::string(name);
}

bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // Only the second byte's range changes by lead byte. E0 needs A0..BF (no overlong 3-byte
        // forms), ED needs 80..9F (no surrogates), F0 needs 90..BF (no overlong 4-byte forms) and
        // F4 needs 80..8F (nothing above U+10FFFF). Leads C0, C1 and F5..FF are refused outright.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused. Example: a lone C3 at the end.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

std::string TemporaryTemplateFor(std::string_view path, std::string_view prefix)
{
    static constexpr std::string_view kSuffix = ".XXXXXX";
    // With no "/" the folder is "."; with a "/" only at the start it is "/". Example:
    // "/home/u/x.txt" gives "/home/u/.x.txt.XXXXXX".
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
                                    : slash == 0                    ? std::string_view("/")
                                                                    : path.substr(0, slash);
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // With the default prefix, room is 255 - 1 - 7 = 247 bytes for the name.
    const size_t room = kMaxFileNameBytes - prefix.size() - kSuffix.size();
    if (base.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base = base.substr(0, cut);
    }
    std::string out(folder);
    // folder is never empty, so back() is always valid.
    if (out.back() != '/')
        out += '/';
    return out.append(prefix).append(base).append(kSuffix);
}

} // namespace platform

// Plain-name checks for names from outside.

#include "platform/OfferedName.h"

namespace platform {
namespace {

constexpr size_t kMaxFileNameBytes = 255;
constexpr const char *kFallbackName = "received_file";

bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069 in UTF-8.
bool holdsBidiControl(std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(name[k]); };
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
    if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || isControlByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string SafeOfferedName(std::string_view offered)
{
    const size_t slash = offered.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? offered : offered.substr(slash + 1);
    if (!isPlainFileName(name) || holdsBidiControl(name))
        return kFallbackName;
    return std::string(name);
}

} // namespace platform

#pragma once
// Tolerant reading of the children of a list entry (BUDDY, USER) sent by the server:
// a missing child or one that is not a decimal integer reads -1, names are Base64 and
// then UTF-8, held as the code page's single-byte text and cut to kMaxNameBytes. Bad
// input never raises here.

#include "core/protocol/ObjEventTag.h"
#include "core/text/AnsiText.h"
#include "core/text/NumberText.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace contacts_detail {

// The value of one child (none: missing) as an integer; false when missing or not one.
[[gnu::always_inline]] inline bool TryIntValue(const TObjEventTag *child, int32_t &value)
{
    if (!child)
        return false;
    const std::string_view text = child->Value();
    // Short plain numbers (every id, status, gender and age the server sends) without
    // the general routine: up to nine digits cannot overflow.
    if (const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0; text.size() > sign && text.size() <= 9) {
        int32_t number = 0;
        size_t i = sign;
        for (; i < text.size(); ++i) {
            const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
            if (digit > 9)
                break;
            number = number * 10 + static_cast<int32_t>(digit);
        }
        if (i == text.size()) {
            value = sign ? -number : number;
            return true;
        }
    }
    return TryStrToInt(text, value);
}

// The value of one child (none: missing) as an integer; -1 when missing or not one.
inline int32_t IntValue(const TObjEventTag *child)
{
    int32_t value = -1;
    return TryIntValue(child, value) ? value : -1;
}

// The bytes of one child's value Base64-decoded, then (with utf8) UTF-8 to Latin-1, at
// most kMaxNameBytes, into bytes (which a loop over many entries reuses); empty when the
// child is missing.
inline void NameBytes(const TObjEventTag *child, bool utf8, std::string &bytes)
{
    if (!child || child->Value().empty()) { // no name given (most display names): nothing to decode
        bytes.clear();
        return;
    }
    DecodeNameInto(child->Value(), true, utf8, bytes);
}

inline int32_t ChildInt(const TObjEventTag &tag, std::string_view name) { return IntValue(tag.FindChild(name)); }

// Base64-decoded, then (with utf8) UTF-8 to Latin-1; empty when missing.
inline QString ChildName(const TObjEventTag &tag, std::string_view name, bool utf8)
{
    const TObjEventTag *child = tag.FindChild(name);
    if (!child)
        return QString();
    std::string bytes;
    NameBytes(child, utf8, bytes);
    return AnsiToQString(bytes); // empty, not null
}

} // namespace contacts_detail

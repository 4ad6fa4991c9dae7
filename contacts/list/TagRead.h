#pragma once
// Tolerant reading of the children of a list entry (BUDDY, USER) sent by the server:
// a missing child or one that is not a decimal integer reads -1, names are Base64 and
// then UTF-8, held as Latin-1 text. Bad input never raises here.

#include "core/protocol/ObjEventTag.h"
#include "core/text/NumberText.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace contacts_detail {

inline int32_t ChildInt(const TObjEventTag &tag, std::string_view name)
{
    const TObjEventTag *child = tag.FindChild(name);
    int32_t value = -1;
    if (!child || !TryStrToInt(child->Value(), value))
        return -1;
    return value;
}

inline bool HasIntChild(const TObjEventTag &tag, std::string_view name)
{
    const TObjEventTag *child = tag.FindChild(name);
    int32_t value = -1;
    return child && TryStrToInt(child->Value(), value);
}

// Base64-decoded, then (with utf8) UTF-8 to Latin-1; empty when missing.
inline QString ChildName(const TObjEventTag &tag, std::string_view name, bool utf8)
{
    const std::string text = tag.GetChildStrB64Utf8(name, true, utf8);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace contacts_detail

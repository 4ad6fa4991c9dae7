#pragma once
// Tolerant reading of the children of a list entry (BUDDY, USER) sent by the server:
// a missing child or one that is not a decimal integer reads -1, names are Base64 and
// then UTF-8, held as Latin-1 text. Bad input never raises here.

#include "core/protocol/ObjEventTag.h"
#include "core/text/NumberText.h"
#include "core/text/TextCodec.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace contacts_detail {

// The value of one child (none: missing) as an integer; -1 when missing or not one.
inline int32_t IntValue(const TObjEventTag *child)
{
    int32_t value = -1;
    if (!child || !TryStrToInt(child->Value(), value))
        return -1;
    return value;
}

// The value of one child Base64-decoded, then (with utf8) UTF-8 to Latin-1; empty when
// missing. The bytes pass through scratch, which a loop over many entries reuses.
inline QString NameValue(const TObjEventTag *child, bool utf8, std::string &scratch)
{
    if (!child)
        return QString();
    Base64DecodeInto(child->Value(), scratch);
    if (utf8)
        Utf8ToLatin1InPlace(scratch);
    return QString::fromLatin1(scratch.data(), static_cast<qsizetype>(scratch.size()));
}

inline int32_t ChildInt(const TObjEventTag &tag, std::string_view name) { return IntValue(tag.FindChild(name)); }

// Base64-decoded, then (with utf8) UTF-8 to Latin-1; empty when missing.
inline QString ChildName(const TObjEventTag &tag, std::string_view name, bool utf8)
{
    std::string scratch;
    return NameValue(tag.FindChild(name), utf8, scratch);
}

} // namespace contacts_detail

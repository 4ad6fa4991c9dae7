#pragma once
// Compact text form of an event's tag tree for comparisons in tests:
// name=value, children in braces, siblings separated by blanks.
// '<R><A x="1">v<B>2</B></A></R>' dumps as 'A=v{ATTRIBUTES=1{x=1} B=2}'.

#include "core/protocol/ObjEvent.h"

#include <string>

inline std::string dumpTags(const TObjEventTagList &tags)
{
    std::string out;
    for (const auto &tag : tags) {
        if (!out.empty())
            out += ' ';
        out.append(tag->Name()).append("=").append(tag->Value());
        if (tag->Children().GetCount() > 0)
            out.append("{").append(dumpTags(tag->Children())).append("}");
    }
    return out;
}

inline std::string dumpEvent(const TObjEvent &event)
{
    return std::to_string(event.Id()) + ": " + dumpTags(event.Tags());
}

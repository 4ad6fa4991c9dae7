// Fuzz target: one received line through the TRANS parser, as the hub hands it over,
// and through the event loader that the local API uses. Every getter runs on what comes
// out; a clone must hold exactly the tags read from the XML.
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransParser.h"
#include "core/text/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string dump(const TObjEventTagList &tags, size_t skip = 0)
{
    std::string out;
    for (int i = static_cast<int>(skip); i < tags.GetCount(); ++i) {
        const TObjEventTag *tag = tags.GetItem(i);
        out += std::string(tag->Name()) + '\x01' + std::string(tag->Value()) + '{' + dump(tag->Children()) + '}';
    }
    return out;
}

void exerciseTags(const TObjEventTagList &tags)
{
    for (const auto &tag : tags) {
        (void)tag->GetValueB64();
        for (const auto &child : tag->Children()) {
            try {
                (void)tag->GetChildInt(child->Name());
            } catch (const ConvertError &) {
            }
            (void)tag->GetChildStrB64Utf8(child->Name(), true, true);
        }
        exerciseTags(tag->Children());
    }
}

void exercise(const TObjEvent &event, size_t addedTags)
{
    for (const auto &tag : event.Tags()) {
        (void)event.GetInt(tag->Name());
        (void)event.GetFloat(tag->Name());
        (void)event.GetBool(tag->Name());
        (void)event.GetStrB64Utf8(tag->Name(), true, true);
    }
    exerciseTags(event.Tags());
    const auto clone = event.Clone();
    if (clone->Id() != event.Id() || dump(clone->Tags()) != dump(event.Tags(), addedTags))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);

    static TTransParser parser; // one parser for every line, as in a session
    int events = 0;
    parser.SetOnEvent([&events](std::unique_ptr<TObjEvent> event) {
        ++events;
        if (event->Tags().GetCount() == 0 || event->Tags().GetItem(0)->Name() != "TRANS_ID")
            __builtin_trap();
        exercise(*event, 1);
    });
    parser.Parse(line);
    if (events > 1)
        __builtin_trap();

    TObjEvent local(0);
    local.LoadXml(line);
    exercise(local, 0);
    return 0;
}

// Fuzz target: lines of the local API, as any program on the machine (or a web page
// posting to 127.0.0.1) may send them. An HTTP line is always refused, and a line that
// is used gives an event the hub knows, within the values the API allows.
#include "core/net/ObjApiServer.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

constexpr int32_t kOwnUid = 4711;

void check(std::string_view line)
{
    std::unique_ptr<TObjEvent> event;
    const ApiLineResult result = ReadApiLine(
        line, [] { return kOwnUid; }, event);
    if (LooksLikeHttp(line) && result != ApiLineResult::Refused)
        __builtin_trap();
    if (result != ApiLineResult::Used)
        return;
    if (!event)
        __builtin_trap();
    switch (event->Id()) {
    case EventId::kTone:
        if (!IsApiTone(event->GetInt("TONE")))
            __builtin_trap();
        break;
    case EventId::kPresence:
        if (event->GetInt("UID") != kOwnUid || event->GetInt("STATUS") < 0 || event->GetInt("STATUS") > 4)
            __builtin_trap();
        break;
    case EventId::kApiCommand4:
    case EventId::kApiCommand5:
    case EventId::kApiCommand6: break;
    default: __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One connection's bytes: lines end at LF, a CR before it is dropped, as the client
    // reads them.
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            check(line);
    }
    return 0;
}

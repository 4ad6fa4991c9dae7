// libFuzzer target for the call log's line reader: a line that is read must write back
// to a line that reads as the same entry.
#include "voice/call/ObjPhoneCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    const std::optional<PhoneLogRec> entry = TObjPhoneCall::ParseLogLine(line);
    if (!entry)
        return 0;
    const std::string written = TObjPhoneCall::FormatLogLine(*entry);
    const std::optional<PhoneLogRec> again = TObjPhoneCall::ParseLogLine(written);
    if (!again || again->kind != entry->kind || again->remoteNumber != entry->remoteNumber
        || again->remoteName != entry->remoteName || again->userName != entry->userName
        || again->duration != entry->duration || TObjPhoneCall::FormatLogLine(*again) != written)
        std::abort();
    return 0;
}

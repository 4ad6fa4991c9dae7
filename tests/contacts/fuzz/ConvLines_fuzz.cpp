// Fuzz target: history-file lines through the line parser (and a written line back
// through it), chat texts through the link maker and received lines through the markup
// whitelist. Parsing must never fail on any input, a written line must read back, a
// link's href must keep its quotes closed, and the whitelist must be a fixed point.
#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ObjConvLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const auto entry = TObjConvLines::ParseHistoryLine(text)) {
        if (entry->Text.find('\0') != std::string::npos)
            std::abort();
        const std::string again = TObjConvLines::FormatHistoryLine(entry->DateTime, entry->Name, entry->Text);
        const auto back = TObjConvLines::ParseHistoryLine(again);
        if (!back || back->Name != entry->Name)
            std::abort();
    }
    const std::string linked = TObjConvLines::MakeLinks(text);
    // Every href this makes ends at the first quote after it.
    for (size_t at = linked.find("<a href=\"WEB:"); at != std::string::npos;
         at = linked.find("<a href=\"WEB:", at + 1)) {
        if (text.find("<a href=\"WEB:") != std::string_view::npos)
            break; // the input held the marker itself
        const size_t close = linked.find('"', at + 9);
        if (close == std::string::npos || linked.compare(close, 2, "\">") != 0)
            std::abort();
    }
    // What the whitelist lets through must pass it again unchanged: nothing it writes
    // can open a tag it would refuse.
    const std::string safe = chatline::SafeLineHtml(text);
    if (chatline::SafeLineHtml(safe) != safe)
        std::abort();
    return 0;
}

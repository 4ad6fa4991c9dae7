// Fuzz target: the voice-mail host's replies (event 89) as server lines through the TRANS
// parser, read as the inbox reads them: the command, the list merged into the message
// list (twice, as a notification's second list would be), the host and port of the
// download and a fetch's SECRET. A merged list never holds an empty or repeated id, a
// second merge of the same reply adds nothing, and an id taken for a file name is a
// plain name.
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransParser.h"
#include "core/voicemail/VoiceMailDownload.h"
#include "core/voicemail/VoiceMailList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    TVoiceMailList list(""); // no index file: nothing is read or written
    TTransParser parser;
    parser.SetOnEvent([&list](std::unique_ptr<TObjEvent> event) {
        if (event->Id() != EventId::kVoiceMailReply)
            return;
        const std::string command = event->GetStrB64("COMMAND", true);
        (void)event->GetStr("VMHOST");
        (void)event->GetInt("VMPORT");
        (void)event->GetBool("SUCCESS");
        (void)static_cast<uint32_t>(event->GetInt("SECRET"));
        if (command != "VOICEMAIL_LIST")
            return;
        const size_t before = list.Records().size();
        const int added = list.MergeList(*event);
        if (added < 0 || added > TVoiceMailList::kMaxPerReply || list.Records().size() != before + size_t(added))
            std::abort();
        if (list.MergeList(*event) != 0)
            std::abort();
    });
    while (!text.empty()) {
        const size_t end = text.find('\n');
        parser.Parse(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    std::set<std::string> ids;
    for (const voiceMailRecord &record : list.Records()) {
        if (record.MessageId.empty() || !ids.insert(record.MessageId).second)
            std::abort();
        if (IsSafeVoiceMailId(record.MessageId)
            && (record.MessageId.find('/') != std::string::npos || record.MessageId.front() == '.'))
            std::abort();
    }
    (void)list.UnreadCount();
    return 0;
}

// The voice-mail message list and its index; see VoiceMailList.h.
#include "core/voicemail/VoiceMailList.h"

#include "core/protocol/ObjEvent.h"
#include "core/text/StrUtils.h"
#include "core/text/StreamIniFile.h"
#include "core/voicemail/VoiceMailDownload.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <charconv>

namespace {

std::string vmBetween(std::string_view text, char open, char close)
{
    // Returns the text after the first open up to the next close, or empty when either is missing.
    // For example, '<' and '>' on "\"Desk\" <123>" give "123"; with '"' for both, the search for
    // the close starts after the first quote.
    const size_t start = text.find(open);
    if (start == std::string_view::npos)
        return {};
    const std::string_view rest = text.substr(start + 1);
    const size_t end = rest.find(close);
    return end == std::string_view::npos ? std::string() : std::string(rest.substr(0, end));
}

// A bad number from the server or an edited index is -1, never a reason to stop.
int32_t vmLenientInt(std::string_view text)
{
    int32_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse as a number. "42" gives 42, while "", " 42", "+5", "12a" or a
    // value beyond int32 give -1.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : -1;
}

// An index larger than this is not ours and is not read.
constexpr size_t kIndexMaxBytes = size_t(16) << 20;

// False when the index is there but cannot be read: it must then not be written over.
bool vmLoadIni(const std::string &path, TStreamIniFile &ini)
{
    // Reading stops at kIndexMaxBytes. Only the Unreadable state stops the caller; any other state
    // is parsed as text.
    platform::StoredFile file = platform::readStoredFile(path, kIndexMaxBytes);
    if (file.state == platform::StoredFile::State::Unreadable)
        return false;
    ini.SetText(file.text); // empty when there is no index yet
    return true;
}

} // namespace

void SplitCallerId(std::string_view callerId, std::string &number, std::string &name)
{
    // For example, "\"Desk\" <123>" gives number "123" and name "Desk", and "123" alone gives
    // number "123" and an empty name.
    number = vmBetween(callerId, '<', '>');
    if (number.empty())
        number = std::string(callerId);
    name = vmBetween(callerId, '"', '"');
}

voiceMailRecord *TVoiceMailList::Find(std::string_view messageId)
{
    // The search is linear and returns the first match. The pointer stays valid only until
    // m_records next grows or shrinks.
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [&](const voiceMailRecord &r) { return r.MessageId == messageId; });
    return it == m_records.end() ? nullptr : &*it;
}

int TVoiceMailList::UnreadCount() const
{
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(), [](auto &r) { return !r.IsRead; }));
}

bool TVoiceMailList::LoadIndex(bool moveAside)
{
    // Temporaries of a write that a killed process left go before the index is read.
    if (!m_indexFile.empty())
        platform::removeLeftoverTemporaries(m_indexFile);
    // Cleared on each call, so it reports only the last load.
    m_unreadableIndex.reset();
    const std::optional<std::string> text =
        platform::loadStoredFile(m_indexFile, kIndexMaxBytes, m_unreadableIndex, moveAside);
    if (m_unreadableIndex)
        return false;
    TStreamIniFile ini;
    ini.SetText(text.value_or(std::string()));
    for (const std::string &id : ini.ReadSections()) {
        // An id already in the list keeps its existing record unchanged, and an unsafe section
        // name is never read.
        if (!IsSafeVoiceMailId(id) || Find(id))
            continue;
        voiceMailRecord record;
        record.MessageId = id;
        record.Directory = ini.ReadString(id, "DIRECTORY", "");
        // Only exactly "1" counts as read; a missing key reads as unread.
        record.IsRead = ini.ReadString(id, "READ", "0") == "1";
        record.Priority = vmLenientInt(ini.ReadString(id, "PRIORITY", ""));
        record.Number = ini.ReadString(id, "NUMBER", "");
        record.CallerId = ini.ReadString(id, "CALLERID", "");
        record.Date = ini.ReadString(id, "DATE", "");
        record.Duration = vmLenientInt(ini.ReadString(id, "DURATION", ""));
        record.FileName = ini.ReadString(id, "FILE", "");
        record.IsSaved = true;
        m_records.push_back(std::move(record));
    }
    return true;
}

int TVoiceMailList::MergeList(const TObjEvent &reply)
{
    int added = 0;
    for (const TObjEventTag *tag : reply.Tags()) {
        // Only added records count toward the limit; skipped or duplicate tags do not.
        if (added >= kMaxPerReply)
            break;
        if (tag->Name() != "MESSAGE")
            continue;
        voiceMailRecord record;
        record.MessageId = tag->GetChildStrB64("MESSAGE_ID", true);
        // A repeated list reply adds nothing for ids already known.
        if (record.MessageId.empty() || Find(record.MessageId))
            continue;
        record.Directory = tag->GetChildStrB64("DIRECTORY", true);
        // Only a directory named INBOX, in any letter case, stays unread. For example, "Inbox" is
        // unread and "Old" is read.
        record.IsRead = AnsiUpperCase(record.Directory) != "INBOX";
        record.Priority = vmLenientInt(tag->GetChildStr("PRIORITY"));
        SplitCallerId(tag->GetChildStrB64("CALLER_ID", true), record.Number, record.CallerId);
        record.Date = tag->GetChildStrB64("DATE", true);
        record.Duration = vmLenientInt(tag->GetChildStr("DURATION"));
        m_records.push_back(std::move(record));
        ++added;
    }
    return added;
}

bool TVoiceMailList::MarkSaved(std::string_view messageId, const std::string &file)
{
    voiceMailRecord *record = Find(messageId);
    // The file must be an absolute path, and every check runs before the index is touched.
    if (!record || !IsSafeVoiceMailId(messageId) || file.empty() || file.front() != '/')
        return false;
    TStreamIniFile ini;
    if (!vmLoadIni(m_indexFile, ini))
        return false;
    // An existing section is left as it is; only the record in memory is then updated.
    if (!ini.SectionExists(messageId)) {
        ini.WriteString(messageId, "DIRECTORY", record->Directory);
        ini.WriteString(messageId, "READ", record->IsRead ? "1" : "0");
        ini.WriteInteger(messageId, "PRIORITY", record->Priority);
        ini.WriteString(messageId, "NUMBER", record->Number);
        ini.WriteString(messageId, "CALLERID", record->CallerId);
        ini.WriteString(messageId, "DATE", record->Date);
        ini.WriteInteger(messageId, "DURATION", record->Duration);
        ini.WriteString(messageId, "FILE", file);
        // When the write fails, the record stays unsaved.
        if (!platform::writeFileAtomically(m_indexFile, ini.GetText()))
            return false;
    }
    record->IsSaved = true;
    record->FileName = file;
    return true;
}

std::string TVoiceMailList::ForgetSaved(std::string_view messageId)
{
    voiceMailRecord *record = Find(messageId);
    if (!record)
        return {};
    TStreamIniFile ini;
    std::string file;
    if (vmLoadIni(m_indexFile, ini) && ini.SectionExists(messageId)) {
        file = ini.ReadString(messageId, "FILE", "");
        // An edited index must not make us delete some other file: only the message's
        // own file beside the index is handed back.
        const std::string folder = m_indexFile.substr(0, m_indexFile.rfind('/') + 1);
        if (file != folder + std::string(messageId) + ".wvf")
            file.clear();
        ini.EraseSection(messageId);
        // When the write fails, the empty result comes back and the record stays saved.
        if (!platform::writeFileAtomically(m_indexFile, ini.GetText()))
            return {};
    }
    record->IsSaved = false;
    record->FileName.clear();
    return file;
}

void TVoiceMailList::MarkRead(std::string_view messageId)
{
    voiceMailRecord *record = Find(messageId);
    if (!record)
        return;
    record->IsRead = true;
    TStreamIniFile ini;
    // The index is written only for a saved record whose section exists; otherwise the read mark
    // lives in memory only.
    if (record->IsSaved && vmLoadIni(m_indexFile, ini) && ini.SectionExists(messageId)) {
        ini.WriteString(messageId, "READ", "1");
        // A read mark that cannot be stored is only lost; the message plays as before.
        (void)platform::writeFileAtomically(m_indexFile, ini.GetText());
    }
}

void TVoiceMailList::Remove(std::string_view messageId)
{
    // Every record with the id is removed.
    std::erase_if(m_records, [&](const voiceMailRecord &r) { return r.MessageId == messageId; });
}

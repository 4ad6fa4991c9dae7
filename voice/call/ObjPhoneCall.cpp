// The call record and its log file. The file is ours: seven comma-separated fields per
// line, CR LF between lines, the time as "yyyy-MM-dd HH:mm:ss" whatever the locale, and
// "%", ",", CR and LF inside the text fields written as "%25", "%2C", "%0D", "%0A".
#include "voice/call/ObjPhoneCall.h"

#include "core/protocol/ObjEventInternal.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/DateTimeText.h"
#include "core/text/StrUtils.h"
#include "platform/FileIo.h"
#include "platform/PercentText.h"

#include <charconv>
#include <system_error>

namespace {

// Keeps the state and fields of the one current call, plus a call log that lives in memory and is
// mirrored to a per-user file. The constructor builds the file name, clears temporaries left by a
// killed write and loads the file. LoadLog splits the file into lines, drops the oldest line once
// there are 100 or more, and turns each line into an entry through ParseLogLine. LogCall maps the
// ended call's state to a log kind, appends an entry and rewrites the whole file through SaveLog
// and FormatLogLine. SetState posts each real change of state through the shared event object, and
// FillLogView feeds the entries of one kind to a view.
constexpr int kCallLogTrimLines = 100;
// A call log file larger than this is not ours and is not read.
constexpr size_t kCallLogMaxBytes = 16u << 20;

// The escape character must itself be escaped, so that a literal percent sign in a name is not
// read back as the start of an escape.
bool callLogMustEscape(unsigned char c) { return c == '%' || c == ',' || c == '\r' || c == '\n'; }

// Escaping only these four characters is enough to keep every line at exactly seven
// comma-separated fields; ParseLogLine decodes the text fields only after splitting.
std::string encodeCallLogField(std::string_view text)
{
    std::string out;
    platform::appendPercentEncoded(out, text, callLogMustEscape);
    return out;
}

// Parses the whole field as a decimal int32 with from_chars. Empty text, trailing characters
// ("12a" stops at 'a', so end is not the end of the field) and values out of int32 range all give
// nullopt; from_chars also rejects a leading '+' or leading spaces.
std::optional<int32_t> parseCallLogInt(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

TObjPhoneCall::TObjPhoneCall(TObjEventInternal &events, int32_t ownUid, bool saveLog, CallLogSettings &settings,
                             std::function<PhoneLogTime()> now)
    : m_events(events), m_settings(settings), m_now(std::move(now)), m_random(std::random_device{}()),
      m_saveLog(saveLog)
{
    // Calling an empty std::function throws, so the local clock takes its place before LogCall can
    // call it.
    if (!m_now)
        m_now = &LocalNowDayDateTime;
    try {
        // If GetHistoryFolder throws system_error, m_logFileName stays empty and the error text
        // goes to m_lastError. LoadLog then returns at once, and SaveLog reports that the log has
        // no file.
        m_logFileName = m_settings.GetHistoryFolder() + "log_" + std::to_string(ownUid) + ".dat";
    } catch (const std::system_error &error) {
        // Without a history folder the call log lives in memory only.
        m_lastError = error.what();
    }
    // Temporaries of a write that a killed process left go before the log is read.
    if (!m_logFileName.empty())
        platform::removeLeftoverTemporaries(m_logFileName);
    // Runs last because it needs m_logFileName and m_saveLog already set.
    LoadLog();
}

// Only a real change is posted: SetState(kCallIdle) from Reset while already idle posts nothing.
void TObjPhoneCall::SetState(int32_t newState)
{
    if (newState == m_state)
        return;
    m_state = newState;
    m_events.PostCallState(newState);
}

void TObjPhoneCall::Reset()
{
    SetState(kCallIdle);
    remoteNumber.clear();
    displayName.clear();
    isNumberCall = false;
    selectedNumber.clear();
    contact.reset();
    mediaHost.clear();
    mediaPort.clear();
    udpMedia = false;
    mediaId.clear();
    mediaKey.clear();
    // -1 marks a call that never connected; LogCall records it as 0 seconds.
    duration = -1;
}

std::string TObjPhoneCall::GetDurationText() const { return FormatDuration(duration); }

// The distribution's bounds are inclusive, so the text is one of 9999 values from "0" to "9998",
// without leading zeros.
std::string TObjPhoneCall::NewCallRef()
{
    std::uniform_int_distribution<int> draw(0, 9998);
    callRef = std::to_string(draw(m_random));
    return callRef;
}

// ClearLog resets the total, while the unseen count is reset only by ClearUnseenMissed.
void TObjPhoneCall::AddMissedCall()
{
    ++m_missedTotal;
    ++m_unseenMissed;
}

// The state at the end decides the kind, so a call still ringing or declined counts as missed.
// States such as kCallBusy or kCallIdle return true without logging or writing anything.
bool TObjPhoneCall::LogCall()
{
    PhoneLogRec entry;
    switch (m_state) {
    case kCallIncomingTalk: entry.kind = kLogIncoming; break;
    case kCallRinging:
    case kCallDeclined: entry.kind = kLogMissed; break;
    case kCallOutgoingTalk:
    case kCallOutEnded: entry.kind = kLogOutgoing; break;
    default: return true;
    }
    entry.isNumberCall = isNumberCall;
    // A number call, or a user call without contact data, keeps the number. Its name is the
    // phonebook name unless that is empty or just repeats the number; otherwise the name the
    // server sent is used.
    if (isNumberCall || !contact) {
        entry.remoteNumber = remoteNumber;
        if (!remoteName.empty() && remoteName != remoteNumber)
            entry.remoteName = remoteName;
        else if (!displayName.empty())
            entry.remoteName = displayName;
    } else {
        // Gender is kept in memory but FormatLogLine does not write it, so an entry read back from
        // the file has gender 0.
        entry.userName = contact->Username;
        entry.uid = contact->UID;
        entry.gender = contact->Gender;
    }
    entry.duration = duration < 0 ? 0 : duration;
    entry.time = m_now();
    m_log.push_back(std::move(entry));
    // The entry stays even when the save fails, and onLogChanged fires either way; the return
    // value reports only the write.
    const bool saved = SaveLog();
    if (onLogChanged)
        onLogChanged();
    return saved;
}

// Not saving, with the flag off or on a public computer, counts as success. Otherwise the whole
// log is rewritten on each call, one line plus CR LF per entry, with mode 0600.
bool TObjPhoneCall::SaveLog()
{
    if (!m_saveLog || m_settings.GetPublicComputer())
        return true;
    if (m_logFileName.empty()) {
        m_lastError = "the call log has no file";
        return false;
    }
    // Writing here would replace a file that could not be read but stayed in place, losing its
    // contents, so saving is refused while that is the case.
    if (m_unreadableLog && m_unreadableLog->leftInPlace()) {
        m_lastError = m_logFileName + " could not be read and is left as it is";
        return false;
    }
    std::string text;
    for (const PhoneLogRec &entry : m_log)
        text.append(FormatLogLine(entry)).append("\r\n");
    std::string error;
    if (!platform::writeFileAtomically(m_logFileName, text, 0600, &error)) {
        m_lastError = "cannot write " + m_logFileName + ": " + error;
        return false;
    }
    return true;
}

// Both the entries and the unreadable-file record are reset, so nothing from an earlier load
// lingers.
void TObjPhoneCall::LoadLog()
{
    m_log.clear();
    m_unreadableLog.reset();
    if (m_logFileName.empty())
        return;
    // Where the log is never written (a public computer), an unreadable file need not move.
    const bool written = m_saveLog && !m_settings.GetPublicComputer();
    // Any failure to load gives empty text and so an empty log.
    const std::string text =
        platform::loadStoredFile(m_logFileName, kCallLogMaxBytes, m_unreadableLog, written).value_or(std::string());
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    // Splits on LF and strips one trailing CR, so both CR LF and bare LF files read the same.
    // Empty lines are dropped: "a\r\n\r\nb" gives the two lines "a" and "b".
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
    }
    // The file grows by one line per call; one line is dropped per load once it is long.
    size_t first = lines.size() >= kCallLogTrimLines ? 1 : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        // A damaged line is skipped without any error.
        if (std::optional<PhoneLogRec> entry = ParseLogLine(lines[i]))
            m_log.push_back(std::move(*entry));
    }
}

// m_unseenMissed is left as it is.
void TObjPhoneCall::ClearLog()
{
    m_log.clear();
    m_missedTotal = 0;
    if (onLogChanged)
        onLogChanged();
}

// ClearRows runs inside the update bracket, so the view is refilled whole, in log order.
void TObjPhoneCall::FillLogView(PhoneLogSink &view, int32_t kind) const
{
    view.BeginUpdate();
    view.ClearRows();
    for (const PhoneLogRec &entry : m_log) {
        if (entry.kind != kind)
            continue;
        PhoneLogRow row;
        row.when = entry.time;
        // A user call shows the user name. A number call falls back from name to number, and then
        // to the unknown-caller flag.
        if (!entry.isNumberCall)
            row.party = entry.userName;
        else if (!entry.remoteName.empty())
            row.party = entry.remoteName;
        else if (entry.remoteNumber.empty())
            row.unknownCaller = true;
        else
            row.party = entry.remoteNumber;
        row.duration = FormatDuration(entry.duration);
        // Any kind other than incoming or outgoing gets the missed image.
        row.imageIndex = kind == kLogIncoming ? 4 : kind == kLogOutgoing ? 3 : 21;
        row.entry = entry;
        view.AddRow(row);
    }
    view.EndUpdate();
}

// Writes the fields in this order: kind, time, number, name, user name, uid, duration. Gender and
// the number-call flag are not written, and a number call writes uid 0. An outgoing user call to
// uid 42 lasting 65 s ends in ",,,bob,42,65".
std::string TObjPhoneCall::FormatLogLine(const PhoneLogRec &entry)
{
    std::string line = std::to_string(entry.kind);
    line.append(",").append(DayDateTimeToText(entry.time));
    line.append(",").append(encodeCallLogField(entry.remoteNumber));
    line.append(",").append(encodeCallLogField(entry.remoteName));
    line.append(",").append(encodeCallLogField(entry.userName));
    line.append(",").append(std::to_string(entry.isNumberCall ? 0 : entry.uid));
    line.append(",").append(std::to_string(entry.duration));
    return line;
}

// Rejects the line unless it has exactly seven fields, kind is 1 to 3, uid and duration are not
// negative, and the time parses. The text fields are decoded only after the split, so an encoded
// comma never changes the field count.
std::optional<PhoneLogRec> TObjPhoneCall::ParseLogLine(std::string_view line)
{
    std::vector<std::string> fields;
    SplitByChar(line, ',', fields);
    if (fields.size() != 7)
        return std::nullopt;
    const std::optional<int32_t> kind = parseCallLogInt(fields[0]);
    const std::optional<PhoneLogTime> time = TextToDayDateTime(fields[1]);
    const std::optional<int32_t> uid = parseCallLogInt(fields[5]);
    const std::optional<int32_t> duration = parseCallLogInt(fields[6]);
    if (!kind || *kind < kLogIncoming || *kind > kLogMissed || !time || !uid || *uid < 0 || !duration || *duration < 0)
        return std::nullopt;
    PhoneLogRec entry;
    entry.kind = *kind;
    entry.time = *time;
    entry.remoteNumber = platform::percentDecoded(fields[2]);
    entry.remoteName = platform::percentDecoded(fields[3]);
    entry.userName = platform::percentDecoded(fields[4]);
    entry.uid = *uid;
    entry.duration = *duration;
    // The file does not keep the flag: only user calls have a user name.
    entry.isNumberCall = entry.userName.empty();
    return entry;
}

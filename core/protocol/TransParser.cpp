// Received TRANS lines to events; see TransParser.h.
#include "core/protocol/TransParser.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/RequestTypes.h"
#include "core/text/NumberText.h"

#include <cstring>

using platform::XmlReader;

namespace {

// The server refuses a request this way; such lines carry nothing for the client.
constexpr std::string_view kIllegalTrans = "ILLEGAL_TRANS";
// Index of the underscore in "ILLEGAL_TRANS": seven letters come before it. The static_assert
// breaks the build if the text and this index ever disagree.
constexpr size_t kIllegalTransUnderscore = 7;
static_assert(kIllegalTrans[kIllegalTransUnderscore] == '_');
// The network-full report is only meant when it says SUCCESS 0.
constexpr int32_t kNetworkFullType = -RequestType::kAnswerCall;

// "TRANS" in any case; checked on every line, so without the general text routines.
bool isTransRoot(std::string_view name)
{
    // Only the root name is compared, without allocating or converting the text.
    constexpr std::string_view kTrans = "trans";
    if (name.size() != kTrans.size())
        return false;
    for (size_t i = 0; i < kTrans.size(); ++i) {
        // OR-ing with 0x20 folds an ASCII capital onto its small letter, for example 'T' (0x54)
        // becomes 't' (0x74). For each letter of "trans" only its two cases give a match.
        if ((static_cast<unsigned char>(name[i]) | 0x20) != static_cast<unsigned char>(kTrans[i]))
            return false;
    }
    return true;
}

// Whether kIllegalTrans stands anywhere in the line. Searched by its underscore, which
// Base64 never holds: a search by its first letter would stop at every 'I' of an encoded
// text, and a line may be a megabyte of them.
bool holdsIllegalTrans(std::string_view line)
{
    // The search starts at index 7 because an underscore any earlier cannot have the seven letters
    // before it. This also keeps at - 7 from going below zero in the compare below.
    for (size_t from = kIllegalTransUnderscore; from < line.size();) {
        const void *hit = std::memchr(line.data() + from, '_', line.size() - from);
        if (!hit)
            return false;
        const size_t at = static_cast<size_t>(static_cast<const char *>(hit) - line.data());
        // substr shortens its result at the end of the line, so a match near the end that is cut
        // short compares unequal instead of failing. For example, in "x ILLEGAL_TRANS" the
        // underscore is at 9 and substr(2, 13) is the full word.
        if (line.substr(at - kIllegalTransUnderscore, kIllegalTrans.size()) == kIllegalTrans)
            return true;
        // The search goes on after this underscore, so a later occurrence is still found.
        from = at + 1;
    }
    return false;
}

} // namespace

// Replies to request t arrive as TYPE -t, so most cases are negated request types.
// Server-originated messages use their own ServerType values. An unknown TYPE gives nullopt, and
// Parse then drops the line.
std::optional<int32_t> TTransParser::EventIdForType(int32_t type)
{
    switch (type) {
    case ServerType::kHello: return EventId::kHello;
    case -RequestType::kLogin: return EventId::kLoginReply;
    case -RequestType::kChatText: return EventId::kLoginReply; // delivery report of a chat line
    case RequestType::kChatText: return EventId::kChatMessage;
    case RequestType::kTypingState: return EventId::kTypingState;
    case RequestType::kCallUser: return EventId::kIncomingUserCall;
    case RequestType::kHangUp: return EventId::kPeerHungUp;
    case RequestType::kBusy: return EventId::kPeerBusy;
    case ServerType::kUserCallMedia: return EventId::kUserCallMedia;
    case RequestType::kRejectCall: return EventId::kCallRefused;
    case ServerType::kServerText: return EventId::kServerText;
    case ServerType::kLoggedInElsewhere: return EventId::kLoggedInElsewhere;
    case RequestType::kClientMessage: return EventId::kClientMessage;
    case ServerType::kPresence: return EventId::kPresence;
    case ServerType::kContactRequest: return EventId::kContactRequest;
    case ServerType::kNumberCallProgress: return EventId::kNumberCallProgress;
    case ServerType::kNumberCallMedia: return EventId::kNumberCallMedia;
    case RequestType::kNumberHangUp: return EventId::kNumberCallEnded;
    case ServerType::kCallTimerStart: return EventId::kCallTimerStart;
    case RequestType::kNumberBusy: return EventId::kNumberBusy;
    case RequestType::kCallNumber: return EventId::kIncomingNumberCall;
    case ServerType::kType250: return EventId::kServerType250;
    case -RequestType::kContactList: return EventId::kContactList;
    case -RequestType::kAnswerCall: return EventId::kNetworkFull;
    case -RequestType::kSearchUsers: return EventId::kSearchResults;
    case -RequestType::kChangePassword: return EventId::kPasswordChanged;
    case -RequestType::kType18: return EventId::kReplyTo18;
    case -RequestType::kLoginMessages: return EventId::kLoginMessages;
    case -RequestType::kBlockList: return EventId::kBlockList;
    case -RequestType::kType70: return EventId::kReplyTo70;
    case -RequestType::kType90: return EventId::kReplyTo90;
    case -RequestType::kType91: return EventId::kReplyTo91;
    case -RequestType::kType97: return EventId::kReplyTo97;
    case -RequestType::kVoiceMailActivate: return EventId::kVoiceMailActivated;
    case -RequestType::kVoiceMailSettings: return EventId::kVoiceMailSettings;
    case -RequestType::kVoiceMailCommand: return EventId::kVoiceMailReply;
    case -RequestType::kPendingList: return EventId::kPendingList;
    case -RequestType::kCallNumber: return EventId::kNumberCallReply;
    case -RequestType::kAccountInfo: return EventId::kAccountInfo;
    case -RequestType::kOriginList: return EventId::kOriginList;
    case -RequestType::kCallForward: return EventId::kCallForwardSettings;
    case -RequestType::kSetCallForward: return EventId::kCallForwardStored;
    case -RequestType::kStoredMessages: return EventId::kStoredMessages;
    case -RequestType::kPhonebook: return EventId::kPhonebook;
    case -RequestType::kUpdatePhonebookEntry: return EventId::kPhonebookEntryUpdated;
    case -RequestType::kAddPhonebookEntry: return EventId::kPhonebookEntryAdded;
    case -RequestType::kSyncPhonebook: return EventId::kPhonebookSyncStatus;
    case -RequestType::kServerBlob: return EventId::kServerBlob;
    case -RequestType::kSaveServerBlob: return EventId::kServerBlobSaved;
    case -RequestType::kType540: return EventId::kReplyTo540;
    default: return std::nullopt;
    }
}

void TTransParser::Parse(std::string_view line)
{
    // The same reader is reset on each line, so no state from the previous line carries over.
    m_reader.reset(line);
    // The first token must be a start element named "trans" in any letter case. Anything else,
    // including a line that does not start with an element, is dropped.
    if (m_reader.next() != XmlReader::Token::StartElement || !isTransRoot(m_reader.name()))
        return;
    // The illegal-trans test scans the whole raw line, so the word anywhere, even inside an
    // attribute value, drops it. It runs only after the cheap root check has passed.
    if (holdsIllegalTrans(line))
        return;

    const platform::XmlAttribute *typeAttribute = m_reader.findAttribute("TYPE");
    int32_t type = 0;
    // A missing TYPE or one that is not a number drops the line.
    if (!typeAttribute || !TryStrToInt(typeAttribute->value, type))
        return;
    const std::optional<int32_t> id = EventIdForType(type);
    if (!id)
        return;
    const platform::XmlAttribute *idAttribute = m_reader.findAttribute("ID");

    // A line without ID gets an empty view, so the event always receives a pointer to a valid
    // view.
    const std::string_view transId = idAttribute ? idAttribute->value : std::string_view();

    // The event is built before the network-full test below, because SUCCESS is read from the
    // loaded event.
    auto event = std::make_unique<TObjEvent>(*id);
    event->loadFromReader(line, m_reader, &transId);

    // A reply of the network-full type is delivered only when SUCCESS is 0. Any other value drops
    // the event.
    if (type == kNetworkFullType && event->GetInt("SUCCESS") != 0)
        return;
    // With no handler set, the event is destroyed here.
    if (m_onEvent)
        m_onEvent(std::move(event));
}

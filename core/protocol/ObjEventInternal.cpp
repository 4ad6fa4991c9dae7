// The client's own events; see ObjEventInternal.h.
#include "core/protocol/ObjEventInternal.h"

#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/RequestTypes.h"
#include "core/text/TextCodec.h"

#include <memory>

namespace {

// Each event starts without XML, so every tag below is added by hand and owned by the event's
// list. Clone reloads only the XML, so a clone of such an event has none of these tags.
std::unique_ptr<TObjEvent> make(int32_t id) { return std::make_unique<TObjEvent>(id); }

// One "ENTRY" of the call-forward shape: empty value, children TYPE and NUMBER.
std::unique_ptr<TObjEventTag> forwardEntry(int32_t type, std::string number)
{
    // The entry's own value stays empty. Readers reach TYPE and NUMBER through FindChild, and TYPE
    // is decimal text so that GetChildInt can parse it.
    auto entry = std::make_unique<TObjEventTag>("ENTRY", "");
    entry->AddChild(std::make_unique<TObjEventTag>("TYPE", std::to_string(type)));
    entry->AddChild(std::make_unique<TObjEventTag>("NUMBER", std::move(number)));
    return entry;
}

} // namespace

void TObjEventInternal::PostMissedCall() { m_queue.PostEvent(make(EventId::kMissedCall)); }

void TObjEventInternal::PostCallUser(int32_t uid, int32_t age, std::string_view userName, int32_t status,
                                     int32_t gender)
{
    // Tags go in the order UID, AGE, GENDER, STATUS, USERNAME, not in parameter order. Lookups go
    // by name, so the order shows only to code that iterates the tags.
    auto event = make(EventId::kCallUser);
    event->AddIntTag("UID", uid);
    event->AddIntTag("AGE", age);
    event->AddIntTag("GENDER", gender);
    event->AddIntTag("STATUS", status);
    // The name is stored raw, so readers decode it with base64 off.
    event->AddTag("USERNAME", std::string(userName));
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostCallState(int32_t state)
{
    auto event = make(EventId::kCallState);
    event->AddIntTag("STATE", state);
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostCallLogCleared() { m_queue.PostEvent(make(EventId::kCallLogCleared)); }

void TObjEventInternal::PostPendingRequests() { m_queue.PostEvent(make(EventId::kPendingRequests)); }

void TObjEventInternal::PostBlockListChanged(int32_t uid)
{
    auto event = make(EventId::kBlockListChanged);
    event->AddIntTag("UID", uid);
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostPhonebookChanged() { m_queue.PostEvent(make(EventId::kPhonebookChanged)); }

void TObjEventInternal::PostOffline() { m_queue.PostEvent(make(EventId::kOffline)); }

void TObjEventInternal::PostDialNumber(std::string_view number)
{
    auto event = make(EventId::kDialNumber);
    event->AddTag("NUMBER", std::string(number));
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostTone(int32_t key)
{
    auto event = make(EventId::kTone);
    event->AddIntTag("TONE", key);
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostCallForwardSettings(std::string_view im, std::string_view bs, std::string_view na,
                                                int32_t delay, std::string_view md)
{
    auto event = make(EventId::kCallForwardSettings);
    // Reads as true through GetBool, which accepts only "1".
    event->AddTag("SUCCESS", "1");
    std::string noAnswer;
    // Only the no-answer entry carries the delay, joined to the number before encoding: na "123"
    // with delay 20 encodes "123*20". With na empty the value stays empty and delay is dropped,
    // while the other three entries are encoded even when empty.
    if (!na.empty())
        noAnswer = StrToBase64(std::string(na) + "*" + std::to_string(delay));
    event->AddTag(forwardEntry(ForwardEntryType::kIM, StrToBase64(im)));
    event->AddTag(forwardEntry(ForwardEntryType::kBS, StrToBase64(bs)));
    event->AddTag(forwardEntry(ForwardEntryType::kNA, std::move(noAnswer)));
    event->AddTag(forwardEntry(ForwardEntryType::kMD, StrToBase64(md)));
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostVoiceMailCount(int32_t unread, int32_t total)
{
    auto event = make(EventId::kVoiceMailReply);
    // COMMAND is Base64 text, unlike UNREAD and TOTAL, so a reader needs GetStrB64 with base64 set
    // for it alone.
    event->AddB64Tag("COMMAND", "MESSAGE_COUNT");
    event->AddIntTag("UNREAD", unread);
    event->AddIntTag("TOTAL", total);
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostHangUp() { m_queue.PostEvent(make(EventId::kHangUp)); }

void TObjEventInternal::PostPhonebookLoaded() { m_queue.PostEvent(make(EventId::kPhonebookLoaded)); }

void TObjEventInternal::PostAlert(std::string_view data, std::string_view message, int32_t type)
{
    auto event = make(EventId::kAlert);
    // DATA and MESSAGE are stored as given, without Base64.
    event->AddTag("DATA", std::string(data));
    event->AddTag("MESSAGE", std::string(message));
    event->AddIntTag("TYPE", type);
    m_queue.PostEvent(std::move(event));
}

void TObjEventInternal::PostNewState(TCommState state)
{
    auto event = make(EventId::kNewState);
    // The state goes as its name text from CommStateName, not as a number.
    event->AddTag("NEW_STATE", std::string(CommStateName(state)));
    m_queue.PostEvent(std::move(event));
}

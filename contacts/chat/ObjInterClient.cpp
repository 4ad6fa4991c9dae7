// Client-to-client message routing; see ObjInterClient.h.
#include "contacts/chat/ObjInterClient.h"

#include "contacts/chat/ClientTransferSink.h"
#include "contacts/list/ContactsContext.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjEventTag.h"
#include "core/protocol/RequestTypes.h"
#include "core/text/AnsiText.h"
#include "core/text/TextCodec.h"

#include <memory>
#include <string>

namespace {

// A channel member's name or a topic as the sending client wrote it: Base64 of the UTF-8
// of its code-page bytes, which the windows show as they show every other name. A name
// keeps its start, as every name from a message does.
std::string peerText(const TObjEvent &event, const char *name, bool isName)
{
    // A missing tag yields an empty string, so the posted event still carries the tag, only empty.
    const TObjEventTag *tag = event.FindTag(name);
    if (!tag)
        return {};
    // Only a name goes through NameValueStart; a topic is decoded whole.
    const std::string_view value = isName ? NameValueStart(tag->Value(), true, true) : tag->Value();
    // The value is Base64-decoded, and the UTF-8 it holds is turned into code-page bytes.
    std::string text = PeerUtf8ToAnsi(Base64ToStr(value));
    // Only names are capped at kMaxNameBytes; a topic keeps its full length.
    if (isName && text.size() > kMaxNameBytes)
        text.resize(kMaxNameBytes);
    return text;
}

} // namespace

// The queue owns the listener once added, and the lambda captures this, so the destructor must
// remove the listener before the router is gone.
TObjInterClient::TObjInterClient(const ContactsContext &context) : m_context(context)
{
    m_listener = new TObjEventListener("OBJ_INTERCLIENT");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_context.queue.Add(m_listener);
}

TObjInterClient::~TObjInterClient() { m_context.queue.Remove(m_listener); }

void TObjInterClient::onEvent(const TObjEvent &event)
{
    // Every other event id is ignored.
    if (event.Id() != EventId::kClientMessage)
        return;
    // These helpers copy one tag from the message into the outgoing event. plain copies the string
    // as received, decoded Base64-decodes it, and number copies it as an integer. sender appends
    // the sender's UID, so it must be the last call in each case.
    const auto plain = [&event](TObjEvent &out, const char *name) { out.AddTag(name, event.GetStr(name)); };
    const auto decoded = [&event](TObjEvent &out, const char *name) { out.AddTag(name, event.GetStrB64(name, true)); };
    const auto number = [&event](TObjEvent &out, const char *name) { out.AddIntTag(name, event.GetInt(name)); };
    const auto sender = [&event](TObjEvent &out) { out.AddTag("UID", event.GetStr("UID")); };

    // out stays null only on paths that return before Post, so Post never receives a null event.
    std::unique_ptr<TObjEvent> out;
    switch (event.GetInt("ITYPE")) {
    // File offers and peer-transfer messages go to the sink as the whole event. Without a sink
    // they are logged and dropped, and nothing is posted.
    case ClientMessageType::kFileOffer:
        if (m_transferSink) {
            m_transferSink->DirectFileOffer(event);
            return;
        }
        m_context.Debug("InterClient: direct file offer from " + event.GetStr("UID") + " not handled");
        return;
    case ClientMessageType::kPeerTransfer:
        if (m_transferSink) {
            m_transferSink->PeerTransferMessage(event);
            return;
        }
        m_context.Debug("InterClient: peer transfer message from " + event.GetStr("UID") + " not handled");
        return;
    // The session and both addresses arrive as Base64 and are posted decoded; the port is posted
    // as a number.
    case ClientMessageType::kFileAccept:
        out = std::make_unique<TObjEvent>(EventId::kFileOfferAccepted);
        decoded(*out, "SESSION");
        decoded(*out, "LOCAL_IP");
        decoded(*out, "GLOBAL_IP");
        number(*out, "PORT");
        break;
    case ClientMessageType::kFileDecline:
        out = std::make_unique<TObjEvent>(EventId::kFileOfferDeclined);
        decoded(*out, "SESSION");
        break;
    case ClientMessageType::kReverseConnect:
        out = std::make_unique<TObjEvent>(EventId::kFileConnectBack);
        decoded(*out, "SESSION");
        break;
    case ClientMessageType::kChannelUserAdded:
        out = std::make_unique<TObjEvent>(EventId::kChannelUserAdded);
        // These tags are copied as the sender wrote them, without decoding.
        for (const char *name : {"CHANNEL", "ADDED_BY", "ADDED_USER", "AGE", "GENDER", "STATUS"})
            plain(*out, name);
        out->AddTag("USERNAME", peerText(event, "USERNAME", true));
        // REQANS is copied as a string here, but the topic case copies it as an integer.
        plain(*out, "REQANS");
        sender(*out);
        break;
    case ClientMessageType::kChannelJoin:
        out = std::make_unique<TObjEvent>(EventId::kChannelJoined);
        plain(*out, "UID");
        plain(*out, "CHANNEL");
        break;
    case ClientMessageType::kChannelUserLeft:
        out = std::make_unique<TObjEvent>(EventId::kChannelUserLeft);
        plain(*out, "CHANNEL");
        plain(*out, "USER_LEFT");
        sender(*out);
        break;
    case ClientMessageType::kChannelTopic:
        out = std::make_unique<TObjEvent>(EventId::kChannelTopic);
        plain(*out, "CHANNEL");
        plain(*out, "SET_BY");
        out->AddTag("TOPIC", peerText(event, "TOPIC", false));
        number(*out, "REQANS");
        sender(*out);
        break;
    // Unknown ITYPE values are dropped silently.
    default: return;
    }
    m_context.queue.Post(std::move(out));
}

// Received TRANS lines to events; see TransParser.h.
#include "core/protocol/TransParser.h"

#include "core/text/NumberText.h"
#include "core/protocol/ObjEvent.h"

using platform::XmlReader;

namespace {

// The server refuses a request this way; such lines carry nothing for the client.
constexpr std::string_view kIllegalTrans = "ILLEGAL_TRANS";
// The network-full report is only meant when it says SUCCESS 0.
constexpr int32_t kNetworkFullType = -9;

// "TRANS" in any case; checked on every line, so without the general text routines.
bool isTransRoot(std::string_view name)
{
    constexpr std::string_view kTrans = "trans";
    if (name.size() != kTrans.size())
        return false;
    for (size_t i = 0; i < kTrans.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) | 0x20) != static_cast<unsigned char>(kTrans[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<int32_t> TTransParser::EventIdForType(int32_t type)
{
    switch (type) {
    case 0: return 0;      // server hello or redirect
    case -1: return 88;    // login reply
    case -4: return 88;    // delivery report of a chat line
    case 4: return 51;     // chat message
    case 5: return 87;     // typing state
    case 7: return 4;      // incoming call from a user
    case 8: return 9;      // the peer hung up
    case 10: return 6;     // the peer is busy
    case 11: return 5;     // media set-up of a user call
    case 12: return 7;     // call refused by the peer's privacy setting
    case 20: return 40;    // text message from the server
    case 21: return 80;    // logged in elsewhere
    case 150: return 70;   // client-to-client message
    case 202: return 2;    // presence
    case 207: return 58;   // new contact request
    case 241: return 13;   // phone-number call progress
    case 243: return 12;   // media set-up of a phone-number call
    case 244: return 11;   // phone-number call ended
    case 245: return 789;  // start of the call timer
    case 246: return 15;   // number busy
    case 248: return 10;   // incoming phone-number call
    case 250: return 35;
    case -3: return 46;    // contact list
    case -9: return 36;    // network full
    case -15: return 34;   // user search results
    case -16: return 45;   // password change result
    case -18: return 63;
    case -26: return 120;  // login messages
    case -60: return 55;   // blocked users
    case -70: return 61;
    case -90: return 41;
    case -91: return 42;
    case -97: return 43;
    case -120: return 84;  // voice-mail activation reply
    case -121: return 85;  // voice-mail settings
    case -122: return 89;  // voice-mail command reply
    case -195: return 57;  // pending contact requests
    case -248: return 14;  // phone-number call set-up reply
    case -257: return 71;  // account information
    case -258: return 72;  // call origins
    case -270: return 81;  // call-forward settings
    case -271: return 82;  // call-forward settings stored
    case -490: return 110; // stored instant messages
    case -511: return 53;  // phonebook
    case -512: return 54;  // phonebook entry saved
    case -513: return 111; // phonebook entry saved
    case -516: return 112; // phonebook synchronisation status
    case -520: return 601; // server-stored settings
    case -521: return 602; // server-stored settings saved
    case -540: return 703;
    default: return std::nullopt;
    }
}

void TTransParser::Parse(std::string_view line)
{
    try {
        parseLine(line);
    } catch (...) {
        // Nothing a received line does may disturb the session.
    }
}

void TTransParser::parseLine(std::string_view line)
{
    m_reader.reset(line);
    if (m_reader.next() != XmlReader::Token::StartElement || !isTransRoot(m_reader.name()))
        return;
    if (line.find(kIllegalTrans) != std::string_view::npos)
        return;

    const platform::XmlAttribute *typeAttribute = m_reader.findAttribute("TYPE");
    int32_t type = 0;
    if (!typeAttribute || !TryStrToInt(typeAttribute->value, type))
        return;
    const std::optional<int32_t> id = EventIdForType(type);
    if (!id)
        return;
    const platform::XmlAttribute *idAttribute = m_reader.findAttribute("ID");

    const std::string_view transId = idAttribute ? idAttribute->value : std::string_view();

    auto event = std::make_unique<TObjEvent>(*id);
    event->loadFromReader(line, m_reader, &transId);

    if (type == kNetworkFullType && event->GetInt("SUCCESS") != 0)
        return;
    if (m_onEvent)
        m_onEvent(std::move(event));
}

// Builders of the requests that single callers send; see TransBuilders.h.
#include "core/protocol/TransBuilders.h"

#include "core/protocol/ObjXMLTrans.h"
#include "core/protocol/RequestTypes.h"

namespace {

// Builds a TRANS that carries its TYPE and no tags. The origin-list and keep-alive builders at the
// end share it.
std::string emptyTrans(int32_t type)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    return trans.GetTrans();
}

// Builds a TRANS with its TYPE and a single plain integer UID tag. Block and unblock differ only
// in the TYPE they pass.
std::string uidTrans(int32_t type, int32_t uid)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    trans.AddIntTag("UID", uid);
    return trans.GetTrans();
}

// Head of every direct-file-transfer message.
TObjXMLTrans fileTrans(int32_t uid, int32_t itype, std::string_view session)
{
    // Returned by value, so each caller appends its own fields after this common head. Every file
    // message therefore starts with UID, then ITYPE, then the Base64 SESSION, in that order.
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("ITYPE", itype);
    trans.AddB64Tag("SESSION", session);
    return trans;
}

} // namespace

// Writes the tags in a fixed order. Name, key and OS text go as UTF-8 Base64, while version,
// address and cookies go plain.
std::string BuildLoginTrans(const LoginRequest &request)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kLogin);
    trans.AddTag("VERSION", request.version);
    trans.AddUtf8B64Tag("NAME", request.userName);
    trans.AddUtf8B64Tag("PASS", request.key);
    trans.AddTag("LOCAL_IP", request.localAddress);
    trans.AddIntTag("RP_PORT", request.replyPort);
    trans.AddIntTag("UDP_PORT", request.udpPort);
    trans.AddIntTag("MODEM", request.modem);
    trans.AddIntTag("CPU", request.cpu);
    trans.AddUtf8B64Tag("OS", request.osText);
    // Device text and capabilities come from the header constants, not from the request, so every
    // login sends the same two values.
    trans.AddUtf8B64Tag("DEVICE", kLoginDevice);
    // The two cookie halves are joined with no separator into one plain tag. For example, "ab" and
    // "cd" are sent as "abcd".
    trans.AddTag("COOKIE", request.cookie1 + request.cookie2);
    trans.AddIntTag("CAPABILITIES", kLoginCapabilities);
    trans.AddIntTag("PARTNER_ID", request.partnerId);
    return trans.GetTrans();
}

std::string BuildSearchTrans(const SearchFields &fields, int32_t requestId)
{
    TObjXMLTrans trans;
    // A negative requestId leaves the TRANS without an ID attribute. Zero or more sets it together
    // with the TYPE.
    if (requestId >= 0)
        trans.SetTypeId(RequestType::kSearchUsers, requestId);
    else
        trans.SetType(RequestType::kSearchUsers);
    // The array order is the order the tags are written on the wire.
    const std::pair<const char *, int32_t> criteria[] = {
        {"FIELD", fields.field},   {"TYPE", fields.type},     {"AGE", fields.age},
        {"GENDER", fields.gender}, {"ONLINE", fields.online}, {"PHOTO", fields.photo},
    };
    // Only criteria of 0 or more are written. For example, field 2 with every other criterion at
    // -1 writes FIELD="2" and then LANG and VAL.
    for (const auto &[name, value] : criteria) {
        if (value >= 0)
            trans.AddIntTag(name, value);
    }
    // LANG is always written as 0, whatever the fields say.
    trans.AddIntTag("LANG", 0);
    // VAL is written even when the value is empty.
    trans.AddUtf8B64Tag("VAL", fields.value);
    return trans.GetTrans();
}

std::string BuildChangePasswordTrans(std::string_view password)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kChangePassword);
    // Unlike the login PASS, this password is written as plain text, not UTF-8 Base64.
    trans.AddTag("PASS", password);
    return trans.GetTrans();
}

std::string BuildBlockUserTrans(int32_t uid) { return uidTrans(RequestType::kBlockUser, uid); }

std::string BuildUnblockUserTrans(int32_t uid) { return uidTrans(RequestType::kUnblockUser, uid); }

// The number goes as UTF-8 Base64, the PIN plain and the email as Base64 of its bytes. The two
// uint16_t flags are written as integer tags.
std::string BuildVoiceMailActivateTrans(std::string_view number, uint16_t activate, std::string_view pin,
                                        std::string_view email, uint16_t attach)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailActivate);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddIntTag("ACTIVATE", activate);
    trans.AddTag("PIN", pin);
    trans.AddB64Tag("EMAIL", email);
    trans.AddIntTag("ATTACH", attach);
    return trans.GetTrans();
}

std::string BuildVoiceMailSettingsTrans(std::string_view number)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailSettings);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    return trans.GetTrans();
}

std::string BuildFileOfferTrans(int32_t uid, std::string_view session, int32_t fileType, std::string_view localAddress,
                                std::string_view globalAddress, std::string_view userName, int32_t port,
                                std::string_view checkValue, std::string_view fileName, int32_t size)
{
    // After the head, the offer adds its own tags in this order: FTYPE, the two addresses, user
    // name, port, check value, file name and size.
    TObjXMLTrans trans = fileTrans(uid, ClientMessageType::kFileOffer, session);
    trans.AddIntTag("FTYPE", fileType);
    trans.AddB64Tag("LOCAL_IP", localAddress);
    trans.AddB64Tag("GLOBAL_IP", globalAddress);
    trans.AddB64Tag("UNAME", userName);
    trans.AddIntTag("PORT", port);
    trans.AddB64Tag("CRC", checkValue);
    trans.AddB64Tag("NAME", fileName);
    trans.AddIntTag("SIZE", size);
    return trans.GetTrans();
}

std::string BuildFileAcceptTrans(int32_t uid, std::string_view session, std::string_view localAddress,
                                 std::string_view globalAddress, int32_t port)
{
    TObjXMLTrans trans = fileTrans(uid, ClientMessageType::kFileAccept, session);
    trans.AddB64Tag("LOCAL_IP", localAddress);
    trans.AddB64Tag("GLOBAL_IP", globalAddress);
    trans.AddIntTag("PORT", port);
    return trans.GetTrans();
}

std::string BuildFileDeclineTrans(int32_t uid, std::string_view session)
{
    // A decline carries only the common head: UID, ITYPE and SESSION.
    return fileTrans(uid, ClientMessageType::kFileDecline, session).GetTrans();
}

std::string BuildReverseConnectTrans(int32_t uid, std::string_view session)
{
    // Like the decline, a reverse connect carries only the common head.
    return fileTrans(uid, ClientMessageType::kReverseConnect, session).GetTrans();
}

// The origin-list request carries no tags.
std::string BuildOriginListTrans() { return emptyTrans(RequestType::kOriginList); }

std::string BuildKeepAliveTrans() { return emptyTrans(RequestType::kKeepAlive); }

// Client request operations; see ObjTransExec.h.
#include "core/protocol/ObjTransExec.h"

#include "core/protocol/ObjXMLTrans.h"
#include "core/text/TextCodec.h"
#include "core/protocol/TransSender.h"

#include <algorithm>

namespace {

constexpr int32_t kClientMessageType = 150;
constexpr int32_t kVoiceMailType = 122;

} // namespace

void MakeSingleLine(std::string &text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

void TObjTransExec::send(std::string text)
{
    MakeSingleLine(text);
    m_sender.SendTrans(text);
}

void TObjTransExec::sendEmpty(int32_t type)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    send(trans.GetTrans());
}

void TObjTransExec::sendUid(int32_t type, int32_t uid)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    trans.AddIntTag("UID", uid);
    send(trans.GetTrans());
}

void TObjTransExec::RequestContactList() { sendEmpty(3); }

void TObjTransExec::SendChatText(std::string_view channel, std::string_view uid, std::string_view text)
{
    TObjXMLTrans trans;
    trans.SetType(4);
    trans.AddTag("CHANNEL", channel);
    trans.AddTag("UID", uid);
    trans.AddTag("TEXT", text);
    send(trans.GetTrans());
}

void TObjTransExec::SendTypingState(std::string_view channel, std::string_view uid, std::string_view status)
{
    TObjXMLTrans trans;
    trans.SetType(5);
    trans.AddTag("CHANNEL", channel);
    trans.AddTag("UID", uid);
    trans.AddTag("STATUS", status);
    send(trans.GetTrans());
}

void TObjTransExec::SetStatus(uint16_t status)
{
    TObjXMLTrans trans;
    trans.SetType(6);
    trans.AddIntTag("STATUS", status);
    send(trans.GetTrans());
}

void TObjTransExec::CallUser(int32_t uid) { sendUid(7, uid); }

void TObjTransExec::HangUp(std::string_view number, int32_t uid, std::string_view key)
{
    TObjXMLTrans trans;
    if (uid != -1) {
        trans.SetType(8);
        trans.AddIntTag("UID", uid);
    } else {
        trans.SetType(244);
        trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    }
    if (!key.empty())
        trans.AddTag("KEY", key);
    send(trans.GetTrans());
}

void TObjTransExec::AnswerCall(std::string_view number, int32_t uid, bool udp, std::string_view key)
{
    if (uid != -1) {
        sendUid(9, uid);
        return;
    }
    TObjXMLTrans trans;
    trans.SetType(247);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddTag("KEY", key);
    trans.AddIntTag("UDP", udp ? 1 : 0);
    send(trans.GetTrans());
}

void TObjTransExec::SendBusy(std::string_view number, int32_t uid)
{
    if (uid != -1) {
        sendUid(10, uid);
        return;
    }
    // The busy report carries the number as it is, unlike hang-up and answer.
    TObjXMLTrans trans;
    trans.SetType(246);
    trans.AddTag("SELECTED_NUMBER", number);
    send(trans.GetTrans());
}

void TObjTransExec::RejectCall(int32_t uid) { sendUid(12, uid); }

void TObjTransExec::SearchUsers(const SearchFields &fields, int32_t requestId)
{
    send(BuildSearchTrans(fields, requestId));
}

void TObjTransExec::RequestLoginMessages() { sendEmpty(26); }

void TObjTransExec::RequestBlockList() { sendEmpty(60); }

void TObjTransExec::sendVoiceMailCommand(std::string_view number, std::string_view command)
{
    TObjXMLTrans trans;
    trans.SetType(kVoiceMailType);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", command);
    send(trans.GetTrans());
}

void TObjTransExec::RequestVoiceMailCount(std::string_view number) { sendVoiceMailCommand(number, "MESSAGE_COUNT"); }

void TObjTransExec::RequestVoiceMailList(std::string_view number) { sendVoiceMailCommand(number, "VOICEMAIL_LIST"); }

void TObjTransExec::GetVoiceMail(std::string_view number, std::string_view messageId)
{
    GetVoiceMailEx(number, messageId, 0);
}

void TObjTransExec::GetVoiceMailEx(std::string_view number, std::string_view messageId, int32_t mark)
{
    TObjXMLTrans trans;
    trans.SetType(kVoiceMailType);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", "VOICEMAIL_GET");
    trans.AddUtf8B64Tag("MESSAGE_ID", messageId);
    trans.AddIntTag("MARK_AS_READ", mark);
    send(trans.GetTrans());
}

void TObjTransExec::DeleteVoiceMail(std::string_view number, std::string_view messageId)
{
    TObjXMLTrans trans;
    trans.SetType(kVoiceMailType);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", "VOICEMAIL_DELETE");
    trans.AddUtf8B64Tag("MESSAGE_ID", messageId);
    send(trans.GetTrans());
}

void TObjTransExec::SendSms(std::string_view number, std::string_view message)
{
    TObjXMLTrans trans;
    trans.SetType(kVoiceMailType);
    trans.AddUtf8B64Tag("COMMAND", "SEND_SMS");
    trans.AddUtf8B64Tag("NUMBER", number);
    trans.AddB64Tag("MESSAGE", message);
    send(trans.GetTrans());
}

void TObjTransExec::SendChannelUserAdded(int32_t uid, int32_t addedBy, std::string_view channel, int32_t addedUser,
                                         int32_t age, int32_t gender, int32_t status, std::string_view userName,
                                         bool requestAnswer)
{
    TObjXMLTrans trans;
    trans.SetType(kClientMessageType);
    trans.AddIntTag("ITYPE", 6);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("ADDED_BY", addedBy);
    trans.AddTag("CHANNEL", channel);
    trans.AddIntTag("ADDED_USER", addedUser);
    trans.AddIntTag("AGE", age);
    trans.AddIntTag("GENDER", gender);
    trans.AddIntTag("STATUS", status);
    trans.AddUtf8B64Tag("USERNAME", userName);
    trans.AddIntTag("REQANS", requestAnswer ? 1 : 0);
    send(trans.GetTrans());
}

void TObjTransExec::SendChannelJoin(int32_t uid, std::string_view channel)
{
    TObjXMLTrans trans;
    trans.SetType(kClientMessageType);
    trans.AddIntTag("ITYPE", 7);
    trans.AddIntTag("UID", uid);
    trans.AddTag("CHANNEL", channel);
    send(trans.GetTrans());
}

void TObjTransExec::SendChannelUserLeft(int32_t uid, std::string_view channel, int32_t userLeft)
{
    TObjXMLTrans trans;
    trans.SetType(kClientMessageType);
    trans.AddIntTag("ITYPE", 8);
    trans.AddIntTag("UID", uid);
    trans.AddTag("CHANNEL", channel);
    trans.AddIntTag("USER_LEFT", userLeft);
    send(trans.GetTrans());
}

void TObjTransExec::SendChannelTopic(int32_t uid, int32_t setBy, std::string_view channel, std::string_view topic,
                                     bool requestAnswer)
{
    TObjXMLTrans trans;
    trans.SetType(kClientMessageType);
    trans.AddIntTag("ITYPE", 9);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("SET_BY", setBy);
    trans.AddTag("CHANNEL", channel);
    trans.AddUtf8B64Tag("TOPIC", topic);
    trans.AddIntTag("REQANS", requestAnswer ? 1 : 0);
    send(trans.GetTrans());
}

void TObjTransExec::RenameContact(int32_t uid, std::string_view displayName)
{
    TObjXMLTrans trans;
    trans.SetType(194);
    trans.AddIntTag("UID", uid);
    trans.AddUtf8B64Tag("DISPLAY", displayName);
    send(trans.GetTrans());
}

void TObjTransExec::RequestPendingList() { sendEmpty(195); }

void TObjTransExec::AnswerAuthRequest(int32_t uid, int32_t auth)
{
    TObjXMLTrans trans;
    trans.SetType(197);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("AUTH", auth);
    send(trans.GetTrans());
}

void TObjTransExec::RemoveContact(int32_t uid) { sendUid(198, uid); }

void TObjTransExec::AddContact(int32_t uid) { sendUid(199, uid); }

void TObjTransExec::sendPresence(int32_t type, int32_t uid)
{
    send("<TRANS TYPE=\"" + std::to_string(type) + "\"><UID TYPE=\"202\">" + std::to_string(uid) + "</UID></TRANS>");
}

void TObjTransExec::SubscribePresence(int32_t uid) { sendPresence(200, uid); }

void TObjTransExec::UnsubscribePresence(int32_t uid) { sendPresence(201, uid); }

void TObjTransExec::CallNumber(std::string_view number, std::string_view dialled, int32_t key, int32_t requestId)
{
    TObjXMLTrans trans;
    trans.SetTypeId(248, requestId);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddIntTag("KEY", key);
    trans.AddB64Tag("NUMBER", dialled);
    send(trans.GetTrans());
}

void TObjTransExec::SendUdpKey(int32_t key)
{
    send("<TRANS TYPE=\"251\"><KEY>" + std::to_string(key) + "</KEY></TRANS>");
}

void TObjTransExec::RequestAccountInfo() { sendEmpty(257); }

void TObjTransExec::RequestCallForward(std::string_view number)
{
    TObjXMLTrans trans;
    trans.SetType(270);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    send(trans.GetTrans());
}

void TObjTransExec::SetCallForward(std::string_view number, std::string_view im, std::string_view bs,
                                   std::string_view na, std::string_view md, int32_t delay)
{
    std::string text = "<TRANS TYPE=\"271\"><SELECTED_NUMBER>" + StrToBase64(number) + "</SELECTED_NUMBER>";
    auto entry = [&text](int type, std::string_view value) {
        text += "<ENTRY><TYPE>" + std::to_string(type) + "</TYPE><NUMBER>" + StrToBase64(value) + "</NUMBER></ENTRY>";
    };
    if (!im.empty())
        entry(1, im);
    if (!bs.empty())
        entry(2, bs);
    if (!na.empty())
        entry(3, std::string(na) + "*" + std::to_string(delay));
    if (!md.empty())
        entry(4, md);
    text += "</TRANS>";
    send(std::move(text));
}

void TObjTransExec::RequestStoredIMs() { sendEmpty(490); }

void TObjTransExec::ConfirmStoredIMs() { sendEmpty(491); }

void TObjTransExec::RequestPhonebook() { sendEmpty(511); }

void TObjTransExec::DeletePhonebookEntry(int32_t entryId)
{
    send("<TRANS TYPE=\"514\"><ENTRY ID=\"" + std::to_string(entryId) + "\"></ENTRY></TRANS>");
}

void TObjTransExec::SyncPhonebook() { sendEmpty(516); }

void TObjTransExec::RequestServerBlob() { sendEmpty(520); }

void TObjTransExec::SaveServerBlob(std::string_view data)
{
    TObjXMLTrans trans;
    trans.SetType(521);
    trans.AddUtf8B64Tag("DATA", data);
    send(trans.GetTrans());
}

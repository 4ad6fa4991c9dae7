// Client request operations; see ObjTransExec.h.
#include "core/protocol/ObjTransExec.h"

#include "core/protocol/ObjXMLTrans.h"
#include "core/protocol/RequestTypes.h"
#include "core/protocol/TransSender.h"
#include "core/text/TextCodec.h"

#include <algorithm>

// Replaces in place and keeps the length: "a\r\nb" becomes "a  b", with one blank for each break
// character.
void MakeSingleLine(std::string &text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

// Every operation ends here, so each request is flattened to one line just before it reaches the
// sender; the text is taken by value so it can be edited here.
void TObjTransExec::send(std::string text)
{
    MakeSingleLine(text);
    m_sender.SendTrans(text);
}

// Header only: for TYPE 3 the text is <TRANS TYPE="3"></TRANS>.
void TObjTransExec::sendEmpty(int32_t type)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    send(trans.GetTrans());
}

// CallUser(42) gives <TRANS TYPE="7"><UID>42</UID></TRANS>.
void TObjTransExec::sendUid(int32_t type, int32_t uid)
{
    TObjXMLTrans trans;
    trans.SetType(type);
    trans.AddIntTag("UID", uid);
    send(trans.GetTrans());
}

void TObjTransExec::RequestContactList() { sendEmpty(RequestType::kContactList); }

// The three values are written as given in the order CHANNEL, UID, TEXT; only the line-break step
// in send changes them.
void TObjTransExec::SendChatText(std::string_view channel, std::string_view uid, std::string_view text)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kChatText);
    trans.AddTag("CHANNEL", channel);
    trans.AddTag("UID", uid);
    trans.AddTag("TEXT", text);
    send(trans.GetTrans());
}

void TObjTransExec::SendTypingState(std::string_view channel, std::string_view uid, std::string_view status)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kTypingState);
    trans.AddTag("CHANNEL", channel);
    trans.AddTag("UID", uid);
    trans.AddTag("STATUS", status);
    send(trans.GetTrans());
}

// The 16-bit status is widened and written in decimal, so the tag always holds a value from 0 to
// 65535.
void TObjTransExec::SetStatus(uint16_t status)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kSetStatus);
    trans.AddIntTag("STATUS", status);
    send(trans.GetTrans());
}

void TObjTransExec::CallUser(int32_t uid) { sendUid(RequestType::kCallUser, uid); }

// With uid 7 and key "k" this gives TYPE 8 with UID then KEY; with uid -1 and an empty key it
// gives TYPE 244 with only SELECTED_NUMBER.
void TObjTransExec::HangUp(std::string_view number, int32_t uid, std::string_view key)
{
    TObjXMLTrans trans;
    if (uid != -1) {
        trans.SetType(RequestType::kHangUp);
        trans.AddIntTag("UID", uid);
    } else {
        trans.SetType(RequestType::kNumberHangUp);
        trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    }
    if (!key.empty())
        trans.AddTag("KEY", key);
    send(trans.GetTrans());
}

// The user form sends only UID and drops udp and key; the number form always writes KEY, as an
// empty element when key is empty, and UDP as 1 or 0.
void TObjTransExec::AnswerCall(std::string_view number, int32_t uid, bool udp, std::string_view key)
{
    if (uid != -1) {
        sendUid(RequestType::kAnswerCall, uid);
        return;
    }
    TObjXMLTrans trans;
    trans.SetType(RequestType::kNumberAnswer);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddTag("KEY", key);
    trans.AddIntTag("UDP", udp ? 1 : 0);
    send(trans.GetTrans());
}

// For a uid other than -1 only the UID goes out, TYPE 10.
void TObjTransExec::SendBusy(std::string_view number, int32_t uid)
{
    if (uid != -1) {
        sendUid(RequestType::kBusy, uid);
        return;
    }
    // The busy report carries the number as it is, unlike hang-up and answer.
    TObjXMLTrans trans;
    trans.SetType(RequestType::kNumberBusy);
    // The number goes out as given, with no UTF-8 conversion and no Base64 step.
    trans.AddTag("SELECTED_NUMBER", number);
    send(trans.GetTrans());
}

void TObjTransExec::RejectCall(int32_t uid) { sendUid(RequestType::kRejectCall, uid); }

// The text comes whole from BuildSearchTrans; it still passes through send, so line breaks in the
// fields are flattened too.
void TObjTransExec::SearchUsers(const SearchFields &fields, int32_t requestId)
{
    send(BuildSearchTrans(fields, requestId));
}

void TObjTransExec::RequestLoginMessages() { sendEmpty(RequestType::kLoginMessages); }

void TObjTransExec::RequestBlockList() { sendEmpty(RequestType::kBlockList); }

// Voice-mail and SMS requests share TYPE 122 and differ only in COMMAND, which is encoded like the
// number: Latin-1 to UTF-8, then Base64.
void TObjTransExec::sendVoiceMailCommand(std::string_view number, std::string_view command)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailCommand);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", command);
    send(trans.GetTrans());
}

void TObjTransExec::RequestVoiceMailCount(std::string_view number) { sendVoiceMailCommand(number, "MESSAGE_COUNT"); }

void TObjTransExec::RequestVoiceMailList(std::string_view number) { sendVoiceMailCommand(number, "VOICEMAIL_LIST"); }

void TObjTransExec::GetVoiceMail(std::string_view number, std::string_view messageId)
{
    // A mark of 0 means MARK_AS_READ is written as 0.
    GetVoiceMailEx(number, messageId, 0);
}

void TObjTransExec::GetVoiceMailEx(std::string_view number, std::string_view messageId, int32_t mark)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailCommand);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", "VOICEMAIL_GET");
    trans.AddUtf8B64Tag("MESSAGE_ID", messageId);
    // The mark is written as given: GetVoiceMailEx(n, id, 1) writes MARK_AS_READ 1.
    trans.AddIntTag("MARK_AS_READ", mark);
    send(trans.GetTrans());
}

void TObjTransExec::DeleteVoiceMail(std::string_view number, std::string_view messageId)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailCommand);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddUtf8B64Tag("COMMAND", "VOICEMAIL_DELETE");
    trans.AddUtf8B64Tag("MESSAGE_ID", messageId);
    send(trans.GetTrans());
}

// There is no SELECTED_NUMBER here; NUMBER is converted to UTF-8 before Base64, while MESSAGE is
// Base64 of its bytes as given.
void TObjTransExec::SendSms(std::string_view number, std::string_view message)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kVoiceMailCommand);
    trans.AddUtf8B64Tag("COMMAND", "SEND_SMS");
    trans.AddUtf8B64Tag("NUMBER", number);
    trans.AddB64Tag("MESSAGE", message);
    send(trans.GetTrans());
}

// Fields follow the parameter order after ITYPE; only USERNAME is encoded, and requestAnswer
// becomes REQANS 1 or 0.
void TObjTransExec::SendChannelUserAdded(int32_t uid, int32_t addedBy, std::string_view channel, int32_t addedUser,
                                         int32_t age, int32_t gender, int32_t status, std::string_view userName,
                                         bool requestAnswer)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("ITYPE", ClientMessageType::kChannelUserAdded);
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

// The notice carries just the uid and the channel after ITYPE.
void TObjTransExec::SendChannelJoin(int32_t uid, std::string_view channel)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("ITYPE", ClientMessageType::kChannelJoin);
    trans.AddIntTag("UID", uid);
    trans.AddTag("CHANNEL", channel);
    send(trans.GetTrans());
}

// The channel goes out plain and userLeft as a decimal number.
void TObjTransExec::SendChannelUserLeft(int32_t uid, std::string_view channel, int32_t userLeft)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("ITYPE", ClientMessageType::kChannelUserLeft);
    trans.AddIntTag("UID", uid);
    trans.AddTag("CHANNEL", channel);
    trans.AddIntTag("USER_LEFT", userLeft);
    send(trans.GetTrans());
}

// CHANNEL stays plain while TOPIC is converted to UTF-8 and Base64, since it is free text.
void TObjTransExec::SendChannelTopic(int32_t uid, int32_t setBy, std::string_view channel, std::string_view topic,
                                     bool requestAnswer)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("ITYPE", ClientMessageType::kChannelTopic);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("SET_BY", setBy);
    trans.AddTag("CHANNEL", channel);
    trans.AddUtf8B64Tag("TOPIC", topic);
    trans.AddIntTag("REQANS", requestAnswer ? 1 : 0);
    send(trans.GetTrans());
}

// The new name is converted to UTF-8 and Base64; the uid is plain.
void TObjTransExec::RenameContact(int32_t uid, std::string_view displayName)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kRenameContact);
    trans.AddIntTag("UID", uid);
    trans.AddUtf8B64Tag("DISPLAY", displayName);
    send(trans.GetTrans());
}

void TObjTransExec::RequestPendingList() { sendEmpty(RequestType::kPendingList); }

// The auth value is written as given, with nothing checked.
void TObjTransExec::AnswerAuthRequest(int32_t uid, int32_t auth)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kAnswerAuthRequest);
    trans.AddIntTag("UID", uid);
    trans.AddIntTag("AUTH", auth);
    send(trans.GetTrans());
}

void TObjTransExec::RemoveContact(int32_t uid) { sendUid(RequestType::kRemoveContact, uid); }

void TObjTransExec::AddContact(int32_t uid) { sendUid(RequestType::kAddContact, uid); }

// Built by hand because its UID element carries a TYPE attribute, which AddTag cannot write:
// SubscribePresence(42) gives <TRANS TYPE="200"><UID TYPE="202">42</UID></TRANS>.
void TObjTransExec::sendPresence(int32_t type, int32_t uid)
{
    send("<TRANS TYPE=\"" + std::to_string(type) + "\"><UID TYPE=\"" + std::to_string(ServerType::kPresence) + "\">"
         + std::to_string(uid) + "</UID></TRANS>");
}

void TObjTransExec::SubscribePresence(int32_t uid) { sendPresence(RequestType::kSubscribePresence, uid); }

void TObjTransExec::UnsubscribePresence(int32_t uid) { sendPresence(RequestType::kUnsubscribePresence, uid); }

// SetTypeId puts requestId into the ID attribute; KEY is an integer here; SELECTED_NUMBER gets the
// UTF-8 step, while the dialled NUMBER is Base64 of its bytes as given.
void TObjTransExec::CallNumber(std::string_view number, std::string_view dialled, int32_t key, int32_t requestId)
{
    TObjXMLTrans trans;
    trans.SetTypeId(RequestType::kCallNumber, requestId);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    trans.AddIntTag("KEY", key);
    trans.AddB64Tag("NUMBER", dialled);
    send(trans.GetTrans());
}

// Hand-built like the presence texts: key 5 gives <TRANS TYPE="251"><KEY>5</KEY></TRANS>.
void TObjTransExec::SendUdpKey(int32_t key)
{
    send("<TRANS TYPE=\"" + std::to_string(RequestType::kUdpKey) + "\"><KEY>" + std::to_string(key) + "</KEY></TRANS>");
}

void TObjTransExec::RequestAccountInfo() { sendEmpty(RequestType::kAccountInfo); }

void TObjTransExec::RequestCallForward(std::string_view number)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kCallForward);
    trans.AddUtf8B64Tag("SELECTED_NUMBER", number);
    send(trans.GetTrans());
}

void TObjTransExec::SetCallForward(std::string_view number, std::string_view im, std::string_view bs,
                                   std::string_view na, std::string_view md, int32_t delay)
{
    // Built by hand because each ENTRY nests TYPE and NUMBER, while AddTag writes only flat
    // elements; all numbers here are Base64 of their bytes as given, with no UTF-8 step.
    std::string text = "<TRANS TYPE=\"" + std::to_string(RequestType::kSetCallForward) + "\"><SELECTED_NUMBER>"
                       + StrToBase64(number) + "</SELECTED_NUMBER>";
    // The lambda appends to text by reference, so the entries land in call order.
    auto entry = [&text](int type, std::string_view value) {
        text += "<ENTRY><TYPE>" + std::to_string(type) + "</TYPE><NUMBER>" + StrToBase64(value) + "</NUMBER></ENTRY>";
    };
    if (!im.empty())
        entry(ForwardEntryType::kIM, im);
    if (!bs.empty())
        entry(ForwardEntryType::kBS, bs);
    if (!na.empty())
        entry(ForwardEntryType::kNA, std::string(na) + "*" + std::to_string(delay));
    if (!md.empty())
        entry(ForwardEntryType::kMD, md);
    // With all four numbers empty the text holds only SELECTED_NUMBER.
    text += "</TRANS>";
    send(std::move(text));
}

void TObjTransExec::RequestStoredIMs() { sendEmpty(RequestType::kStoredMessages); }

void TObjTransExec::ConfirmStoredIMs() { sendEmpty(RequestType::kConfirmStoredMessages); }

void TObjTransExec::RequestPhonebook() { sendEmpty(RequestType::kPhonebook); }

void TObjTransExec::DeletePhonebookEntry(int32_t entryId)
{
    // Deletion names the entry by its ID attribute and sends an empty ENTRY element.
    send("<TRANS TYPE=\"" + std::to_string(RequestType::kDeletePhonebookEntry) + "\"><ENTRY ID=\""
         + std::to_string(entryId) + "\"></ENTRY></TRANS>");
}

void TObjTransExec::UploadPhonebookEntry(std::string_view base64, int32_t entryId, bool update, int32_t uid,
                                         int32_t transId)
{
    // Traces: update false, uid -1, transId -1 gives <TRANS
    // TYPE="513"><ENTRY>data</ENTRY></TRANS>; update true, entryId 7, uid 3, transId 9 gives
    // <TRANS TYPE="512" ID="9"><ENTRY ID="7" UID="3">data</ENTRY></TRANS>.
    const int32_t type = update ? RequestType::kUpdatePhonebookEntry : RequestType::kAddPhonebookEntry;
    std::string text = "<TRANS TYPE=\"" + std::to_string(type) + "\"";
    if (transId >= 0)
        text += " ID=\"" + std::to_string(transId) + "\"";
    text += ">";
    // entryId is read only for an update; std::string("<ENTRY") gives both arms of the conditional
    // the same type.
    text += update ? "<ENTRY ID=\"" + std::to_string(entryId) + "\"" : std::string("<ENTRY");
    if (uid >= 0)
        text += " UID=\"" + std::to_string(uid) + "\"";
    text += ">";
    // The record is appended as given, already Base64, with no further encoding.
    text += base64;
    text += "</ENTRY></TRANS>";
    send(std::move(text));
}

void TObjTransExec::SyncPhonebook() { sendEmpty(RequestType::kSyncPhonebook); }

void TObjTransExec::RequestServerBlob() { sendEmpty(RequestType::kServerBlob); }

void TObjTransExec::SaveServerBlob(std::string_view data)
{
    TObjXMLTrans trans;
    trans.SetType(RequestType::kSaveServerBlob);
    // The data is converted from Latin-1 to UTF-8 before Base64.
    trans.AddUtf8B64Tag("DATA", data);
    send(trans.GetTrans());
}

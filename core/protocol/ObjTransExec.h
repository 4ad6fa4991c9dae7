#pragma once
// One operation per client request: each builds its TRANS text and sends it once
// through the hub. Replies arrive later as events (the reply TYPE is the negative
// request TYPE); operations never wait and check nothing: empty texts become empty
// elements, negative numbers "-n".

#include "core/protocol/TransBuilders.h"

#include <cstdint>
#include <string>
#include <string_view>

class TransSender;

class TObjTransExec {
public:
    explicit TObjTransExec(TransSender &sender) : m_sender(sender) {}

    void RequestContactList();
    void SendChatText(std::string_view channel, std::string_view uid, std::string_view text);
    void SendTypingState(std::string_view channel, std::string_view uid, std::string_view status);
    void SetStatus(uint16_t status);
    void CallUser(int32_t uid);
    // The user form when uid is not -1, else the phone-number form.
    void HangUp(std::string_view number, int32_t uid, std::string_view key);
    void AnswerCall(std::string_view number, int32_t uid, bool udp, std::string_view key);
    void SendBusy(std::string_view number, int32_t uid);
    void RejectCall(int32_t uid);
    void SearchUsers(const SearchFields &fields, int32_t requestId);
    void RequestLoginMessages();
    void RequestBlockList();
    void RequestVoiceMailCount(std::string_view number);
    void RequestVoiceMailList(std::string_view number);
    void GetVoiceMail(std::string_view number, std::string_view messageId);
    void GetVoiceMailEx(std::string_view number, std::string_view messageId, int32_t mark);
    void DeleteVoiceMail(std::string_view number, std::string_view messageId);
    void SendSms(std::string_view number, std::string_view message);
    // Multi-user chat notices (TYPE 150): these write "ITYPE" before "UID".
    void SendChannelUserAdded(int32_t uid, int32_t addedBy, std::string_view channel, int32_t addedUser, int32_t age,
                              int32_t gender, int32_t status, std::string_view userName, bool requestAnswer);
    void SendChannelJoin(int32_t uid, std::string_view channel);
    void SendChannelUserLeft(int32_t uid, std::string_view channel, int32_t userLeft);
    void SendChannelTopic(int32_t uid, int32_t setBy, std::string_view channel, std::string_view topic,
                          bool requestAnswer);
    void RenameContact(int32_t uid, std::string_view displayName);
    void RequestPendingList();
    void AnswerAuthRequest(int32_t uid, int32_t auth);
    void RemoveContact(int32_t uid);
    void AddContact(int32_t uid);
    void SubscribePresence(int32_t uid);
    void UnsubscribePresence(int32_t uid);
    void CallNumber(std::string_view number, std::string_view dialled, int32_t key, int32_t requestId);
    void SendUdpKey(int32_t key);
    void RequestAccountInfo();
    void RequestCallForward(std::string_view number);
    // One "ENTRY" per non-empty number, in the order IM, BS, NA (as "number*delay"), MD.
    void SetCallForward(std::string_view number, std::string_view im, std::string_view bs, std::string_view na,
                        std::string_view md, int32_t delay);
    void RequestStoredIMs();
    void ConfirmStoredIMs();
    void RequestPhonebook();
    void DeletePhonebookEntry(int32_t entryId);
    // TYPE 512 (update, ENTRY carries ID) or 513 (new entry). The Base64 text is the
    // entry's whole record; the ID attribute of TRANS is written only for a transId of 0
    // or more, the UID attribute of ENTRY only for a uid of 0 or more.
    void UploadPhonebookEntry(std::string_view base64, int32_t entryId, bool update, int32_t uid, int32_t transId);
    void SyncPhonebook();
    void RequestServerBlob();
    void SaveServerBlob(std::string_view data);

private:
    void send(std::string text);
    void sendEmpty(int32_t type);
    void sendUid(int32_t type, int32_t uid);
    void sendVoiceMailCommand(std::string_view number, std::string_view command);
    void sendPresence(int32_t type, int32_t uid);

    TransSender &m_sender;
};

// A TRANS text is one line: a line break inside a plain value would end the request
// there and let the rest pass as a second one. Line breaks become blanks.
void MakeSingleLine(std::string &text);

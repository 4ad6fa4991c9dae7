#pragma once
// The TYPEs of TRANS texts: the requests the client sends (a reply carries the negative
// TYPE, and the server relays some requests to their peer under the same TYPE), the TYPEs
// only the server sends, and the sub-types written inside some requests. Style as in
// EventIds.h: RequestType::kName, plain int32_t like TObjXMLTrans::SetType.

#include <cstdint>

namespace RequestType {

inline constexpr int32_t kLogin = 1;
inline constexpr int32_t kContactList = 3;
inline constexpr int32_t kChatText = 4;
inline constexpr int32_t kTypingState = 5;
inline constexpr int32_t kSetStatus = 6;
inline constexpr int32_t kCallUser = 7;
inline constexpr int32_t kHangUp = 8;
inline constexpr int32_t kAnswerCall = 9;
inline constexpr int32_t kBusy = 10;
inline constexpr int32_t kRejectCall = 12;
inline constexpr int32_t kSearchUsers = 15;
inline constexpr int32_t kChangePassword = 16;
inline constexpr int32_t kLoginMessages = 26;
inline constexpr int32_t kBlockList = 60;
inline constexpr int32_t kBlockUser = 61;
inline constexpr int32_t kUnblockUser = 62;
inline constexpr int32_t kVoiceMailActivate = 120;
inline constexpr int32_t kVoiceMailSettings = 121;
inline constexpr int32_t kVoiceMailCommand = 122; // voice mail and SMS, told apart by "COMMAND"
inline constexpr int32_t kClientMessage = 150;    // to another client, sub-type in "ITYPE"
inline constexpr int32_t kRenameContact = 194;
inline constexpr int32_t kPendingList = 195;
inline constexpr int32_t kAnswerAuthRequest = 197;
inline constexpr int32_t kRemoveContact = 198;
inline constexpr int32_t kAddContact = 199;
inline constexpr int32_t kSubscribePresence = 200;
inline constexpr int32_t kUnsubscribePresence = 201;
inline constexpr int32_t kNumberHangUp = 244;
inline constexpr int32_t kNumberBusy = 246;
inline constexpr int32_t kNumberAnswer = 247;
inline constexpr int32_t kCallNumber = 248;
inline constexpr int32_t kUdpKey = 251;
inline constexpr int32_t kKeepAlive = 255;
inline constexpr int32_t kAccountInfo = 257;
inline constexpr int32_t kOriginList = 258;
inline constexpr int32_t kCallForward = 270;
inline constexpr int32_t kSetCallForward = 271;
inline constexpr int32_t kStoredMessages = 490;
inline constexpr int32_t kConfirmStoredMessages = 491;
inline constexpr int32_t kPhonebook = 511;
inline constexpr int32_t kUpdatePhonebookEntry = 512;
inline constexpr int32_t kAddPhonebookEntry = 513;
inline constexpr int32_t kDeletePhonebookEntry = 514;
inline constexpr int32_t kSyncPhonebook = 516;
inline constexpr int32_t kServerBlob = 520;
inline constexpr int32_t kSaveServerBlob = 521;

// Requests this client does not send; the server's replies to them are still known.
inline constexpr int32_t kType18 = 18;
inline constexpr int32_t kType70 = 70;
inline constexpr int32_t kType90 = 90;
inline constexpr int32_t kType91 = 91;
inline constexpr int32_t kType97 = 97;
inline constexpr int32_t kType540 = 540;

} // namespace RequestType

// TYPEs only the server sends.
namespace ServerType {

inline constexpr int32_t kHello = 0;
inline constexpr int32_t kUserCallMedia = 11;
inline constexpr int32_t kServerText = 20;
inline constexpr int32_t kLoggedInElsewhere = 21;
inline constexpr int32_t kPresence = 202; // also the TYPE attribute of a presence subscription's UID
inline constexpr int32_t kContactRequest = 207;
inline constexpr int32_t kNumberCallProgress = 241;
inline constexpr int32_t kNumberCallMedia = 243;
inline constexpr int32_t kCallTimerStart = 245;
inline constexpr int32_t kType250 = 250;

} // namespace ServerType

// "ITYPE" of a client-to-client message (RequestType::kClientMessage).
namespace ClientMessageType {

inline constexpr int32_t kFileOffer = 2;
inline constexpr int32_t kFileAccept = 3;
inline constexpr int32_t kFileDecline = 4;
inline constexpr int32_t kReverseConnect = 5;
inline constexpr int32_t kChannelUserAdded = 6;
inline constexpr int32_t kChannelJoin = 7;
inline constexpr int32_t kChannelUserLeft = 8;
inline constexpr int32_t kChannelTopic = 9;
inline constexpr int32_t kPeerTransfer = 10;

} // namespace ClientMessageType

// "TYPE" of a call-forward "ENTRY", named after the call-forward dialog's fields.
namespace ForwardEntryType {

inline constexpr int32_t kIM = 1;
inline constexpr int32_t kBS = 2;
inline constexpr int32_t kNA = 3; // its number carries "*" and the delay in seconds
inline constexpr int32_t kMD = 4;

} // namespace ForwardEntryType

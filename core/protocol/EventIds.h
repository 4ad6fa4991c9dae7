#pragma once
// The ids of the events listeners see: the ones made from server TRANS lines (the
// parser's table maps each received TYPE to one of them), the client's own events and
// those of the local API. Style: EventId::kName, plain int32_t like TObjEvent::Id().

#include <cstdint>

namespace EventId {

// Made from server lines.
inline constexpr int32_t kHello = 0;            // server hello or redirect
inline constexpr int32_t kPresence = 2;         // presence status of a user (also from the local API)
inline constexpr int32_t kIncomingUserCall = 4; // a user calls
inline constexpr int32_t kUserCallMedia = 5;    // media set-up of a user call
inline constexpr int32_t kPeerBusy = 6;
inline constexpr int32_t kCallRefused = 7; // refused by the peer's privacy setting
inline constexpr int32_t kPeerHungUp = 9;
inline constexpr int32_t kIncomingNumberCall = 10;
inline constexpr int32_t kNumberCallEnded = 11;
inline constexpr int32_t kNumberCallMedia = 12; // media set-up of a phone-number call
inline constexpr int32_t kNumberCallProgress = 13;
inline constexpr int32_t kNumberCallReply = 14; // reply to the phone-number call set-up
inline constexpr int32_t kNumberBusy = 15;
inline constexpr int32_t kSearchResults = 34;
inline constexpr int32_t kServerType250 = 35; // nothing listens
inline constexpr int32_t kNetworkFull = 36;
inline constexpr int32_t kServerText = 40; // text message from the server
inline constexpr int32_t kReplyTo90 = 41;  // nothing listens
inline constexpr int32_t kReplyTo91 = 42;  // nothing listens
inline constexpr int32_t kReplyTo97 = 43;  // nothing listens
inline constexpr int32_t kPasswordChanged = 45;
inline constexpr int32_t kContactList = 46;
inline constexpr int32_t kChatMessage = 51;
inline constexpr int32_t kPhonebook = 53;
inline constexpr int32_t kPhonebookEntryUpdated = 54;
inline constexpr int32_t kBlockList = 55;
inline constexpr int32_t kPendingList = 57;    // pending contact requests
inline constexpr int32_t kContactRequest = 58; // a new contact request
inline constexpr int32_t kReplyTo70 = 61;      // nothing listens
inline constexpr int32_t kReplyTo18 = 63;      // nothing listens
inline constexpr int32_t kClientMessage = 70;  // client-to-client message, sub-type in "ITYPE"
inline constexpr int32_t kAccountInfo = 71;
inline constexpr int32_t kOriginList = 72; // list of call origins
inline constexpr int32_t kLoggedInElsewhere = 80;
inline constexpr int32_t kCallForwardSettings = 81; // also posted by the client itself
inline constexpr int32_t kCallForwardStored = 82;
inline constexpr int32_t kVoiceMailActivated = 84;
inline constexpr int32_t kVoiceMailSettings = 85;
inline constexpr int32_t kTypingState = 87;
inline constexpr int32_t kLoginReply = 88;     // also the delivery report of a chat line
inline constexpr int32_t kVoiceMailReply = 89; // also posted by the client itself
inline constexpr int32_t kStoredMessages = 110;
inline constexpr int32_t kPhonebookEntryAdded = 111;
inline constexpr int32_t kPhonebookSyncStatus = 112;
inline constexpr int32_t kLoginMessages = 120;
inline constexpr int32_t kServerBlob = 601; // server-stored settings
inline constexpr int32_t kRssChannel = 603; // a news channel to add
inline constexpr int32_t kServerBlobSaved = 602;
inline constexpr int32_t kReplyTo540 = 703; // nothing listens
inline constexpr int32_t kCallTimerStart = 789;

// Posted by the client itself.
inline constexpr int32_t kMissedCall = 3;
inline constexpr int32_t kContactsChanged = 24; // nothing posts it; the contact list refreshes on it
inline constexpr int32_t kCallUser = 37;
inline constexpr int32_t kCallState = 38;
inline constexpr int32_t kCallLogCleared = 39;
inline constexpr int32_t kPendingRequests = 47;
inline constexpr int32_t kBlockListChanged = 56;
inline constexpr int32_t kPhonebookChanged = 59;
inline constexpr int32_t kOffline = 60;
inline constexpr int32_t kCloseWindows = 83; // nothing posts it yet; the today page closes on it
inline constexpr int32_t kDialNumber = 62;
inline constexpr int32_t kTone = 79; // also from the local API
inline constexpr int32_t kHangUp = 90;
// Routed from client-to-client messages (event 70) by their ITYPE.
inline constexpr int32_t kChannelUserAdded = 145;   // ITYPE 6
inline constexpr int32_t kChannelUserLeft = 146;    // ITYPE 8
inline constexpr int32_t kChannelJoined = 147;      // ITYPE 7: the sender opened a chat window
inline constexpr int32_t kChannelTopic = 148;       // ITYPE 9
inline constexpr int32_t kFileOfferAccepted = 5001; // ITYPE 3
inline constexpr int32_t kFileOfferDeclined = 5002; // ITYPE 4
inline constexpr int32_t kFileConnectBack = 5003;   // ITYPE 5
inline constexpr int32_t kPhonebookLoaded = 113;
inline constexpr int32_t kOwnStatus = 210; // the user's own presence to send; nothing posts it yet
inline constexpr int32_t kAlert = 600;
inline constexpr int32_t kNewState = 1000;

// Made by the client-to-client router from the direct-transfer answers (ITYPE 3, 4, 5).
inline constexpr int32_t kFileAccepted = 5001;
inline constexpr int32_t kFileDeclined = 5002;
inline constexpr int32_t kFileReverseConnect = 5003;

// From the local API only; nothing in the client handles them.
inline constexpr int32_t kApiCommand4 = 700;
inline constexpr int32_t kApiCommand5 = 701;
inline constexpr int32_t kApiCommand6 = 702;

} // namespace EventId

#pragma once
// Events the client posts to itself (call state, tone keys, offline, connection state
// and others). They are shaped like server events, so one handler serves both; each
// operation makes its event, adds the tags in a fixed order and posts it at once.

#include "core/protocol/CommState.h"
#include "core/protocol/EventIds.h"

#include <cstdint>
#include <string>
#include <string_view>

class EventPoster;

// Tone keys with a meaning of their own.
constexpr int32_t kToneAnswer = 102;
constexpr int32_t kToneHangUp = 103;

// Alert kinds of PostAlert.
constexpr int32_t kAlertContactOnline = 1;
constexpr int32_t kAlertNewVoiceMail = 4;

class TObjEventInternal {
public:
    explicit TObjEventInternal(EventPoster &queue) : m_queue(queue) {}

    void PostMissedCall();
    void PostCallUser(int32_t uid, int32_t age, std::string_view userName, int32_t status, int32_t gender);
    void PostCallState(int32_t state);
    void PostCallLogCleared();
    void PostPendingRequests();
    // uid -1 after the whole blocked list arrived.
    void PostBlockListChanged(int32_t uid);
    void PostPhonebookChanged();
    void PostOffline();
    void PostDialNumber(std::string_view number);
    void PostTone(int32_t key);
    // Shaped like the server's call-forward settings, as if the server had sent them.
    void PostCallForwardSettings(std::string_view im, std::string_view bs, std::string_view na, int32_t delay,
                                 std::string_view md);
    void PostVoiceMailCount(int32_t unread, int32_t total);
    void PostHangUp();
    void PostPhonebookLoaded();
    void PostAlert(std::string_view data, std::string_view message, int32_t type);
    void PostNewState(TCommState state);

private:
    EventPoster &m_queue;
};

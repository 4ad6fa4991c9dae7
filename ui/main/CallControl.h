#pragma once
// What the main window keeps for its calls besides the call record: the media chain,
// the call timers and the fields call control reads between steps (see MainCalls.cpp).

#include "core/runtime/Scheduler.h"
#include "ui/main/CallMedia.h"

#include <cstdint>
#include <memory>
#include <string>

class QToolButton;

struct TCallControl {
    std::unique_ptr<TCallMedia> media;
    // Ring and ring-back every 4 s; the call timer; the two end timers; the shake.
    std::unique_ptr<Scheduler::Timer> PhoneTimer, CallTimer, phnInactTimer, AccInfoTimer, TimerShake, TimerShakeInt,
        AutoAnswer;
    bool EndCallDone = true;
    int RingTicks = 0;
    int32_t PendingSearchId = -1;
    bool NoHandsetEcho = false;
    bool ShakePhase = false;
    QToolButton *btn_phn_ignore = nullptr;
    QToolButton *btn_phn_mute = nullptr;
    QToolButton *btn_phn_im = nullptr;
    QToolButton *btn_phn_profile = nullptr;
};

// What event 10 offers, kept apart until the call becomes the current one.
struct TIncomingNumber {
    std::string number;
    std::string displayName;
    std::string selectedNumber;
    bool udpMedia = false;
    std::string mediaHost;
    std::string mediaPort;
};

// One row of the phone view by call state: the keys of the title, of the party (with
// "[NAME]" standing for the party text; null: the party text itself) and of the status,
// null where they stay unchanged; the arrow -1 incoming, 1 outgoing, 0 unchanged.
struct PhoneViewRow {
    bool changes = false;
    const char *title = nullptr;
    const char *partyKey = nullptr;
    const char *status = nullptr;
    int arrow = 0;
};
PhoneViewRow PhoneViewFor(int state);

#pragma once
// How the main window reacts to a change of connection state: the table from the old
// to the new state as a pure function, so the window only carries out the steps it
// returns.

#include "core/protocol/CommState.h"

#include <string_view>
#include <vector>

// The state the window keeps and the change it reacts to. A disconnect that belongs to
// a redirect or to the end of a session ("csDisconnecting" after "csRedirecting" or
// "csAuthenticated") is no change at all.
struct TStateTransition {
    TCommState oldState;
    TCommState newState;
    TCommState keptState; // the window's state afterwards
};
TStateTransition EffectiveTransition(TCommState keptState, TCommState reportedState);

enum class TStateAction {
    ProgressText,   // the progress label shows the text of key (unless NoAutoReconnect)
    ClearProgress,  // the progress label is emptied
    StopReconnect,  // SetReconnect(false)
    StartReconnect, // SetReconnect(true): the countdown starts at 10
    Sound,          // the system's notification sound
    OfflineMode,    // the offline view
    DelayedOffline, // after 100 ms: the offline view, then the sound
    AuthFailed,     // box "info_auth_failed"; NoAutoReconnect := true
    NeedUpdate,     // box "info_need_upgrade" (Yes starts the update program)
    LoggedIn,       // OnLoggedIn; NoAutoReconnect := false; ReconnectPending := false
    LogClosed,      // "csClosed" to the diagnostic log
};

struct TStateStep {
    TStateAction action;
    std::string_view key; // for ProgressText
    bool operator==(const TStateStep &) const = default;
};

struct TStateFlags {
    bool quitting = false;
    bool noAutoReconnect = false;
    bool reconnectPending = false;
};

// The steps for a change from oldState to newState, in order; the first matching row
// of the table applies, and nothing happens while quitting or for old == new.
std::vector<TStateStep> StateChangeSteps(TCommState oldState, TCommState newState, const TStateFlags &flags);

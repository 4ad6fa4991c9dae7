#pragma once
// How the main window reacts to a change of connection state: the table from the old
// to the new state as a pure function, so the window only carries out the steps it
// returns. States are the hub's numbers (0 "csClosed" .. 10 "csNeedUpdate").

#include <string_view>
#include <vector>

namespace ConnState {
constexpr int kClosed = 0;
constexpr int kDisconnecting = 1;
constexpr int kResolving = 2;
constexpr int kConnecting = 3;
constexpr int kConnected = 4;
constexpr int kRedirecting = 5;
constexpr int kAuthenticating = 6;
constexpr int kAuthFailed = 7;
constexpr int kAuthenticated = 8;
constexpr int kNeedUpdate = 10;
} // namespace ConnState

// The state the window keeps and the change it reacts to. A disconnect that belongs to
// a redirect or to the end of a session (5 or 8 followed by 1) is no change at all.
struct TStateTransition {
    int oldState;
    int newState;
    int keptState; // the window's state afterwards
};
TStateTransition EffectiveTransition(int keptState, int reportedState);

enum class TStateAction {
    ProgressText,     // the progress label shows the text of key (unless NoAutoReconnect)
    ClearProgress,    // the progress label is emptied
    StopReconnect,    // SetReconnect(false)
    StartReconnect,   // SetReconnect(true): the countdown starts at 10
    Sound,            // the system's notification sound
    OfflineMode,      // the offline view
    DelayedOffline,   // after 100 ms: the offline view, then the sound
    AuthFailed,       // box "info_auth_failed"; NoAutoReconnect := true
    NeedUpdate,       // box "info_need_upgrade" (Yes starts the update program)
    LoggedIn,         // OnLoggedIn; NoAutoReconnect := false; ReconnectPending := false
    LogClosed,        // "csClosed" to the diagnostic log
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
std::vector<TStateStep> StateChangeSteps(int oldState, int newState, const TStateFlags &flags);

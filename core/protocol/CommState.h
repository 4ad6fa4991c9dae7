#pragma once
// The connection states of the server session, from the socket through the hub to the
// main window. Their names exist only inside event 1000 ("NEW_STATE"); this file holds
// the one table between a state and its name.

#include <optional>
#include <string_view>

enum class TCommState : int {
    csClosed = 0,
    csDisconnecting = 1,
    csResolving = 2,
    csConnecting = 3,
    csConnected = 4,
    csRedirecting = 5,
    csAuthenticating = 6,
    csAuthFailed = 7,
    csAuthenticated = 8,
    csBrokenPipe = 9, // never posted
    csNeedUpdate = 10,
};

// "csClosed" ... "csNeedUpdate".
std::string_view CommStateName(TCommState state);
// The state of a name (exact spelling); nothing for any other text, so a name this
// client does not know is never taken for a state it does.
std::optional<TCommState> CommStateFromName(std::string_view name);

// The connection-state table of the main window; see ConnStateTable.h.
#include "ui/main/ConnStateTable.h"

#include "core/brand/LangKeys.h"

using enum TCommState;

// Example: kept csAuthenticated and reported csDisconnecting give {csAuthenticated,
// csAuthenticated, csAuthenticated}, so StateChangeSteps sees old equal to new and returns
// nothing; any other report passes through and becomes the kept state.
TStateTransition EffectiveTransition(TCommState keptState, TCommState reportedState)
{
    if ((keptState == csRedirecting || keptState == csAuthenticated) && reportedState == csDisconnecting)
        return {keptState, keptState, keptState};
    return {keptState, reportedState, reportedState};
}

std::vector<TStateStep> StateChangeSteps(TCommState oldState, TCommState newState, const TStateFlags &flags)
{
    using A = TStateAction;
    // Returning nothing here also keeps the final rows from playing sounds or starting a reconnect
    // while the window shuts down.
    if (flags.quitting || oldState == newState)
        return {};
    auto text = [](std::string_view key) { return TStateStep{A::ProgressText, key}; };

    if (oldState == csClosed && newState == csResolving)
        return {text(LangKey::conn_state_resolving)};
    // Any old state into csConnected only stops the countdown; this row sits before every row that
    // names an old state.
    if (newState == csConnected)
        return {{A::StopReconnect, {}}};
    if (oldState == csResolving && newState == csClosed)
        return {text(LangKey::conn_state_resolving_fail), {A::Sound, {}}};
    if (oldState == csConnecting && newState == csClosed)
        return {text(LangKey::conn_state_connect_fail), {A::DelayedOffline, {}}};
    if (oldState == csConnected && newState == csRedirecting)
        return {text(LangKey::conn_state_redirect)};
    if (oldState == csConnected && newState == csAuthenticating)
        return {text(LangKey::conn_state_auth)};
    if (oldState == csAuthenticating && newState == csAuthFailed)
        return {text(LangKey::conn_state_auth_fail), {A::AuthFailed, {}}, {A::OfflineMode, {}}};
    if (oldState == csConnected && newState == csNeedUpdate)
        return {text(LangKey::conn_state_need_upgrade), {A::NeedUpdate, {}}};
    // csAuthenticated from any other old state matches no row below and yields nothing.
    if ((oldState == csConnected || oldState == csAuthenticating) && newState == csAuthenticated)
        return {text(LangKey::conn_state_login), {A::LoggedIn, {}}};
    // Any old state into csConnecting shows the connecting text; the earlier, more specific rows
    // never have csConnecting as new state.
    if (newState == csConnecting)
        return {text(LangKey::conn_state_connecting)};
    if (oldState == csAuthenticated && newState == csClosed) {
        // noAutoReconnect, set by the AuthFailed step, drops both the reconnect and the sound.
        if (flags.noAutoReconnect)
            return {{A::OfflineMode, {}}};
        return {{A::OfflineMode, {}}, {A::StartReconnect, {}}, {A::Sound, {}}};
    }
    if (oldState == csDisconnecting && newState == csClosed)
        return {{A::ClearProgress, {}}};
    // Catch-all for the remaining closes; from csRedirecting a close yields nothing. Example: with
    // reconnectPending the steps are LogClosed, OfflineMode, connecting text, StartReconnect;
    // without it LogClosed, OfflineMode, Sound, connecting text.
    if (oldState != csRedirecting && newState == csClosed) {
        std::vector<TStateStep> steps{{A::LogClosed, {}}, {A::OfflineMode, {}}};
        if (!flags.reconnectPending)
            steps.push_back({A::Sound, {}});
        steps.push_back(text(LangKey::conn_state_connecting));
        if (flags.reconnectPending)
            steps.push_back({A::StartReconnect, {}});
        return steps;
    }
    return {};
}

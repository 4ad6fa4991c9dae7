// The connection-state table of the main window; see ConnStateTable.h.
#include "ui/main/ConnStateTable.h"

#include "core/brand/LangKeys.h"

using namespace ConnState;

TStateTransition EffectiveTransition(int keptState, int reportedState)
{
    if ((keptState == kRedirecting || keptState == kAuthenticated) && reportedState == kDisconnecting)
        return {keptState, keptState, keptState};
    return {keptState, reportedState, reportedState};
}

std::vector<TStateStep> StateChangeSteps(int oldState, int newState, const TStateFlags &flags)
{
    using A = TStateAction;
    if (flags.quitting || oldState == newState)
        return {};
    auto text = [](std::string_view key) { return TStateStep {A::ProgressText, key}; };

    if (oldState == kClosed && newState == kResolving)
        return {text(LangKey::conn_state_resolving)};
    if (newState == kConnected)
        return {{A::StopReconnect, {}}};
    if (oldState == kResolving && newState == kClosed)
        return {text(LangKey::conn_state_resolving_fail), {A::Sound, {}}};
    if (oldState == kConnecting && newState == kClosed)
        return {text(LangKey::conn_state_connect_fail), {A::DelayedOffline, {}}};
    if (oldState == kConnected && newState == kRedirecting)
        return {text(LangKey::conn_state_redirect)};
    if (oldState == kConnected && newState == kAuthenticating)
        return {text(LangKey::conn_state_auth)};
    if (oldState == kAuthenticating && newState == kAuthFailed)
        return {text(LangKey::conn_state_auth_fail), {A::AuthFailed, {}}, {A::OfflineMode, {}}};
    if (oldState == kConnected && newState == kNeedUpdate)
        return {text(LangKey::conn_state_need_upgrade), {A::NeedUpdate, {}}};
    if ((oldState == kConnected || oldState == kAuthenticating) && newState == kAuthenticated)
        return {text(LangKey::conn_state_login), {A::LoggedIn, {}}};
    if (newState == kConnecting)
        return {text(LangKey::conn_state_connecting)};
    if (oldState == kAuthenticated && newState == kClosed) {
        if (flags.noAutoReconnect)
            return {{A::OfflineMode, {}}};
        return {{A::OfflineMode, {}}, {A::StartReconnect, {}}, {A::Sound, {}}};
    }
    if (oldState == kDisconnecting && newState == kClosed)
        return {{A::ClearProgress, {}}};
    if (oldState != kRedirecting && newState == kClosed) {
        std::vector<TStateStep> steps {{A::LogClosed, {}}, {A::OfflineMode, {}}};
        if (!flags.reconnectPending)
            steps.push_back({A::Sound, {}});
        steps.push_back(text(LangKey::conn_state_connecting));
        if (flags.reconnectPending)
            steps.push_back({A::StartReconnect, {}});
        return steps;
    }
    return {};
}

// The main window's connection-state table.
#include "ui/main/ConnStateTable.h"

#include "core/brand/LangKeys.h"

#include <gtest/gtest.h>

namespace {

using A = TStateAction;
using Steps = std::vector<TStateStep>;
using enum TCommState;

// Casts a state to its integer so that failure messages print a number for each state.
int n(TCommState state) { return static_cast<int>(state); }

// Builds a step that shows the progress caption for the given key. Action steps leave the key
// empty, so a text step only matches a step that carries the same key.
TStateStep text(std::string_view key) { return {A::ProgressText, key}; }
// Builds an action step with an empty key. It equals a produced step only when both the action
// matches and that step carries no key.
TStateStep act(A action) { return {action, {}}; }

// Each case is compared with the whole step vector, so the order of steps matters too. For
// example, a close from csConnected must log, go offline, sound and then show the connecting
// caption, in that sequence.
TEST(ConnStateTable, EveryRow)
{
    struct Case {
        TCommState from;
        TCommState to;
        TStateFlags flags;
        Steps steps;
    };
    // Value-initialised flags are used by most rows. pending sets only the third field and noAuto
    // only the second, so a flagged row differs from none in a single flag.
    const TStateFlags none;
    const TStateFlags pending{false, false, true};
    const TStateFlags noAuto{false, true, false};
    const Case cases[] = {
        {csClosed, csResolving, none, {text(LangKey::conn_state_resolving)}},
        {csConnecting, csConnected, pending, {act(A::StopReconnect)}},
        {csRedirecting, csConnected, none, {act(A::StopReconnect)}},
        {csResolving, csClosed, none, {text(LangKey::conn_state_resolving_fail), act(A::Sound)}},
        {csConnecting, csClosed, pending, {text(LangKey::conn_state_connect_fail), act(A::DelayedOffline)}},
        {csConnected, csRedirecting, none, {text(LangKey::conn_state_redirect)}},
        {csConnected, csAuthenticating, none, {text(LangKey::conn_state_auth)}},
        {csAuthenticating,
         csAuthFailed,
         none,
         {text(LangKey::conn_state_auth_fail), act(A::AuthFailed), act(A::OfflineMode)}},
        {csConnected, csNeedUpdate, none, {text(LangKey::conn_state_need_upgrade), act(A::NeedUpdate)}},
        {csConnected, csAuthenticated, none, {text(LangKey::conn_state_login), act(A::LoggedIn)}},
        {csAuthenticating, csAuthenticated, pending, {text(LangKey::conn_state_login), act(A::LoggedIn)}},
        {csRedirecting, csConnecting, none, {text(LangKey::conn_state_connecting)}},
        {csResolving, csConnecting, none, {text(LangKey::conn_state_connecting)}},
        {csAuthenticated, csClosed, none, {act(A::OfflineMode), act(A::StartReconnect), act(A::Sound)}},
        {csAuthenticated, csClosed, noAuto, {act(A::OfflineMode)}},
        {csDisconnecting, csClosed, none, {act(A::ClearProgress)}},
        {csConnected,
         csClosed,
         none,
         {act(A::LogClosed), act(A::OfflineMode), act(A::Sound), text(LangKey::conn_state_connecting)}},
        {csAuthenticating,
         csClosed,
         pending,
         {act(A::LogClosed), act(A::OfflineMode), text(LangKey::conn_state_connecting), act(A::StartReconnect)}},
        // Pairs without a row change nothing: a redirect's close and resolve among them.
        {csRedirecting, csClosed, none, {}},
        {csRedirecting, csResolving, none, {}},
        {csResolving, csResolving, none, {}},
        {csConnected, csDisconnecting, none, {}},
        {csAuthFailed, csDisconnecting, none, {}},
        {csClosed, csAuthenticated, none, {}},
        {csConnecting, csAuthenticating, none, {}},
    };
    // Each failure is labelled with its numeric from and to states, so the broken row can be found
    // in the table.
    for (const Case &c : cases)
        EXPECT_EQ(StateChangeSteps(c.from, c.to, c.flags), c.steps) << n(c.from) << " -> " << n(c.to);
}

TEST(ConnStateTable, NothingWhileQuitting)
{
    // Only the first field is set, and every pair must then yield no steps at all, even pairs that
    // produce steps in the table above.
    const TStateFlags quitting{true, false, false};
    // Covers all 121 pairs of integer values 0 through 10 cast to TCommState, including each value
    // paired with itself.
    for (int from = 0; from <= 10; ++from)
        for (int to = 0; to <= 10; ++to)
            EXPECT_TRUE(StateChangeSteps(TCommState(from), TCommState(to), quitting).empty()) << from << " -> " << to;
}

TEST(ConnStateTable, DisconnectOfRedirectOrSessionEndIsNoChange)
{
    struct Case {
        TCommState kept;
        TCommState reported;
        TStateTransition expected;
    };
    // In each case kept is the remembered state and reported is the incoming one. For example,
    // csAuthenticated with csDisconnecting keeps csAuthenticated in all three fields, but with
    // csClosed it gives old csAuthenticated and new and kept csClosed.
    const Case cases[] = {
        {csRedirecting, csDisconnecting, {csRedirecting, csRedirecting, csRedirecting}},
        {csAuthenticated, csDisconnecting, {csAuthenticated, csAuthenticated, csAuthenticated}},
        {csAuthenticated, csClosed, {csAuthenticated, csClosed, csClosed}},
        {csConnected, csDisconnecting, {csConnected, csDisconnecting, csDisconnecting}},
        {csAuthFailed, csDisconnecting, {csAuthFailed, csDisconnecting, csDisconnecting}},
    };
    // Compares the three fields one by one, each labelled with the input pair, rather than
    // comparing whole transitions.
    for (const Case &c : cases) {
        const TStateTransition t = EffectiveTransition(c.kept, c.reported);
        EXPECT_EQ(t.oldState, c.expected.oldState) << n(c.kept) << " " << n(c.reported);
        EXPECT_EQ(t.newState, c.expected.newState) << n(c.kept) << " " << n(c.reported);
        EXPECT_EQ(t.keptState, c.expected.keptState) << n(c.kept) << " " << n(c.reported);
    }
}

} // namespace

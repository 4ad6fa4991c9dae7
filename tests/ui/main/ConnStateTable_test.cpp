#include "ui/main/ConnStateTable.h"

#include "core/brand/LangKeys.h"

#include <gtest/gtest.h>

namespace {

using A = TStateAction;
using Steps = std::vector<TStateStep>;
using namespace ConnState;

TStateStep text(std::string_view key) { return {A::ProgressText, key}; }
TStateStep act(A action) { return {action, {}}; }

TEST(ConnStateTable, EveryRow)
{
    struct Case {
        int from;
        int to;
        TStateFlags flags;
        Steps steps;
    };
    const TStateFlags none;
    const TStateFlags pending {false, false, true};
    const TStateFlags noAuto {false, true, false};
    const Case cases[] = {
        {kClosed, kResolving, none, {text(LangKey::conn_state_resolving)}},
        {kConnecting, kConnected, pending, {act(A::StopReconnect)}},
        {kRedirecting, kConnected, none, {act(A::StopReconnect)}},
        {kResolving, kClosed, none, {text(LangKey::conn_state_resolving_fail), act(A::Sound)}},
        {kConnecting, kClosed, pending, {text(LangKey::conn_state_connect_fail), act(A::DelayedOffline)}},
        {kConnected, kRedirecting, none, {text(LangKey::conn_state_redirect)}},
        {kConnected, kAuthenticating, none, {text(LangKey::conn_state_auth)}},
        {kAuthenticating, kAuthFailed, none,
         {text(LangKey::conn_state_auth_fail), act(A::AuthFailed), act(A::OfflineMode)}},
        {kConnected, kNeedUpdate, none, {text(LangKey::conn_state_need_upgrade), act(A::NeedUpdate)}},
        {kConnected, kAuthenticated, none, {text(LangKey::conn_state_login), act(A::LoggedIn)}},
        {kAuthenticating, kAuthenticated, pending, {text(LangKey::conn_state_login), act(A::LoggedIn)}},
        {kRedirecting, kConnecting, none, {text(LangKey::conn_state_connecting)}},
        {kResolving, kConnecting, none, {text(LangKey::conn_state_connecting)}},
        {kAuthenticated, kClosed, none, {act(A::OfflineMode), act(A::StartReconnect), act(A::Sound)}},
        {kAuthenticated, kClosed, noAuto, {act(A::OfflineMode)}},
        {kDisconnecting, kClosed, none, {act(A::ClearProgress)}},
        {kConnected, kClosed, none,
         {act(A::LogClosed), act(A::OfflineMode), act(A::Sound), text(LangKey::conn_state_connecting)}},
        {kAuthenticating, kClosed, pending,
         {act(A::LogClosed), act(A::OfflineMode), text(LangKey::conn_state_connecting), act(A::StartReconnect)}},
        // Pairs without a row change nothing: a redirect's close and resolve among them.
        {kRedirecting, kClosed, none, {}},
        {kRedirecting, kResolving, none, {}},
        {kResolving, kResolving, none, {}},
        {kConnected, kDisconnecting, none, {}},
        {kAuthFailed, kDisconnecting, none, {}},
        {kClosed, kAuthenticated, none, {}},
        {kConnecting, kAuthenticating, none, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StateChangeSteps(c.from, c.to, c.flags), c.steps) << c.from << " -> " << c.to;
}

TEST(ConnStateTable, NothingWhileQuitting)
{
    const TStateFlags quitting {true, false, false};
    for (int from = 0; from <= 10; ++from)
        for (int to = 0; to <= 10; ++to)
            EXPECT_TRUE(StateChangeSteps(from, to, quitting).empty()) << from << " -> " << to;
}

TEST(ConnStateTable, DisconnectOfRedirectOrSessionEndIsNoChange)
{
    struct Case {
        int kept;
        int reported;
        TStateTransition expected;
    };
    const Case cases[] = {
        {kRedirecting, kDisconnecting, {kRedirecting, kRedirecting, kRedirecting}},
        {kAuthenticated, kDisconnecting, {kAuthenticated, kAuthenticated, kAuthenticated}},
        {kAuthenticated, kClosed, {kAuthenticated, kClosed, kClosed}},
        {kConnected, kDisconnecting, {kConnected, kDisconnecting, kDisconnecting}},
        {kAuthFailed, kDisconnecting, {kAuthFailed, kDisconnecting, kDisconnecting}},
    };
    for (const Case &c : cases) {
        const TStateTransition t = EffectiveTransition(c.kept, c.reported);
        EXPECT_EQ(t.oldState, c.expected.oldState) << c.kept << " " << c.reported;
        EXPECT_EQ(t.newState, c.expected.newState) << c.kept << " " << c.reported;
        EXPECT_EQ(t.keptState, c.expected.keptState) << c.kept << " " << c.reported;
    }
}

} // namespace

// The ten-second reconnect countdown.
#include "ui/main/ReconnectCountdown.h"

#include <gtest/gtest.h>

namespace {

TEST(ReconnectCountdown, CountsTenToOneThenLogsInWithStoredCredentials)
{
    TReconnectCountdown countdown;
    countdown.Start();
    // Ten ticks after Start show 10 down to 1, with no login and no reconnect text yet.
    for (int expected = 10; expected >= 1; --expected) {
        const auto step = countdown.Tick(true);
        EXPECT_FALSE(step.stop);
        EXPECT_EQ(step.shown, expected);
        EXPECT_FALSE(step.login) << expected;
        EXPECT_FALSE(step.reconnectText);
    }
    // The eleventh tick starts the next round at once and tries the login.
    const auto wrap = countdown.Tick(true);
    EXPECT_EQ(wrap.shown, 10);
    EXPECT_TRUE(wrap.login);
    EXPECT_TRUE(wrap.reconnectText);
    // Count is already 9 after the wrap tick shows 10, so the following tick shows 9.
    EXPECT_EQ(countdown.Count(), 9);
    EXPECT_EQ(countdown.Tick(true).shown, 9);
}

TEST(ReconnectCountdown, WithoutStoredCredentialsItRepeatsWithoutLogin)
{
    TReconnectCountdown countdown;
    countdown.Start();
    int logins = 0;
    int wraps = 0;
    // With rounds of ten ticks, wraps land on ticks 11, 21 and 31, which gives three within 35
    // ticks.
    for (int i = 0; i < 35; ++i) {
        const auto step = countdown.Tick(false);
        logins += step.login;
        wraps += step.reconnectText;
        EXPECT_GE(step.shown, 1);
        EXPECT_LE(step.shown, 10);
    }
    // Without stored credentials, every wrap still shows the reconnect text but never tries a
    // login.
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(wraps, 3);
    EXPECT_TRUE(countdown.Pending());
}

TEST(ReconnectCountdown, StopEndsItAndStartBeginsAgainAtTen)
{
    TReconnectCountdown countdown;
    // A tick before any Start reports stop.
    EXPECT_TRUE(countdown.Tick(true).stop); // never started
    countdown.Start();
    countdown.Tick(true);
    countdown.Tick(true);
    countdown.Stop();
    EXPECT_FALSE(countdown.Pending());
    EXPECT_TRUE(countdown.Tick(true).stop);
    countdown.Start();
    EXPECT_EQ(countdown.Tick(true).shown, 10);
    // Reset ends the countdown like Stop and also sets Count back to 10.
    countdown.Reset();
    EXPECT_FALSE(countdown.Pending());
    EXPECT_EQ(countdown.Count(), 10);
}

} // namespace

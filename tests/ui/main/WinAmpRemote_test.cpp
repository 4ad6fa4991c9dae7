// The media-player pause against a fake MPRIS player on a private session bus that the
// test starts (skipped without dbus-daemon).
#include "tests/ui/main/FakeMpris.h"
#include "ui/main/WinAmpRemote.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts a private session bus for each test and skips the test when that fails. connect opens a
// named connection on that bus, and startPlayer puts a fake player on one.
class WinAmpRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start())
            GTEST_SKIP() << "no dbus-daemon";
    }

    QDBusConnection connect(const QString &name) { return m_bus.connect(name); }
    void startPlayer(FakeMprisPlayer &player, const QString &connection) { m_bus.startPlayer(player, connection); }
    // Waits until the remote has no D-Bus calls outstanding, and returns false after kEventWaitMs.
    bool settle(TWinAmpRemote &remote)
    {
        return QTest::qWaitFor([&] { return remote.PendingCalls() == 0; }, kEventWaitMs);
    }

    PrivateSessionBus m_bus;
};

TEST_F(WinAmpRemoteTest, APlayingPlayerIsPausedForTheCallAndResumedAfterIt)
{
    FakeMprisPlayer player(QStringLiteral("Playing"));
    startPlayer(player, QStringLiteral("player"));
    TWinAmpRemote remote(connect(QStringLiteral("remote")));

    // Called with (true, false) the remote pauses a playing player; later, called with (false,
    // true), it plays the players it paused.
    remote.ToggleWinampPause(true, false);
    ASSERT_TRUE(settle(remote));
    EXPECT_EQ(player.pauses, 1);
    EXPECT_EQ(remote.PausedByUs().size(), 1);

    remote.ToggleWinampPause(false, true);
    ASSERT_TRUE(settle(remote));
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(player.pauses, 1);
    EXPECT_TRUE(remote.PausedByUs().isEmpty());
}

TEST_F(WinAmpRemoteTest, PlayersNotPlayingOrNotPausedByUsAreLeftAlone)
{
    struct Case {
        const char *status;
        const char *changedDuringCall; // the user's own change while the call runs
    };
    // A player that is Stopped or Paused at the start is neither paused nor resumed. A Playing
    // player is paused once, but after the user changes its status during the call it gets no
    // play, whether the new status is Stopped or Playing.
    const Case cases[] = {{"Stopped", nullptr}, {"Paused", nullptr}, {"Playing", "Stopped"}, {"Playing", "Playing"}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        FakeMprisPlayer player(QString::fromLatin1(c.status));
        const QString name = QStringLiteral("player%1").arg(++round);
        startPlayer(player, name);
        TWinAmpRemote remote(connect(QStringLiteral("remote%1").arg(round)));
        remote.ToggleWinampPause(true, false);
        ASSERT_TRUE(settle(remote));
        if (c.changedDuringCall)
            player.status = QString::fromLatin1(c.changedDuringCall);
        remote.ToggleWinampPause(false, true);
        ASSERT_TRUE(settle(remote));
        EXPECT_EQ(player.plays, 0);
        EXPECT_EQ(player.pauses, c.changedDuringCall ? 1 : 0);
        // Takes this round's player connection off the bus before the next round starts.
        QDBusConnection::disconnectFromBus(name);
    }
}

TEST_F(WinAmpRemoteTest, APlayerRestartedDuringTheCallIsNotResumed)
{
    auto first = std::make_unique<FakeMprisPlayer>(QStringLiteral("Playing"));
    startPlayer(*first, QStringLiteral("first"));
    TWinAmpRemote remote(connect(QStringLiteral("remote")));
    remote.ToggleWinampPause(true, false);
    ASSERT_TRUE(settle(remote));
    ASSERT_EQ(first->pauses, 1);

    // The player quits and a new one starts under the same name, paused by its user.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    FakeMprisPlayer second(QStringLiteral("Paused"));
    startPlayer(second, QStringLiteral("second"));
    remote.ToggleWinampPause(false, true);
    ASSERT_TRUE(settle(remote));
    // The second player was never paused by the remote, so it gets no play, even though it has the
    // same status the first player was paused into.
    EXPECT_EQ(second.plays, 0);
}

TEST(WinAmpRemoteNoBus, WithoutABusNothingHappens)
{
    // A connection to a bus name that does not exist. Both toggles leave no pending call and
    // nothing recorded as paused.
    TWinAmpRemote remote(QDBusConnection(QStringLiteral("no such bus")));
    remote.ToggleWinampPause(true, false);
    remote.ToggleWinampPause(false, true);
    EXPECT_EQ(remote.PendingCalls(), 0);
    EXPECT_TRUE(remote.PausedByUs().isEmpty());
}

} // namespace

// The media-player pause against a fake MPRIS player on a private session bus that the
// test starts (skipped without dbus-daemon).
#include "tests/support/Waits.h"
#include "ui/main/WinAmpRemote.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A player with a status that answers PlaybackStatus, Pause and Play.
class FakeMprisPlayer : public QDBusVirtualObject {
public:
    explicit FakeMprisPlayer(QString status) : status(std::move(status)) {}

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("Get") && message.arguments().size() == 2
            && message.arguments().at(1).toString() == QLatin1String("PlaybackStatus")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(status))));
            return true;
        }
        if (member == QLatin1String("Pause")) {
            ++pauses;
            status = QStringLiteral("Paused");
        } else if (member == QLatin1String("Play")) {
            ++plays;
            status = QStringLiteral("Playing");
        } else {
            return false;
        }
        connection.send(message.createReply());
        return true;
    }

    QString status;
    int pauses = 0;
    int plays = 0;
};

class WinAmpRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, kEventWaitMs));
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }
    void TearDown() override
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    QDBusConnection connect(const QString &name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // A player under the MPRIS name, on a connection of its own.
    void startPlayer(FakeMprisPlayer &player, const QString &connection)
    {
        QDBusConnection bus = connect(connection);
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.fakeplayer")));
    }
    bool settle(TWinAmpRemote &remote)
    {
        return QTest::qWaitFor([&] { return remote.PendingCalls() == 0; }, kEventWaitMs);
    }

    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

TEST_F(WinAmpRemoteTest, APlayingPlayerIsPausedForTheCallAndResumedAfterIt)
{
    FakeMprisPlayer player(QStringLiteral("Playing"));
    startPlayer(player, QStringLiteral("player"));
    TWinAmpRemote remote(connect(QStringLiteral("remote")));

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
    EXPECT_EQ(second.plays, 0);
}

TEST(WinAmpRemoteNoBus, WithoutABusNothingHappens)
{
    TWinAmpRemote remote(QDBusConnection(QStringLiteral("no such bus")));
    remote.ToggleWinampPause(true, false);
    remote.ToggleWinampPause(false, true);
    EXPECT_EQ(remote.PendingCalls(), 0);
    EXPECT_TRUE(remote.PausedByUs().isEmpty());
}

} // namespace

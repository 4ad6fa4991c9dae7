#pragma once
// A private session bus (a dbus-daemon the test starts) with fake MPRIS players on it, for
// the tests of the media-player pause during calls. Without dbus-daemon on the machine
// the bus does not start and the tests skip.

#include "tests/support/Waits.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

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

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    ~PrivateSessionBus()
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Starts the daemon; false without dbus-daemon on the machine.
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        // Its socket goes into a folder of the test's own, which goes with the bus: the
        // session configuration's folder would keep a socket file behind for every run.
        if (!m_socketFolder.isValid())
            return false;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--address=unix:dir=") + m_socketFolder.path(),
                                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(30000) || !QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, kEventWaitMs))
            return false;
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    const QString &address() const { return m_address; }

    // A connection of the given name to the bus, closed with the bus.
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

private:
    QTemporaryDir m_socketFolder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

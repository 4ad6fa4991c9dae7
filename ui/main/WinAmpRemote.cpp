// Media-player pause during calls over MPRIS.
#include "ui/main/WinAmpRemote.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>

#include <functional>

namespace {
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kMprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
} // namespace

TWinAmpRemote::TWinAmpRemote(QObject *parent) : TWinAmpRemote(QDBusConnection::sessionBus(), parent) {}

TWinAmpRemote::TWinAmpRemote(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

void TWinAmpRemote::ToggleWinampPause(bool pauseIfPlaying, bool resumeIfPausedByUs)
{
    // Without a bus connection neither direction does anything, and m_inCall, m_round and the
    // paused set stay as they were.
    if (!m_bus.isConnected())
        return;
    // Pausing wins: (true, true) only pauses, and (false, false) does nothing.
    if (pauseIfPlaying)
        PausePlaying();
    else if (resumeIfPausedByUs)
        ResumePaused();
}

void TWinAmpRemote::AsyncCall(const QDBusMessage &message, std::function<void(const QDBusMessage &)> done)
{
    // m_pending goes up here and down in the finished handler, so PendingCalls reaches zero once
    // every reply or time-out has come in.
    ++m_pending;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher *call) {
                --m_pending;
                const QDBusMessage reply = call->reply();
                // The watcher is the sender of the signal being handled, so it is deleted later
                // rather than at once.
                call->deleteLater();
                if (done)
                    done(reply);
            });
}

void TWinAmpRemote::PausePlaying()
{
    m_inCall = true;
    // Each pause starts a new round that its callbacks capture. For example, a pause in round 1
    // followed by a resume (round 2) before the status arrives: the callback sees 1 != 2 and
    // pauses nothing.
    const unsigned round = ++m_round;
    const QDBusMessage list = QDBusMessage::createMethodCall(kBusService, QStringLiteral("/org/freedesktop/DBus"),
                                                             kBusService, QStringLiteral("ListNames"));
    AsyncCall(list, [this, round](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        // ListNames returns every name on the bus; only those starting with the MPRIS prefix are
        // treated as players.
        for (const QString &name : reply.arguments().constFirst().toStringList()) {
            if (!name.startsWith(QLatin1String(kPlayerPrefix)))
                continue;
            // The owner's unique name: a player that restarts later is another one.
            QDBusMessage owner = QDBusMessage::createMethodCall(kBusService, QStringLiteral("/org/freedesktop/DBus"),
                                                                kBusService, QStringLiteral("GetNameOwner"));
            owner << name;
            AsyncCall(owner, [this, round](const QDBusMessage &ownerReply) {
                if (ownerReply.type() != QDBusMessage::ReplyMessage || ownerReply.arguments().isEmpty())
                    return;
                const QString unique = ownerReply.arguments().constFirst().toString();
                ReadStatus(unique, [this, round, unique](const QString &status) {
                    if (round != m_round || !m_inCall || status != QLatin1String("Playing")
                        || m_pausedByUs.contains(unique))
                        return;
                    // The name is recorded before Pause is answered, so a player reached through
                    // two MPRIS names gets one Pause; if the Pause fails, the name is removed
                    // again so a resume leaves it alone.
                    m_pausedByUs.insert(unique);
                    Send(unique, "Pause", [this, unique](bool sent) {
                        if (!sent)
                            m_pausedByUs.remove(unique);
                    });
                });
            });
        }
    });
}

void TWinAmpRemote::ResumePaused()
{
    // Clearing m_inCall and bumping the round makes any pause answers still in flight drop out at
    // their check.
    m_inCall = false;
    ++m_round;
    // The set is emptied before the status reads go out, so each player is resumed at most once
    // and the next call's pauses start from an empty set.
    const QSet<QString> paused = std::exchange(m_pausedByUs, {});
    for (const QString &unique : paused) {
        ReadStatus(unique, [this, unique](const QString &status) {
            // A player the user started again reports "Playing", and a failed read gives an empty
            // status; in both cases no Play is sent.
            if (status == QLatin1String("Paused"))
                Send(unique, "Play");
        });
    }
}

void TWinAmpRemote::ReadStatus(const QString &service, std::function<void(const QString &)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kMprisPlayer << QStringLiteral("PlaybackStatus");
    AsyncCall(get, [done = std::move(done)](const QDBusMessage &reply) {
        QString status;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            status = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
        done(status);
    });
}

void TWinAmpRemote::Send(const QString &service, const char *method, std::function<void(bool)> done)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, kMprisPath, kMprisPlayer, QString::fromLatin1(method));
    AsyncCall(call, [done = std::move(done)](const QDBusMessage &reply) {
        // done is optional; it gets true only for a normal reply, and false for an error or a
        // time-out.
        if (done)
            done(reply.type() == QDBusMessage::ReplyMessage);
    });
}

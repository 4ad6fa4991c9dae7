#pragma once
// TWinAmpRemote: pauses the desktop's media players during a call and resumes them after
// it, over their MPRIS interface on the session bus. Only a player found "Playing" is
// paused; at the call's end only a player this remote paused is resumed, and only while
// it still reports "Paused" (a player restarted meanwhile has another bus name and is
// left alone). Every call is asynchronous with a short time-out; without a session bus
// or without players nothing happens.

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QDBusMessage;

class TWinAmpRemote : public QObject {
public:
    static constexpr int kCallTimeoutMs = 1000;
    static constexpr const char *kPlayerPrefix = "org.mpris.MediaPlayer2.";

    // The user's session bus.
    explicit TWinAmpRemote(QObject *parent = nullptr);
    // Another bus (tests run a private one).
    TWinAmpRemote(const QDBusConnection &bus, QObject *parent = nullptr);

    // As a call's audio starts (true, false): every playing player is paused. As it
    // ends (false, true): the players paused by this remote are resumed.
    void ToggleWinampPause(bool pauseIfPlaying, bool resumeIfPausedByUs);
    // The players (unique bus names) this remote paused and has not resumed yet.
    const QSet<QString> &PausedByUs() const { return m_pausedByUs; }
    // Replies still awaited.
    int PendingCalls() const { return m_pending; }

private:
    void PausePlaying();
    void ResumePaused();
    // PlaybackStatus of the player at a bus name; then runs done with it (empty on failure).
    void ReadStatus(const QString &service, std::function<void(const QString &)> done);
    void Send(const QString &service, const char *method, std::function<void(bool)> done = {});
    void AsyncCall(const QDBusMessage &message, std::function<void(const QDBusMessage &)> done);

    QDBusConnection m_bus;
    QSet<QString> m_pausedByUs;
    // Counts the calls: a pause whose answers come after the call has ended is dropped.
    unsigned m_round = 0;
    bool m_inCall = false;
    int m_pending = 0;
};

#pragma once
// TOwnPresence: the user's own presence for one signed-in period, and the two automatic
// changes laid over it: "away" while the user is idle, and "on the phone" while talking.
// A change is only asked of the server here; Current follows when the server reports the
// own presence back, and every view (status panel, status menus, chat windows) follows
// OnChanged. The busy rule for incoming calls reads it too.
//
// Needs: the request sender, which must outlive it. Main thread only.

#include "core/session/Presence.h"

#include <QObject>

#include <cstdint>
#include <optional>

class TObjTransExec;

class TOwnPresence : public QObject {
    Q_OBJECT
public:
    explicit TOwnPresence(TObjTransExec &trans);

    // What the server last reported; offline until it did.
    Presence Current() const { return m_current; }
    // The user's own choice (status menus, local API). It replaces whatever an idle or
    // call change would have restored later.
    void Set(Presence status);
    // The server's presence report for the own user.
    void ServerReported(Presence status);

    // The user went idle: an online user becomes away, unless a call is in progress.
    // True when the status was changed.
    bool IdleBegan();
    // The user is back: the status before the idle change returns. True when it did.
    bool IdleEnded();

    // A call view opened. With changeWhileTalking (the user's setting) the status becomes
    // "on the phone" once the call talks, and returns when it ends.
    void CallBegan(bool changeWhileTalking);
    // The call's audio started.
    void CallTalking();
    // The call ended (also when it never talked); a second end changes nothing.
    void CallEnded();
    bool InCall() const { return m_inCall; }

    // Incoming calls are answered busy: the user is busy, or says "on the phone" while
    // no call is in progress.
    bool RefusesCalls() const;

signals:
    void OnChanged(Presence status);

private:
    void send(Presence status);
    // What the user's status is about to be: the last request not yet reported back, else
    // the reported one.
    Presence intended() const { return m_pending.value_or(m_current); }

    TObjTransExec &m_trans;
    Presence m_current = Presence::Offline;
    std::optional<Presence> m_pending;
    // Idle: the status to return to, while the idle change is ours.
    bool m_awayByIdle = false;
    Presence m_beforeAway = Presence::Offline;
    // Call: armed when the call view opened with the setting on; the status to return to.
    bool m_inCall = false;
    bool m_restoreArmed = false;
    bool m_onThePhoneSent = false;
    Presence m_toRestore = Presence::Offline;
};

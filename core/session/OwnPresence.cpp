// The own presence and its idle and call changes; the views only follow OnChanged.

#include "core/session/OwnPresence.h"

#include "core/protocol/ObjTransExec.h"

TOwnPresence::TOwnPresence(TObjTransExec &trans) : m_trans(trans) {}

void TOwnPresence::Set(Presence status)
{
    // A choice of the user's own is not undone when the idle time or the call ends.
    m_awayByIdle = false;
    if (m_inCall)
        m_restoreArmed = false;
    send(status);
}

void TOwnPresence::ServerReported(Presence status)
{
    // A change made elsewhere (another login, the server) while one of ours is laid over
    // the status wins over the status we would restore.
    if (status != m_current) {
        if (m_awayByIdle && m_current == Presence::Away && !m_pending)
            m_awayByIdle = false;
        if (m_inCall && m_onThePhoneSent && m_current == Presence::OnThePhone && !m_pending)
            m_restoreArmed = false;
    }
    m_pending.reset();
    m_current = status;
    // Every report is shown, also an unchanged one: the first report of a session may
    // equal the starting value.
    emit OnChanged(status);
}

bool TOwnPresence::IdleBegan()
{
    if (m_inCall || intended() != Presence::Online) {
        m_awayByIdle = false;
        return false;
    }
    m_awayByIdle = true;
    m_beforeAway = Presence::Online;
    send(Presence::Away);
    return true;
}

bool TOwnPresence::IdleEnded()
{
    if (!m_awayByIdle)
        return false;
    m_awayByIdle = false;
    // A call that came in meanwhile took the away status as the one to restore.
    m_toRestore = m_beforeAway;
    // While talking the status stays "on the phone"; the call's end brings the old one.
    if (!(m_inCall && m_restoreArmed && m_onThePhoneSent))
        send(m_beforeAway);
    return true;
}

void TOwnPresence::CallBegan(bool changeWhileTalking)
{
    if (m_inCall)
        return;
    m_inCall = true;
    m_onThePhoneSent = false;
    const Presence now = intended();
    // Offline has nothing to restore, and "on the phone" chosen by the user has nothing
    // to change.
    m_restoreArmed = changeWhileTalking && now != Presence::Offline && now != Presence::OnThePhone;
    if (m_restoreArmed)
        m_toRestore = now;
}

void TOwnPresence::CallTalking()
{
    if (!m_inCall || !m_restoreArmed || m_onThePhoneSent)
        return;
    m_onThePhoneSent = true;
    send(Presence::OnThePhone);
}

void TOwnPresence::CallEnded()
{
    if (!m_inCall)
        return;
    m_inCall = false;
    if (m_restoreArmed && m_onThePhoneSent)
        send(m_toRestore);
    m_restoreArmed = false;
    m_onThePhoneSent = false;
}

bool TOwnPresence::RefusesCalls() const
{
    return m_current == Presence::Busy || (m_current == Presence::OnThePhone && !m_inCall);
}

void TOwnPresence::send(Presence status)
{
    m_pending = status;
    m_trans.SetStatus(static_cast<uint16_t>(ToWire(status)));
}

#pragma once
// TSession: one signed-in period. Made when the hub reaches "csAuthenticated", freed when
// the session ends; it owns the per-login models, made in a fixed order (each asks the
// server for its data as it is made) and freed in the reverse order. Its models take the
// server events about them from the session's event router: the account its replies (71,
// 81), the own presence the status the client asks itself to set (210). The views bind to
// the models' notifications; the main window owns none of them.
//
// Needs: the language module, the scheduler, the hub's event queue and request sender and
// the session's event router; all must outlive the session. Main thread only.

#include "core/protocol/EventRouter.h"

#include <functional>
#include <memory>

class Scheduler;
class TLangMod;
class TObjAccount;
class TObjEventQue;
class TObjLoginMess;
class TObjServerBlob;
class TObjTransExec;
class TOwnPresence;

class TSession {
public:
    // voiceMailActive tells whether the account's voice mail is on now (the hub knows).
    TSession(const TLangMod &lang, Scheduler &scheduler, TObjEventQue &queue, TObjTransExec &trans, EventRouter &events,
             std::function<bool()> voiceMailActive);
    ~TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    TOwnPresence &OwnPresence() { return *m_ownPresence; }
    TObjAccount &Account() { return *m_account; }
    TObjLoginMess &LoginMess() { return *m_loginMess; }
    TObjServerBlob &ServerBlob() { return *m_serverBlob; }

private:
    TObjTransExec &m_trans;
    std::function<bool()> m_voiceMailActive;
    // In the order they are made; destruction runs the other way.
    std::unique_ptr<TOwnPresence> m_ownPresence;
    std::unique_ptr<TObjAccount> m_account;
    std::unique_ptr<TObjLoginMess> m_loginMess;
    std::unique_ptr<TObjServerBlob> m_serverBlob;
    // Last: they end before the models they reach.
    EventRouter::Route m_accountEvents;
    EventRouter::Route m_presenceEvents;
};

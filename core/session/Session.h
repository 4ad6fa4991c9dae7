#pragma once
// TSession: one signed-in period. Made when the hub reaches "csAuthenticated", freed when
// the session ends; it owns the per-login models, made in a fixed order (each asks the
// server for its data as it is made) and freed in the reverse order. The main window
// binds its views to the models' notifications; it owns none of them.
//
// Needs: the language module, the scheduler, the hub's event queue and request sender; all must
// outlive the session. Main thread only.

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
    TSession(const TLangMod &lang, Scheduler &scheduler, TObjEventQue &queue, TObjTransExec &trans);
    ~TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    TOwnPresence &OwnPresence() { return *m_ownPresence; }
    TObjAccount &Account() { return *m_account; }
    TObjLoginMess &LoginMess() { return *m_loginMess; }
    TObjServerBlob &ServerBlob() { return *m_serverBlob; }

private:
    // In the order they are made; destruction runs the other way.
    std::unique_ptr<TOwnPresence> m_ownPresence;
    std::unique_ptr<TObjAccount> m_account;
    std::unique_ptr<TObjLoginMess> m_loginMess;
    std::unique_ptr<TObjServerBlob> m_serverBlob;
};

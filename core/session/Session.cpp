// One signed-in period and its models; see Session.h.
#include "core/session/Session.h"

#include "core/session/ObjAccount.h"
#include "core/session/ObjLoginMess.h"
#include "core/session/ObjServerBlob.h"
#include "core/session/OwnPresence.h"

TSession::TSession(const TLangMod &lang, Scheduler &scheduler, TObjEventQue &queue, TObjTransExec &trans)
    : m_ownPresence(std::make_unique<TOwnPresence>(trans)), m_account(std::make_unique<TObjAccount>(lang, scheduler)),
      m_loginMess(std::make_unique<TObjLoginMess>(queue, trans)),
      m_serverBlob(std::make_unique<TObjServerBlob>(queue, trans))
{}

// The members go last made first, so a later model may lean on an earlier one.
TSession::~TSession() = default;

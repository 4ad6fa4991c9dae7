// One signed-in period's models; see ClientSession.h.
#include "ui/main/ClientSession.h"

#include "contacts/chat/ObjInterClient.h"
#include "contacts/chat/ObjStoredIM.h"
#include "contacts/list/ObjContactList.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/session/Session.h"

TClientSession::TClientSession(TObjComm &comm, const TLangMod &lang, Scheduler &scheduler)
    : m_comm(comm), m_lang(lang),
      m_scheduler(scheduler), m_contactsContext{comm.EventQue(),
                                                comm,
                                                comm.TransExec(),
                                                comm.InternalEvent(),
                                                lang,
                                                scheduler,
                                                [&comm](const std::string &line) { comm.WriteDebugLog(line); }},
      m_contactList(std::make_unique<TObjContactList>(m_contactsContext))
{}

void TClientSession::StartCore()
{
    if (m_core)
        return;
    m_core = std::make_unique<TSession>(m_lang, m_scheduler, m_comm.EventQue(), m_comm.TransExec());
    m_interClient = std::make_unique<TObjInterClient>(m_contactsContext);
}

void TClientSession::StartStoredMessages()
{
    if (!m_storedIM)
        m_storedIM = std::make_unique<TObjStoredIM>(m_contactsContext);
}

TClientSession::~TClientSession()
{
    // The contact list goes first; each model's destructor takes its listener out of the
    // hub's queue.
    m_storedIM.reset();
    m_interClient.reset();
    m_contactList.reset();
    m_core.reset();
}

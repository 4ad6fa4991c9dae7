#pragma once
// TClientSession: everything one signed-in period owns. core/ keeps the models that need
// nothing above it in TSession; the contact models live one layer up, in contacts/, which
// core/ must not know. This holder sits on the ui/ side, which sees both: it makes the
// contact list first (its requests go out before those of the core models, as the login
// steps order them), then the core session and the client-to-client router; the
// stored-message model (which asks for the messages kept while the user was offline)
// follows once the window has started the phonebook. It frees them in the opposite order.
//
// Needs: the hub, the language module and the scheduler; all must outlive it. Main
// thread only.

#include "contacts/list/ContactsContext.h"

#include <memory>

class Scheduler;
class TLangMod;
class TObjComm;
class TObjContactList;
class TObjInterClient;
class TObjStoredIM;
class TSession;

class TClientSession {
public:
    TClientSession(TObjComm &comm, const TLangMod &lang, Scheduler &scheduler);
    ~TClientSession();
    TClientSession(const TClientSession &) = delete;
    TClientSession &operator=(const TClientSession &) = delete;

    TObjContactList &ContactList() { return *m_contactList; }
    TSession &Core() { return *m_core; }
    TObjInterClient &InterClient() { return *m_interClient; }
    // Asks the server for the messages kept while the user was offline.
    void StartStoredMessages();

private:
    ContactsContext m_contactsContext;
    std::unique_ptr<TObjContactList> m_contactList;
    std::unique_ptr<TSession> m_core;
    std::unique_ptr<TObjInterClient> m_interClient;
    std::unique_ptr<TObjStoredIM> m_storedIM;
};

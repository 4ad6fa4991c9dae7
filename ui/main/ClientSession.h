#pragma once
// TClientSession: everything one signed-in period owns. core/ keeps the models that need
// nothing above it in TSession; the contact models live one layer up, in contacts/, which
// core/ must not know. This holder sits on the ui/ side, which sees both. Its event router
// comes first, before any model's listener: the pieces that own the session's events
// subscribe there and see each event after the models. Each model asks
// the server for its data as it is made, and the login steps fix the order of those
// requests: the contact list is made with the holder; the window then starts the
// phonebook, then the stored-message model (the messages kept while the user was
// offline), then the core session (login messages, server-stored settings) with the
// client-to-client router. It frees them in the opposite order.
//
// Needs: the hub, the language module and the scheduler; all must outlive it. Main
// thread only.

#include "contacts/list/ContactsContext.h"
#include "core/protocol/EventRouter.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ContactDirectory;
class Scheduler;
class TLangMod;
class TObjComm;
class TObjContactList;
class TObjInterClient;
class TObjPhonebook;
class TObjStoredIM;
class TSession;

class TClientSession {
public:
    TClientSession(TObjComm &comm, const TLangMod &lang, Scheduler &scheduler);
    ~TClientSession();
    TClientSession(const TClientSession &) = delete;
    TClientSession &operator=(const TClientSession &) = delete;

    // Where the pieces that own the session's events subscribe.
    EventRouter &Events() { return m_events; }
    TObjContactList &ContactList() { return *m_contactList; }
    // Null until StartCore.
    TSession *Core() { return m_core.get(); }
    // Valid after StartCore.
    TObjInterClient &InterClient() { return *m_interClient; }
    // Asks the server for the messages kept while the user was offline.
    void StartStoredMessages();
    // Makes the core session and the client-to-client router.
    void StartCore();
    // Makes the phonebook (which asks for its entries) and the view of the contact list
    // it offers; a stored number matches a caller's once dialPrefixes made them alike.
    void StartPhonebook(std::function<std::string(std::string_view)> dialPrefixes);
    void FreePhonebook();
    // Null outside StartPhonebook .. FreePhonebook.
    TObjPhonebook *Phonebook() { return m_phonebook.get(); }
    const ContactDirectory *PhonebookContacts() const { return m_pbContacts.get(); }

private:
    TObjComm &m_comm;
    const TLangMod &m_lang;
    Scheduler &m_scheduler;
    EventRouter m_events;
    ContactsContext m_contactsContext;
    std::unique_ptr<TObjContactList> m_contactList;
    std::unique_ptr<TSession> m_core;
    std::unique_ptr<TObjInterClient> m_interClient;
    std::unique_ptr<TObjStoredIM> m_storedIM;
    std::unique_ptr<ContactDirectory> m_pbContacts;
    std::unique_ptr<TObjPhonebook> m_phonebook;
};

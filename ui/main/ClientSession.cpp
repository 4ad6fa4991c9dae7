// One signed-in period's models; see ClientSession.h.
#include "ui/main/ClientSession.h"

#include "contacts/chat/ObjInterClient.h"
#include "contacts/chat/ObjStoredIM.h"
#include "contacts/list/ObjContactList.h"
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/session/Session.h"
#include "core/text/AnsiText.h"

namespace {

// The session's contact list as the phonebook sees it: user names are protocol text
// (Latin-1), the list keeps them as shown text. Both live exactly as long as the session.
class ContactListDirectory final : public ContactDirectory {
public:
    // The pointer is not owned; with null every query gives an empty answer instead of failing.
    explicit ContactListDirectory(const TObjContactList *contacts) : m_contacts(contacts) {}

    std::vector<std::string> UsernameList() const override
    {
        std::vector<std::string> names;
        // Each shown name is turned back into protocol text, so the phonebook compares like with
        // like.
        if (m_contacts)
            for (const QString &name : m_contacts->UsernameList())
                names.push_back(QStringToAnsi(name));
        return names;
    }
    std::string GetUsername(int32_t uid) const override
    {
        return m_contacts ? QStringToAnsi(m_contacts->GetUsername(uid)) : std::string();
    }
    // Without a list every user reads as status 0.
    int32_t GetStatus(int32_t uid) const override { return m_contacts ? m_contacts->GetStatus(uid) : 0; }
    int32_t FindUidByUsername(std::string_view userName) const override
    {
        // -1 means no such user, and also no list at all.
        return m_contacts ? m_contacts->FindUidByUsername(AnsiToQString(userName)) : -1;
    }

private:
    const TObjContactList *m_contacts;
};

} // namespace

// Members are made in declaration order, so m_events exists before the context and any model; the
// context gathers the hub's queue, transaction executor, internal event, the language module and
// the scheduler for the contact models, and its log callback keeps a reference to the hub, which
// must therefore outlive every model using it.
TClientSession::TClientSession(TObjComm &comm, const TLangMod &lang, Scheduler &scheduler)
    : m_comm(comm), m_lang(lang), m_scheduler(scheduler),
      m_events(comm.EventQue(), "SESSION"), m_contactsContext{comm.EventQue(),
                                                              comm,
                                                              comm.TransExec(),
                                                              comm.InternalEvent(),
                                                              lang,
                                                              scheduler,
                                                              [&comm](const std::string &line) {
                                                                  comm.WriteDebugLog(line);
                                                              }},
      m_contactList(std::make_unique<TObjContactList>(m_contactsContext))
{}

void TClientSession::StartCore()
{
    // A second call keeps the existing session and router unchanged.
    if (m_core)
        return;
    // The voice-mail callback asks the hub each time it runs rather than taking the value once.
    m_core = std::make_unique<TSession>(m_lang, m_scheduler, m_comm.EventQue(), m_comm.TransExec(), m_events,
                                        [&comm = m_comm] { return comm.VoiceMailActive(); });
    // The router shares the contact list's context, so both talk through the same hub.
    m_interClient = std::make_unique<TObjInterClient>(m_contactsContext);
}

void TClientSession::StartPhonebook(std::function<std::string(std::string_view)> dialPrefixes)
{
    // A second call does nothing, and the dialPrefixes passed to it are dropped.
    if (m_phonebook)
        return;
    // The directory points at the contact list, which lives as long as the holder, so it can be
    // made before the phonebook and outlive it.
    m_pbContacts = std::make_unique<ContactListDirectory>(m_contactList.get());
    m_phonebook = std::make_unique<TObjPhonebook>(m_comm.EventQue(), m_comm.TransExec(), m_lang);
    m_phonebook->SetDialPrefixRewrite(std::move(dialPrefixes));
}

// Frees in the opposite order to StartPhonebook; calling it with nothing started is harmless
// because resetting an empty pointer does nothing.
void TClientSession::FreePhonebook()
{
    m_phonebook.reset();
    m_pbContacts.reset();
}

void TClientSession::StartStoredMessages()
{
    // Made once; later calls keep the existing model.
    if (!m_storedIM)
        m_storedIM = std::make_unique<TObjStoredIM>(m_contactsContext);
}

TClientSession::~TClientSession()
{
    // The contact list goes first; each model's destructor takes its listener out of the
    // hub's queue.
    FreePhonebook();
    // These resets all run in the destructor body, before any member is destroyed, so every model
    // is gone while the router and the context it was made with still exist.
    m_storedIM.reset();
    m_interClient.reset();
    m_contactList.reset();
    m_core.reset();
}

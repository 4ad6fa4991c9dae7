// The main window's answers to its pages' roles; see MainPageRoles.h.
#include "ui/main/MainPageRoles.h"

#include "contacts/list/ObjContactList.h"
#include "core/net/ObjComm.h"
#include "core/session/ObjAccount.h"
#include "core/session/Session.h"
#include "ui/calls/CallController.h"
#include "ui/main/AccountLabel.h"
#include "ui/main/Main.h"
#include "ui/main/MainTransfers.h"
#include "ui/pages/PhonePage.h"
#include "voice/call/ObjPhoneCall.h"

// ---- Chat windows -----------------------------------------------------------------------

TObjContactList *TMainChatRoles::ChatContacts() { return m_form.ContactList(); }

bool TMainChatRoles::ChatPhoneIdle() const { return m_form.IsPhoneIdle(); }

void TMainChatRoles::ChatSendFile(int32_t uid, const QString &userName)
{
    // Asks for the file (starting in the folder last sent from) and shows the transfers page.
    if (TMainTransfers *transfers = m_form.Transfers())
        transfers->SendFile(uid, userName);
}

void TMainChatRoles::ChatShowProfile(int32_t uid) { m_form.Account().ShowWebProfile(uid); }

TOwnPresence *TMainChatRoles::ChatOwnPresence() { return m_form.OwnPresence(); }

void TMainChatRoles::ChatFillStatusMenu(QMenu &menu) { m_form.Commands().CopyStatusItems(menu); }

// m_comm refers to the window's own unique_ptr, not a copy, so each call sees the hub the window
// has now. With no hub it returns -1, and the other own-user getters return an empty alias or -1.
int32_t TMainChatRoles::OwnUID() const { return m_comm ? m_comm->UID() : -1; }

std::string TMainChatRoles::OwnAlias() const { return m_comm ? m_comm->Alias() : std::string(); }

int32_t TMainChatRoles::OwnGender() const { return m_comm ? m_comm->Gender() : -1; }

void TMainChatRoles::Subscribe(int32_t uid)
{
    // Without a hub the subscription is dropped, not queued. A chat window opened while offline
    // stays unsubscribed until it asks again.
    if (m_comm)
        m_comm->Subscribe(uid);
}

void TMainChatRoles::Unsubscribe(int32_t uid)
{
    if (m_comm)
        m_comm->Unsubscribe(uid);
}

void TMainChatRoles::WriteDebugLog(const std::string &line)
{
    if (m_comm)
        m_comm->WriteDebugLog(line);
}

// ---- Phonebook page and phone log ---------------------------------------------------------

void TMainPhonebookRole::PhonebookDial(const QString &text, bool focus)
{
    m_form.Phone().SetDialBoxText(text);
    // The text is set first so the dial box has the number before it takes focus. Without focus
    // the number is only placed in the box.
    if (focus)
        m_form.Phone().FocusDialBox();
}

void TMainPhonebookRole::PhonebookSms(const std::string &number) { m_form.Account().OpenSmsDialog(number); }

// With no record, TMainPhonebook::ShowEntry brings an open editor of this id to the front.
// Otherwise it opens an editor of the id if the phonebook still has that entry, or a new-entry
// editor for -1. It does nothing outside a session.
void TMainPhonebookRole::PhonebookOpenEntry(int32_t entryId) { m_form.Phonebook().ShowEntry(nullptr, entryId); }

void TMainPhonebookRole::PhonebookAsk(const QString &text, std::function<void()> onYes)
{
    m_form.AskAboutSession(text, std::move(onYes));
}

QWidget *TMainPhonebookRole::PhonebookSessionWindow() const { return m_form.SessionWindow(); }

// Same fallback as the chat role's OwnUID: -1 while the window has no hub.
int32_t TMainPhonebookRole::PhonebookOwnUID() const { return m_comm ? m_comm->UID() : -1; }

std::string TMainPhonebookRole::PhonebookOwnAlias() const { return m_comm ? m_comm->Alias() : std::string(); }

bool TMainPhoneLogRole::IsPhoneIdle() const { return m_form.IsPhoneIdle(); }

// ---- Overview ------------------------------------------------------------------------------

int TMainOverviewRoles::UnseenMissedCalls()
{
    TCallController *calls = m_form.Calls();
    // Without a call controller the overview shows no missed calls (0). The contact counts below
    // use -1 instead.
    return calls ? calls->Call().GetUnseenMissed() : 0;
}

int TMainOverviewRoles::OnlineContactCount()
{
    const TObjContactList *contacts = m_form.ContactList();
    // -1 without a session, whereas an empty list in a running session gives 0.
    return contacts ? contacts->OnlineCount() : -1;
}

int TMainOverviewRoles::PendingRequestCount()
{
    const TObjContactList *contacts = m_form.ContactList();
    return contacts ? contacts->PendingCount() : -1;
}

QString TMainOverviewRoles::AccountLineHtml()
{
    TSession *session = m_form.Session();
    // Outside a session there is no account to describe, so the line is empty.
    if (!session)
        return {};
    const TObjAccount &account = session->Account();
    AccountLabelData data;
    // zid falls back to 0 without a hub. The other fields come from the session's account even
    // before its info arrives, with valid telling AccountLabelHtml whether they are real.
    data.zid = m_comm ? m_comm->ZID() : 0;
    data.valid = account.GetInfoReceived();
    data.state = account.GetState();
    data.balanceText = account.GetBalanceText();
    data.number = account.GetNumber();
    data.forwardIm = account.GetForwardUnconditional();
    data.forwardBs = account.GetForwardIfBusy();
    data.forwardNa = account.GetForwardIfUnavailable();
    data.forwardMd = account.GetForwardParallel();
    data.forwardDelay = account.GetForwardDelay();
    return AccountLabelHtml(data, m_lang);
}

bool TMainOverviewRoles::VoiceMailInactive()
{
    TSession *session = m_form.Session();
    // This needs a session, received account info, a hub and voice mail reported inactive. Before
    // the account info arrives it gives false, so the overview does not claim voice mail is off
    // just because nothing is known yet.
    return session && session->Account().GetInfoReceived() && m_comm && !m_comm->VoiceMailActive();
}

bool TMainOverviewRoles::OverviewInView() { return m_form.Tabs().OverviewInView(); }

void TMainOverviewRoles::OpenPhoneLog() { m_form.CallPiece().OpenPhoneLog(); }

void TMainOverviewRoles::OpenVoiceMail(const QString &anchor) { m_form.Account().OpenVoiceMailLink(anchor); }

void TMainOverviewRoles::ShowOnlineGroup() { m_form.fr_ol_lblAnchorClick(); }

void TMainOverviewRoles::OpenPendingRequests() { m_form.Users().mnu_pendingClick(); }

void TMainOverviewRoles::OpenAccountLink(const QString &anchor) { m_form.Account().OpenAccountLink(anchor); }

// ---- Contacts page ----------------------------------------------------------------------

int32_t TMainContactsRole::ContactsOwnUid() const { return m_comm ? m_comm->UID() : -1; }

bool TMainContactsRole::ContactsPhoneIdle() const { return m_form.IsPhoneIdle(); }

QString TMainContactsRole::ContactsDialText() const { return m_form.Phone().DialBoxText(); }

void TMainContactsRole::ContactsSetDialText(const QString &text) { m_form.Phone().SetDialBoxText(text); }

void TMainContactsRole::ContactsCall(int32_t uid)
{
    TCallController *calls = m_form.Calls();
    // A call is started only when the controller exists and the phone is idle. Otherwise the
    // request is silently ignored and no box is shown.
    if (calls && m_form.IsPhoneIdle())
        calls->Dial(DialTarget::User(uid));
}

void TMainContactsRole::ContactsChat(const Contact &contact)
{
    // A null chat-window set is skipped. The window builds the chat windows with the hub in
    // InitComObj and resets them in DestroyConnection.
    if (TChatWindows *windows = m_form.ChatWindows())
        windows->ShowChatWin(contact, {}, false);
}

void TMainContactsRole::ContactsShowProfile(int32_t uid) { m_form.Account().ShowWebProfile(uid); }

void TMainContactsRole::ContactsSendFile(int32_t uid, const QString &userName)
{
    // The transfers also live only from InitComObj to DestroyConnection, so a request without a
    // hub does nothing.
    if (TMainTransfers *transfers = m_form.Transfers())
        transfers->SendFile(uid, userName);
}

void TMainContactsRole::ContactsShowHistory(int32_t uid)
{
    if (TChatWindows *windows = m_form.ChatWindows())
        windows->ShowChatHistory(uid);
}

void TMainContactsRole::ContactsAsk(const QString &text, std::function<void()> onYes)
{
    m_form.AskAboutSession(text, std::move(onYes));
}

QWidget *TMainContactsRole::ContactsSessionWindow() const { return m_form.SessionWindow(); }

// The contacts page only reports that its selection changed. The phone page then recomputes its
// call buttons from its own state.
void TMainContactsRole::ContactsSelectionChanged() { m_form.Phone().UpdateCallButtons(); }

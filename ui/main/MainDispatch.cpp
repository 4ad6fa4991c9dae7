// The main window's server-event dispatch: one table of the event ids the window acts
// on, and the actions on presence, the account and call-forward line, voice mail, the
// overview's counters and blink, the alert pop-up, server texts and the taken-over
// connection; see Main.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/protocol/CommState.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/text/NumberText.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/OverviewPage.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"

#include <QLabel>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// One row of the table: the server event and the window's action for it.
struct Route {
    int32_t id;
    void (TMainForm::*action)(const TObjEvent &);
};

} // namespace

void TMainForm::ServerEvent(const TObjEvent &event)
{
    // Every id the window acts on; any other is for other listeners.
    static constexpr auto kRoutes = std::to_array<Route>({
        {EventId::kPresence, &TMainForm::OnPresence},
        {EventId::kMissedCall, &TMainForm::OnOverviewNews},
        {EventId::kServerText, &TMainForm::OnServerText},
        {EventId::kPendingRequests, &TMainForm::OnOverviewNews},
        {EventId::kChatMessage, &TMainForm::OnChatMessage},
        {EventId::kPhonebookChanged, &TMainForm::OnPhonebookChanged},
        {EventId::kAccountInfo, &TMainForm::OnAccountInfo},
        {EventId::kLoggedInElsewhere, &TMainForm::OnConnectionStolen},
        {EventId::kCallForwardSettings, &TMainForm::OnCallForward},
        {EventId::kVoiceMailReply, &TMainForm::OnVoiceMailReply},
        {EventId::kOwnStatus, &TMainForm::OnOwnStatus},
        {EventId::kAlert, &TMainForm::OnAlert},
        {EventId::kRssChannel, &TMainForm::RssChannelEvent},
        {EventId::kNewState, &TMainForm::OnNewState},
    });

    const int32_t id = event.Id();
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(), [id](const Route &r) { return r.id == id; });
    if (route == kRoutes.end())
        return;
    (this->*route->action)(event);
}

void TMainForm::OnOverviewNews(const TObjEvent &) { m_overview->SetBlink(true); }

// ---- Presence --------------------------------------------------------------------------

void TMainForm::OnPresence(const TObjEvent &event)
{
    TObjContactList *contacts = ContactList();
    if (contacts && contacts->Ready())
        ContactStatusChanged(event.GetInt("UID"), event.GetInt("STATUS"));
}

void TMainForm::ContactStatusChanged(int32_t uid, int32_t status)
{
    TObjContactList *contacts = ContactList();
    if (!contacts)
        return;
    if (m_comm && uid == m_comm->UID()) {
        // Every view follows the own presence; the panel is one of them (ShowOwnStatus).
        TOwnPresence *presence = OwnPresence();
        if (const std::optional<Presence> own = PresenceFromWire(status); presence && own)
            presence->ServerReported(*own);
        return;
    }
    if (status == 1 && contacts->GetStatus(uid) == 0) {
        m_devices->ContactCameOnline();
        if (m_comm)
            m_comm->InternalEvent().PostAlert(std::to_string(uid), contacts->GetUsername(uid).toLatin1().toStdString(),
                                              kAlertContactOnline);
        // The alert's handlers may have ended the session.
        contacts = ContactList();
        if (!contacts)
            return;
    }
    if (contacts->IsContact(uid))
        contacts->updateBuddyStatus(uid, status);
}

void TMainForm::ShowOwnStatus(Presence presence)
{
    TObjContactList *contacts = ContactList();
    if (!contacts || !m_comm)
        return;
    const int32_t status = ToWire(presence);
    // Sizes in points: Qt reads a bare FONT size as the 1..7 HTML scale.
    QString html = QStringLiteral("<FONT style=\"font-size:7pt\" color=\"#808080\">[STATLBL]</FONT><br>"
                                  "<FONT style=\"font-size:9pt\"><B>[NAME]</B></FONT> ([STATUS])");
    html = ReplacePlaceholder(html, QStringLiteral("[STATLBL]"), Text(LangKey::lbl_olstat_top).toHtmlEscaped());
    html = ReplacePlaceholder(html, QStringLiteral("[NAME]"), QString::fromLatin1(m_comm->Alias()).toHtmlEscaped());
    html = ReplacePlaceholder(html, QStringLiteral("[STATUS]"), contacts->StatusText(status, true).toHtmlEscaped());
    lbl_status->setText(html);
    const QPixmap picture = ContactPicturePixmap(TObjContactList::StatusImageIndex(status, m_comm->Gender()), 28);
    if (!picture.isNull())
        img_Stat->setPixmap(picture);
}

void TMainForm::OnOwnStatus(const TObjEvent &event)
{
    // Only a presence value: the request carries it as an unsigned 16-bit number.
    if (const std::optional<Presence> status = PresenceFromWire(event.GetInt("STATUS")))
        SetStatus(*status);
}

// ---- Server texts, the taken-over connection, connection states -------------------

void TMainForm::OnServerText(const TObjEvent &event)
{
    m_prompt->show(this, PromptService::Kind::Information, m_appName,
                   QString::fromLatin1(event.GetStrB64("TEXT", true)), PromptService::Buttons::Ok);
}

void TMainForm::OnConnectionStolen(const TObjEvent &)
{
    // Another login took the account over: no reconnecting against it.
    m_noAutoReconnect = true;
    if (m_comm)
        m_comm->Disconnect();
    m_prompt->information(this, m_appName, Text(LangKey::info_conn_stolen));
}

void TMainForm::OnNewState(const TObjEvent &event)
{
    const std::string name = event.GetStr("NEW_STATE");
    LogMainLine(QStringLiteral("COM EVENT RECEIVED: %1").arg(QString::fromLatin1(name)));
    if (const std::optional<TCommState> state = CommStateFromName(name))
        StateChanged(*state);
    else
        LogMainLine(QStringLiteral("Unknown connection state ignored"));
}

// ---- Account, call forwarding, voice mail -----------------------------------------------

void TMainForm::OnAccountInfo(const TObjEvent &event)
{
    unsetCursor();
    TSession *session = Session();
    if (!session)
        return;
    TObjAccount &account = session->Account();
    if (event.GetInt("SUCCESS") == 1) {
        // The server writes its amounts with a point, whatever the desktop's language.
        bool ok = false;
        const double balance = QLocale::c().toDouble(QString::fromLatin1(event.GetStr("BALANCE")).trimmed(), &ok);
        if (ok)
            account.SetBalance(balance);
        account.SetInfoReceived(true);
        account.SetCurrency(event.GetInt("CURRENCY"));
        account.SetState(event.GetInt("STATE"));
    }
    if (account.GetState() == 100) {
        account.SetNumber(event.GetStrB64("NUMBER", true));
        if (m_comm) {
            m_comm->TransExec().RequestCallForward(account.GetNumber());
            if (m_comm->VoiceMailActive())
                m_comm->TransExec().RequestVoiceMailCount(account.GetNumber());
        }
    }
    m_overview->ShowVoiceMail();
    UpdateAccountLabel();
}

void TMainForm::OnCallForward(const TObjEvent &event)
{
    TSession *session = Session();
    if (!session || event.GetInt("SUCCESS") != 1)
        return;
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "ENTRY")
            continue;
        int32_t type = -1;
        if (const TObjEventTag *typeTag = tag->FindChild("TYPE"); !typeTag || !TryStrToInt(typeTag->Value(), type))
            continue;
        session->Account().SetForwardEntry(type, tag->GetChildStrB64("NUMBER", true));
    }
    UpdateAccountLabel();
}

void TMainForm::UpdateAccountLabel()
{
    m_overview->ShowAccount();
    TSession *session = Session();
    if (!session)
        return;
    const TObjAccount &account = session->Account();
    if (account.GetInfoReceived() && account.GetState() == 100)
        m_phonePage->ShowBalance(ReplacePlaceholder(Text(LangKey::lbl_acc_balance), QStringLiteral("[BALANCE]"),
                                                    account.GetBalanceText().toHtmlEscaped()));
}

void TMainForm::OnVoiceMailReply(const TObjEvent &event)
{
    const std::string command = event.GetStrB64("COMMAND", true);
    if (command == "VOICEMAIL_NOTIFICATION" || command == "MESSAGE_COUNT")
        SetVoiceMailCount(event.GetInt("UNREAD"));
}

void TMainForm::SetVoiceMailCount(int count)
{
    m_overview->SetVoiceMailCount(count);
    const int n = m_overview->VoiceMailCount();
    if (n > 0 && m_comm)
        m_comm->InternalEvent().PostAlert({}, std::to_string(n), kAlertNewVoiceMail);
}

bool TMainForm::OverviewInView() const { return PageParent->currentWidget() == Tab1 || m_returnPage <= 0; }

void TMainForm::OnlineCountChanged()
{
    // The contact sub-menus fill themselves as they open.
    m_overview->ShowOnlineCount();
}

void TMainForm::PendingCountChanged() { m_overview->ShowPendingCount(); }

// ---- The alert pop-up ------------------------------------------------------------------

void TMainForm::OnAlert(const TObjEvent &event)
{
    const int32_t type = event.GetInt("TYPE");
    const QString message = QString::fromLatin1(event.GetStr("MESSAGE")).toHtmlEscaped();
    TAlertPopup &popup = *m_alertPopup;
    if (type == kAlertContactOnline) {
        const TObjContactList *contacts = ContactList();
        const int32_t uid = event.GetInt("DATA");
        if (!contacts || event.GetStr("DATA").empty() || !contacts->IsContact(uid))
            return;
        popup.SetText(ReplacePlaceholder(Text(LangKey::alert_ulogin), QStringLiteral("[USER]"), message));
        popup.DataTag = uid;
    } else if (type == kAlertNewVoiceMail) {
        popup.SetText(
            ReplacePlaceholder(Text(event.GetStr("MESSAGE") == "1" ? LangKey::alert_vm_single : LangKey::alert_vm),
                               QStringLiteral("[NR]"), message));
    }
    popup.AlertType = type;
    if (m_persistent->GetAlertMess()) {
        popup.SetIcon(m_resManager ? m_resManager->AlertLogo() : QImage());
        popup.ShowPopUp();
    }
}

void TMainForm::AlertLinkClicked(int32_t alertType, int32_t dataTag)
{
    if (alertType == kAlertContactOnline) {
        // The contact may have gone since the alert came up.
        const TObjContactList *contacts = ContactList();
        if (const std::optional<Contact> contact = contacts ? contacts->FindContact(dataTag) : std::nullopt)
            m_pageRoles->contacts.ContactsChat(*contact);
    } else if (alertType == kAlertNewVoiceMail) {
        ShowVoiceMailInbox();
    }
}

void TMainForm::OnPhonebookChanged(const TObjEvent &) { RefillPhonebook(); }

// The account as the main window shows and uses it; see MainAccount.h.
#include "ui/main/MainAccount.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/runtime/SysUtils.h"
#include "core/session/ObjAccount.h"
#include "core/session/Session.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/main/ClipboardAccess.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/DialogSlices.h"
#include "ui/main/ServiceAddresses.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/PhonePage.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QWidget>

namespace {

// The system clipboard.
class SystemClipboard : public ClipboardAccess {
public:
    void SetText(const QString &text) override { QApplication::clipboard()->setText(text); }
    QString Text() const override { return QApplication::clipboard()->text(); }
};

} // namespace

TMainAccount::TMainAccount(Parts parts) : m_parts(std::move(parts))
{
    // Each pair names a menu action in the window and the member it triggers; the action is found
    // by its object name, then enabled and connected, so every name here must match an action in
    // the window.
    const std::pair<const char *, void (TMainAccount::*)()> commands[] = {
        {"mnu_vminbox", &TMainAccount::ShowVoiceMailInbox},
        {"mnu_voicemail", &TMainAccount::ShowVoiceMailSettings},
        {"mnu_cforward", &TMainAccount::ShowCallForward},
        {"mnu_prepaid", &TMainAccount::ShowPrepaidAccount},
        {"mnu_refreshAccount", &TMainAccount::mnu_refreshAccountClick},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    // Commands that need an argument or a guard use lambdas instead of member pointers; the two
    // profile items do nothing while there is no hub.
    const std::pair<const char *, std::function<void()>> pages[] = {
        {"mnu_sms", [this] { OpenSmsDialog({}); }},
        {"mnu_profile",
         [this] {
             if (m_parts.comm)
                 ShowWebProfile(m_parts.comm->UID());
         }},
        {"mnu_editprofile",
         [this] {
             if (m_parts.comm)
                 OpenLink(PageBase() + QStringLiteral("account_profile.php") + SignInQuery());
         }},
    };
    for (const auto &[name, handler] : pages) {
        QAction *action = m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    // The phone tab's SMS button passes its number as a QString, which is narrowed through Latin-1
    // to the std::string that OpenSmsDialog takes.
    connect(&m_parts.phone, &TPhonePage::smsClicked, this,
            [this](const QString &number) { OpenSmsDialog(number.toLatin1().toStdString()); });
    // A party link on the phone tab opens that user's web profile by uid.
    connect(&m_parts.phone, &TPhonePage::partyLinkClicked, this, &TMainAccount::ShowWebProfile);
}

// ---- The account's lines and commands -----------------------------------------------------

void TMainAccount::Bind(TObjAccount &account)
{
    // Each handler captures this; assigning replaces any handlers the account had before.
    account.OnCostText = [this](const QString &text) { m_parts.phone.ShowCost(text); };
    // The balance text passed in is not used, because ShowAccount reads it back from the session's
    // account.
    account.OnBalanceText = [this](const QString &) { ShowAccount(); };
    account.OnState = [this](int32_t state) { StateChanged(state); };
    // A reply with account info also clears the refresh cursor and redraws voice mail through
    // Replied; any other reply only redraws the account lines.
    account.OnReplied = [this](bool accountInfo) {
        if (accountInfo)
            Replied();
        else
            ShowAccount();
    };
}

void TMainAccount::Replied()
{
    // The refresh command's cursor.
    m_parts.window.unsetCursor();
    m_parts.overview.ShowVoiceMail();
    ShowAccount();
}

void TMainAccount::ShowAccount()
{
    // The overview line is redrawn even without a session; only the phone tab's balance needs the
    // account.
    m_parts.overview.ShowAccount();
    TSession *session = m_parts.session();
    if (!session)
        return;
    const TObjAccount &account = session->Account();
    // The balance shows only after the info has arrived and while the account is active; otherwise
    // the phone tab keeps what it showed before. The [BALANCE] placeholder gets the HTML-escaped
    // text, so a text such as "<5" shows literally.
    if (account.GetInfoReceived() && account.GetState() == TObjAccount::kStateActive)
        m_parts.phone.ShowBalance(ReplacePlaceholder(m_parts.lang.GetText(LangKey::lbl_acc_balance),
                                                     QStringLiteral("[BALANCE]"),
                                                     account.GetBalanceText().toHtmlEscaped()));
}

void TMainAccount::EnableCommands(bool loggedIn)
{
    // These two commands follow the login alone.
    for (const char *name : {"mnu_prepaid", "mnu_profile"})
        m_parts.window.findChild<QAction *>(QString::fromLatin1(name))->setEnabled(loggedIn);
    // When logged out, the state-dependent commands are switched off directly, without asking the
    // session.
    if (!loggedIn) {
        for (const char *name : {"mnu_voicemail", "mnu_vminbox", "mnu_refreshAccount"})
            m_parts.window.findChild<QAction *>(QString::fromLatin1(name))->setEnabled(false);
        return;
    }
    // The account commands wait for the account's state.
    TSession *session = m_parts.session();
    // Without a session, the state -1 is not the active state, so the account commands stay off
    // until OnState reports.
    StateChanged(session ? session->Account().GetState() : -1);
    // Call forwarding is checked again here because it depends on the hub's ZID, not on the
    // account state.
    UpdateCommandStates();
}

void TMainAccount::StateChanged(int32_t state)
{
    // Voice mail and the account's data exist only for an active account with a number.
    const bool active = m_parts.loggedIn() && state == TObjAccount::kStateActive;
    for (const char *name : {"mnu_voicemail", "mnu_vminbox", "mnu_refreshAccount"})
        m_parts.window.findChild<QAction *>(QString::fromLatin1(name))->setEnabled(active);
}

void TMainAccount::UpdateCommandStates()
{
    // Enabled only when there is a hub whose ZID is positive; a zero or negative ZID leaves it
    // off.
    m_parts.window.findChild<QAction *>(QStringLiteral("mnu_cforward"))
        ->setEnabled(m_parts.comm && m_parts.comm->ZID() > 0);
}

std::string TMainAccount::Number() const
{
    TSession *session = m_parts.session();
    return session ? session->Account().GetNumber() : std::string();
}

bool TMainAccount::Active() const
{
    TSession *session = m_parts.session();
    return session && session->Account().GetState() == TObjAccount::kStateActive;
}

bool TMainAccount::HasServiceAccount() const
{
    TSession *session = m_parts.session();
    // Unlike UpdateCommandStates, any non-zero ZID counts here, and the account's state only has
    // to be non-zero, not active.
    return m_parts.comm && m_parts.comm->ZID() != 0 && session && session->Account().GetState() != 0;
}

void TMainAccount::mnu_refreshAccountClick()
{
    // Without a hub there is nothing to ask for, and the cursor is left as it is.
    if (!m_parts.comm)
        return;
    // The account reply puts the cursor back.
    m_parts.window.setCursor(Qt::WaitCursor);
    // The request pending from the end of a call is stopped first, so the account is not asked
    // twice.
    if (m_parts.stopAccInfoTimer)
        m_parts.stopAccInfoTimer();
    m_parts.comm->TransExec().RequestAccountInfo();
}

// ---- The account's dialogs ----------------------------------------------------------------

void TMainAccount::ShowVoiceMailInbox()
{
    // When BringToFront finds an open dialog of this kind, it raises that one and no second dialog
    // is made.
    if (!m_parts.comm || !m_parts.loggedIn() || m_parts.dialogs.BringToFront(kDialogVoiceMailInbox))
        return;
    TObjComm &comm = *m_parts.comm;
    // The dialog is made on the heap with the window as its parent and registered under its kind,
    // so later calls find it through BringToFront.
    auto *dialog = new TfrmVoiceMail(m_parts.lang, m_parts.prompt, &m_parts.window, m_parts.voiceMail);
    m_parts.dialogs.RegisterDialog(dialog, kDialogVoiceMailInbox);
    // Start gets the hub's event queue, transaction executor, internal event and UID, plus the
    // slices and the account number, which is empty without a session.
    dialog->Start({comm.EventQue(), comm.TransExec(), comm.InternalEvent(), comm.UID()}, m_parts.slices, Number());
}

void TMainAccount::ShowVoiceMailSettings()
{
    if (!m_parts.comm || !m_parts.loggedIn() || m_parts.dialogs.BringToFront(kDialogVoiceMailSettings))
        return;
    auto *dialog = new TfrmActVoiceMail(m_parts.lang, m_parts.prompt, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogVoiceMailSettings);
    // The dialog's result switches voice mail on or off through the hub; the callback checks the
    // hub again because the hub may be gone by the time the dialog reports.
    dialog->Start(m_parts.comm->EventQue(), *m_parts.comm, Number(), [this](bool active) {
        if (m_parts.comm)
            m_parts.comm->SetVoiceMailActive(active);
    });
}

void TMainAccount::ShowCallForward()
{
    TSession *session = m_parts.session();
    // Unlike the voice-mail dialogs, this one needs a session rather than the online view, because
    // it takes the server blob and the account from it.
    if (!m_parts.comm || !session || m_parts.dialogs.BringToFront(kDialogCallForward))
        return;
    auto *dialog = new TfrmCallForward(m_parts.lang, m_parts.prompt, m_parts.appName(), &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogCallForward);
    dialog->Start(m_parts.comm->EventQue(), *m_parts.comm, m_parts.settings, session->ServerBlob(), session->Account());
}

void TMainAccount::OpenSmsDialog(const std::string &number)
{
    if (!m_parts.comm || !m_parts.loggedIn())
        return;
    // A new one each time: several messages may be under way at once.
    auto *dialog = new TfrmSendSMS(m_parts.lang, m_parts.prompt, &m_parts.window);
    // The dialog is not registered, so BringToFront never finds it; the callback passed to Start
    // runs the refresh command.
    dialog->Start(
        m_parts.comm->EventQue(), *m_parts.comm, m_parts.settings, [this] { mnu_refreshAccountClick(); }, number);
}

// ---- The service's pages ------------------------------------------------------------------

QString TMainAccount::PageBase() const
{
    // The login's web address.
    const std::string web = m_parts.comm ? m_parts.comm->WebUrl() : std::string();
    // An empty web address from the hub, or no hub at all, falls back to kServiceWebSite, and page
    // names are appended straight onto the result.
    return QString::fromLatin1(web.empty() ? std::string(kServiceWebSite) : web);
}

QString TMainAccount::SignInQuery() const
{
    // Builds "?al=true&auth=<key>&ref=<uid>" from the hub without checking for one; each caller
    // here checks m_parts.comm first.
    return QStringLiteral("?al=true&auth=") + QString::fromLatin1(m_parts.comm->AuthKey()) + QStringLiteral("&ref=")
           + QString::number(m_parts.comm->UID());
}

// The link goes to the system browser as a Latin-1 std::string.
void TMainAccount::OpenLink(const QString &link) { OpenUrlInBrowser(link.toLatin1().toStdString()); }

void TMainAccount::ShowWebProfile(int32_t uid)
{
    if (!m_parts.comm)
        return;
    // For example, uid 42 and an own UID of 7 give
    // <base>account_signin.php?al=true&vid=42&auth=<key>&ref=7&commu=true&page=prof.
    OpenLink(PageBase() + QStringLiteral("account_signin.php?al=true&vid=") + QString::number(uid)
             + QStringLiteral("&auth=") + QString::fromLatin1(m_parts.comm->AuthKey()) + QStringLiteral("&ref=")
             + QString::number(m_parts.comm->UID()) + QStringLiteral("&commu=true&page=prof"));
}

void TMainAccount::ShowPrepaidAccount()
{
    if (!m_parts.comm)
        return;
    // With a ZID, the sign-in page of the existing account opens; without one, the account
    // creation page opens.
    if (m_parts.comm->ZID() != 0)
        OpenLink(PageBase() + QStringLiteral("account_signin.php") + SignInQuery());
    else
        OpenAccountCreation();
}

void TMainAccount::OpenAccountCreation()
{
    QString link = PageBase() + QStringLiteral("account_create_pp.php");
    // Only a positive partner id is added, so 12 gives account_create_pp.php?cust_id=12; without a
    // hub the base falls back to the service site.
    if (m_parts.comm && m_parts.comm->PartnerID() > 0)
        link += QStringLiteral("?cust_id=") + QString::number(m_parts.comm->PartnerID());
    OpenLink(link);
}

ClipboardAccess &TMainAccount::Clipboard()
{
    // A function-local static: one system clipboard serves every instance and is built on first
    // use.
    static SystemClipboard system;
    return m_parts.clipboard ? *m_parts.clipboard : system;
}

void TMainAccount::Inform(std::string_view key)
{
    // The text comes from the language table through BoxText, and the box's title is the program's
    // name.
    m_parts.prompt.information(&m_parts.window, m_parts.appName(), BoxText(m_parts.lang.GetText(key)));
}

void TMainAccount::OpenAccountLink(const QString &anchor)
{
    if (!m_parts.comm)
        return;
    // The sign-in address is built in advance for the anchors that use it; an anchor that matches
    // none of the branches does nothing.
    const QString signIn = PageBase() + QStringLiteral("account_signin.php") + SignInQuery();
    if (anchor == QLatin1String("#edforw")) {
        // "#edforw" and "#visitpp" reuse the menu commands, along with their own guards.
        ShowCallForward();
    } else if (anchor == QLatin1String("#visitpp")) {
        ShowPrepaidAccount();
    } else if (anchor == QLatin1String("#buycred")) {
        OpenLink(signIn + QStringLiteral("&page=refill"));
    } else if (anchor == QLatin1String("#createpp")) {
        OpenLink(signIn);
    } else if (anchor == QLatin1String("#rates")) {
        OpenLink(PageBase() + QStringLiteral("call_rates.php"));
    } else if (anchor == QLatin1String("#getnum")) {
        // Without a blank after the page name, which no address may end with.
        OpenLink(signIn + QStringLiteral("&page=number"));
    } else if (anchor == QLatin1String("#copynum")) {
        const QString number = QString::fromLatin1(Number());
        ClipboardAccess &clipboard = Clipboard();
        clipboard.SetText(number);
        // Reading the text back checks that the copy took; an empty number counts as a failure
        // even when the clipboard matches.
        const bool copied = !number.isEmpty() && clipboard.Text() == number;
        Inform(copied ? LangKey::info_number_copied : LangKey::info_numer_copy_fail);
    }
}

void TMainAccount::OpenVoiceMailLink(const QString &anchor)
{
    if (anchor != QLatin1String("ACT_VM")) {
        ShowVoiceMailInbox();
        return;
    }
    // If the account is not active, an information box with the info_vm_pp_needed text appears
    // instead of the settings.
    if (Active())
        ShowVoiceMailSettings();
    else
        Inform(LangKey::info_vm_pp_needed);
}

// The main window's commands that open the voice-mail, SMS and call-forwarding dialogs
// and the service's web pages, the status menu, the account and voice-mail links of the
// overview, and the smaller commands of the "Start", "Phone" and tray menus; see Main.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/runtime/SysUtils.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VoiceMail.h"
#include "ui/main/ClipboardAccess.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The account state of a prepaid account, which may have voice mail.
constexpr int32_t kMainCmdPrepaidState = 100;

// The system clipboard.
class MainCmdSystemClipboard : public ClipboardAccess {
public:
    void SetText(const QString &text) override { QApplication::clipboard()->setText(text); }
    QString Text() const override { return QApplication::clipboard()->text(); }
};

// The base of the service's pages: the login's web address.
QString mainCmdPageBase(const TObjComm &comm)
{
    const std::string web = comm.WebUrl();
    return QString::fromLatin1(web.empty() ? std::string(kServiceWebSite) : web);
}

// Runs a handler when the watched widget is pressed with the mouse.
class MainCmdPressFilter : public QObject {
public:
    MainCmdPressFilter(QObject *parent, std::function<void()> onPress) : QObject(parent), m_onPress(std::move(onPress))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_onPress();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

ClipboardAccess &TMainForm::Clipboard()
{
    static MainCmdSystemClipboard system;
    return m_options.clipboard ? *m_options.clipboard : system;
}

void TMainForm::WireMainCommands()
{
    const std::pair<const char *, void (TMainForm::*)()> commands[] = {
        {"mnu_vminbox", &TMainForm::ShowVoiceMailInbox},   {"mnu_voicemail", &TMainForm::ShowVoiceMailSettings},
        {"mnu_cforward", &TMainForm::mnu_cforwardClick},   {"mnu_sms", &TMainForm::mnu_smsClick},
        {"mnu_profile", &TMainForm::mnu_profileClick},     {"mnu_editprofile", &TMainForm::mnu_editprofileClick},
        {"mnu_prepaid", &TMainForm::mnu_prepaidClick},     {"mnu_refreshAccount", &TMainForm::mnu_refreshAccountClick},
        {"tray_logout", &TMainForm::mnu_switchuserClick},  {"mnu_silent", &TMainForm::mnu_silentClick},
        {"mnu_clearhist", &TMainForm::mnu_clearhistClick},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    for (int status = 0; status < 5; ++status) {
        pop_ol[status]->setEnabled(true);
        connect(pop_ol[status], &QAction::triggered, this,
                [this, status] { SetStatus(static_cast<Presence>(status)); });
    }
    connect(mnu_status, &QMenu::aboutToShow, this, &TMainForm::mnu_statusClick);
    connect(mnu_phone, &QMenu::aboutToShow, this, &TMainForm::UpdateCommandStates);
    connect(mnu_tools, &QMenu::aboutToShow, this, &TMainForm::UpdateCommandStates);

    connect(PageParent, &QTabWidget::currentChanged, this, &TMainForm::PageParentChange);
    WireContacts();

    // The sound settings of the desktop, when it has any.
    QAction *audio = child<QAction>("mnu_aud_opt");
    audio->setEnabled(platform::soundSettingsInstalled());
    connect(audio, &QAction::triggered, this, [] { ShowAudioProperties(); });

    // The status pop-up under the own status picture.
    auto *onlineMenu = new QMenu(this);
    onlineMenu->setObjectName(QStringLiteral("OnlineMenu"));
    connect(onlineMenu, &QMenu::aboutToShow, this, [this, onlineMenu] {
        mnu_statusClick();
        CopyMenuItems(mnu_status, onlineMenu);
    });
    img_Stat->installEventFilter(new MainCmdPressFilter(img_Stat, [this, onlineMenu] {
        if (m_loggedIn)
            onlineMenu->popup(img_Stat->mapToGlobal(QPoint(0, img_Stat->height())));
    }));
}

void TMainForm::EnableMainCommands(bool loggedIn)
{
    for (QAction *item : {mnu_status->menuAction(), mnu_prepaid, mnu_profile})
        item->setEnabled(loggedIn);
    // The account commands wait for the account's state.
    TSession *session = Session();
    AccountStateChanged(session ? session->Account().GetState() : -1);
    child<QAction>("mnu_silent")->setChecked(m_persistent->GetSilent());
    UpdateCommandStates();
    EnableCallJoins(loggedIn);
}

void TMainForm::AccountStateChanged(int32_t state)
{
    // Voice mail and the account's data exist only for an active account with a number.
    const bool active = m_loggedIn && state == TObjAccount::kStateActive;
    for (QAction *item : {mnu_voicemail, mnu_vminbox, mnu_refreshAccount})
        item->setEnabled(active);
}

void TMainForm::UpdateCommandStates()
{
    // Call forwarding needs a service account.
    child<QAction>("mnu_cforward")->setEnabled(m_comm && m_comm->ZID() > 0);
}

void TMainForm::PageParentChange()
{
    QWidget *page = PageParent->currentWidget();
    if (page == Tab2)
        m_contactsPage->PageShown();
    else if (page == Tab3)
        PhonebookPage().PageShown();
    // The content pages are where the dial pad and the transfers page lead back to.
    if (page == Tab1 || page == Tab2 || page == Tab3 || page == TabNews)
        m_returnPage = PageParent->currentIndex();
    mnu_dialpad->setChecked(PageParent->isTabVisible(PageParent->indexOf(tab_dialpad)));
    mnu_FileTransfers->setChecked(PageParent->isTabVisible(PageParent->indexOf(tab_filetransfers)));
}

void TMainForm::CloseSessionDialogs()
{
    // Every registered dialog shows or changes the signed-in user's data, and some hold
    // the session's models: none of them may outlive the session, or the next user would
    // see the last one's. Closed, not deleted: a dialog may be the one whose handler runs.
    const std::vector<OpenDialogRec> open = m_dialogRegistry.Entries();
    for (const OpenDialogRec &entry : open)
        if (entry.Form)
            entry.Form->close();
    // The SMS dialogs are not registered: several may be open.
    for (TfrmSendSMS *sms : findChildren<TfrmSendSMS *>(Qt::FindDirectChildrenOnly))
        sms->close();
}

void TMainForm::AskAboutSession(const QString &text, std::function<void()> onYes)
{
    m_prompt->question(this, m_appName, text,
                       [this, session = m_sessionNumber, onYes = std::move(onYes)](PromptService::Answer answer) {
                           if (answer == PromptService::Answer::Yes && session == m_sessionNumber && m_session)
                               onYes();
                       });
}

std::string TMainForm::AccountNumber()
{
    TSession *session = Session();
    return session ? session->Account().GetNumber() : std::string();
}

void TMainForm::ShowVoiceMailInbox()
{
    if (!m_comm || !m_loggedIn || BringDialogToFront(kDialogVoiceMailInbox))
        return;
    auto *dialog = new TfrmVoiceMail(m_lang, *m_prompt, this, m_options.voiceMail);
    RegisterDialog(dialog, kDialogVoiceMailInbox);
    dialog->Start({m_comm->EventQue(), m_comm->TransExec(), m_comm->InternalEvent(), m_comm->UID()}, *m_storeSlices,
                  AccountNumber());
}

void TMainForm::ShowVoiceMailSettings()
{
    if (!m_comm || !m_loggedIn || BringDialogToFront(kDialogVoiceMailSettings))
        return;
    auto *dialog = new TfrmActVoiceMail(m_lang, *m_prompt, this);
    RegisterDialog(dialog, kDialogVoiceMailSettings);
    dialog->Start(m_comm->EventQue(), *m_comm, AccountNumber(), [this](bool active) {
        if (m_comm)
            m_comm->SetVoiceMailActive(active);
    });
}

void TMainForm::mnu_cforwardClick()
{
    TSession *session = Session();
    if (!m_comm || !session || BringDialogToFront(kDialogCallForward))
        return;
    auto *dialog = new TfrmCallForward(m_lang, *m_prompt, this);
    RegisterDialog(dialog, kDialogCallForward);
    dialog->Start(m_comm->EventQue(), *m_comm, *m_persistent, session->ServerBlob(), session->Account());
}

void TMainForm::OpenSmsDialog(const std::string &number)
{
    if (!m_comm || !m_loggedIn)
        return;
    // A new one each time: several messages may be under way at once.
    auto *dialog = new TfrmSendSMS(m_lang, *m_prompt, this);
    dialog->Start(
        m_comm->EventQue(), *m_comm, *m_persistent, [this] { mnu_refreshAccountClick(); }, number);
}

void TMainForm::mnu_smsClick() { OpenSmsDialog({}); }

QString TMainForm::SignInQuery() const
{
    return QStringLiteral("?al=true&auth=") + QString::fromLatin1(m_comm->AuthKey()) + QStringLiteral("&ref=")
           + QString::number(m_comm->UID());
}

void TMainForm::ShowWebProfile(int32_t uid)
{
    if (!m_comm)
        return;
    OpenWebLink(mainCmdPageBase(*m_comm) + QStringLiteral("account_signin.php?al=true&vid=") + QString::number(uid)
                + QStringLiteral("&auth=") + QString::fromLatin1(m_comm->AuthKey()) + QStringLiteral("&ref=")
                + QString::number(m_comm->UID()) + QStringLiteral("&commu=true&page=prof"));
}

void TMainForm::mnu_profileClick()
{
    if (m_comm)
        ShowWebProfile(m_comm->UID());
}

void TMainForm::mnu_editprofileClick()
{
    if (m_comm)
        OpenWebLink(mainCmdPageBase(*m_comm) + QStringLiteral("account_profile.php") + SignInQuery());
}

void TMainForm::mnu_prepaidClick()
{
    if (!m_comm)
        return;
    if (m_comm->ZID() != 0)
        OpenWebLink(mainCmdPageBase(*m_comm) + QStringLiteral("account_signin.php") + SignInQuery());
    else
        OpenWebLink(QString::fromLatin1(kServiceWebSite) + QStringLiteral("account_create_pp.php?cust_id=")
                    + QString::number(m_resManager ? m_resManager->ExtPartnerId() : 0));
}

void TMainForm::mnu_refreshAccountClick()
{
    if (!m_comm)
        return;
    // The account reply puts the cursor back.
    setCursor(Qt::WaitCursor);
    m_comm->TransExec().RequestAccountInfo();
}

void TMainForm::mnu_silentClick()
{
    QAction *silent = child<QAction>("mnu_silent");
    m_persistent->SetSilent(silent->isChecked());
    UpdateCaption();
}

void TMainForm::mnu_clearhistClick() { m_phonePage->ClearDialHistory(); }

void TMainForm::mnu_statusClick()
{
    const TOwnPresence *presence = OwnPresence();
    for (int status = 0; status < 5; ++status)
        pop_ol[status]->setChecked(presence && status == ToWire(presence->Current()));
}

void TMainForm::CopyMenuItems(QMenu *source, QMenu *target)
{
    target->clear();
    for (QAction *item : source->actions()) {
        if (item->isSeparator()) {
            target->addSeparator();
            continue;
        }
        QAction *copy = target->addAction(item->icon(), item->text());
        copy->setObjectName(item->objectName() + QStringLiteral("_copy"));
        copy->setData(item->data());
        copy->setCheckable(item->isCheckable());
        copy->setChecked(item->isChecked());
        copy->setEnabled(item->isEnabled());
        connect(copy, &QAction::triggered, item, [item] { item->trigger(); });
    }
}

void TMainForm::lbl_accInfoAnchorClick(const QString &anchor)
{
    if (!m_comm)
        return;
    const QString signIn = mainCmdPageBase(*m_comm) + QStringLiteral("account_signin.php") + SignInQuery();
    if (anchor == QLatin1String("#edforw")) {
        mnu_cforwardClick();
    } else if (anchor == QLatin1String("#visitpp")) {
        mnu_prepaidClick();
    } else if (anchor == QLatin1String("#buycred")) {
        OpenWebLink(signIn + QStringLiteral("&page=refill"));
    } else if (anchor == QLatin1String("#createpp")) {
        OpenWebLink(signIn);
    } else if (anchor == QLatin1String("#rates")) {
        OpenWebLink(mainCmdPageBase(*m_comm) + QStringLiteral("call_rates.php"));
    } else if (anchor == QLatin1String("#getnum")) {
        // Without a blank after the page name, which no address may end with.
        OpenWebLink(signIn + QStringLiteral("&page=number"));
    } else if (anchor == QLatin1String("#copynum")) {
        const QString number = QString::fromLatin1(AccountNumber());
        ClipboardAccess &clipboard = Clipboard();
        clipboard.SetText(number);
        const bool copied = !number.isEmpty() && clipboard.Text() == number;
        m_prompt->information(this, m_appName,
                              BoxText(Text(copied ? LangKey::info_number_copied : LangKey::info_numer_copy_fail)));
    }
}

void TMainForm::lbl_new_wmAnchorClick(const QString &anchor)
{
    if (anchor != QLatin1String("ACT_VM")) {
        ShowVoiceMailInbox();
        return;
    }
    TSession *session = Session();
    if (session && session->Account().GetState() == kMainCmdPrepaidState)
        ShowVoiceMailSettings();
    else
        m_prompt->information(this, m_appName, BoxText(Text(LangKey::info_vm_pp_needed)));
}

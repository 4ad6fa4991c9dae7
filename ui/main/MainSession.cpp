// The main window's session life cycle: the hub and its listener "MAIN", logging in,
// connection states, the reconnect countdown, the per-session models, idle away and
// back; see Main.h.
#include "ui/main/Main.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "platform/Registry.h"
#include "ui/dialogs/dlg_ImportContacts.h"

#include "contacts/chat/ObjInterClient.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/brand/QtTranslations.h"
#include "core/net/ObjComm.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/runtime/Logger.h"
#include "core/runtime/qevSleeper.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjServerBlob.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/settings/KestrowAutostart.h"
#include "platform/HandOverListener.h"
#include "ui/calls/CallController.h"
#include "ui/dialogs/dlg_Login.h"
#include "ui/main/ClientSession.h"
#include "ui/main/ConnStateTable.h"
#include "ui/main/MainCallRoles.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/LoginPage.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/OwnStatusPanel.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"
#include "voice/call/ObjPhoneCall.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {} // namespace

TMainForm::~TMainForm()
{
    CloseDialogs();
    m_reconnTimer->stop();
    m_pages.overview->PauseBlink();
    m_delayedOffline.stop();
    m_sleeper.reset();
    DeleteMainWindowHandle();
    FreeSession();
    DestroyConnection();
}

// ---- The hub --------------------------------------------------------------------

void TMainForm::InitConnection()
{
    if (!m_comm) {
        connect(&m_lang, &TLangMod::languageChanged, this, [this] {
            if (TObjContactList *contacts = ContactList())
                contacts->RefreshCaptions();
        });
    }
    InitComObj();
    m_pages.loginPage->SetLoginButton(0);
    unsetCursor();
    m_pages.overview->ResetVoiceMail();
}

void TMainForm::InitComObj()
{
    CommOptions options;
    if (m_options.configureComm)
        m_options.configureComm(options);
    m_comm = std::make_unique<TObjComm>(m_scheduler, options);
    m_comm->OnUpdReady = [this](TObjComm &) { m_pages.imgUDP->setPixmap(GlyphPixmap(TGlyph::UdpReachable, 16)); };
    RegisterMainListener();
    m_transfers =
        std::make_unique<TMainTransfers>(this, m_lang, *m_prompt, *m_comm, m_scheduler, *m_persistent, m_dialogRegistry,
                                         *m_pages.PageParent, *m_pages.tab_filetransfers, *m_menus.mnu_FileTransfers);
    m_transfers->SetUserNameLookup([this](int32_t uid) {
        const TObjContactList *contacts = ContactList();
        return contacts ? contacts->GetUsername(uid) : QString();
    });
    MakeChatWindows();
    if (m_options.commMade)
        m_options.commMade(*m_comm);
}

void TMainForm::RegisterMainListener()
{
    m_mainListener = new TObjEventListener("MAIN");
    m_mainListener->SetOnEvent([this](const TObjEvent &event) { ServerEvent(event); });
    m_comm->AddListener(m_mainListener);
}

void TMainForm::RemoveMainListener()
{
    if (m_comm && m_mainListener)
        m_comm->RemoveListener(m_mainListener);
    m_mainListener = nullptr;
}

void TMainForm::DestroyConnection()
{
    RemoveMainListener();
    if (m_session && m_session->Core())
        m_session->InterClient().SetTransferSink(nullptr);
    m_chatWindows.reset();
    m_transfers.reset();
    m_comm.reset();
}

void TMainForm::PostOffline()
{
    if (m_comm)
        m_comm->InternalEvent().PostOffline();
}

bool TMainForm::IsUpdateAvailable() const { return m_comm && m_comm->IsUpdateAvailable(); }

std::string TMainForm::CurrentAlias() const { return m_comm ? m_comm->Alias() : std::string(); }

void TMainForm::SetExtPartnerId(int id)
{
    if (m_comm)
        m_comm->SetExtPartnerId(id);
}

// ---- Connection states ---------------------------------------------------------------

void TMainForm::StateChanged(TCommState newState)
{
    const TStateTransition transition = EffectiveTransition(m_connState, newState);
    m_connState = transition.keptState;
    HandleStateChange(transition.oldState, transition.newState);
}

void TMainForm::HandleStateChange(TCommState oldState, TCommState newState)
{
    const TStateFlags flags{m_quitting, m_noAutoReconnect, m_countdown.Pending()};
    for (const TStateStep &step : StateChangeSteps(oldState, newState, flags)) {
        switch (step.action) {
        case TStateAction::ProgressText: ShowProgress(step.key); break;
        case TStateAction::ClearProgress: m_pages.loginPage->ClearProgress(); break;
        case TStateAction::StopReconnect: SetReconnect(false); break;
        case TStateAction::StartReconnect: SetReconnect(true); break;
        case TStateAction::Sound: m_devices->PlaySoundEvent(SoundEvent::ConnectionState); break;
        case TStateAction::OfflineMode: OfflineMode(); break;
        case TStateAction::DelayedOffline:
            // A moment for the failure text before the offline view clears it; a newer
            // state change within that moment wins.
            m_delayedOffline.start();
            break;
        case TStateAction::AuthFailed:
            m_prompt->information(this, m_appName, Text(LangKey::info_auth_failed));
            m_noAutoReconnect = true;
            break;
        case TStateAction::NeedUpdate:
            m_prompt->question(this, m_appName, BoxText(Text(LangKey::info_need_upgrade)),
                               [this](PromptService::Answer answer) {
                                   if (answer == PromptService::Answer::Yes)
                                       StartUpdateProgram();
                               });
            break;
        case TStateAction::LoggedIn:
            OnLoggedIn();
            m_noAutoReconnect = false;
            m_countdown.Stop();
            unsetCursor();
            break;
        case TStateAction::LogClosed: LogMainLine(QStringLiteral("csClosed")); break;
        }
    }
}

void TMainForm::DelayedOfflineTimer()
{
    if (m_connState != TCommState::csClosed || m_quitting)
        return;
    // The failure stays readable until the next attempt writes over it.
    const QString failure = m_pages.loginPage->ProgressText();
    OfflineMode();
    m_pages.loginPage->SetProgressText(failure);
    m_devices->PlaySoundEvent(SoundEvent::ConnectionState);
}

// ---- Logging in ------------------------------------------------------------------

void TMainForm::Login(const std::string &user, const std::string &password)
{
    if (!m_comm)
        return;
    m_comm->SetFrontendHost(m_cmd.host.empty() ? std::string(kDefaultFrontendHost) : m_cmd.host);
    m_comm->SetFrontendPort(m_cmd.port != -1 ? m_cmd.port : kDefaultFrontendPort);
    m_pages.loginPage->SetLoginButton(1);
    m_comm->SetLogin(user, password);
    setCursor(Qt::BusyCursor);
    m_comm->Connect();
}

QString TMainForm::WebBaseAddress() const
{
    if (!m_linkWeb.isEmpty())
        return m_linkWeb;
    if (m_comm && !m_comm->WebUrl().empty())
        return QString::fromLatin1(m_comm->WebUrl());
    return QString::fromLatin1(kServiceWebSite);
}

void TMainForm::ShowLogin(const std::string &user, const std::string &password)
{
    if (!user.empty() && !password.empty()) {
        Login(user, password);
        return;
    }
    std::string typedUser;
    std::string typedPassword;
    if (RunLoginDialog(typedUser, typedPassword)) {
        Login(typedUser, typedPassword);
        m_reconnTimer->stop();
        m_countdown.Reset();
    }
}

bool TMainForm::RunLoginDialog(std::string &user, std::string &password)
{
    const ModalPtr<TfrmLogin> dialog(new TfrmLogin(m_lang, *m_prompt, m_appName, m_helpLink, this));
    if (!dialog->Start(*m_persistent, WebBaseAddress()))
        return false;
    user = dialog->UserName();
    password = dialog->Password();
    return true;
}

void TMainForm::LoginClicked()
{
    if (m_countdown.Pending()) {
        SetReconnect(false);
        return;
    }
    m_noAutoReconnect = false;
    ShowLogin({}, {});
}

void TMainForm::CancelLoginClicked()
{
    m_noAutoReconnect = true;
    m_pages.loginPage->ClearProgress();
    SetReconnect(false);
    if (m_comm)
        m_comm->Disconnect();
    m_pages.loginPage->SetLoginButton(0);
    unsetCursor();
}

void TMainForm::ShowProgress(std::string_view key)
{
    if (!m_noAutoReconnect)
        m_pages.loginPage->SetProgressText(Text(key));
}

void TMainForm::SetReconnect(bool on)
{
    if (on) {
        m_countdown.Start();
        m_reconnTimer->start();
        m_pages.loginPage->SetLoginButton(1);
    } else {
        m_countdown.Stop();
        m_reconnTimer->stop();
    }
}

void TMainForm::ReconnTimerTimer()
{
    const bool haveCredentials = !m_persistent->GetUserName().empty() && !m_persistent->GetPassword().empty();
    const TReconnectCountdown::Step step = m_countdown.Tick(haveCredentials);
    if (step.stop) {
        SetReconnect(false);
        return;
    }
    if (step.shown >= 0)
        m_pages.loginPage->ShowCountdown(step.shown);
    if (step.login)
        Login(m_persistent->GetUserName(), m_persistent->GetPassword());
    if (step.reconnectText)
        ShowProgress(LangKey::conn_state_reconnect);
}

// ---- The session ------------------------------------------------------------------

void TMainForm::OnLoggedIn()
{
    // A hello on a live session or a redirect of it logs in again on this window: the
    // old session's windows, views and models go first, as when the session ends, so
    // that nothing of the new one meets anything freed.
    if (m_session)
        CleanUp();
    // A failed start of the session ends the connection, and the state change that
    // follows brings back the offline view.
    try {
        StartSession();
        m_calls->Start(*m_session);
        m_pages.overview->HideMissedCalls();
        if (auto *find = child<QLineEdit>("pb_edt_find"))
            find->clear();
        m_persistent->SetAccount(m_comm->UID());
        ApplySessionViewSettings();
        m_sleeper->SetInterval(m_persistent->GetAutoAway());
        m_sleeper->SetActive(true);
    } catch (const std::exception &error) {
        LogMainLine(QStringLiteral("OnLoggedIn failed: %1").arg(QString::fromLocal8Bit(error.what())));
        m_comm->Disconnect();
        return;
    }
    // Runs once the login's own work is done.
    QTimer::singleShot(0, this, [this] {
        if (m_loggedIn)
            m_pages.overview->ResumeBlink();
    });
    m_comm->TransExec().RequestAccountInfo();
    m_comm->TransExec().RequestBlockList();
    m_devices->DetectHandsets(true);
    OnlineView();
    NewsLoggedIn();
    // Without an address from the server there is no page to show.
    if (m_persistent->GetWToday() && !m_comm->MotdURL().empty())
        m_settingsDialogs->ShowTodayPage();
}

void TMainForm::StartSession()
{
    // The session makes its models, each asking the server for its data as it is made,
    // in the order of the login's requests: contacts, phonebook, messages kept while
    // offline, login messages and server-stored settings. The window only binds its
    // views to them.
    ++m_sessionNumber;
    m_sessionWindow = new QWidget(this);
    m_sessionWindow->setObjectName(QStringLiteral("SessionWindow"));
    m_sessionWindow->hide();
    m_session = std::make_unique<TClientSession>(*m_comm, m_lang, m_scheduler);
    TObjContactList &contacts = m_session->ContactList();
    // The overview's counts follow the list itself.
    contacts.OnListChanged = [overview = m_pages.overview] { overview->ShowOnlineCount(); };
    contacts.OnAuthListChanged = [overview = m_pages.overview] { overview->ShowPendingCount(); };
    m_pages.contactsPage->Bind(&contacts, m_comm.get());
    m_phonebook->Start();
    m_session->StartStoredMessages();
    m_session->StartCore();
    TSession &core = *m_session->Core();
    m_account->Bind(core.Account());
    core.Account().OnOutOfCredit = [this](TObjAccount &) {
        if (TCallController *calls = Calls())
            calls->CreditUsedUp();
    };
    core.ServerBlob().OnLoaded = [](TObjServerBlob &) {};
    m_pages.ownStatus->Follow(core.OwnPresence(), contacts, *m_comm);
    // File offers (ITYPE 2 and 10) reach the transfers through the router.
    m_session->InterClient().SetTransferSink(TransferSink());
    // The pieces that own the session's other events take them from its router.
    EventRouter &events = m_session->Events();
    m_pages.overview->Follow(events);
    m_alerts->Follow(events);
    m_pages.contactsPage->Follow(events, core.OwnPresence(), *m_alerts);
    if (m_chatWindows)
        m_chatWindows->Follow(events);
}

void TMainForm::FreeSession()
{
    ++m_sessionNumber;
    // The session's questions and menus end first, unanswered. The window is deleted
    // later: the answer that ends the session (a yes to "switch user") may be running in
    // one of its boxes now.
    DisposeWindowLater(m_sessionWindow.data());
    m_sessionWindow = nullptr;
    m_users->EndSession();
    if (m_calls)
        m_calls->Free();
    m_tabs->SetPageVisible(m_pages.phonePage, false);
    if (m_sleeper)
        m_sleeper->SetActive(false);
    m_phonebook->Free();
    if (m_devices)
        m_devices->FreeSessionHandsets();
    if (m_chatWindows)
        m_chatWindows->CloseAll();
    // An offer belongs to the session it came in, and a finished receive to its user.
    // Before the registered dialogs close: a dialog of an offer closed first would decline
    // it on a connection that may serve the next session.
    if (m_transfers)
        m_transfers->EndSession();
    CloseSessionDialogs();
    if (!m_session)
        return;
    m_pages.contactsPage->Bind(nullptr, nullptr);
    if (!m_quitting)
        m_session->ContactList().CleanUp();
    // Each model's destructor takes its listener out of the hub's queue.
    m_session.reset();
}

TSession *TMainForm::Session() { return m_session ? m_session->Core() : nullptr; }

TObjContactList *TMainForm::ContactList() { return m_session ? &m_session->ContactList() : nullptr; }

// ---- Idle away and back ---------------------------------------------------------------

void TMainForm::SleeperSleep()
{
    TOwnPresence *presence = OwnPresence();
    if (presence && presence->IdleBegan())
        m_pages.overview->PauseBlink();
}

void TMainForm::SleeperAwake()
{
    TOwnPresence *presence = OwnPresence();
    if (presence && presence->IdleEnded())
        m_pages.overview->ResumeBlink();
}

TOwnPresence *TMainForm::OwnPresence()
{
    TSession *core = Session();
    return core ? &core->OwnPresence() : nullptr;
}

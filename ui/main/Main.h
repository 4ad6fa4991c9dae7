#pragma once
// TMainForm: the client's one main window and what lives as long as the process (tray
// icon, settings store, connection hub). It logs in, switches between the offline view
// (the login page) and the online view (the content pages), turns connection states into
// progress texts and the reconnect countdown, and makes a TSession after each login (the
// per-login models are the session's; the window binds its views to them) and frees it
// when the session ends. The session's events go from its router to the pieces that own
// them (calls, chat windows, contacts, overview, account, alerts, news); the window keeps
// its menus, tool bar and pages (which of them show is TMainTabs') and wires the pieces
// together. The layout is built in MainLayout.cpp, the session life cycle in
// MainSession.cpp.

#include "core/protocol/CommState.h"
#include "core/runtime/QtScheduler.h"
#include "core/runtime/SysUtils.h"
#include "core/runtime/ThreadEventData.h"
#include "core/settings/ObjPersistent.h"
#include "ui/calls/CallController.h"
#include "ui/main/CmdOptions.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/DialogSlices.h"
#include "ui/main/MainAccount.h"
#include "ui/main/MainAlerts.h"
#include "ui/main/MainCalls.h"
#include "ui/main/MainDevices.h"
#include "ui/main/MainMenuCommands.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainOptions.h"
#include "ui/main/MainPages.h"
#include "ui/main/MainPhonebook.h"
#include "ui/main/MainTabs.h"
#include "ui/main/MainTransfers.h"
#include "ui/main/MainUsers.h"
#include "ui/main/ReconnectCountdown.h"
#include "ui/main/ServiceAddresses.h"
#include "ui/main/SettingsDialogs.h"
#include "ui/widgets/Wbocx.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PromptService;
class QtTranslations;
class TChatWindows;
class TClientSession;
class TContactsPage;
class TKestrowAutostart;
class TLangMod;
class TMainPhoneHost;
class TNewsPage;
class TObjComm;
class TObjContactList;
class TObjEvent;
class TObjEventListener;
class TObjResManager;
class TObjTrayIcon;
class TOverviewPage;
class TOwnPresence;
class TPhonePage;
class TPhonebookPage;
class TSession;
class TqevSleeper;
struct TMainPageRoles;
namespace platform {
class HandOverListener;
} // namespace platform

// One line in the program's log under "Main" (written only while a log handler is registered).
void LogMainLine(const QString &text);

class TMainForm : public QMainWindow {
    Q_OBJECT
    // Every timer of the window and of what it makes, and where their threads post their
    // results (the sound player's among them): the first member, so it is made before and
    // destroyed after everything that uses it.
    QtScheduler m_scheduler;

public:
    using Options = MainFormOptions;

    // The language module exists before the window, which asks it for texts while it is
    // being built.
    TMainForm(TLangMod &lang, Options options);
    ~TMainForm() override;

    // The translation pack: loaded into the language module (unless the module holds that
    // file already), whose active language becomes the stored one.
    void SetLanguageFile(const std::string &path);
    const std::string &LanguageFile() const { return m_languageFile; }
    // The branding archive: pictures, colours, names and links.
    void SetResourceFile(const std::string &path);
    const std::string &ResourceFile() const { return m_resourceFile; }

    QString AppName() const { return m_appName; }
    QString HelpLink() const { return m_helpLink; }
    const std::string &SkinName() const { return m_wbocx.SkinName(); }
    QImage DefaultPicture() const;
    TWbocx &Wbocx() { return m_wbocx; }
    TObjTrayIcon &TrayIcon() { return *m_trayIcon; }
    const TObjMiscHelper &MiscHelper() const { return m_miscHelper; }
    // The signed-in period and its models; null while no session exists.
    TSession *Session();
    // The signed-in period's contact list; null while no session exists.
    TObjContactList *ContactList();
    // The window's alerts and the account as the window shows it.
    TMainAlerts &Alerts() { return *m_alerts; }
    TMainAccount &Account() { return *m_account; }
    // The user commands, the user dialogs' roles and the user menu.
    TMainUsers &Users() { return *m_users; }
    // The phonebook page's side: the session's phonebook, its editors and imports.
    TMainPhonebook &Phonebook() { return *m_phonebook; }
    // File transfers (sending, offers, the "File Transfers" page); null without a hub.
    TMainTransfers *Transfers() { return m_transfers.get(); }

    // The user's own presence of the session; null outside one.
    TOwnPresence *OwnPresence();
    bool LoggedIn() const { return m_loggedIn; }
    bool Quitting() const { return m_quitting; }
    bool StartHidden() const { return m_cmd.hidden; }
    const QString &WindowTitle() const { return m_windowTitle; }
    TCommState ConnState() const { return m_connState; }
    bool NoAutoReconnect() const { return m_noAutoReconnect; }
    bool ReconnectPending() const { return m_countdown.Pending(); }
    int ReconnectCountdown() const { return m_countdown.Count(); }
    // The command-line options as an event with one tag per option.
    const TObjEvent *CmdOptions() const { return m_cmd.options.get(); }

    // Hands work from any thread to the window: the item runs on the main thread, then
    // is freed.
    void PostEvent(std::unique_ptr<TThreadEventData> item);

    // Life cycle.
    void Login(const std::string &user, const std::string &password);
    // Logs in with both given, else opens the login dialog.
    void ShowLogin(const std::string &user, const std::string &password);
    void SetReconnect(bool on);
    // One step of the reconnect countdown (the timer's tick).
    void ReconnTimerTimer();
    void OfflineMode();
    void OnlineView();
    void CleanUp();
    void UpdateCaption();
    // The quit command of the tray menu and the main menu. During a call it asks first
    // (without waiting); yes hangs the call up and quits, no keeps both.
    void tray_pop_leaveClick();
    void tray_pop_openClick();
    // The update program in the program folder, started without waiting for it.
    void StartUpdateProgram();
    // The end of the desktop session: the loop ends without any question.
    void EndSession();
    // The handler of the listener "MAIN": one table of the event ids that are the
    // window's own, server texts, the taken-over connection and the connection states
    // (MainDispatch.cpp).
    void ServerEvent(const TObjEvent &event);
    TOverviewPage &Overview() { return *m_pages.overview; }
    TContactsPage &ContactsPage() { return *m_pages.contactsPage; }
    TNewsPage &NewsPage() { return *m_pages.newsPage; }
    // Which pages show and which is in front; the page to return to.
    TMainTabs &Tabs() { return *m_tabs; }
    // The status items and the smaller commands of the menus.
    TMainMenuCommands &Commands() { return *m_commands; }

    // Shows the window from the tray or the task bar and asks for the focus.
    void BringMainToFront();
    // The update wizard's hand-over: closes what is open and quits; during a call it asks
    // first, as the quit command does, without holding the hand-over up.
    void QuitForUpdate();
    // A link or file handed over by a later start (MainHandOver.cpp): a vCard file opens
    // the number chooser, other files nothing; "QUIT_FOR_UPDATE" quits as the quit command
    // does, "REFRESH_ZELVO_PP_ACCOUNT" asks for the account data.
    void HandleUrl(const std::string &text);
    // ---- Calls: the phone tab (the dial box, the call buttons and the keys) is
    // TPhonePage's, the calls themselves are TCallController's, held by TMainCalls.
    // No call record, or its state is idle (0) or off hook (-1).
    bool IsPhoneIdle() const { return !m_calls || m_calls->IsPhoneIdle(); }
    // The call controller and its call record while logged in; null otherwise.
    TCallController *Calls() { return m_calls ? m_calls->Controller() : nullptr; }
    // The session's calls, the phone log, the phone tab's party buttons, quitting a call.
    TMainCalls &CallPiece() { return *m_calls; }
    TPhonePage &Phone() { return *m_pages.phonePage; }

    // The preferences, dialling origin, password, about box and today page.
    TSettingsDialogs &SettingsDialogs() { return *m_settingsDialogs; }

    // Dialog registry, phonebook entry editors, handed-over files and the transfer sink
    // (DialogRegistry.cpp, MainHandOver.cpp, MainTransfers.cpp).
    TDialogRegistry &DialogRegistry() { return m_dialogRegistry; }
    // Where the client-to-client router hands ITYPE 2 and 10 (TObjInterClient::
    // SetTransferSink); null while there is no hub.
    ClientTransferSink *TransferSink() { return m_transfers.get(); }
    int IdleInterval() const;

    // Sound events, the audio device menus, the volume slider, the USB handsets and the
    // ringer (ui/main/MainDevices.h).
    TMainDevices &Devices() { return *m_devices; }

    // Chat windows (ui/pages/ChatWindows.h): made with the hub; null without one.
    TChatWindows *ChatWindows() { return m_chatWindows.get(); }
    // What the session's questions, boxes, modal dialogs and menus over the main window
    // are opened over (they show over the main window): taken away with all of them, as
    // cancelled and unanswered, when the session ends, so that no answer reaches the
    // next one. Null while no session runs.
    QWidget *SessionWindow() const { return m_sessionWindow.data(); }
    // Asks a yes/no question about the running session without blocking; onYes runs
    // when the user says yes while that session still runs. The question goes with the
    // session.
    void AskAboutSession(const QString &text, std::function<void()> onYes);
    // The overview's online-contacts link (MainContacts.cpp).
    void fr_ol_lblAnchorClick();

private:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    template <typename T>
    T *child(const char *name) const
    {
        return findChild<T *>(QString::fromLatin1(name));
    }

    // MainLayout.cpp
    void WireMenus();
    void BuildToolBar();
    void BuildPages();
    void BuildOverviewPage();
    void BuildContentPages();
    void BuildPhonePage();
    void BuildBottomBars();

    // The phonebook page, made on its first use (MainLayout.cpp).
    TPhonebookPage &PhonebookPage();

    // Main.cpp
    void PlaceWindow(const MainWindowBounds &stored);
    // Keeps the window at least as wide as its content needs (after every relayout).
    void FitMinimumWidth();
    void FormShow();
    void ApplyLanguage();
    QString Text(std::string_view key) const;
    QString FormText(std::string_view name) const;
    void SetLanguage(int language);
    void ApplySessionViewSettings();
    void DisableUnwiredCommands();
    // Every text that shows the session's state, in the active language.
    void RefreshSessionTexts();
    void mnu_switchuserClick();
    void TrayPopPopup();
    void StoreMainWindowHandle();
    void DeleteMainWindowHandle();
    void OpenWebLink(const QString &link);
    void FormCloseQuery();
    // Declines the file offers still waiting and ends the transfers: the program quits.
    void EndTransfersForQuit();
    // Hangs up a call that has not ended (the hang-up goes to the server), then quits.
    void HangUpAndQuit();
    // The update wizard's quit, once a call under way may end: closes the program's boxes
    // and modal window, then quits.
    void CloseForUpdate();
    void FormClose();

    // MainDispatch.cpp
    void OnServerText(const TObjEvent &event);
    void OnConnectionStolen(const TObjEvent &event);
    void OnNewState(const TObjEvent &event);

    // MainChat.cpp
    void MakeChatWindows();

    // MainNews.cpp
    void BuildNews();
    void NewsLoggedIn();

    // MainCallJoins.cpp: the sound devices with the ringer, then the calls.
    void MakeCalls();

    // MainHandOver.cpp
    void OnHandOver(std::vector<std::string> arguments);
    // MainCommands.cpp: wires the menus' commands to the pieces that own them.
    void WireMainCommands();
    void EnableMainCommands(bool loggedIn);
    // Closes the dialogs that hold the session's models, before they go.
    void CloseSessionDialogs();
    // MainContacts.cpp: the contacts page's menu options and the contact sub-menus of
    // the "Contacts", "Phone" and tray menus.
    void WireContacts();
    // MainDialogs.cpp
    void WireDialogCommands();
    void EnableDialogCommands(bool loggedIn);
    // Closes every dialog that depends on the hub, before the hub goes.
    void CloseDialogs();
    // What the preferences change in the window, from the settings store.
    void ApplyPreferences();

    // MainSession.cpp
    void InitConnection();
    void InitComObj();
    void RegisterMainListener();
    void RemoveMainListener();
    void DestroyConnection();
    void PostOffline();
    bool IsUpdateAvailable() const;
    std::string CurrentAlias() const;
    void SetExtPartnerId(int id);
    QString WebBaseAddress() const;
    bool RunLoginDialog(std::string &user, std::string &password);
    // The login page's button: log in (or stop the countdown), or cancel the attempt.
    void LoginClicked();
    void CancelLoginClicked();
    // The progress text of the key, unless a lost connection must not come back.
    void ShowProgress(std::string_view key);
    void StateChanged(TCommState newState);
    void HandleStateChange(TCommState oldState, TCommState newState);
    void DelayedOfflineTimer();
    void OnLoggedIn();
    void StartSession();
    void FreeSession();
    void SleeperSleep();
    void SleeperAwake();

    TLangMod &m_lang;
    // Qt's own texts follow the language for as long as the window lives.
    std::unique_ptr<QtTranslations> m_qtTexts;
    Options m_options;
    // The window as the phone tab, the sound devices and the handsets see it
    // (MainCallRoles.h); made before them, freed after them.
    std::unique_ptr<TMainPhoneHost> m_phoneHost;
    // Sounds, handsets and the ringer (MainDevices.h): made early, freed late, after
    // everything that plays a sound or asks a handset.
    std::unique_ptr<TMainDevices> m_devices;
    // What the pages, the chat windows and the phone log ask of the window.
    std::unique_ptr<TMainPageRoles> m_pageRoles;
    std::unique_ptr<PromptService> m_ownPrompt;
    PromptService *m_prompt;
    std::unique_ptr<TObjPersistent> m_ownPersistent;
    TObjPersistent *m_persistent;
    std::unique_ptr<TStoreSlices> m_storeSlices; // the dialogs' views of m_persistent
    TObjTrayIcon *m_trayIcon = nullptr;
    std::unique_ptr<TObjComm> m_comm;
    std::unique_ptr<THubPassword> m_hubPassword; // the password of m_comm, whichever it is
    std::unique_ptr<TMainTransfers> m_transfers; // made with the hub, freed before it
    TObjEventListener *m_mainListener = nullptr; // owned by the hub's queue
    // The command line's options (the front end, a log-in, hidden start).
    TCmdOptions m_cmd;
    std::unique_ptr<TClientSession> m_session;
    // Counts sessions begun and ended: an answer to a question about one session is
    // dropped once that session is over.
    uint64_t m_sessionNumber = 0;
    // A hidden child of the window, made for each session (see SessionWindow).
    QPointer<QWidget> m_sessionWindow;
    std::unique_ptr<TMainAlerts> m_alerts;
    std::unique_ptr<TMainAccount> m_account;
    std::unique_ptr<TMainUsers> m_users;
    std::unique_ptr<TMainPhonebook> m_phonebook;
    std::shared_ptr<const TObjResManager> m_resManager;
    std::unique_ptr<platform::HandOverListener> m_handOver;
    std::unique_ptr<TqevSleeper> m_sleeper;
    std::unique_ptr<TKestrowAutostart> m_autostart;
    TWbocx m_wbocx;
    TObjMiscHelper m_miscHelper;

    std::string m_languageFile;
    std::string m_resourceFile;
    QString m_appName;
    QString m_helpLink;
    QString m_linkWeb;
    QString m_linkForum;
    QString m_windowTitle;

    // Window state.
    TCommState m_connState = TCommState::csClosed;
    bool m_loggedIn = false;
    bool m_quitting = false;
    bool m_endingSession = false;
    bool m_noAutoReconnect = false;
    TReconnectCountdown m_countdown;

    // Timers of the form.
    std::unique_ptr<Scheduler::Timer> m_reconnTimer;
    QTimer m_delayedOffline;

    // Menus and actions.
    TMainMenus m_menus;
    std::unique_ptr<TMainMenuCommands> m_commands;

    // Bars and pages, and which of them show.
    TMainPages m_pages;
    std::unique_ptr<TMainTabs> m_tabs;

    // The open one-of-a-kind dialogs, and the about box (opened anew each time).
    TDialogRegistry m_dialogRegistry;
    std::unique_ptr<TSettingsDialogs> m_settingsDialogs;

    // Chat windows: made with the hub, freed before it.
    std::unique_ptr<TChatWindows> m_chatWindows;

    // Calls: the session's calls, after the devices whose ringer they ring.
    std::unique_ptr<TMainCalls> m_calls;
};

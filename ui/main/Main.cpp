// The main window's creation, views, texts, branding, tray and closing; see Main.h.
#include "ui/main/Main.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "core/text/AnsiText.h"
#include "platform/Registry.h"
#include "ui/dialogs/dlg_ImportContacts.h"

#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/brand/QtTranslations.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/runtime/SysUtils.h"
#include "core/runtime/qevSleeper.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/settings/KestrowAutostart.h"
#include "platform/Desktop.h"
#include "platform/HandOverListener.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "ui/calls/CallController.h"
#include "ui/dialogs/dlg_CloseNotice.h"
#include "ui/main/ClientSession.h"
#include "ui/main/CmdOptions.h"
#include "ui/main/MainCallRoles.h"
#include "ui/main/MainPageRoles.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/ContactMenus.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/LoginPage.h"
#include "ui/pages/NewsPage.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/OwnStatusPanel.h"
#include "ui/pages/PhonePage.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/DeferredIcon.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/ObjTrayIcon.h"
#include "ui/widgets/PromptService.h"
#include "voice/call/ObjPhoneCall.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// The wait of the single-shot m_delayedOffline timer before DelayedOfflineTimer runs.
constexpr int kDelayedOfflineMs = 100;
// The smallest window that still shows the login page whole.
constexpr int kMinWidth = 220;
// PlaceWindow raises a stored size below these two values to them, and also makes them the
// window's minimum size.
constexpr int kMinHeight = 300;

} // namespace

// The Enabled check only skips the Log call: the caller has already built the text by the time
// this runs.
void LogMainLine(const QString &text)
{
    if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("Main"), text);
}

// The steps depend on each other's order. The menus, tool bar and pages must exist before the
// pieces that take references to them (phonebook, tabs, account, users). Those pieces must exist
// before the tray, the calls and the hub are made. Automatic login comes last, after
// InitConnection and OfflineMode have set up the hub and the offline view.
TMainForm::TMainForm(TLangMod &lang, Options options)
    : QMainWindow(nullptr), m_lang(lang), m_qtTexts(std::make_unique<QtTranslations>(lang)),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("MainForm"));
    // A prompt service given in the options is used as it is; otherwise the window makes and owns
    // one. Either way, all later code goes through m_prompt.
    if (m_options.prompt) {
        m_prompt = m_options.prompt;
    } else {
        m_ownPrompt = std::make_unique<QtPromptService>();
        m_prompt = m_ownPrompt.get();
    }
    // closeEvent and EndSession call quitApplication without a check, so it must never stay empty.
    if (!m_options.quitApplication)
        m_options.quitApplication = [] { QCoreApplication::quit(); };
    // Defaults that stand until SetResourceFile replaces them with the branding archive's values.
    m_appName = QString::fromUtf8(kDefaultAppName);
    m_helpLink = QString::fromLatin1(kServiceSupportPage);

    // The settings store, which the pages read as they are built.
    if (m_options.settings) {
        // As with the prompt service, the window owns the settings store only when the options
        // give none.
        m_persistent = m_options.settings;
    } else {
        m_ownPersistent = std::make_unique<TObjPersistent>();
        m_persistent = m_ownPersistent.get();
    }
    m_storeSlices = std::make_unique<TStoreSlices>(*m_persistent);
    // This holds a reference to the m_comm pointer itself, not to a hub. It therefore follows
    // whichever hub InitConnection puts there later, even though m_comm is still null at this
    // point.
    m_hubPassword = std::make_unique<THubPassword>(m_comm);
    // The dial callback reads m_pages.phonePage when it is called, not now, so it relies on
    // BuildPages having run before the first dial.
    m_pageRoles = std::make_unique<TMainPageRoles>(
        *this, m_comm, m_lang, [this](const std::string &text) { m_pages.phonePage->DialFromDialBox(text); });
    // These callbacks read the members when they run. While no branding archive is loaded, the
    // pictures come back as null QImages. The m_devices and m_account callbacks dereference pieces
    // that are made further down this constructor.
    m_alerts = std::make_unique<TMainAlerts>(TMainAlerts::Parts{
        m_scheduler, m_lang, *m_persistent, [this] { return static_cast<const TObjContactList *>(ContactList()); },
        [this] { return m_resManager ? m_resManager->AlertLogo() : QImage(); },
        [this] { return m_resManager ? m_resManager->TabBackground() : QImage(); },
        [this] { m_devices->ContactCameOnline(); },
        [this](const Contact &contact) { m_pageRoles->contacts.ContactsChat(contact); },
        [this] { m_account->ShowVoiceMailInbox(); }});
    // The menus and tool bar come first, because BuildPages and everything after them look up
    // their actions and widgets.
    WireMenus();
    BuildToolBar();
    BuildPages();
    // Every panel that SetResourceFile paints with the archive's background and tab colour: the
    // login panel, the first tab, then the phone page's panels.
    m_pages.artPanels = {&m_pages.loginPage->Panel(), m_pages.pnl_tab1};
    for (TArtPanel *panel : m_pages.phonePage->ArtPanels())
        m_pages.artPanels.push_back(panel);
    // The phonebook page is made on first use through PhonebookPage(). The second getter returns
    // the current pointer, which stays null until that first use.
    m_phonebook = std::make_unique<TMainPhonebook>(TMainPhonebook::Parts{
        *this, m_lang, *m_prompt, m_scheduler, m_comm, m_dialogRegistry, *m_pages.phonePage,
        [this]() -> TPhonebookPage & { return PhonebookPage(); }, [this] { return m_pages.phonebookPage; },
        [this] { return m_session.get(); }, [this] { return m_loggedIn; }, [this] { return m_appName; }});
    // This scans only the actions that exist at this moment, so it must run after the menus, the
    // tool bar and the pages are built.
    DisableUnwiredCommands();
    m_tabs = std::make_unique<TMainTabs>(TMainTabs::Parts{m_pages, m_menus, m_lang, *m_persistent,
                                                          [this]() -> TPhonebookPage & { return PhonebookPage(); }});
    // The stop callback checks Calls() for null, because there is no call controller while the
    // user is logged out.
    m_account = std::make_unique<TMainAccount>(
        TMainAccount::Parts{*this, m_lang, *m_prompt, m_comm, *m_persistent, *m_storeSlices, m_dialogRegistry,
                            *m_pages.overview, *m_pages.phonePage, m_options.voiceMail, m_options.clipboard,
                            [this] { return Session(); }, [this] { return m_loggedIn; }, [this] { return m_appName; },
                            [this] {
                                if (TCallController *calls = Calls())
                                    calls->StopAccInfoTimer();
                            }});
    BuildNews();
    WireDialogCommands();
    m_users = std::make_unique<TMainUsers>(
        TMainUsers::Parts{*this, m_lang, *m_prompt, m_scheduler, m_comm, m_dialogRegistry, *m_pages.phonePage,
                          [this] { return ContactList(); }, [this] { return IsPhoneIdle(); },
                          [this](int32_t uid) { m_account->ShowWebProfile(uid); }, [this] { return m_appName; }});
    // This is set after the users piece is built, because TMainUsers::Parts has no slot for it.
    m_users->OpenChatWith = [this](const Contact &contact) { m_pageRoles->contacts.ContactsChat(contact); };
    connect(m_pages.loginPage, &TLoginPage::loginClicked, this, &TMainForm::LoginClicked);
    connect(m_pages.loginPage, &TLoginPage::cancelClicked, this, &TMainForm::CancelLoginClicked);
    // ApplyLanguage runs on every language switch the module signals. This is why SetLanguage
    // calls it directly only when no signal comes.
    connect(&m_lang, &TLangMod::languageChanged, this, &TMainForm::ApplyLanguage);

    // The session's start-up entry: one the user has is kept, under the program's current
    // path; one for the next log-on only is gone.
    m_autostart = std::make_unique<TKestrowAutostart>(
        kDefaultAppName, m_options.commandLine.empty() ? std::string() : m_options.commandLine.front());
    m_autostart->SetAppName("BIAUTOSTART");
    m_autostart->SetAutostart(true);
    m_autostart->SetStartNextLogon(false);

    // The tray icon; a single click opens the window too, since many trays never
    // report double clicks.
    m_trayIcon = new TObjTrayIcon(this, m_scheduler);
    // The tray's pop-up menu is refreshed each time it opens (TrayPopPopup), so its items follow
    // the login state at that moment.
    m_trayIcon->SetPopupMenu(m_menus.TrayPop);
    connect(m_trayIcon, &TObjTrayIcon::OnDblClick, this, &TMainForm::tray_pop_openClick);
    connect(m_trayIcon, &TObjTrayIcon::OnClick, this, &TMainForm::tray_pop_openClick);
    connect(m_menus.TrayPop, &QMenu::aboutToShow, this, &TMainForm::TrayPopPopup);

    // The command-line options.
    m_cmd = ParseCommandLine(m_options.commandLine);

    // The tray icon shows from now on (with a picture of its own until the branding
    // archive gives the program's icon).
    if (QApplication::windowIcon().isNull())
        m_trayIcon->SetIcon(StatusIcon(1));
    // The icon is enabled and shown here, before branding. SetResourceFile later swaps in the
    // program's icon.
    m_trayIcon->SetEnabled(true);
    m_trayIcon->SetIconVisible(true);

    // The window's place.
    PlaceWindow(*m_persistent);
    // MakeCalls makes the sound devices, then the calls. The alerts' ContactCameOnline callback
    // and ApplyLanguage's device refresh need them.
    MakeCalls();

    // The hand-over listener starts once the loop runs.
    if (m_options.listenForHandOver)
        QTimer::singleShot(0, this, &TMainForm::StoreMainWindowHandle);

    // The reconnect timer is made and given its interval here but not started. Its tick runs one
    // countdown step.
    m_reconnTimer = m_scheduler.repeatingTimer([this] { ReconnTimerTimer(); });
    m_reconnTimer->setInterval(m_options.reconnectTickMs);
    // The delayed offline timer fires once per start, kDelayedOfflineMs after it is started.
    m_delayedOffline.setSingleShot(true);
    m_delayedOffline.setInterval(kDelayedOfflineMs);
    connect(&m_delayedOffline, &QTimer::timeout, this, &TMainForm::DelayedOfflineTimer);
    // The sleeper watches the idle source given in the options and reports sleep and wake to the
    // window.
    m_sleeper = std::make_unique<TqevSleeper>(m_scheduler, m_options.idleSource);
    m_sleeper->OnSleep = [this](TqevSleeper &) { SleeperSleep(); };
    m_sleeper->OnAwake = [this](TqevSleeper &) { SleeperAwake(); };

    // The hub, then the offline view.
    InitConnection();
    // OfflineMode runs its full branch here, because m_quitting is still false. It leaves the
    // login page in front with the session menus hidden.
    OfflineMode();
    unsetCursor();

    // Automatic login from the command line or the saved settings.
    if (!m_cmd.user.empty() && !m_cmd.password.empty())
        Login(m_cmd.user, m_cmd.password);
    else if (m_persistent->GetAutoLogin() && !m_persistent->GetUserName().empty()
             && !m_persistent->GetPassword().empty())
        Login(m_persistent->GetUserName(), m_persistent->GetPassword());
}

// Disables each named leaf action that is neither on the wired list nor a descendant of the
// contacts page. Sub-menu actions, separators and unnamed actions are left as they are.
void TMainForm::DisableUnwiredCommands()
{
    // Commands of the parts still to come are there to be seen, not to be used. The
    // contact pop-up's are wired by the contacts page.
    const auto onContactsPage = [this](const QObject *object) {
        // Walks up the parent chain, so an action anywhere under the contacts page counts as wired
        // by that page.
        for (; object; object = object->parent())
            if (object == m_pages.contactsPage)
                return true;
        return false;
    };
    // Matched against each action's objectName, so renaming an action in the layout takes it off
    // this list.
    static const QStringList wired = {
        QStringLiteral("mnu_lang1"),      QStringLiteral("mnu_lang2"),      QStringLiteral("mnu_updates"),
        QStringLiteral("mnu_close"),      QStringLiteral("mnu_switchuser"), QStringLiteral("mnu_quit"),
        QStringLiteral("mnu_help"),       QStringLiteral("mnu_homepage"),   QStringLiteral("mnu_help_forums"),
        QStringLiteral("mnu_toolbar"),    QStringLiteral("mnu_tabtext"),    QStringLiteral("mnu_statusbar"),
        QStringLiteral("tray_pop_leave"), QStringLiteral("tray_pop_open"),  QStringLiteral("mnu_pb_add"),
        QStringLiteral("btn_pb_add"),     QStringLiteral("btn_pb_print"),   QStringLiteral("mnu_import_contacts"),
        QStringLiteral("mnu_sync_pb"),    QStringLiteral("mnu_usbphone"),   QStringLiteral("mnu_aud_opt")};
    for (QAction *action : findChildren<QAction *>()) {
        if (!action->menu() && !action->isSeparator() && !action->objectName().isEmpty()
            && !wired.contains(action->objectName()) && !onContactsPage(action))
            action->setEnabled(false);
    }
    // The news tab is disabled outright, whatever its actions are.
    m_pages.TabNews->setEnabled(false);
}

// Stored sizes below the minimum are raised: a stored 100×100 becomes 220×300. If the rectangle
// touches no screen's available area, it is centred on the primary screen. With no primary screen,
// the stored position stays.
void TMainForm::PlaceWindow(const MainWindowBounds &stored)
{
    QRect bounds(stored.GetWinLeft(), stored.GetWinTop(), std::max(stored.GetWinWidth(), kMinWidth),
                 std::max(stored.GetWinHeight(), kMinHeight));
    setMinimumSize(kMinWidth, kMinHeight);
    // Bounds stored on a screen that is gone would put the window out of reach.
    bool onScreen = false;
    // Once any screen's available area intersects the bounds, onScreen stays true. A window partly
    // on a screen therefore keeps its place.
    for (const QScreen *screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(bounds);
    if (!onScreen) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            bounds.moveCenter(screen->availableGeometry().center());
    }
    resize(bounds.size());
    move(bounds.topLeft());
}

// ---- Texts and language -------------------------------------------------------

void TMainForm::SetLanguageFile(const std::string &path)
{
    // The path is kept even when the module already holds that file and is not asked to load it.
    m_languageFile = path;
    // The start has read the pack into the module already, to check it: not read twice.
    if (m_lang.LanguageFile() != path)
        m_lang.SetLanguageFile(path);
    // The window's texts exist from now on, also while it starts hidden.
    m_lang.SetActiveLanguage(m_persistent->GetPriLang());
    // ApplyLanguage is called here as well, because SetActiveLanguage may not signal a change (for
    // example, when the stored language is already active).
    ApplyLanguage();
}

// The item travels as a thread event. event() hands it back to RunThreadEvent on the main thread,
// where it runs and is freed.
void TMainForm::PostEvent(std::unique_ptr<TThreadEventData> item)
{
    PostThreadEvent(this, kThreadEventMessage, std::move(item));
}

// Thread events are consumed before Qt sees them. Every other event goes to QMainWindow first.
// After a layout request has been handled, the minimum width is refitted to the new layout.
bool TMainForm::event(QEvent *event)
{
    if (RunThreadEvent(event))
        return true;
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        FitMinimumWidth();
    return handled;
}

void TMainForm::FitMinimumWidth()
{
    // What the window shows decides how narrow it may get: the own-status block, the dial
    // bar, the page in front. A narrower window would cut them. The tab bar scrolls.
    const int width = std::max(kMinWidth, minimumSizeHint().width());
    // The minimum width is set only when it differs. With a size hint of 180 it stays at 220; with
    // 260 it becomes 260.
    if (width != minimumWidth())
        setMinimumWidth(width);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only show events that the program itself causes run FormShow. Spontaneous ones, which come
    // from the window system, do not.
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow()
{
    // Every non-spontaneous show reapplies the stored language, so a window restored from the tray
    // shows the texts of the stored setting.
    m_lang.SetActiveLanguage(m_persistent->GetPriLang());
    ApplyLanguage();
}

void TMainForm::SetLanguage(int language)
{
    // The choice is stored first, even if the module then fails to switch to it.
    m_persistent->SetPriLang(language);
    if (m_lang.ActiveLanguage() == language || !m_lang.SetActiveLanguage(language))
        ApplyLanguage(); // no change signal: the check marks still need setting
}

// Texts keyed in the language module's tables, as against FormText, which looks up the window's
// own names in the active language.
QString TMainForm::Text(std::string_view key) const { return m_lang.GetText(key); }

QString TMainForm::FormText(std::string_view name) const { return MainFormText(name, m_lang.ActiveLanguage()); }

void TMainForm::ApplyLanguage()
{
    const int language = m_lang.ActiveLanguage();
    // Only the English and Swedish items exist. Any other active language leaves both unchecked.
    m_menus.mnu_lang1->setChecked(language == TLangMod::kEnglish);
    m_menus.mnu_lang2->setChecked(language == TLangMod::kSwedish);
    ApplyFormTexts(this, language);
    m_pages.loginPage->RefreshTexts();
    m_tabs->SetTabCaptions(m_persistent->GetCapOnTab());
    // The five online-status items take their texts in this fixed order of keys. Reordering pop_ol
    // would mislabel them.
    m_menus.pop_ol[0]->setText(Text(LangKey::fld_olstat_5));
    m_menus.pop_ol[1]->setText(Text(LangKey::fld_olstat_1));
    m_menus.pop_ol[2]->setText(Text(LangKey::fld_olstat_2));
    m_menus.pop_ol[3]->setText(Text(LangKey::fld_olstat_3));
    m_menus.pop_ol[4]->setText(Text(LangKey::fld_olstat_4));
    m_menus.tray_ol->setTitle(FormText("mnu_status"));
    m_menus.tray_im->setTitle(FormText("mnu_im"));
    m_menus.tray_phonecall->setTitle(FormText("mnu_call"));
    m_menus.tray_logout->setText(FormText("mnu_switchuser"));
    m_pages.contactMenus->Retitle();
    const std::pair<const char *, QString> hints[] = {{"btn_phn_ignore", FormText("mnu_phnignore")},
                                                      {"btn_phn_mute", FormText("mnu_mute")},
                                                      {"btn_phn_im", FormText("mnu_im")},
                                                      {"btn_phn_profile", FormText("pop_profile")}};
    // A button that findChild cannot find is skipped silently.
    for (const auto &[name, hint] : hints)
        if (auto *button = findChild<QToolButton *>(QString::fromLatin1(name)))
            button->setToolTip(hint);
    // These tool-bar tips copy their action's text, so this must come after ApplyFormTexts has
    // translated that text.
    const char *toolTips[] = {"tb_find", "tb_adduser", "tb_phonelog", "tb_dialpad"};
    for (const char *name : toolTips)
        if (auto *action = m_pages.toolbar_main->findChild<QAction *>(QString::fromLatin1(name)))
            action->setToolTip(action->text());
    // A restore from the tray runs this too: the lines keep what they show.
    if (m_loggedIn)
        RefreshSessionTexts();
    // m_devices is checked because a language change can be signalled before MakeCalls has made
    // it.
    if (m_devices)
        m_devices->RefreshTexts();
    // The phone tab's lines of a running call say where it stands in the new language.
    if (m_calls && m_calls->CallUnderWay())
        Calls()->RefreshTexts();
    // UpdateCaption runs last, so the caption uses the texts of the new language.
    UpdateCaption();
}

void TMainForm::RefreshSessionTexts()
{
    m_pages.overview->RefreshTexts();
    m_account->ShowAccount();
    m_pages.ownStatus->Refresh();
}

void TMainForm::UpdateCaption()
{
    // Logged in, the caption is app name, " - ", alias, plus " [silent text]" when the phone is
    // silent. Logged out, it is app name, " - ", not-logged-in text. The same string goes to the
    // title, m_windowTitle and the tray hint.
    QString caption = m_appName;
    if (m_loggedIn) {
        caption += QStringLiteral(" - ") + AnsiToQString(CurrentAlias());
        if (m_persistent->GetSilent())
            caption += QStringLiteral(" [") + Text(LangKey::info_phone_silent) + QLatin1Char(']');
    } else {
        caption += QStringLiteral(" - ") + Text(LangKey::info_not_logged_in);
    }
    m_windowTitle = caption;
    setWindowTitle(caption);
    m_trayIcon->SetHint(caption);
}

// ---- Branding ----------------------------------------------------------------

void TMainForm::SetResourceFile(const std::string &path)
{
    m_resourceFile = path;
    // The new archive is fully loaded before it replaces m_resManager. Callers that read
    // m_resManager never see a half-loaded one.
    auto loaded = std::make_shared<TObjResManager>(ClientResLayout());
    loaded->LoadResourceFile(path);
    m_resManager = loaded;
    const TObjResManager &res = *m_resManager;
    for (const QString &problem : res.Problems())
        LogMainLine(problem);

    // An archive that could not be read leaves every value at its default, which is
    // what the window keeps in that case.
    SetExtPartnerId(res.ExtPartnerId());
    // An empty customer name or help link falls back to the built-in defaults set in the
    // constructor.
    m_appName = res.CustName.isEmpty() ? QString::fromUtf8(kDefaultAppName) : res.CustName;
    m_helpLink = res.LinkHelp.isEmpty() ? QString::fromLatin1(kServiceSupportPage) : res.LinkHelp;
    m_linkWeb = res.LinkWeb;
    m_linkForum = res.LinkForum;
    if (res.HasPicture(TResPicture::ProgramIcon)) {
        // Read and decoded when the desktop first asks for it: reading an icon file needs
        // Qt's icon plug-in, which the first window does without. One that cannot be read
        // leaves the tray's own picture.
        const QIcon icon = DeferredIcon([archive = m_resManager] {
            QIcon decoded;
            for (const QImage &image : archive->ProgramIcon())
                decoded.addPixmap(QPixmap::fromImage(image));
            // When no image decodes, the lambda falls back to StatusIcon(1), the tray's own
            // picture.
            return decoded.isNull() ? StatusIcon(1) : decoded;
        });
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
    }
    const QImage logo = res.AppLogo();
    if (!logo.isNull())
        m_pages.loginPage->SetLogo(logo);
    const QImage background = res.TabBackground();
    if (!background.isNull()) {
        for (TArtPanel *panel : m_pages.artPanels)
            panel->SetEdgeBottomRight(background);
    }
    if (res.TabColorApplies()) {
        // The archive's colour is resolved against the window's palette through ColorToQColor
        // before being turned back into a TColor for the panels.
        const TColor color = ColorFromQColor(ColorToQColor(res.TabColor, palette()));
        for (TArtPanel *panel : m_pages.artPanels)
            panel->SetColor(color);
    }

    // The skin named by the archive is remembered and never loaded.
    m_wbocx.SetupSkin(res.SkinName.toStdString());
    UpdateCaption();
    // The tray takes whatever the application icon now is. That is the archive's deferred icon if
    // it had one, else the icon set before.
    m_trayIcon->SetIcon(QApplication::windowIcon());
    // The ad panel is activated only when the archive asks for it, with the archive's customer id
    // and ad server.
    if (res.AdBox)
        m_pages.newsPage->ActivateAdPanel(res.CustId, res.AdServer.toStdString());
    m_pages.phonePage->ApplyHeaderColors();
}

// Without a branding archive this is a null QImage.
QImage TMainForm::DefaultPicture() const { return m_resManager ? m_resManager->UnknownProfilePicture() : QImage(); }

// ---- Views -------------------------------------------------------------------

void TMainForm::OfflineMode()
{
    // The progress text is cleared even while quitting. Everything else down to the caption is
    // skipped then, and only the tabs switch to the offline view.
    m_pages.loginPage->ClearProgress();
    if (!m_quitting) {
        PostOffline();
        unsetCursor();
        m_pages.loginPage->SetLoginButton(0);
        m_pages.ownStatus->Clear();
        m_pages.phonePage->Clear();
        m_pages.overview->Clear();
        m_pages.contactsPage->Bind(nullptr, nullptr);
        for (QWidget *bar : {static_cast<QWidget *>(m_pages.toolbar_main), &m_pages.phonePage->DialBar(),
                             static_cast<QWidget *>(m_pages.ownStatus)})
            bar->hide();
        m_pages.Statusbar->hide();
        for (QMenu *menu : {m_menus.mnu_contacts, m_menus.mnu_tools, m_menus.mnu_phone})
            menu->menuAction()->setVisible(false);
        for (QAction *item : {m_menus.mnu_status->menuAction(), m_menus.mnu_zelvotoday,
                              m_menus.mnu_settings->menuAction(), m_menus.mnu_switchuser})
            item->setEnabled(false);
        m_account->EnableCommands(false);
        m_pages.imgUDP->setPixmap(GlyphPixmap(TGlyph::UdpUnreachable, 16));
        // CleanUp frees the session before m_loggedIn goes false, so UpdateCaption shows the
        // logged-out caption.
        CleanUp();
        m_loggedIn = false;
        UpdateCaption();
    }
    m_tabs->ShowOfflineView();
    update();
}

void TMainForm::OnlineView()
{
    // m_loggedIn is set first, so the UpdateCaption call below already shows the alias.
    m_loggedIn = true;
    m_pages.ownStatus->setVisible(true);
    m_tabs->ShowOnlineView();
    update();

    // Files are only received: the page comes up by itself when a transfer starts.
    m_menus.mnu_FileTransfers->setVisible(false);
    for (QMenu *menu : {m_menus.mnu_contacts, m_menus.mnu_tools, m_menus.mnu_phone})
        menu->menuAction()->setVisible(true);
    m_menus.mnu_switchuser->setEnabled(true);
    EnableDialogCommands(true);
    UpdateCaption();
    m_pages.overview->ResetVoiceMail();
    m_pages.overview->ShowVoiceMail();
    m_pages.overview->HideMissedCalls();
    if (IsUpdateAvailable()) {
        // The question does not block. The update program starts only if the user answers yes.
        m_prompt->question(this, m_appName, FormText("msg_update_available"), [this](PromptService::Answer answer) {
            if (answer == PromptService::Answer::Yes)
                StartUpdateProgram();
        });
    }
}

void TMainForm::ApplySessionViewSettings()
{
    const TObjPersistent &settings = *m_persistent;
    m_menus.mnu_clr_unames->setChecked(settings.GetClrUnames());
    m_menus.mnu_tabtext->setChecked(settings.GetCapOnTab());
    m_menus.mnu_toolbar->setChecked(settings.GetToolbar());
    m_menus.mnu_statusbar->setChecked(settings.GetStatusBar());
    m_menus.mnu_largeBuddyIcons->setChecked(settings.GetLargeIcons());
    // The captions are switched off first and switched on again only when the store says so.
    m_tabs->SetTabCaptions(false);
    if (settings.GetCapOnTab())
        m_tabs->SetTabCaptions(true);
    m_pages.phonePage->DialBar().show();
    m_pages.toolbar_main->setVisible(settings.GetToolbar());
    m_pages.Statusbar->setVisible(settings.GetStatusBar());
}

void TMainForm::CleanUp()
{
    // The session is freed before any temporary files go.
    FreeSession();
    // Only plain files directly inside the store's own temporary folder go; a link is
    // removed as a link, and a folder that is not what it should be is left alone.
    std::string folder;
    // If the store cannot name its temporary folder, nothing is removed.
    try {
        folder = m_persistent->GetTempFolder();
    } catch (const std::system_error &) {
        return;
    }
    namespace fs = std::filesystem;
    // Without its trailing "/", so that a link in the folder's place is seen as a link.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const fs::path path(folder);
    std::error_code error;
    // The path must be absolute and, by symlink_status, a real directory, not a link to one.
    // Otherwise nothing is removed.
    if (folder.size() <= 1 || !path.is_absolute() || !fs::is_directory(fs::symlink_status(path, error)))
        return;
    // The loop stops at the first error in reading the directory. Subdirectories are skipped, and
    // a failed remove is ignored.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

void TMainForm::mnu_switchuserClick()
{
    // The "[TEXT]" placeholder in the logout question is replaced by the current alias.
    const QString question =
        ReplacePlaceholder(Text(LangKey::info_logout), QStringLiteral("[TEXT]"), AnsiToQString(CurrentAlias()));
    AskAboutSession(question, [this] {
        // Runs only if the same session still runs when the user says yes. The flag is set before
        // the disconnect, so that the lost connection is treated as one that must not come back.
        m_noAutoReconnect = true;
        if (m_comm)
            m_comm->Disconnect();
    });
}

// ---- Tray, closing, quitting -----------------------------------------------------

void TMainForm::TrayPopPopup()
{
    // The status items are copied in fresh each time the menu opens, so the tray menu matches the
    // main status menu.
    m_commands->CopyStatusItems(*m_menus.tray_ol);
    m_menus.tray_ol->menuAction()->setEnabled(m_loggedIn);
    m_menus.tray_logout->setEnabled(m_loggedIn);
    for (QMenu *menu : {m_menus.tray_im, m_menus.tray_phonecall})
        menu->menuAction()->setEnabled(m_loggedIn);
}

void TMainForm::tray_pop_openClick()
{
    m_trayIcon->ShowMainForm();
    // Forces the shown window to the foreground, not just makes it visible.
    platform::forceForegroundWindow(windowHandle());
}

void TMainForm::tray_pop_leaveClick()
{
    // The question does not block. HangUpAndQuit runs only once the user agrees, or at once when
    // no call needs asking.
    m_calls->AskBeforeQuitting([this] { HangUpAndQuit(); });
}

void TMainForm::HangUpAndQuit()
{
    m_calls->HangUpForQuit();
    // m_quitting must be true before close(), or closeEvent would only hide the window to the
    // tray. If the close is refused, the flag is reset.
    m_quitting = true;
    if (!close())
        m_quitting = false;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // When the desktop session ends, the close is accepted at once: no close query, no saving of
    // bounds, no second quit call.
    if (m_endingSession) {
        event->accept();
        return;
    }
    if (!m_quitting) {
        event->ignore();
        // With m_quitting false, closing means hiding to the tray. The window stays alive and the
        // event is ignored.
        m_trayIcon->HideMainForm();
        // Without a tray the window was only minimised, and the notice would be wrong.
        if (TObjTrayIcon::TrayAvailable() && (m_persistent->GetCloseNotice() || m_persistent->GetPublicComputer())) {
            // Shown only when a tray exists and either the close-notice setting or the
            // public-computer setting is on.
            const ModalPtr<TfrmCloseNotice> notice(new TfrmCloseNotice(m_appName, m_lang.ActiveLanguage(), this));
            notice->Execute(*m_persistent);
        }
        return;
    }
    // The full teardown runs before the event is accepted and the application is asked to quit.
    FormCloseQuery();
    FormClose();
    event->accept();
    m_options.quitApplication();
}

void TMainForm::FormCloseQuery()
{
    // Transfers end and dialogs close before the main listener is removed. CleanUp then frees the
    // session and its temporary files.
    EndTransfersForQuit();
    CloseDialogs();
    RemoveMainListener();
    CleanUp();
    m_pages.overview->PauseBlink();
    // Bounds are saved as top, left, width, height, in that order.
    m_persistent->SaveMainWindowBounds(y(), x(), width(), height());
}

void TMainForm::FormClose() { DeleteMainWindowHandle(); }

void TMainForm::EndSession()
{
    // Both flags are set, so a close event that follows is accepted at once by closeEvent.
    m_endingSession = true;
    m_quitting = true;
    EndTransfersForQuit();
    m_options.quitApplication();
}

void TMainForm::EndTransfersForQuit()
{
    // A transfer window would otherwise ask before it closes, and an unanswered offer
    // would hold up the quit (Qt's own quit closes every window first).
    if (m_transfers)
        m_transfers->EndForQuit();
}

// ---- Hand-over, update program, sounds, links ----------------------------------------

void TMainForm::StoreMainWindowHandle()
{
    // A second call does nothing. A listener that failed to open stays set and is not retried;
    // only a log line tells of the failure.
    if (m_handOver)
        return;
    m_handOver = std::make_unique<platform::HandOverListener>(
        [this](std::vector<std::string> arguments) { OnHandOver(std::move(arguments)); });
    const std::string path = platform::handOverSocketPath();
    if (path.empty() || !m_handOver->listen(path))
        LogMainLine(QStringLiteral("The hand-over socket could not be opened"));
}

void TMainForm::DeleteMainWindowHandle()
{
    // The listener is closed before it is freed, so no hand-over arrives after this.
    if (m_handOver) {
        m_handOver->close();
        m_handOver.reset();
    }
}

void TMainForm::StartUpdateProgram()
{
    // The program name is appended straight to programDir, so programDir must end with a
    // separator.
    const std::string program = platform::programDir() + "Plimtrek";
    struct stat st;
    // stat follows links, so a link to a regular file counts. The message shows only when the file
    // is missing or not regular, or when ShellRun fails.
    if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ShellRun(program))
        return;
    m_prompt->information(this, m_appName, FormText("msg_no_update_program"));
}

// The link reaches the browser as its Latin-1 bytes.
void TMainForm::OpenWebLink(const QString &link) { OpenUrlInBrowser(link.toLatin1().toStdString()); }

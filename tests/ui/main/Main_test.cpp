// The main window against the scripted front-end server: start, login, the two views,
// authentication failure, reconnect, cancel, idle away, closing and quitting.
#include "tests/ui/main/MainFormFixture.h"

#include "core/net/ObjUdpHandler.h"
#include "core/protocol/ObjEvent.h"
#include "core/session/OwnPresence.h"
#include "platform/Autostart.h"
#include "platform/HostLookup.h"
#include "platform/InstanceGuard.h"
#include "tests/support/ScriptedUdpPeer.h"
#include "tests/support/Waits.h"
#include "ui/app/StartBlock.h"
#include "ui/dialogs/dlg_CloseNotice.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/main/CmdOptions.h"
#include "ui/main/ConnStateTable.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ObjTrayIcon.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QToolBar>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Started with no arguments and nothing stored to log in with, the window is expected to stay on
// the login page, with the listed session pages, menus, toolbar, panels and status bar all hidden.
TEST_F(MainFormTest, StartsInTheOfflineView)
{
    TMainForm &form = start();
    EXPECT_FALSE(form.LoggedIn());
    // The expected title is the app name, a spaced dash, then the language text for being logged
    // out.
    EXPECT_EQ(form.WindowTitle(), QStringLiteral("Zelvo\u2122 - ") + text(LangKey::info_not_logged_in));
    // The title Qt shows must match the one the form keeps, so both paths that set it stay in
    // step.
    EXPECT_EQ(form.windowTitle(), form.WindowTitle());
    EXPECT_EQ(child<QPushButton>("btn_login")->text(), text(LangKey::btn_login));
    // Without this check, the button test above would also pass if both texts were empty.
    EXPECT_FALSE(text(LangKey::btn_login).isEmpty());
    auto *pages = child<QTabWidget>("PageParent");
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("TabLogin"));
    // The tab bar is hidden, so no tab header can be clicked while logged out.
    EXPECT_FALSE(pages->tabBar()->isVisible());
    for (const char *page : {"Tab1", "Tab2", "Tab3", "TabNews", "tab_dialpad", "tab_filetransfers", "TabPhone"})
        EXPECT_FALSE(tabVisible(page)) << page;
    for (const char *menu : {"mnu_contacts", "mnu_tools", "mnu_phone"})
        EXPECT_FALSE(child<QMenu>(menu)->menuAction()->isVisible()) << menu;
    EXPECT_TRUE(child<QMenu>("mnu_start")->menuAction()->isVisible());
    // The status menu stays in the menu bar but is disabled.
    EXPECT_FALSE(child<QMenu>("mnu_status")->menuAction()->isEnabled());
    EXPECT_FALSE(child<QToolBar>("toolbar_main")->isVisible());
    EXPECT_FALSE(child<QWidget>("pnl_MyZelvo")->isVisible());
    EXPECT_FALSE(child<QWidget>("PhoneBtnParent")->isVisible());
    EXPECT_FALSE(child<QStatusBar>("Statusbar")->isVisible());
    // Without anything to log in with, nothing connects.
    EXPECT_FALSE(m_server.waitForConnection(1, 200));
}

// A user and password given on the command line are expected to log in at once, and the window
// then turns to the online view.
TEST_F(MainFormTest, CommandLineLoginSwitchesToTheOnlineView)
{
    // The scripted server is set to answer the login requests it receives.
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(m_server.waitForLine(0));
    EXPECT_NE(m_server.line(0).find("TRANS TYPE=\"1\""), std::string::npos);
    // The user name goes over the wire Base64-encoded, so the test builds the expected tag with
    // StrToBase64.
    EXPECT_NE(m_server.line(0).find("<NAME>" + StrToBase64("anna") + "</NAME>"), std::string::npos);
    ASSERT_TRUE(waitLoggedIn());
    // The session's models ask for their data in the order they are made (the contact
    // list: pending requests and contacts; then the phonebook, the messages kept while
    // offline, the login messages and the server-stored settings), then the window asks
    // for the account data and the blocked list.
    ASSERT_TRUE(m_server.waitForLine(8));
    // Only the opening tag of each line is compared, so the order of requests is checked and not
    // their bodies.
    std::vector<std::string> types;
    for (size_t i = 1; i <= 8; ++i)
        types.push_back(m_server.line(i).substr(0, m_server.line(i).find('>') + 1));
    EXPECT_EQ(types, (std::vector<std::string>{"<TRANS TYPE=\"195\">", "<TRANS TYPE=\"3\">", "<TRANS TYPE=\"511\">",
                                               "<TRANS TYPE=\"490\">", "<TRANS TYPE=\"26\">", "<TRANS TYPE=\"520\">",
                                               "<TRANS TYPE=\"257\">", "<TRANS TYPE=\"60\">"}));
    // A logged-in window holds a session object; the stolen-connection test expects it to be null
    // again afterwards.
    EXPECT_NE(form.Session(), nullptr);

    EXPECT_EQ(form.ConnState(), TCommState::csAuthenticated);
    EXPECT_EQ(form.WindowTitle(), QStringLiteral("Zelvo\u2122 - anna"));
    auto *pages = child<QTabWidget>("PageParent");
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("Tab1"));
    EXPECT_TRUE(pages->tabBar()->isVisible());
    EXPECT_TRUE(tabVisible("Tab1"));
    EXPECT_FALSE(tabVisible("TabLogin"));
    EXPECT_FALSE(tabVisible("TabPhone"));
    EXPECT_TRUE(child<QWidget>("pnl_MyZelvo")->isVisible());
    EXPECT_TRUE(child<QWidget>("PhoneBtnParent")->isVisible());
    EXPECT_TRUE(child<QToolBar>("toolbar_main")->isVisible());
    EXPECT_TRUE(child<QStatusBar>("Statusbar")->isVisible());
    for (const char *menu : {"mnu_contacts", "mnu_tools", "mnu_phone"})
        EXPECT_TRUE(child<QMenu>(menu)->menuAction()->isVisible()) << menu;
    // Before any count arrives, the voicemail line shows its initial language text.
    EXPECT_EQ(child<QLabel>("lbl_new_wm")->text(), text(LangKey::lbl_new_vm_init));
    // Overview lines without a text yet stay out of sight, the missed calls among them.
    EXPECT_TRUE(child<QLabel>("lbl_new_wm")->isVisible());
    EXPECT_TRUE(child<QLabel>("img_ow_voicemail")->isVisible());
    EXPECT_FALSE(child<QLabel>("img_ow_callmissed")->isVisible());
    EXPECT_FALSE(child<QLabel>("img_ow_users")->isVisible());
    // Commands without a handler are there but cannot be used; the wired ones can.
    EXPECT_TRUE(child<QAction>("tb_find")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnu_sms")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btn_answer_phone")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnu_switchuser")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnu_toolbar")->isChecked());
    EXPECT_TRUE(tabVisible("Tab3"));
    for (const char *action : {"mnu_pb_add", "btn_pb_add", "btn_pb_print", "mnu_import_contacts"})
        EXPECT_TRUE(child<QAction>(action)->isEnabled()) << action;
    // After the login, the settings hold account 4711.
    EXPECT_EQ(m_settings->GetAccount(), 4711);
    // A normal login raises no prompt box.
    EXPECT_TRUE(m_prompt.boxes().empty());
}

// A state event is built by hand and passed straight to ServerEvent, so no server round trip is
// needed to reach the state parser.
TEST_F(MainFormTest, UnknownStateNameIsIgnoredNotTakenForClosed)
{
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    TObjEvent event(1000);
    event.AddTag("NEW_STATE", "csGone");
    form.ServerEvent(event);
    // The unknown name "csGone" leaves the authenticated state as it was, and the online view
    // stays.
    EXPECT_EQ(form.ConnState(), TCommState::csAuthenticated);
    EXPECT_TRUE(form.LoggedIn());
    EXPECT_TRUE(tabVisible("Tab1"));
}

// Stored credentials are used when the command line gives a user without a password.
TEST_F(MainFormTest, SavedSettingsLogInAndUserWithoutPasswordDoesNot)
{
    storeCredentials("bert", "secret", true);
    answerLogins();
    // A user option without a password option does not log in from the command line.
    start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port()), "--USER=carl"});
    ASSERT_TRUE(m_server.waitForLine(0));
    // The login carries the stored name "bert" and not the command line's "carl", so the lone
    // --USER was ignored.
    EXPECT_NE(m_server.line(0).find("<NAME>" + StrToBase64("bert") + "</NAME>"), std::string::npos);
    EXPECT_TRUE(waitLoggedIn());
}

// A 401 reply to the login is expected to show the failure text, close the connection and switch
// automatic reconnecting off.
TEST_F(MainFormTest, AuthenticationFailureShowsTheTextAndStopsReconnecting)
{
    storeCredentials("anna", "pw", false);
    // Every login the scripted server sees is answered with status 401.
    answerLogins(401);
    TMainForm &form = start(serverArguments("anna", "wrong"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.shown(text(LangKey::info_auth_failed)); }, kEventWaitMs));
    // The no-reconnect flag is already set by the time the failure text is shown.
    EXPECT_TRUE(form.NoAutoReconnect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ConnState() == TCommState::csClosed; }, kEventWaitMs));
    EXPECT_FALSE(form.LoggedIn());
    EXPECT_FALSE(form.ReconnectPending());
    // Once closed, the button offers the login again instead of a cancel.
    EXPECT_EQ(child<QPushButton>("btn_login")->text(), text(LangKey::btn_login));
    // Far longer than a countdown round at this speed: nobody comes back.
    EXPECT_FALSE(m_server.waitForConnection(2, 600));
    EXPECT_EQ(m_server.connectionCount(), 1);
}

// When the server drops an authenticated session, the window is expected to count down, reconnect
// on its own and log in again.
TEST_F(MainFormTest, SessionClosedByTheServerReconnectsAfterTheCountdown)
{
    storeCredentials("anna", "pw", true);
    answerLogins();
    TMainForm &form = start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(m_server.waitForLine(4)); // the login and the session's first requests

    // This list records each distinct text the progress label shows, so the countdown can be found
    // afterwards.
    QStringList shown;
    auto *progress = child<QLabel>("lbl_comProgress");
    // Only the first connection, index 0, is closed from the server side.
    m_server.close(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A text is added only when it differs from the last one, so repeated polls do not
            // fill the list.
            if (shown.isEmpty() || shown.back() != progress->text())
                shown << progress->text();
            return !form.LoggedIn() && form.ReconnectPending();
        },
        kEventWaitMs));
    // During the countdown, the login button offers to cancel the pending reconnect.
    EXPECT_EQ(child<QPushButton>("btn_login")->text(), text(LangKey::btn_cancel_login));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (shown.back() != progress->text())
                shown << progress->text();
            // A second connection shows that the countdown has run out and the client dialled
            // again.
            return m_server.connectionCount() == 2;
        },
        kEventWaitMs));
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_FALSE(form.ReconnectPending());
    // The countdown was on the label on its way.
    const QString countdownText = text(LangKey::info_reconn_timer);
    // The countdown text is cut at its "[NR]" placeholder, because the number changes on each
    // tick; for example, "Reconnecting in [NR] s" leaves "Reconnecting in ". If the placeholder is
    // missing, indexOf gives -1 and left(-1) keeps the whole text.
    const QString prefix = countdownText.left(countdownText.indexOf(QStringLiteral("[NR]")));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &s) { return s.startsWith(prefix); }))
        << shown.join(QStringLiteral(" | ")).toStdString();
    // Back online: the second session asked for its data too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("TYPE=\"60\"", 5) > 0; }, kEventWaitMs));
    // Connection index 1 is the second connection, so the newest traffic comes from the new
    // session.
    EXPECT_EQ(m_server.lines().back().connection, 1);
}

// A refused connection is expected to leave its failure text on the label after the window returns
// to the offline view.
TEST_F(MainFormTest, ARefusedConnectionKeepsItsTextUntilTheNextAttempt)
{
    // The test listens on a free local port and closes it again, so that port is very likely
    // refusing connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TMainForm &form = start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(port), "--USER=anna", "--PASSWORD=pw"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return progressText() == text(LangKey::conn_state_connect_fail); }, kEventWaitMs));
    // The offline view comes back: the button offers the login again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>("btn_login")->text() == text(LangKey::btn_login); },
                                kEventWaitMs));
    EXPECT_EQ(form.ConnState(), TCommState::csClosed);
    EXPECT_FALSE(form.ReconnectPending());
    // After the offline view is restored, the failure text is still on the label; the view change
    // does not clear it.
    EXPECT_EQ(progressText(), text(LangKey::conn_state_connect_fail));
}

// Clicking the button while the TCP link is up but the server has not greeted should drop the link
// and not retry.
TEST_F(MainFormTest, CancelWhileConnectingStopsTheAttempt)
{
    m_server.setSilent(true); // never says hello
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(m_server.waitForConnection(1));
    // csConnected here means the socket is open but no greeting and no login have happened yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ConnState() == TCommState::csConnected; }, kEventWaitMs));
    auto *login = child<QPushButton>("btn_login");
    EXPECT_EQ(login->text(), text(LangKey::btn_cancel_login));
    // While connecting, the button reads as a cancel, so this click cancels the attempt.
    login->click();
    // The no-reconnect flag and the button text change at once, inside the click, before any event
    // loop runs.
    EXPECT_TRUE(form.NoAutoReconnect());
    EXPECT_EQ(login->text(), text(LangKey::btn_login));
    // The client, not the server, closes connection 0.
    EXPECT_TRUE(m_server.waitForClientClose(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ConnState() == TCommState::csClosed; }, kEventWaitMs));
    EXPECT_FALSE(form.ReconnectPending());
    // A cancel clears the progress label, unlike the refused connection, which keeps its text.
    EXPECT_TRUE(progressText().isEmpty());
}

// A type 21 transaction from the server ends the session with the stolen-connection text and no
// reconnect.
TEST_F(MainFormTest, ServerTakingTheConnectionOverShowsItsTextAndStaysOffline)
{
    storeCredentials("anna", "pw", true);
    answerLogins();
    TMainForm &form = start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    ASSERT_TRUE(waitLoggedIn());
    // The line is pushed unasked, in the middle of an authenticated session.
    m_server.sendLine("<TRANS TYPE=\"21\"></TRANS>");
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(m_prompt.shown(text(LangKey::info_conn_stolen)));
    // The session's models went with it.
    EXPECT_EQ(form.Session(), nullptr);
    EXPECT_FALSE(form.ReconnectPending());
    // No second connection arrives within 300 ms, so no countdown was started.
    EXPECT_FALSE(m_server.waitForConnection(2, 300));
}

// A greeting with version "3.0.0" is expected to raise a Yes/No box offering the update program.
TEST_F(MainFormTest, RequiredUpdateOffersTheUpdateProgram)
{
    m_server.greet({helloLine("3.0.0")});
    start(serverArguments());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompt.boxes().empty(); }, kEventWaitMs));
    const auto &box = m_prompt.boxes().front();
    EXPECT_EQ(box.buttons, PromptService::Buttons::YesNo);
    EXPECT_EQ(box.text, BoxText(text(LangKey::info_need_upgrade)));
    // The box text must have no literal "#13" left in it.
    EXPECT_FALSE(box.text.contains(QStringLiteral("#13")));
}

// Idle time beyond the auto-away limit is expected to send an away status and activity to send it
// back, but only when the user did not choose away.
TEST_F(MainFormTest, IdleAwayAndBack)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    form.OwnPresence()->ServerReported(Presence::Online); // as the presence event for the own user would
    const size_t before = m_server.lines().size();
    // One second past the configured limit is enough to cross it.
    m_idle.setIdleSeconds(m_settings->GetAutoAway() + 1);
    // Only lines sent after 'before' are searched, so status lines from the login do not count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<STATUS>2</STATUS>", before) >= 0; }, kEventWaitMs));
    m_idle.setIdleSeconds(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<STATUS>1</STATUS>", before) >= 0; }, kEventWaitMs));

    // Away by the user's own choice stays away.
    form.OwnPresence()->ServerReported(Presence::Away);
    const size_t later = m_server.lines().size();
    m_idle.setIdleSeconds(m_settings->GetAutoAway() + 1);
    // The test waits for a count of idle polls rather than a time, so the form has sampled both
    // the idle and the active value before the check.
    const int polls = m_idle.queries();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_idle.queries() > polls + 3; }, kEventWaitMs));
    m_idle.setIdleSeconds(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_idle.queries() > polls + 6; }, kEventWaitMs));
    // No type 6 line follows 'later', so the user's own away status was left alone.
    EXPECT_EQ(lineIndex("TYPE=\"6\"", later), -1);
}

// CleanUp is expected to delete plain files and links directly inside the temporary folder, keep
// subfolders and link targets, and not follow a folder that is itself a link.
TEST_F(MainFormTest, CleanUpDeletesOnlyFilesInsideTheTemporaryFolder)
{
    TMainForm &form = start();
    const std::string temp = m_settings->GetTempFolder();
    const std::string outside = m_home.path() + "keep.txt";
    std::ofstream(temp + "a.tmp") << "x";
    // Dot files count as ordinary files and are removed too.
    std::ofstream(temp + ".hidden") << "x";
    std::ofstream(outside) << "precious";
    fs::create_directory(temp + "sub");
    std::ofstream(temp + "sub/inner.txt") << "x";
    // The link points outside the temporary folder; removing the link must not touch the file it
    // points to.
    fs::create_symlink(outside, temp + "link.txt");
    form.CleanUp();
    EXPECT_FALSE(fs::exists(temp + "a.tmp"));
    EXPECT_FALSE(fs::exists(temp + ".hidden"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(temp + "link.txt")));
    EXPECT_TRUE(fs::exists(outside));
    // Files inside a subfolder survive, so the cleanup does not recurse.
    EXPECT_TRUE(fs::exists(temp + "sub/inner.txt"));

    // A temporary folder that has become a link is not followed.
    fs::remove_all(temp);
    const std::string elsewhere = m_home.path() + "elsewhere/";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere + "b.txt") << "x";
    // The temporary folder path ends with '/', so parent_path() gives the folder itself; for
    // example, "/h/tmp/" becomes "/h/tmp". That path is replaced by a link to 'elsewhere'.
    fs::create_directory_symlink(elsewhere, fs::path(temp).parent_path());
    form.CleanUp();
    EXPECT_TRUE(fs::exists(elsewhere + "b.txt"));
}

// Closing the window only hides it; the tray's leave item quits and stores the window size.
TEST_F(MainFormTest, ClosingKeepsRunningAndQuitStoresTheBounds)
{
    TMainForm &form = start();
    form.resize(333, 444);
    form.close();
    // m_quits counts quit requests; closing makes none.
    EXPECT_EQ(m_quits, 0);
    EXPECT_FALSE(form.Quitting());
    // Without a tray the window is minimised, so it can always be reached.
    if (!TObjTrayIcon::TrayAvailable())
        EXPECT_TRUE(form.isMinimized());
    else
        EXPECT_FALSE(form.isVisible());

    // One click on the tray icon brings it back.
    int64_t now = 0;
    // The lambda reads 'now' by reference, so moving it forward between press and release changes
    // what the tray icon sees.
    form.TrayIcon().SetClock([&] { return now; });
    form.TrayIcon().MouseLeftDown();
    now += 5000;
    form.TrayIcon().MouseLeftUp();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());

    // The tray menu's leave handler is the real quit path.
    form.tray_pop_leaveClick();
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(form.Quitting());
    // A fresh persistence object reads the stored values back through the same secret store, so
    // the test sees what was saved and not the live window.
    TObjPersistent::Options options;
    options.secretStore = &m_secrets;
    TObjPersistent stored(options);
    EXPECT_EQ(stored.GetWinWidth(), 333);
    EXPECT_EQ(stored.GetWinHeight(), 444);
}

// In each language, the close notice must quote the tray menu's quit item text exactly.
TEST_F(MainFormTest, CloseNoticeNamesTheTrayMenusQuitItem)
{
    TMainForm &form = start();
    for (const int language : {TLangMod::kEnglish, TLangMod::kSwedish}) {
        SCOPED_TRACE(language);
        // Switching the active language retranslates the actions, so the item text is read after
        // the switch.
        m_lang.SetActiveLanguage(language);
        const QString item = child<QAction>("tray_pop_leave")->text();
        ASSERT_FALSE(item.isEmpty());
        // The main menu's item says more; the tray's is the one the notice points at.
        EXPECT_NE(item, child<QAction>("mnu_quit")->text());
        TfrmCloseNotice notice(form.AppName(), language, &form);
        QStringList texts;
        for (const QLabel *label : notice.findChildren<QLabel *>())
            texts << label->text();
        // The item must appear between double quotes in the notice's labels.
        EXPECT_TRUE(texts.join('\n').contains(QLatin1Char('"') + item + QLatin1Char('"')))
            << texts.join('\n').toStdString();
    }
}

// EndSession quits at once, lets the later close through, shows no box and does not store the
// window size.
TEST_F(MainFormTest, EndOfSessionQuitsWithoutQuestionsOrSaving)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    form.resize(301, 402);
    form.EndSession();
    EXPECT_EQ(m_quits, 1);
    // close() returning true means the window accepted the close instead of hiding to the tray.
    EXPECT_TRUE(form.close());
    // The close after EndSession does not request a second quit.
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_prompt.boxes().empty());
    TObjPersistent::Options options;
    options.secretStore = &m_secrets;
    // The size set before EndSession is not in the store, so nothing was saved.
    EXPECT_NE(TObjPersistent(options).GetWinWidth(), 301);
}

// Choosing language 2 stores it, retranslates the window and keeps the menu's checks exclusive; a
// new window takes the stored language again when shown.
TEST_F(MainFormTest, LanguageChoiceIsStoredAndReappliedOnShow)
{
    TMainForm &form = start();
    child<QAction>("mnu_lang2")->trigger();
    EXPECT_EQ(m_settings->GetPriLang(), 2);
    EXPECT_EQ(m_lang.ActiveLanguage(), 2);
    EXPECT_TRUE(child<QAction>("mnu_lang2")->isChecked());
    EXPECT_FALSE(child<QAction>("mnu_lang1")->isChecked());
    // The tools menu title now comes from language 2.
    EXPECT_EQ(child<QMenu>("mnu_tools")->title(), QStringLiteral("&Verktyg"));
    EXPECT_EQ(child<QPushButton>("btn_login")->text(), m_lang.GetText(LangKey::btn_login));
    EXPECT_TRUE(form.WindowTitle().endsWith(m_lang.GetText(LangKey::info_not_logged_in)));
    // Choosing the active language again keeps its check mark.
    child<QAction>("mnu_lang2")->trigger();
    EXPECT_TRUE(child<QAction>("mnu_lang2")->isChecked());

    // A new window takes the stored language when it is shown.
    m_form.reset();
    // The active language is set back to 1 before the new start, so the check below proves the
    // window set 2 itself.
    m_lang.SetActiveLanguage(1);
    start();
    EXPECT_EQ(m_lang.ActiveLanguage(), 2);
}

// The branding archive sets the app name, help link, skin, pictures and panel colours; an archive
// that cannot be found brings every one of these back to its default.
TEST_F(MainFormTest, BrandingArchiveSetsNamesPicturesAndColours)
{
    TMainForm &form = start();
    EXPECT_EQ(form.AppName(), QStringLiteral("Zelvo\u2122"));
    EXPECT_EQ(form.HelpLink(), QStringLiteral("https://www.zelvo.example/support/"));
    EXPECT_EQ(form.SkinName(), "ZelvoSkin");
    EXPECT_FALSE(form.DefaultPicture().isNull());
    EXPECT_FALSE(child<QLabel>("Animate")->pixmap().isNull());
    // The program icon, with every size the branding icon holds, made when first asked.
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(128, 128)))
        << form.windowIcon().availableSizes().size();
    EXPECT_EQ(child<TArtPanel>("pnl_tabLogin")->Color(), 0x00F8F6F4);
    auto *header = child<TKPanelMvGrad>("pnl_phoneInfo_parent");
    EXPECT_EQ(header->BeginColor(), 0x00FFFFFF);
    EXPECT_EQ(header->EndColor(), 0x00E8E8E8);

    // An archive that is not there leaves the defaults.
    form.SetResourceFile(m_home.path() + "missing.zlr");
    EXPECT_EQ(form.AppName(), QStringLiteral("Zelvo\u2122"));
    // Without an archive, the help link falls back to the kServiceSupportPage constant.
    EXPECT_EQ(form.HelpLink(), QString::fromLatin1(kServiceSupportPage));
    EXPECT_TRUE(form.SkinName().empty());
    EXPECT_TRUE(form.DefaultPicture().isNull());
}

// Option names are matched in any letter case, the first of repeated options wins, and the kept
// values steer the next login.
TEST_F(MainFormTest, CommandLineOptionsAreKeptAsAnEvent)
{
    // "--port" appears twice, and 8081, the first value, is the one kept.
    TMainForm &form = start({"--mode=silent", "--port=8081", "--port=9", "--host=127.0.0.1"});
    EXPECT_TRUE(form.StartHidden());
    ASSERT_NE(form.CmdOptions(), nullptr);
    EXPECT_EQ(form.CmdOptions()->GetStr("PORT"), "8081");
    EXPECT_EQ(form.CmdOptions()->GetStr("HOST"), "127.0.0.1");
    // The next login goes to that host and port.
    form.Login("u", "p");
    EXPECT_EQ(m_comm->FrontendHost(), "127.0.0.1");
    EXPECT_EQ(m_comm->FrontendPort(), 8081);
    // The test waits until this attempt has closed before the window is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ConnState() == TCommState::csClosed; }, kEventWaitMs));

    m_form.reset();
    // "80x" is not a valid number, so the port falls back to kDefaultFrontendPort.
    TMainForm &other = start({"--port=80x", "--host=127.0.0.1"});
    // Without "--mode=silent", the window does not start hidden.
    EXPECT_FALSE(other.StartHidden());
    other.Login("u", "p");
    EXPECT_EQ(m_comm->FrontendPort(), kDefaultFrontendPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.ConnState() == TCommState::csClosed; }, kEventWaitMs));
}

} // namespace

namespace {

// The view options change both the window and the stored settings, and "switch user" asks first,
// naming the user.
TEST_F(MainFormTest, ViewOptionsAndSwitchUser)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    auto *toolbar = child<QAction>("mnu_toolbar");
    // Triggering the checked toolbar action hides the toolbar and stores false.
    toolbar->trigger();
    EXPECT_FALSE(child<QToolBar>("toolbar_main")->isVisible());
    EXPECT_FALSE(m_settings->GetToolbar());
    // Turning tab captions off empties the tab text and stores false.
    child<QAction>("mnu_tabtext")->trigger();
    auto *pages = child<QTabWidget>("PageParent");
    EXPECT_TRUE(pages->tabText(pages->indexOf(child<QWidget>("Tab1"))).isEmpty());
    EXPECT_FALSE(m_settings->GetCapOnTab());

    // "Switch user": No keeps the session, Yes ends it without reconnecting.
    m_prompt.answer(PromptService::Answer::No);
    child<QAction>("mnu_switchuser")->trigger();
    EXPECT_TRUE(form.LoggedIn());
    // The question names the logged-in user, "anna".
    EXPECT_TRUE(m_prompt.boxes().back().text.contains(QStringLiteral("anna")));
    m_prompt.answer(PromptService::Answer::Yes);
    child<QAction>("mnu_switchuser")->trigger();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(form.NoAutoReconnect());
    EXPECT_FALSE(form.ReconnectPending());
    // Once offline, "switch user" is disabled.
    EXPECT_FALSE(child<QAction>("mnu_switchuser")->isEnabled());
}

} // namespace

namespace {

// A work item that records the thread its Handle ran on and sets a flag when destroyed, so the
// test sees both where it ran and that it was released.
class RecordingItem : public TThreadEventData {
public:
    RecordingItem(std::thread::id *ranOn, bool *freed) : m_ranOn(ranOn), m_freed(freed) {}
    ~RecordingItem() override { *m_freed = true; }
    void Handle() override { *m_ranOn = std::this_thread::get_id(); }

private:
    std::thread::id *m_ranOn;
    bool *m_freed;
};

// Work posted from another thread is expected to be handled on the thread that runs the window,
// then deleted.
TEST_F(MainFormTest, WorkPostedFromAnotherThreadRunsOnTheMainThread)
{
    TMainForm &form = start();
    std::thread::id ranOn;
    bool freed = false;
    // The item is handed over as a unique_ptr, so the form owns it from PostEvent on.
    std::thread worker([&] { form.PostEvent(std::make_unique<RecordingItem>(&ranOn, &freed)); });
    worker.join();
    // The worker has joined, so only the main event loop can still run and free the item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return freed; }, kEventWaitMs));
    // If Handle never ran, ranOn keeps its default id and this check fails.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace

namespace {

// Pictures are compared by their pixel data, converted through QImage.
bool samePicture(const QPixmap &a, const QPixmap &b) { return a.toImage() == b.toImage(); }

// The UDP indicator shows "unreachable" before the login, "reachable" once the probe is answered,
// and "unreachable" again when the session ends.
TEST_F(MainFormTest, UdpIndicatorShowsTheServerReachable)
{
    ScriptedUdpPeer udp;
    udp.answerWith(std::string("KEY\0\x00\x00\x01\x02", 8));
    // The greeting gives the UDP peer's port, which is where the client sends its probe.
    m_server.greet({helloLine("2.6.0", udp.port())});
    m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
    start(serverArguments());
    auto *indicator = child<QLabel>("imgUDP");
    // Before any login, the indicator shows the unreachable glyph at 16 pixels.
    EXPECT_TRUE(samePicture(indicator->pixmap(), GlyphPixmap(TGlyph::UdpUnreachable, 16)));
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return samePicture(indicator->pixmap(), GlyphPixmap(TGlyph::UdpReachable, 16)); },
                                kEventWaitMs));
    // The session's end makes it unreachable again.
    m_server.close();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(samePicture(indicator->pixmap(), GlyphPixmap(TGlyph::UdpUnreachable, 16)));
}

// A server name with two addresses, the first of which refuses connections: the session
// reaches the server at the second, and so must the probe.
platform::HostLookupResult serverWithTwoAddresses(const std::string &name)
{
    // Only the name "zelvo.test" resolves; any other name gets an empty list and an error text.
    if (name != "zelvo.test")
        return {{}, "Host " + name + " not found"};
    // The order is part of the test: the refusing address comes first, so a client that takes the
    // first address misses the server.
    return {{*platform::SocketAddress::fromText("127.0.0.2"), *platform::SocketAddress::fromText("127.0.0.1")}, {}};
}

TEST_F(MainFormTest, TheProbeGoesToTheAddressTheSessionReached)
{
    // The lookup is replaced only within this scope; the destructor puts back nullptr even when an
    // assertion leaves early.
    struct ResolverInPlace {
        ResolverInPlace() { platform::HostLookup::setResolver(serverWithTwoAddresses); }
        ~ResolverInPlace() { platform::HostLookup::setResolver(nullptr); }
    } resolver;
    ScriptedUdpPeer udp;
    udp.answerWith(std::string("KEY\0\x00\x00\x01\x02", 8));
    m_server.greet({helloLine("2.6.0", udp.port())});
    m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
    start({"--HOST=zelvo.test", "--PORT=" + std::to_string(m_server.port()), "--USER=anna", "--PASSWORD=pw"});
    ASSERT_TRUE(waitLoggedIn());
    auto *indicator = child<QLabel>("imgUDP");
    ASSERT_TRUE(QTest::qWaitFor([&] { return samePicture(indicator->pixmap(), GlyphPixmap(TGlyph::UdpReachable, 16)); },
                                kEventWaitMs));
    ASSERT_FALSE(udp.datagrams().empty());
    // The first datagram must equal BuildUdpProbe(77, 4711) byte for byte.
    EXPECT_EQ(udp.datagrams()[0].data, BuildUdpProbe(77, 4711));
    // After the probe succeeds, the client sends this exact type 251 line.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"251\"><KEY>258</KEY></TRANS>") >= 0; }, kEventWaitMs));
}

// A greeting with version "2.6.1" leads to one Yes/No box after the login, whose text begins with
// the update sentence.
TEST_F(MainFormTest, NewerServerVersionOffersTheUpdateAfterLogin)
{
    m_server.greet({helloLine("2.6.1")});
    m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
    start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_EQ(m_prompt.boxes().size(), 1u);
    EXPECT_EQ(m_prompt.boxes()[0].buttons, PromptService::Buttons::YesNo);
    EXPECT_TRUE(m_prompt.boxes()[0].text.startsWith(QStringLiteral("A new version of Zelvo is available.")));
}

} // namespace

namespace {

// A window that listens for later starts, started as a silent start leaves it.
class HandOverTest : public MainFormTest {
protected:
    // Each call throws away the old window and settings, builds a new window that listens for
    // later starts, and shows it as a silent start would, so it begins out of sight.
    TMainForm &startListening(std::vector<std::string> arguments = {})
    {
        m_form.reset();
        m_settings.reset();
        m_listenForHandOver = true;
        m_form = std::make_unique<TMainForm>(m_lang, options(std::move(arguments)));
        m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_form->SetResourceFile(platform::programDir() + "resdata.zlr");
        ShowMainAtStart(*m_form, ScanStartWords({"SILENT"}));
        // The test waits for the socket file, so a hand-over sent right away has a listener.
        m_socket = platform::handOverSocketPath();
        EXPECT_FALSE(m_socket.empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(m_socket); }, kEventWaitMs));
        return *m_form;
    }

    // Counts as in front only when the window is shown and not minimised.
    bool inFront() const { return m_form->isVisible() && !m_form->isMinimized(); }

    std::string m_socket;
};

// Each block of arguments handed over by a later start is acted on at once: shown or not, quit or
// not, and size stored only on a quit.
TEST_F(HandOverTest, EachBlockIsActedOnWhenItArrives)
{
    struct Case {
        const char *what;
        std::vector<std::string> block;
        bool inFront;
        bool quits;
    };
    // The first element stands for the sender's own program path and is never read as a link.
    const std::string program = "/opt/zelvo/Zelvo";
    const Case cases[] = {
        {"a plain later start brings the window forward", {program}, true, false},
        {"the update wizard's request quits", {program, "zelvo://QUIT_FOR_UPDATE"}, true, true},
        {"with the slash a browser adds", {program, "zelvo://QUIT_FOR_UPDATE/"}, true, true},
        {"only one trailing slash goes", {program, "zelvo://QUIT_FOR_UPDATE//"}, true, false},
        {"without a scheme the word starts at the third character", {program, "z:QUIT_FOR_UPDATE"}, true, true},
        {"the word is matched exactly", {program, "zelvo://quit_for_update"}, true, false},
        {"options and start words are not the link",
         {program, "--user=anna", "ALLOW_MULTI", "zelvo://QUIT_FOR_UPDATE"},
         true,
         true},
        {"a silent start stays out of sight", {program, "SILENT"}, false, false},
        {"so does one in silent mode", {program, "--mode=Silent"}, false, false},
        {"a silent request to quit quits unseen", {program, "zelvo://QUIT_FOR_UPDATE", "SILENT"}, false, true},
        {"the sender's program path is never the link", {"zelvo://QUIT_FOR_UPDATE"}, true, false},
        {"only the first link counts", {program, "zelvo://+46123/", "zelvo://QUIT_FOR_UPDATE"}, true, false},
    };
    // The width grows by one in each case, so a stored width equal to it can only come from this
    // case's window.
    int width = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_quits = 0;
        TMainForm &form = startListening();
        ASSERT_FALSE(inFront());
        form.resize(++width, 432);
        handOver(c.block);
        // A window that quit is closed whatever came first.
        EXPECT_EQ(inFront(), c.inFront && !c.quits);
        EXPECT_EQ(m_quits, c.quits ? 1 : 0);
        EXPECT_EQ(form.Quitting(), c.quits);
        // Quitting takes the normal way out, bounds stored, without a question.
        EXPECT_TRUE(m_prompt.boxes().empty());
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        // The stored width matches only when the case quit, because only quitting stores the
        // bounds.
        EXPECT_EQ(TObjPersistent(store).GetWinWidth() == width, c.quits);
    }
    // The socket goes with the window.
    m_form.reset();
    EXPECT_FALSE(fs::exists(m_socket));
}

TEST_F(HandOverTest, RefreshAsksForTheAccountDataInASession)
{
    answerLogins();
    startListening(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    // Once after the login by itself, once more when a later start asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"257\">") >= 0; }, kEventWaitMs));
    // The search starts after the first type 257 request, so a match found from here on was caused
    // by the hand-over.
    const size_t after = static_cast<size_t>(lineIndex("<TRANS TYPE=\"257\">")) + 1;
    handOver({"/opt/zelvo/Zelvo", "zelvo://REFRESH_ZELVO_PP_ACCOUNT/"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"257\">", after) >= 0; }, kEventWaitMs));
    EXPECT_TRUE(inFront());
    EXPECT_EQ(m_quits, 0);
}

// A handed-over file opens the vCard number chooser only when it is a regular file of at most a
// card's size whose first line is exactly BEGIN:VCARD in any letter case.
TEST_F(HandOverTest, AHandedOverVCardOpensTheNumberChooserAndOtherFilesNothing)
{
    answerLogins();
    TMainForm &form = startListening(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    const std::string dir = m_home.path() + "handed/";
    fs::create_directories(dir);
    const auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir + name, std::ios::binary) << content;
        return dir + name;
    };
    // The card body has no BEGIN line; each case adds its own first line in front.
    const std::string card = "FN:Bo\r\nTEL;CELL:0701\r\nEND:VCARD\r\n";
    // A named pipe with a vCard name; opening a FIFO for reading blocks until a writer appears, so
    // the chooser must leave it alone.
    ASSERT_EQ(::mkfifo((dir + "pipe.vcf").c_str(), 0600), 0);
    struct Case {
        const char *what;
        std::string argument;
        bool opens;
    };
    const Case cases[] = {
        {"a vCard file", write("card.vcf", "BEGIN:VCARD\r\n" + card), true},
        {"the first line in any case, whatever the name", write("contact.dat", "begin:vCard\n" + card), true},
        {"a text file", write("notes.txt", "hello\n"), false},
        {"a vCard that does not start with its first line", write("late.vcf", "\nBEGIN:VCARD\r\n" + card), false},
        {"more on the first line", write("more.vcf", "BEGIN:VCARD2\r\n" + card), false},
        {"a file larger than any card", write("big.vcf", "BEGIN:VCARD\r\n" + std::string(11u << 20, 'x')), false},
        {"a folder is a file argument too", dir, false},
        {"a named pipe is never opened", dir + "pipe.vcf", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handOver({"/opt/zelvo/Zelvo", c.argument});
        // Choosers are found as children of the form, so one that opened is counted here.
        const auto choosers = form.findChildren<TfrmVCard *>();
        ASSERT_EQ(choosers.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(choosers[0]->ShownName(), "Bo");
            EXPECT_TRUE(inFront());
            // The chooser is deleted so the next case counts from zero again.
            delete choosers[0];
        }
        EXPECT_TRUE(m_prompt.boxes().empty());
        EXPECT_EQ(m_quits, 0);
    }
}

// While a modal dialog is open, links are dropped, but the update's quit request closes the
// client's boxes and the dialog and then quits.
TEST_F(MainFormTest, LinksAreDroppedWhileADialogIsOpenButTheUpdatesQuitClosesItsBoxes)
{
    TMainForm &form = start();
    // A modal dialog of the window runs a loop of its own that waits inside the window.
    QDialog dialog(&form);
    // An application-modal dialog is the condition under which links are dropped.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // A phone link arriving under the dialog leaves the number field empty.
    form.HandleUrl("zelvo://+46123/");
    EXPECT_TRUE(child<QComboBox>("PhoneEdit")->currentText().isEmpty()) << "a number is dropped under the dialog";

    // The update wizard waits for the client to end: the client's own boxes (a box the
    // user has not answered yet) and the modal dialog are closed, then the client quits.
    m_prompt.holdBoxes(true);
    m_prompt.question(&form, QStringLiteral("Zelvo"), QStringLiteral("Update now?"),
                      [](PromptService::Answer) { ADD_FAILURE() << "a box closed for the quit got an answer"; });
    form.HandleUrl("zelvo://QUIT_FOR_UPDATE");
    // One close-all call empties the held boxes.
    EXPECT_EQ(m_prompt.closeAlls(), 1);
    EXPECT_EQ(m_prompt.heldCount(), 0u);
    EXPECT_FALSE(dialog.isVisible());
    // The quit itself comes later from the event loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_quits == 1; }, kEventWaitMs));
    EXPECT_TRUE(form.Quitting());
}

// At start, a Run entry for the user is pointed at the current program path under one name,
// RunOnce entries are removed, and no entry is made where none existed.
TEST_F(MainFormTest, StartKeepsTheUsersAutostartEntryUnderTheCurrentPath)
{
    using platform::AutostartKind;
    platform::AutostartFolder folder = platform::AutostartFolder::user();
    struct Entry {
        AutostartKind kind;
        const char *name;
    };
    struct Case {
        const char *what;
        std::vector<Entry> before;
        bool runAfter; // the rest is gone
    };
    // The name an entry had under the default app name, which start moves to the program's own
    // name.
    const std::string oldName = std::string(kDefaultAppName) + "#Autostart";
    const Case cases[] = {
        {"no entry: none is made", {}, false},
        {"an entry from another path gets the current one", {{AutostartKind::Run, "BIAUTOSTART"}}, true},
        {"an entry for the next log-on only is removed", {{AutostartKind::RunOnce, "BIAUTOSTART"}}, false},
        {"both", {{AutostartKind::Run, "biautostart"}, {AutostartKind::RunOnce, "BIAUTOSTART"}}, true},
        {"an entry under the default name moves to the program's name", {{AutostartKind::Run, oldName.c_str()}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Entry &entry : c.before)
            ASSERT_TRUE(folder.write(entry.kind, entry.name, "\"/old/place/Zelvo\" SILENT"));
        start();
        if (c.runAfter)
            EXPECT_EQ(folder.read(AutostartKind::Run, "BIAUTOSTART"), "\"/opt/zelvo/Zelvo\" SILENT");
        else
            EXPECT_EQ(folder.read(AutostartKind::Run, "BIAUTOSTART"), std::nullopt);
        // Entries whose names differ only in letter case, or that use the default name, end up as
        // a single Run entry.
        EXPECT_EQ(folder.names(AutostartKind::Run).size(), c.runAfter ? 1u : 0u);
        EXPECT_TRUE(folder.names(AutostartKind::RunOnce).empty());
        // The window is dropped and Run entries are cleared so each case starts from an empty
        // folder.
        m_form.reset();
        for (const std::string &name : folder.names(AutostartKind::Run))
            folder.remove(AutostartKind::Run, name);
    }
}

} // namespace

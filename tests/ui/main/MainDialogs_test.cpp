// The main window's dialog commands after a scripted login: preferences that take effect
// at once, the password change against the server, the prefix chooser's request and the
// today page after login; and a picture of each dialog for people to look at.
#include "tests/ui/main/MainFormFixture.h"

#include "core/runtime/Logger.h"
#include "core/settings/KestrowAutostart.h"
#include "platform/Autostart.h"
#include "platform/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/SessionPassword.h"
#include "ui/dialogs/dlg_About.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/dialogs/dlg_ZelvoToday.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <mutex>

namespace {

// Every log line, whoever writes it.
class CapturingLogHandler : public TLogHandler {
public:
    // May be called from several threads, so the append is made under the mutex; each call adds
    // one line of category, text and detail separated by spaces.
    void Handle(const QString &category, const QString &text, const QString &detail) override
    {
        std::lock_guard lock(m_mutex);
        m_text += category + QLatin1Char(' ') + text + QLatin1Char(' ') + detail + QLatin1Char('\n');
    }
    QString text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    // Mutable so the const text() can take the lock.
    mutable std::mutex m_mutex;
    QString m_text;
};

class MainDialogsTest : public MainFormTest {
protected:
    // The stored settings of an account that shows the today page after login.
    void storeTodayPageOn()
    {
        // Writes through a separate TObjPersistent on the test's secret store before the window
        // starts, so the window finds the today-page flag already stored for the account.
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        TObjPersistent settings(store);
        settings.SetAccount(4711);
        settings.SetWToday(true);
    }

    TMainForm &loggedIn()
    {
        answerLogins();
        // Logs in as "anna" with "pw"; the password tests below rely on "pw" being the current
        // password.
        TMainForm &form = start(serverArguments("anna", "pw"));
        EXPECT_TRUE(waitLoggedIn());
        return form;
    }
    void trigger(const char *action) { child<QAction>(action)->trigger(); }
    template <typename T>
    T *in(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    bool anyFileHolds(const QByteArray &secret)
    {
        // Covers hidden files in every subfolder of the temporary home; a file that fails to open
        // is skipped rather than counted as a match.
        QDirIterator files(QString::fromStdString(m_home.path()), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                return true;
        }
        return false;
    }
};

TEST_F(MainDialogsTest, PreferencesTakeEffectAtOnce)
{
    TMainForm &form = loggedIn();
    EXPECT_TRUE(child<QMenu>("mnu_settings")->menuAction()->isEnabled());
    for (const char *command : {"mnu_preferences", "mnu_origin", "mnu_cpass", "mnu_about"})
        EXPECT_TRUE(child<QAction>(command)->isEnabled()) << command;
    // Computed once before the loop, so both rounds check the same entry file, which should exist
    // only after the round with autostart on.
    const std::string entry = platform::AutostartFolder::user().entryPath(platform::AutostartKind::Run, "BIAUTOSTART");
    // The off round runs first and then the on round, so every checked value goes through both
    // states.
    for (const bool on : {false, true}) {
        trigger("mnu_preferences");
        QWidget *dialog = form.DialogRegistry().Find(TSettingsDialogs::kDialogPreferences);
        ASSERT_NE(dialog, nullptr);
        // A second choice brings the open one to the front.
        trigger("mnu_preferences");
        EXPECT_EQ(form.DialogRegistry().Find(TSettingsDialogs::kDialogPreferences), dialog);
        EXPECT_EQ(form.findChildren<TfrmPreferences *>().size(), 1);
        for (const char *box : {"gen_autostart", "gen_toolbar", "gen_statusbar", "gen_capontab"})
            in<QCheckBox>(dialog, box)->setChecked(on);
        // The idle interval is read back in seconds: 7 gives 420 and 3 gives 180, which is 60
        // seconds for each unit of the spin box.
        in<QSpinBox>(dialog, "auto_away_edit")->setValue(on ? 7 : 3);
        in<QPushButton>(dialog, "btn_ok")->click();
        QApplication::processEvents();
        EXPECT_EQ(form.DialogRegistry().Find(TSettingsDialogs::kDialogPreferences), nullptr);

        EXPECT_EQ(child<QToolBar>("toolbar_main")->isVisible(), on);
        EXPECT_EQ(child<QStatusBar>("Statusbar")->isVisible(), on);
        EXPECT_EQ(child<QAction>("mnu_toolbar")->isChecked(), on);
        auto *pages = child<QTabWidget>("PageParent");
        EXPECT_EQ(pages->tabText(pages->indexOf(child<QWidget>("Tab1"))).isEmpty(), !on);
        EXPECT_EQ(form.IdleInterval(), on ? 420 : 180);
        EXPECT_EQ(QFile::exists(QString::fromStdString(entry)), on);
    }
    m_form.reset();
}

TEST_F(MainDialogsTest, PasswordChangeChecksSendsAndAdoptsTheNewPassword)
{
    auto logs = std::make_shared<CapturingLogHandler>();
    // Added before the login, so the log lines written during the login are captured as well.
    TLogger::Instance().AddHandler(logs);
    TMainForm &form = loggedIn();
    // With debug mode on, the final log check also covers whatever extra the comm object writes in
    // that mode.
    m_comm->SetDebugMode(true);
    // A precondition for the disk checks at the end: without "Save password" the new password must
    // not be stored.
    ASSERT_FALSE(m_settings->GetSavePass());

    trigger("mnu_cpass");
    QWidget *dialog = form.DialogRegistry().Find(TSettingsDialogs::kDialogPassword);
    ASSERT_NE(dialog, nullptr);
    auto fill = [&](const char *current, const char *fresh, const char *repeated) {
        in<QLineEdit>(dialog, "edt_OldPass")->setText(QString::fromLatin1(current));
        in<QLineEdit>(dialog, "edt_Pass")->setText(QString::fromLatin1(fresh));
        in<QLineEdit>(dialog, "edt_RePass")->setText(QString::fromLatin1(repeated));
        in<QPushButton>(dialog, "btn_ok")->click();
    };
    struct Case {
        const char *current;
        const char *fresh;
        const char *repeated;
        std::string_view key;
    };
    // One case for each refusal message: empty fields, the current password in the wrong case, a
    // space in the new one, only five characters (the six-character "abcdef" gets through), no
    // retype, and a retype that differs.
    const Case refused[] = {
        {"", "", "", LangKey::info_curr_pass_missing},
        {"PW", "abcdef", "abcdef", LangKey::info_curr_pass_invalid},
        {"pw", "abc def", "abc def", LangKey::info_pass_cng_fail_spaces},
        {"pw", "abcde", "abcde", LangKey::info_pass_cng_fail_tooshort},
        {"pw", "abcdef", "", LangKey::info_pass_need_retype},
        {"pw", "abcdef", "abcdeg", LangKey::info_pass_missmatch},
    };
    for (const Case &c : refused) {
        fill(c.current, c.fresh, c.repeated);
        // Each refusal must add a message box, and the newest one must carry that case's text.
        ASSERT_FALSE(m_prompt.boxes().empty());
        EXPECT_EQ(m_prompt.boxes().back().text, BoxText(text(c.key))) << c.key;
    }
    // None of the refused attempts may reach the server as a type 16 request.
    EXPECT_EQ(lineIndex("TYPE=\"16\""), -1);

    // A refusal by the server keeps the dialog open.
    m_server.answer("<PASS>YWJjZGVm</PASS>", {"<TRANS TYPE=\"-16\"><SUCCESS>0</SUCCESS></TRANS>"});
    fill("pw", "abcdef", "abcdef");
    // The three fields are empty right after the click, before the server's reply is in.
    for (const char *field : {"edt_OldPass", "edt_Pass", "edt_RePass"})
        EXPECT_TRUE(in<QLineEdit>(dialog, field)->text().isEmpty()) << field;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_prompt.shown(BoxText(text(LangKey::info_pass_cng_fail))); }, kEventWaitMs));
    EXPECT_EQ(m_server.line(lineIndex("TYPE=\"16\"")), "<TRANS TYPE=\"16\"><PASS>YWJjZGVm</PASS></TRANS>");
    EXPECT_EQ(form.DialogRegistry().Find(TSettingsDialogs::kDialogPassword), dialog);
    // After a refusal the session keeps the old password.
    EXPECT_EQ(m_comm->Password(), "pw");

    // A SUCCESS 1 reply closes the dialog; both the comm object and the settings then hold the new
    // password.
    m_server.answer("<PASS>Z2hpamts</PASS>", {"<TRANS TYPE=\"-16\"><SUCCESS>1</SUCCESS></TRANS>"});
    fill("pw", "ghijkl", "ghijkl");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.DialogRegistry().Find(TSettingsDialogs::kDialogPassword) == nullptr; }, kEventWaitMs));
    EXPECT_TRUE(m_prompt.shown(BoxText(text(LangKey::info_pass_cng_success))));
    EXPECT_EQ(m_comm->Password(), "ghijkl");
    EXPECT_EQ(m_settings->GetPassword(), "ghijkl");

    // The next change expects the new password as the current one.
    trigger("mnu_cpass");
    dialog = form.DialogRegistry().Find(TSettingsDialogs::kDialogPassword);
    ASSERT_NE(dialog, nullptr);
    // Notes the line count, so the next line the server receives is this change's request; no
    // answer is scripted, and the dialog is cancelled afterwards.
    const size_t sent = m_server.lines().size();
    fill("ghijkl", "mnopqr", "mnopqr");
    ASSERT_TRUE(m_server.waitForLine(sent));
    EXPECT_EQ(m_server.line(sent), "<TRANS TYPE=\"16\"><PASS>bW5vcHFy</PASS></TRANS>");
    in<QPushButton>(dialog, "btn_cancel")->click();

    // Without "Save Password" nothing of it reaches the disk, and no log line holds it.
    m_form.reset();
    TLogger::Instance().RemoveHandler(logs.get());
    TObjPersistent::Options store;
    store.secretStore = &m_secrets;
    EXPECT_TRUE(TObjPersistent(store).GetPassword().empty());
    // Every stored secret must be empty, and neither the plain nor the encoded form of the later
    // passwords may appear in any file or in any captured log line.
    for (const auto &[name, secret] : m_secrets.secrets())
        EXPECT_TRUE(secret.empty()) << name;
    for (const char *secret : {"ghijkl", "Z2hpamts", "mnopqr", "bW5vcHFy"}) {
        EXPECT_FALSE(anyFileHolds(secret)) << secret;
        EXPECT_FALSE(logs->text().contains(QString::fromLatin1(secret))) << secret;
    }
}

TEST_F(MainDialogsTest, PrefixCommandAsksTheServerAndStoresTheChoice)
{
    TMainForm &form = loggedIn();
    m_server.answer("TYPE=\"258\"", {"<TRANS TYPE=\"-258\"><ENTRY><ID>7</ID><REG>" + StrToBase64("Sweden")
                                     + "</REG><CC>46</CC><IDD>00</IDD><NDD>0</NDD><EN>Sweden</EN></ENTRY></TRANS>"});
    // The chooser runs its own loop once the command starts, so this timer acts inside it: it
    // waits for the single scripted entry, selects it and confirms.
    QTimer::singleShot(0, &form, [&] {
        auto *chooser = form.findChild<TfrmSelOrigin *>();
        ASSERT_NE(chooser, nullptr);
        auto *list = chooser->findChild<QTreeWidget *>(QStringLiteral("CntView"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, kEventWaitMs));
        list->setCurrentItem(list->topLevelItem(0));
        chooser->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    });
    trigger("mnu_origin");
    EXPECT_EQ(m_server.line(lineIndex("TYPE=\"258\"")), "<TRANS TYPE=\"258\"></TRANS>");
    // The chosen entry's ID 7 becomes the stored Ccid, and its CC 46 becomes the origin "+46".
    EXPECT_EQ(m_settings->GetCcid(), 7);
    EXPECT_EQ(m_settings->GetOrigin(), "+46");
}

// The country the chooser preselects can be taken with OK at once, in either language and
// whether the user opens it or a dialled number does; OK follows the selection after that.
TEST_F(MainDialogsTest, ThePreselectedCountryCanBeTakenAtOnce)
{
    TMainForm &form = loggedIn();
    m_server.answer("TYPE=\"258\"",
                    {"<TRANS TYPE=\"-258\"><ENTRY><ID>3</ID><REG>" + StrToBase64("Finland")
                     + "</REG><CC>358</CC><IDD>00</IDD><NDD>0</NDD></ENTRY><ENTRY><ID>7</ID><REG>"
                     + StrToBase64("Sverige") + "</REG><CC>46</CC><IDD>00</IDD><NDD>0</NDD></ENTRY></TRANS>"});
    for (const int language : {TLangMod::kEnglish, TLangMod::kSwedish}) {
        SCOPED_TRACE(language);
        // Switches the language through its menu item, then stores Ccid 7, so the chooser should
        // preselect the entry with ID 7, the row "Sverige".
        child<QAction>(language == TLangMod::kSwedish ? "mnu_lang2" : "mnu_lang1")->trigger();
        m_settings->SetCcid(7);
        // Each flag starts at a value that fails its check, so a timer that never runs makes the
        // test fail.
        bool preselected = false;
        bool okAtOnce = false;
        bool okWithout = true;
        QTimer::singleShot(0, &form, [&] {
            auto *chooser = form.findChild<TfrmSelOrigin *>();
            ASSERT_NE(chooser, nullptr);
            auto *list = chooser->findChild<QTreeWidget *>(QStringLiteral("CntView"));
            auto *ok = chooser->findChild<QPushButton *>(QStringLiteral("btn_ok"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 2; }, kEventWaitMs));
            // Lets the preselection that follows the filled list take place before the selection
            // is read.
            QApplication::processEvents();
            const QList<QTreeWidgetItem *> rows = list->selectedItems();
            preselected = rows.size() == 1 && rows.front()->text(0) == QStringLiteral("Sverige");
            okAtOnce = ok->isEnabled();
            // With no selection, OK must be disabled; selecting row 1 again lets the confirmation
            // keep "+46".
            list->clearSelection();
            okWithout = ok->isEnabled();
            list->setCurrentItem(list->topLevelItem(1));
            ok->click();
        });
        trigger("mnu_origin");
        EXPECT_TRUE(preselected);
        EXPECT_TRUE(okAtOnce);
        EXPECT_FALSE(okWithout);
        EXPECT_EQ(m_settings->GetOrigin(), "+46");
    }
}

TEST_F(MainDialogsTest, TodayPageOpensAfterLoginWhenWanted)
{
    // libcurl is set up before the login: set up for the first time during a login, in a
    // process that runs this test alone, it leaves dynamic thread-local blocks that crash
    // LeakSanitizer's scan at exit (a fault of the sanitizer, not of the client).
    {
        // Scoped, so the client is created and destroyed before the login starts.
        platform::HttpClient warmUp;
    }
    LoopbackHttpServer web;
    LoopbackHttpResponse page;
    page.body = "<p>Today</p>";
    web.serve("/motd", page);
    storeTodayPageOn();
    m_server.greet({helloLine()});
    std::string reply = loginReplyLine(200);
    // Puts a MOTD_URL that points at the loopback page just before the closing tag of the login
    // reply.
    reply.insert(reply.find("</TRANS>"), "<MOTD_URL>" + web.url("/motd") + "</MOTD_URL>");
    m_server.answer("TYPE=\"1\"", {reply});
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *today = qobject_cast<TfrmZelvoToday *>(form.DialogRegistry().Find(TSettingsDialogs::kDialogTodayPage));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->Address().toStdString(), web.url("/motd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return today->Loaded(); }, kEventWaitMs));
    // The page is fetched exactly once after the login.
    EXPECT_EQ(web.requestCount("/motd"), 1);
    // Closed and events processed, so the page is gone before the fixture tears down.
    today->close();
    QApplication::processEvents();
}

TEST_F(MainDialogsTest, TheTodayPageStaysShutWhenTheServerNamesNoPage)
{
    storeTodayPageOn();
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    // Gives anything queued after the login 50 ms to run before the check that no today page was
    // opened.
    QTest::qWait(50);
    EXPECT_EQ(form.DialogRegistry().Find(TSettingsDialogs::kDialogTodayPage), nullptr);
}

QString saveDialogShot(QWidget &dialog, const QString &name)
{
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    // Returns the saved path, or an empty string when saving fails, so callers can test with
    // isEmpty.
    return dialog.grab().save(path, "PNG") ? path : QString();
}

TEST_F(MainDialogsTest, ScreenshotsOfTheDialogs)
{
    TMainForm &form = loggedIn();
    trigger("mnu_preferences");
    QWidget *preferences = form.DialogRegistry().Find(TSettingsDialogs::kDialogPreferences);
    ASSERT_NE(preferences, nullptr);
    auto *pages = in<QTabWidget>(preferences, "PageControl");
    // One picture for each tab of the preferences dialog, with events processed so the tab is
    // painted before the grab.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_FALSE(saveDialogShot(*preferences, QStringLiteral("dlg-preferences-%1.png").arg(page)).isEmpty());
    }
    trigger("mnu_cpass");
    QWidget *password = form.DialogRegistry().Find(TSettingsDialogs::kDialogPassword);
    ASSERT_NE(password, nullptr);
    in<QLineEdit>(password, "edt_OldPass")->setText(QStringLiteral("secret"));
    QApplication::processEvents();
    EXPECT_FALSE(saveDialogShot(*password, QStringLiteral("dlg-password.png")).isEmpty());
    trigger("mnu_about");
    QList<TAbout *> about;
    // The About box is looked up among the top-level windows rather than through the dialog
    // registry, and exactly one is expected.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TAbout *>(window))
            about.append(box);
    ASSERT_EQ(about.size(), 1);
    QApplication::processEvents();
    EXPECT_FALSE(saveDialogShot(*about.front(), QStringLiteral("dlg-about.png")).isEmpty());

    TfrmSelOrigin chooser(
        m_lang, [] { return std::optional<int>(46); }, &form);
    m_server.answer("TYPE=\"258\"", {"<TRANS TYPE=\"-258\"><ENTRY><ID>1</ID><REG>" + StrToBase64("Sweden")
                                     + "</REG><CC>46</CC></ENTRY><ENTRY><ID>2</ID><REG>" + StrToBase64("Finland")
                                     + "</REG><CC>358</CC></ENTRY></TRANS>"});
    QString originShot;
    // The timer fires inside Execute's loop; it waits for both scripted entries, takes the picture
    // and rejects the dialog so that Execute returns.
    QTimer::singleShot(0, &chooser, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.findChild<QTreeWidget *>()->topLevelItemCount() == 2; },
                                    kEventWaitMs));
        originShot = saveDialogShot(chooser, QStringLiteral("dlg-origin.png"));
        chooser.reject();
    });
    chooser.Execute(m_comm->EventQue(), *m_comm, *m_settings);
    EXPECT_FALSE(originShot.isEmpty());

    // Hands the session's current password to the dialog; SetPassword ignores its argument, so the
    // dialog cannot change the session's password.
    struct LoginPassword : SessionPassword {
        explicit LoginPassword(const TObjComm &comm) : comm(comm) {}
        const std::string &Password() const override { return comm.Password(); }
        void SetPassword(const std::string &) override {}
        const TObjComm &comm;
    } loginPassword(*m_comm);
    TfrmExtCallAuth auth(m_lang, m_prompt, &form);
    QString authShot;
    QTimer::singleShot(0, &auth, [&] {
        authShot = saveDialogShot(auth, QStringLiteral("dlg-extcallauth.png"));
        auth.reject();
    });
    auth.Execute(loginPassword);
    EXPECT_FALSE(authShot.isEmpty());

    LoopbackHttpServer web;
    LoopbackHttpResponse page;
    // The page includes a script tag, so the picture shows how the page renders such content.
    page.body = "<h1>Zelvo today</h1><p>Cheaper calls to Finland this week &amp; a new app.</p>"
                "<script>alert(1)</script><p>Read more on our site.</p>";
    web.serve("/today", page);
    // Created on the heap with the form as parent and closed at the end of the test.
    auto *today = new TfrmZelvoToday(m_lang, &form);
    today->Start(m_comm->EventQue(), *m_settings, QString::fromStdString(web.url("/today")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return today->Loaded(); }, kEventWaitMs));
    EXPECT_FALSE(saveDialogShot(*today, QStringLiteral("dlg-today.png")).isEmpty());
    today->close();
}

} // namespace

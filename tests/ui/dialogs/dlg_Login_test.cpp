// The login dialog: what it fills in, what it stores, its keys, and the main window's
// "Log in" button that opens it.
#include "tests/ui/main/MainFormFixture.h"

#include "ui/dialogs/dlg_Login.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace {

// Drives the login dialog through its own modal Start loop. run posts a zero-delay timer before
// calling Start, so the test body executes inside the dialog's event loop, and whatever it leaves
// open is rejected so Start returns. Each test builds a TObjPersistent through storeOptions, which
// points it at the fixture's secret store, and a second store built the same way reads back what
// was persisted. Controls are reached by object name through part and filled with type. The last
// test goes through the main window instead, answering the dialog from a timer set before the
// window's button is clicked.
class LoginDialogTest : public MainFormTest {
protected:
    // The language pack supplies the window title and the message texts the tests compare against.
    LoginDialogTest() { m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    // Points the store's secret storage at m_secrets, so every store built with these options
    // shares what storeCredentials and earlier stores saved; building a new store is how the tests
    // see what was actually persisted.
    TObjPersistent::Options storeOptions()
    {
        TObjPersistent::Options options;
        options.secretStore = &m_secrets;
        return options;
    }

    // Starts the dialog and acts on it once it is up; whatever act leaves open is cancelled.
    bool run(TfrmLogin &dialog, TObjPersistent &store, std::function<void(TfrmLogin &)> act)
    {
        // Queued before Start is called, so the zero-delay timer fires inside Start's own modal
        // loop; the final reject makes Start return even when act leaves the dialog up, which
        // would otherwise block the test.
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            QApplication::processEvents(); // the dialog's own set-up after showing
            act(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
        // Start gives true after a login through the dialog and false after the reject above, as
        // the missing-field test shows.
        return dialog.Start(store, QStringLiteral("https://web.test/"));
    }

    // A misnamed control gives nullptr, which the callers dereference without checking.
    template <typename T>
    static T *part(TfrmLogin &dialog, const char *name)
    {
        return dialog.findChild<T *>(QString::fromLatin1(name));
    }

    // Sets both fields directly, without key events; an empty QString clears a field.
    static void type(TfrmLogin &dialog, const QString &user, const QString &password)
    {
        part<QLineEdit>(dialog, "edt_username")->setText(user);
        part<QLineEdit>(dialog, "edt_password")->setText(password);
    }
};

TEST_F(LoginDialogTest, OpensWithStoredPasswordAndInterlockedBoxes)
{
    storeCredentials("anna", "pw", false);
    TObjPersistent store(storeOptions());
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    bool checked = false;
    run(dialog, store, [&](TfrmLogin &d) {
        EXPECT_EQ(part<QLineEdit>(d, "edt_username")->text(), QStringLiteral("anna"));
        EXPECT_EQ(part<QLineEdit>(d, "edt_password")->text(), QStringLiteral("pw"));
        // A stored password opens the dialog with Save password checked.
        EXPECT_TRUE(part<QCheckBox>(d, "save_pwd")->isChecked());
        // The boxes interlock: Public computer stays disabled while Save password is checked, and
        // checking Public computer disables and clears Save password.
        EXPECT_FALSE(part<QCheckBox>(d, "using_public")->isEnabled());
        part<QCheckBox>(d, "save_pwd")->click();
        EXPECT_TRUE(part<QCheckBox>(d, "using_public")->isEnabled());
        part<QCheckBox>(d, "using_public")->click();
        EXPECT_FALSE(part<QCheckBox>(d, "save_pwd")->isEnabled());
        EXPECT_FALSE(part<QCheckBox>(d, "save_pwd")->isChecked());
        checked = true;
    });
    // Fails if act never ran, which would otherwise let every expectation inside it pass unseen.
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Log in to Zelvo"));
}

TEST_F(LoginDialogTest, TypingStartsInTheFirstEmptyField)
{
    struct Case {
        const char *storedUser;
        const char *field;
    } cases[] = {{"", "edt_username"}, {"anna", "edt_password"}};
    for (const Case &c : cases) {
        storeCredentials(c.storedUser, "", false);
        TObjPersistent store(storeOptions());
        TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
        QString typedInto;
        run(dialog, store, [&](TfrmLogin &d) {
            QWidget *focus = d.focusWidget();
            ASSERT_NE(focus, nullptr);
            // Keys go to whatever has focus; typedInto is set only if they landed at the end of
            // the expected field, so a wrong focus leaves it empty.
            QTest::keyClicks(focus, QStringLiteral("xy"));
            if (part<QLineEdit>(d, c.field)->text().endsWith(QStringLiteral("xy")))
                typedInto = QString::fromLatin1(c.field);
            QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
            // Both cases write the same file, so the second picture replaces the first.
            EXPECT_TRUE(d.grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/login-dialog.png"), "PNG"));
        });
        EXPECT_EQ(typedInto, QString::fromLatin1(c.field)) << c.storedUser;
    }
}

TEST_F(LoginDialogTest, PublicComputerStoresNothingButHandsTheCredentialsOn)
{
    storeCredentials("old", "oldpw", false);
    TObjPersistent store(storeOptions());
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    const bool ok = run(dialog, store, [](TfrmLogin &d) {
        type(d, QStringLiteral("anna"), QStringLiteral("secret"));
        // Save password is cleared before Public computer is set, the order the interlock allows a
        // user.
        part<QCheckBox>(d, "save_pwd")->setChecked(false);
        part<QCheckBox>(d, "using_public")->setChecked(true);
        part<QPushButton>(d, "btn_login")->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dialog.UserName(), "anna");
    EXPECT_EQ(dialog.Password(), "secret");
    // The in-memory store takes the public flag and blanks name, password and save flag, yet a
    // fresh store below still reads the old saved values, so nothing reached storage.
    EXPECT_TRUE(store.GetPublicComputer());
    EXPECT_EQ(store.GetUserName(), "");
    EXPECT_EQ(store.GetPassword(), "");
    EXPECT_FALSE(store.GetSavePass());
    TObjPersistent stored(storeOptions());
    EXPECT_EQ(stored.GetUserName(), "old");
    EXPECT_EQ(stored.GetPassword(), "oldpw");
    EXPECT_TRUE(stored.GetSavePass());
}

TEST_F(LoginDialogTest, WithoutSavePasswordOnlyTheNameIsKept)
{
    TObjPersistent store(storeOptions());
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    ASSERT_TRUE(run(dialog, store, [](TfrmLogin &d) {
        type(d, QStringLiteral("bert"), QStringLiteral("pw2"));
        part<QCheckBox>(d, "save_pwd")->setChecked(false);
        part<QPushButton>(d, "btn_login")->click();
    }));
    // A fresh store reads what was persisted: the name survives, the password and save flag do
    // not.
    TObjPersistent stored(storeOptions());
    EXPECT_EQ(stored.GetUserName(), "bert");
    EXPECT_EQ(stored.GetPassword(), "");
    EXPECT_FALSE(stored.GetSavePass());
}

TEST_F(LoginDialogTest, MissingNameOrPasswordIsReportedAndKeepsTheDialogOpen)
{
    TObjPersistent store(storeOptions());
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    bool stillOpen = false;
    // Each click is refused with its own message; the dialog stays up until run rejects it, so
    // Start returns false.
    EXPECT_FALSE(run(dialog, store, [&](TfrmLogin &d) {
        type(d, QString(), QStringLiteral("pw"));
        part<QPushButton>(d, "btn_login")->click();
        type(d, QStringLiteral("anna"), QString());
        part<QPushButton>(d, "btn_login")->click();
        stillOpen = d.isVisible();
    }));
    EXPECT_TRUE(stillOpen);
    // m_prompt records each message box in order instead of showing it.
    ASSERT_EQ(m_prompt.boxes().size(), 2u);
    EXPECT_EQ(m_prompt.boxes()[0].text, text(LangKey::info_username_missing));
    EXPECT_EQ(m_prompt.boxes()[1].text, text(LangKey::info_password_missing));
    // The failed attempts persisted nothing.
    EXPECT_EQ(TObjPersistent(storeOptions()).GetUserName(), "");
}

TEST_F(LoginDialogTest, EnterInTheNameFieldLogsInOrMovesOn)
{
    TObjPersistent store(storeOptions());
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    bool movedOn = false;
    const bool ok = run(dialog, store, [&](TfrmLogin &d) {
        auto *name = part<QLineEdit>(d, "edt_username");
        type(d, QStringLiteral("anna"), QString());
        // Return in the name field with an empty password moves on silently: no message box, and
        // the dialog stays open.
        QTest::keyClick(name, Qt::Key_Return);
        movedOn = d.isVisible() && m_prompt.boxes().empty();
        part<QLineEdit>(d, "edt_password")->setText(QStringLiteral("pw"));
        // With both fields filled, the same key in the name field logs in, so Start returns true.
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dialog.Password(), "pw");
}

TEST_F(LoginDialogTest, AccountCreationAddress)
{
    TfrmLogin dialog(m_lang, m_prompt, QStringLiteral("Zelvo"), QString());
    TObjPersistent store(storeOptions());
    // An empty act cancels at once, yet the address is still built from the base address passed to
    // Start.
    run(dialog, store, [](TfrmLogin &) {});
    EXPECT_EQ(dialog.RegisterAddress(), QStringLiteral("https://web.test/account_create.php?language=en"));
    TLangMod empty; // no pack: no language tag
    TfrmLogin bare(empty, m_prompt, QStringLiteral("Zelvo"), QString());
    run(bare, store, [](TfrmLogin &) {});
    EXPECT_EQ(bare.RegisterAddress(), QStringLiteral("https://web.test/account_create.php"));
}

TEST_F(LoginDialogTest, LogInButtonOfTheWindowOpensTheDialogAndLogsIn)
{
    answerLogins();
    // Starts the main window against the fake server on loopback; starting alone must not open a
    // connection.
    TMainForm &form = start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    EXPECT_FALSE(m_server.waitForConnection(1, 100));
    bool dialogSeen = false;
    // Set before the click, because the click opens the dialog modally and does not return until
    // it closes; the timer fires inside that loop and finds the dialog as the active modal widget.
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        type(*dialog, QStringLiteral("anna"), QStringLiteral("pw"));
        part<QPushButton>(*dialog, "btn_login")->click();
    });
    child<QPushButton>("btn_login")->click();
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(m_server.waitForLine(0));
    // The first line the server received carries the typed name in base64 between NAME tags.
    EXPECT_NE(m_server.line(0).find("<NAME>" + StrToBase64("anna") + "</NAME>"), std::string::npos);
    EXPECT_TRUE(waitLoggedIn());
}

} // namespace

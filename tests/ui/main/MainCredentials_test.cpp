// Credentials across starts of the window on a temporary home: a saved password logs in
// by itself next time, without "Save password" the next start asks again with the name
// filled in, and a public-computer session leaves every file of the home as it was.
#include "tests/ui/main/MainFormFixture.h"

#include "core/text/StrUtils.h"
#include "ui/dialogs/dlg_Login.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <map>

namespace {

class MainCredentialsTest : public MainFormTest {
protected:
    MainCredentialsTest() { answerLogins(); }

    // Gives only host and port, with no user name or password, so each start has to take its
    // credentials from the login dialog or from what an earlier start stored on the temporary
    // home.
    std::vector<std::string> hostOnly() { return {"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())}; }

    // Clicks "Log in" on the window and acts on the dialog once it is set up.
    bool viaDialog(const std::function<void(TfrmLogin &)> &act)
    {
        bool seen = false;
        // The zero-delay timer is expected to fire while the login dialog is the active modal
        // widget, inside the loop the click below starts; if no TfrmLogin is found then, `seen`
        // stays false and the callers' ASSERT on the return value fails.
        QTimer::singleShot(0, m_form.get(), [&] {
            auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            // The dialog's own set-up after showing puts the focus into a field.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return qobject_cast<QLineEdit *>(dialog->focusWidget()) != nullptr; }, 30000));
            act(*dialog);
            // When act only read the fields and did not close the dialog, it is rejected here so
            // that the click and viaDialog can return.
            if (dialog->isVisible())
                dialog->reject();
        });
        child<QPushButton>("btn_login")->click();
        return seen;
    }
    static QLineEdit *edit(TfrmLogin &dialog, const char *name)
    {
        return dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    static QCheckBox *box(TfrmLogin &dialog, const char *name)
    {
        return dialog.findChild<QCheckBox *>(QString::fromLatin1(name));
    }
    static void logIn(TfrmLogin &dialog, bool savePassword, bool publicComputer)
    {
        edit(dialog, "edt_username")->setText(QStringLiteral("anna"));
        edit(dialog, "edt_password")->setText(QStringLiteral("pw"));
        box(dialog, "save_pwd")->setChecked(savePassword);
        box(dialog, "using_public")->setChecked(publicComputer);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
    }
    void quit()
    {
        // Leaves through the tray menu's handler, then destroys the form and the settings, so the
        // next start sees only what this session left stored.
        m_form->tray_pop_leaveClick();
        m_form.reset();
        m_settings.reset();
    }
    // Every file below the home with its bytes.
    std::map<QString, QByteArray> homeFiles()
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(QString::fromStdString(m_home.path()), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Keyed by the path the iterator returns; a file that cannot be opened is recorded as
            // "?", so it still takes part in the comparison.
            files[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
        }
        return files;
    }
};

TEST_F(MainCredentialsTest, SavedPasswordLogsInNextTimeWithoutItTheNameIsFilledIn)
{
    for (const bool savePassword : {true, false}) {
        SCOPED_TRACE(savePassword ? "saved password" : "no saved password");
        start(hostOnly());
        ASSERT_TRUE(viaDialog([&](TfrmLogin &dialog) { logIn(dialog, savePassword, false); }));
        ASSERT_TRUE(waitLoggedIn());
        quit();

        // The count before the restart lets the automatic login show up as exactly one new
        // connection.
        const int connections = m_server.connectionCount();
        start(hostOnly());
        if (savePassword) {
            EXPECT_TRUE(waitLoggedIn()) << "the stored password logs in by itself";
            EXPECT_EQ(m_server.connectionCount(), connections + 1);
        } else {
            // No new connection within 300 ms shows that the restart did not log in by itself.
            EXPECT_FALSE(m_server.waitForConnection(connections + 1, 300));
            QString name;
            QString password;
            bool focusInPassword = false;
            EXPECT_TRUE(viaDialog([&](TfrmLogin &dialog) {
                name = edit(dialog, "edt_username")->text();
                password = edit(dialog, "edt_password")->text();
                focusInPassword = dialog.focusWidget() == edit(dialog, "edt_password");
            }));
            EXPECT_EQ(name, QStringLiteral("anna"));
            EXPECT_TRUE(password.isEmpty());
            EXPECT_TRUE(focusInPassword);
        }
        quit();
        // The next round starts from nothing stored.
        TObjPersistent::Options options;
        options.secretStore = &m_secrets;
        TObjPersistent store(options);
        store.SetUserName({});
        store.SetSavePass(false);
    }
}

TEST_F(MainCredentialsTest, APublicComputerSessionLeavesTheHomeAsItWas)
{
    start(hostOnly());
    // The snapshot is taken after the start has processed its events, so the files the start
    // itself writes are part of the baseline; an empty baseline would make the comparison prove
    // nothing.
    QApplication::processEvents();
    const std::map<QString, QByteArray> before = homeFiles();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(viaDialog([&](TfrmLogin &dialog) { logIn(dialog, false, true); }));
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_TRUE(m_settings->GetPublicComputer());
    // A run of choices that change settings, text and history; none of them may leave a trace on
    // the home.
    child<QAction>("mnu_lang2")->trigger();
    child<QComboBox>("PhoneEdit")->setEditText(QStringLiteral("+46701234567"));
    child<QAction>("mnu_toolbar")->trigger();
    child<QAction>("mnu_statusbar")->trigger();
    child<QAction>("mnu_tabtext")->trigger();
    child<QAction>("mnu_silent")->trigger();
    child<QAction>("mnu_clearhist")->trigger();
    quit();

    const std::map<QString, QByteArray> after = homeFiles();
    // The loop catches new and changed files only; the size check after it also catches files that
    // were removed.
    for (const auto &[name, bytes] : after) {
        const auto it = before.find(name);
        EXPECT_TRUE(it != before.end() && it->second == bytes) << name.toStdString();
    }
    EXPECT_EQ(after.size(), before.size());
}

} // namespace

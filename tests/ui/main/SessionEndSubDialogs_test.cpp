// The session ends while a window of it waits in a modal sub-dialog of the real prompt
// service or its own: a chat window's topic or font dialog, the import wizard's file
// chooser, the entry editor's photo chooser and the box that chooser raises over itself.
// The sub-dialog goes with the session; whatever the user presses in it afterwards
// (Escape, OK) is dropped; the window is deleted once the loop has returned, and the
// client lives on to the next session.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/Contact.h"
#include "core/settings/ObjPersistent.h"
#include "platform/FileIo.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_chatTopic.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/FontColourDialog.h"
#include "ui/widgets/ModalLoop.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Where the sub-dialog is opened from.
enum class SubDialog { Topic, Font, ImportFile, Photo, PhotoNotFoundBox };
// How the session ends under it.
enum class End { ConnectionClosed, NewHello };
// What the user presses in it once the session has gone.
enum class Press { Escape, Ok };

const char *nameOf(SubDialog kind)
{
    switch (kind) {
    case SubDialog::Topic: return "topic";
    case SubDialog::Font: return "font";
    case SubDialog::ImportFile: return "import file";
    case SubDialog::Photo: return "photo";
    case SubDialog::PhotoNotFoundBox: return "photo's not-found box";
    }
    return "";
}

// The visible dialog whose parent is parent.
QDialog *dialogOver(const QWidget *parent)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->isVisible() && dialog->parentWidget() == parent)
            return dialog;
    return nullptr;
}

class SessionEndSubDialogs : public MainFormTest {
protected:
    SessionEndSubDialogs()
    {
        m_windowPrompt = &m_realPrompt;
        storeCredentials("anna", "pw", true);
        answerLogins();
        m_server.onLine([this](const ScriptedServer::Line &line) {
            // The blocked list is the last request of a login.
            m_sessions += line.text.find("<TRANS TYPE=\"60\">") != std::string::npos ? 1 : 0;
        });
        m_photo = m_home.path() + "face.jpg";
        EXPECT_TRUE(platform::writeFileAtomically(m_photo, std::string(100, 'x')));
    }

    bool waitSessions(int sessions)
    {
        return QTest::qWaitFor([&] { return m_sessions >= sessions && m_form->LoggedIn(); }, kEventWaitMs);
    }

    // The session window the sub-dialog is opened from, and the button that opens it.
    std::pair<QWidget *, QAbstractButton *> openWindow(SubDialog kind)
    {
        if (kind == SubDialog::Topic || kind == SubDialog::Font) {
            Contact peer;
            peer.UID = 815;
            peer.Username = "bert";
            TChatWin *chat = m_form->ChatWindows()->ShowChatWin(peer, {}, false);
            if (!chat)
                return {};
            const char *button = kind == SubDialog::Topic ? "btn_topic" : "btn_font";
            return {chat, chat->findChild<QToolButton *>(QString::fromLatin1(button))};
        }
        if (kind == SubDialog::ImportFile) {
            child<QAction>("mnu_import_contacts")->trigger();
            // A window of its own, without an owner: the registry knows it.
            auto *wizard =
                qobject_cast<TfrmImportContacts *>(m_form->DialogRegistry().Find(TfrmImportContacts::kDialogKind));
            if (!wizard)
                return {};
            return {wizard, wizard->findChild<QPushButton *>(QStringLiteral("btn_choose"))};
        }
        child<QAction>("mnu_pb_add")->trigger();
        const auto editors = m_form->findChildren<TAddWContact *>();
        if (editors.size() != 1)
            return {};
        return {editors[0], editors[0]->findChild<QPushButton *>(QStringLiteral("btn_open_photo"))};
    }

    void endSession(End end)
    {
        const int newest = m_server.connectionCount() - 1;
        if (end == End::ConnectionClosed)
            m_server.close(newest);
        else
            m_server.sendLine(helloLine(), newest);
    }

    // What the user presses in the dialog (hidden by now): Escape, or OK with a choice
    // made that the window would take.
    void press(QDialog &dialog, Press what)
    {
        if (what == Press::Escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (auto *topic = qobject_cast<TChatTopic *>(&dialog))
            topic->Edit().setText(QStringLiteral("late topic"));
        if (auto *font = qobject_cast<TFontColourDialog *>(&dialog))
            font->SizeList().setCurrentRow(font->SizeList().count() - 1);
        if (auto *files = qobject_cast<QFileDialog *>(&dialog))
            files->selectFile(QString::fromStdString(m_photo));
        dialog.accept();
    }

    QtPromptService m_realPrompt;
    int m_sessions = 0;
    std::string m_photo;
};

TEST_F(SessionEndSubDialogs, TheSubDialogGoesWithTheSessionAndTheWindowAfterItsLoop)
{
    start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    int sessions = 1;
    const int32_t fontSize = m_settings->GetImSize();
    const std::string lateTopic = StrToBase64("late topic");
    for (const SubDialog kind :
         {SubDialog::Topic, SubDialog::Font, SubDialog::ImportFile, SubDialog::Photo, SubDialog::PhotoNotFoundBox}) {
        for (const End end : {End::ConnectionClosed, End::NewHello}) {
            for (const Press what : {Press::Escape, Press::Ok}) {
                SCOPED_TRACE(std::string(nameOf(kind)) + (end == End::NewHello ? ", new hello" : ", closed")
                             + (what == Press::Ok ? ", OK" : ", Escape"));
                ASSERT_TRUE(waitSessions(sessions));
                const auto [opened, button] = openWindow(kind);
                ASSERT_NE(opened, nullptr);
                ASSERT_NE(button, nullptr);
                const QPointer<QWidget> window = opened;
                bool reached = false;
                bool closedWithSession = false;
                bool endedWithSession = false;
                size_t from = 0;
                // Inside the sub-dialog's loop (or the loop of the box it raised): the
                // session ends, then the user presses.
                const auto endThenPress = [&](QWidget *over) {
                    const QPointer<QDialog> sub = dialogOver(over);
                    if (!sub)
                        return;
                    reached = ModalLoopRunning();
                    from = m_server.lines().size();
                    endSession(end);
                    closedWithSession = QTest::qWaitFor([&] { return !window || window->isHidden(); }, kEventWaitMs);
                    endedWithSession = sub && !sub->isVisible();
                    if (sub)
                        press(*sub, what);
                };
                QTimer::singleShot(0, [&] {
                    QWidget *sub = dialogOver(window);
                    if (kind != SubDialog::PhotoNotFoundBox) {
                        endThenPress(window);
                        return;
                    }
                    // A name that does not exist: the chooser says so in a box of its own.
                    auto *files = qobject_cast<QFileDialog *>(sub);
                    ASSERT_NE(files, nullptr);
                    QTimer::singleShot(0, [&, files] { endThenPress(files); });
                    files->selectFile(QString::fromStdString(m_home.path() + "missing.jpg"));
                    static_cast<QDialog *>(files)->accept();
                });
                button->click();
                EXPECT_TRUE(reached) << "the sub-dialog never opened";
                EXPECT_TRUE(closedWithSession);
                EXPECT_TRUE(endedWithSession) << "the sub-dialog stayed open after the session";
                EXPECT_FALSE(ModalLoopRunning());
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kEventWaitMs))
                    << "the window outlived its session";
                EXPECT_EQ(dialogOver(nullptr), nullptr);
                EXPECT_EQ(m_settings->GetImSize(), fontSize) << "a font chosen after the session was kept";
                // A topic typed after the session would go out on the next one.
                QTest::qWait(20);
                for (size_t i = from; i < m_server.lines().size(); ++i)
                    EXPECT_EQ(m_server.line(i).find(lateTopic), std::string::npos) << m_server.line(i);
                ++sessions;
            }
        }
    }
    ASSERT_TRUE(waitSessions(sessions));
    EXPECT_TRUE(m_form->ChatWindows()->Windows().empty());
}

} // namespace

// The session ends while a window of it waits in a modal sub-dialog of the real prompt
// service or its own: a chat window's topic or font dialog, the import wizard's file
// chooser, the entry editor's photo chooser and the box that chooser raises over itself.
// The sub-dialog goes with the session; whatever the user presses in it afterwards
// (Escape, OK) is dropped; the window is deleted once the loop has returned, and the
// client lives on to the next session. So do the questions and menus the session opened
// over the main window or a chat window: the rename box, the removal and switch-user
// questions, the prefix chooser of a dial and a chat window's status menu.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/settings/ObjPersistent.h"
#include "platform/FileIo.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_chatTopic.h"
#include "ui/main/MainUsers.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/FontColourDialog.h"
#include "ui/widgets/ModalLoop.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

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

// A question or menu the session opened, and what its answer would send.
enum class Question { Rename, RemoveContact, RemoveEntry, EntryMenu, SwitchUser, PrefixChooser, StatusMenu, UserMenu };

const char *nameOf(Question kind)
{
    switch (kind) {
    case Question::Rename: return "rename";
    case Question::RemoveContact: return "remove contact";
    case Question::RemoveEntry: return "remove phonebook entry";
    case Question::EntryMenu: return "phonebook entry menu";
    case Question::SwitchUser: return "switch user";
    case Question::PrefixChooser: return "prefix chooser";
    case Question::StatusMenu: return "chat window's status menu";
    case Question::UserMenu: return "user search's user menu";
    }
    return "";
}

std::string questionsBuddy(int uid, const std::string &name)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>1</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

std::string questionsEntry(int id, const std::string &fileAs)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>" + fileAs
                            + "</FileAs><HomeTelephoneNumber>0102</HomeTelephoneNumber></contact>";
    return "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"0\">" + StrToBase64(Latin1ToUtf8(Latin1ToUtf8(xml)))
           + "</ENTRY>";
}

// The box, dialog or menu that shows now, other than the windows of their own.
QWidget *openQuestion()
{
    if (QWidget *menu = QApplication::activePopupWidget())
        return menu;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

class SessionEndQuestions : public SessionEndSubDialogs {
protected:
    SessionEndQuestions()
    {
        m_apiPort = 0;
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + questionsBuddy(11, "Vera") + "</TRANS>"});
        m_server.answer("<TRANS TYPE=\"511\">", {"<TRANS TYPE=\"-511\">" + questionsEntry(3, "Bo") + "</TRANS>"});
        m_server.answer("TYPE=\"258\"",
                        {"<TRANS TYPE=\"-258\"><ENTRY><ID>7</ID><REG>" + StrToBase64("Sweden")
                         + "</REG><CC>46</CC><IDD>00</IDD><NDD>0</NDD><EN>Sweden</EN></ENTRY></TRANS>"});
    }

    // The session's contact list and phonebook are in.
    bool waitReady(int sessions)
    {
        return waitSessions(sessions)
               && QTest::qWaitFor(
                   [&] {
                       const auto *view = child<QTreeView>("Phonebook");
                       return m_form->LoggedIn() && m_form->ContactList() && m_form->ContactList()->Ready() && view
                              && view->model() && view->model()->rowCount() == 1;
                   },
                   kEventWaitMs);
    }

    // Opens the question as the user (or another program, for a dial) does.
    void open(Question kind)
    {
        switch (kind) {
        case Question::Rename:
        case Question::RemoveContact: {
            auto *tree = child<QTreeView>("Buddies");
            tree->setCurrentIndex(m_form->ContactList()->ContactIndex(11));
            child<QAction>(kind == Question::Rename ? "pop_rename" : "pop_remove")->trigger();
            break;
        }
        case Question::RemoveEntry:
        case Question::EntryMenu: {
            child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
            auto *view = child<QTreeView>("Phonebook");
            view->setCurrentIndex(view->model()->index(0, 0));
            QTest::keyClick(view, kind == Question::RemoveEntry ? Qt::Key_Delete : Qt::Key_Return);
            break;
        }
        case Question::SwitchUser: child<QAction>("mnu_switchuser")->trigger(); break;
        case Question::PrefixChooser:
            m_settings->SetOrigin("");
            child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("08-123 456"));
            m_api.write("<TRANS TYPE=\"2\"><TONE>102</TONE></TRANS>\r\n");
            break;
        case Question::StatusMenu: {
            Contact peer;
            peer.UID = 11;
            peer.Username = "Vera";
            TChatWin *chat = m_form->ChatWindows()->ShowChatWin(peer, {}, false);
            ASSERT_NE(chat, nullptr);
            m_chat = chat;
            chat->findChild<QToolButton *>(QStringLiteral("img_myStatus"))->click();
            break;
        }
        case Question::UserMenu: {
            // As the search dialog shows it for a stranger among its results.
            Contact stranger;
            stranger.UID = 21;
            stranger.Username = "abcdef";
            m_form->Users().SetPopupContact(stranger);
            m_form->Users().PopupUserMenu(m_form->mapToGlobal(QPoint(20, 20)));
            break;
        }
        }
    }

    // Answers the question as taking it: OK, yes, a country, "Busy", "Remove".
    void take(QWidget &question)
    {
        if (auto *rename = qobject_cast<QInputDialog *>(&question)) {
            rename->setTextValue(QStringLiteral("late name"));
            rename->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(&question)) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
        } else if (auto *chooser = qobject_cast<TfrmSelOrigin *>(&question)) {
            auto *list = chooser->findChild<QTreeWidget *>(QStringLiteral("CntView"));
            if (list->topLevelItemCount() > 0)
                list->setCurrentItem(list->topLevelItem(0));
            chooser->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
        } else if (auto *menu = qobject_cast<QMenu *>(&question)) {
            for (QAction *item : menu->actions())
                if ((item->data().toInt() == 3 || item->text() == text(LangKey::pb_remove)
                     || item->objectName() == QLatin1String("usr_addbuddy"))
                    && !item->isSeparator())
                    item->trigger();
        }
    }

    // What an answer would have sent on the next session; empty: nothing.
    static std::string answerLine(Question kind)
    {
        switch (kind) {
        case Question::Rename: return "<TRANS TYPE=\"194\">";
        case Question::RemoveContact: return "<TRANS TYPE=\"198\">";
        case Question::RemoveEntry:
        case Question::EntryMenu: return "<TRANS TYPE=\"514\">";
        case Question::SwitchUser: return {}; // a sign-out: the client would stay signed out
        case Question::PrefixChooser: return "<TRANS TYPE=\"248\"";
        case Question::StatusMenu: return "<TRANS TYPE=\"6\"><STATUS>3</STATUS>";
        case Question::UserMenu: return "<TRANS TYPE=\"199\">";
        }
        return "";
    }

    QTcpSocket m_api;
    QPointer<TChatWin> m_chat;
};

TEST_F(SessionEndQuestions, AQuestionOrMenuGoesWithItsSessionAndItsAnswerReachesNoOther)
{
    start({"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())});
    int sessions = 1;
    ASSERT_TRUE(waitReady(sessions));
    ASSERT_GT(m_comm->ApiPort(), 0);
    m_api.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_comm->ApiPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_api.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
    auto *dialBox = child<QComboBox>("PhoneEdit");
    for (const Question kind :
         {Question::Rename, Question::RemoveContact, Question::RemoveEntry, Question::EntryMenu, Question::SwitchUser,
          Question::PrefixChooser, Question::StatusMenu, Question::UserMenu}) {
        for (const End end : {End::ConnectionClosed, End::NewHello}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + (end == End::NewHello ? ", new hello" : ", closed"));
            ASSERT_TRUE(waitReady(sessions));
            const size_t from = m_server.lines().size();
            bool handled = false;
            bool ended = false;
            bool gone = false;
            bool chatGone = true;
            // Once the question shows (inside its loop where it has one): the session
            // ends, and once the next one is up, the user answers what is left of it.
            QTimer poll;
            poll.callOnTimeout([&] {
                QWidget *shown = openQuestion();
                if (handled || !shown)
                    return;
                handled = true;
                poll.stop();
                const QPointer<QWidget> question = shown;
                endSession(end);
                ended = QTest::qWaitFor([&] { return m_sessions > sessions || !m_form->LoggedIn(); }, kEventWaitMs);
                gone = !question || !question->isVisible();
                chatGone = QTest::qWaitFor([&] { return !m_chat || m_chat->isHidden(); }, kEventWaitMs);
                // A question still on screen is what the user answers.
                if (!waitReady(sessions + 1) || !question || !question->isVisible())
                    return;
                take(*question);
            });
            poll.start(5);
            open(kind);
            ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, kEventWaitMs)) << "the question never showed";
            EXPECT_TRUE(ended);
            EXPECT_TRUE(gone) << "the question stayed on screen after its session";
            EXPECT_TRUE(chatGone);
            EXPECT_FALSE(ModalLoopRunning());
            ++sessions;
            ASSERT_TRUE(waitReady(sessions)) << "no next session";
            // The local API answers: its hang-up key empties the dial box.
            dialBox->setCurrentText(QStringLiteral("0812"));
            m_api.write("<TRANS TYPE=\"2\"><TONE>103</TONE></TRANS>\r\n");
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox->currentText().isEmpty(); }, kEventWaitMs))
                << "the local API answers nothing";
            // No answer went out on the next session, and nothing of the question is left.
            QTest::qWait(50);
            const std::string answer = answerLine(kind);
            const size_t login = static_cast<size_t>(std::max(lineIndex("<TRANS TYPE=\"60\">", from), 0));
            for (size_t i = login + 1; !answer.empty() && i < m_server.lines().size(); ++i)
                EXPECT_EQ(m_server.line(i).find(answer), std::string::npos) << m_server.line(i);
            EXPECT_TRUE(m_form->LoggedIn());
            const std::optional<Contact> vera = m_form->ContactList()->FindContact(11);
            ASSERT_TRUE(vera.has_value());
            EXPECT_TRUE(vera->Display.isEmpty());
            EXPECT_TRUE(m_settings->GetOrigin().empty());
            EXPECT_EQ(openQuestion(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_form->findChild<QInputDialog *>() == nullptr; }, kEventWaitMs))
                << "the rename box was kept";
        }
    }
}

} // namespace

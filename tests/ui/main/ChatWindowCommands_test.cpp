// The chat window as a user meets it after a scripted login: a link in a received line
// opens in the browser when clicked, a message typed over several lines keeps its breaks
// for the peer, the own view and the history, "Show user profile" opens the contact's
// page, and participant names are shown as the text they are.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "core/text/AesText.h"
#include "tests/support/FakeShell.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/ZelvoChatSession.h"
#include "ui/widgets/ZelvoUserPanel.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>

#include <fstream>

namespace {

std::string commandBuddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>" + std::to_string(status)
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

std::string commandLine(int uid, const std::string &name, const std::string &html)
{
    return "<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><STATUS>1</STATUS><AGE>30</AGE><GENDER>1</GENDER><TEXT>"
           + StrToBase64(AesEncryptText("pomtu", html)) + "</TEXT></TRANS>";
}

class ChatWindowCommands : public MainFormTest {
protected:
    // Logged in with Vera (11) online; her window opened by a line from her.
    TChatWin *openVera(const std::string &html)
    {
        answerLogins();
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + commandBuddy(11, "Vera", 1) + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        if (!waitLoggedIn()
            || !QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs))
            return nullptr;
        m_server.sendLine(commandLine(11, "Vera", html));
        if (!QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs))
            return nullptr;
        TChatWin *window = form.ChatWindows()->FindChatWin(11, "");
        window->showNormal();
        window->resize(620, 480);
        QApplication::processEvents();
        return window;
    }

    // The text the client sent in its last chat line, deciphered.
    std::string lastSentLine(size_t from)
    {
        const int at = lineIndex("<TRANS TYPE=\"4\">", from);
        if (at < 0)
            return {};
        const std::string line = m_server.line(static_cast<size_t>(at));
        const size_t start = line.find("<TEXT>") + 6;
        return AesDecryptText("pomtu", Base64ToStr(line.substr(start, line.find("</TEXT>") - start)));
    }
};

TEST_F(ChatWindowCommands, AClickOnALinkOpensItInTheBrowser)
{
    FakeShell shell;
    TChatWin *window = openVera("<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">see "
                                "<a href=\"WEB:www.zelvo.example/news\">www.zelvo.example/news</a> now</DIV></FONT>");
    ASSERT_NE(window, nullptr);
    TChatView &view = window->View();
    QTextCursor link = view.document()->find(QStringLiteral("zelvo.example"));
    ASSERT_FALSE(link.isNull());
    link.setPosition(link.selectionStart() + 2);
    const QPoint at = view.cursorRect(link).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{"http://www.zelvo.example/news"});
}

TEST_F(ChatWindowCommands, ALineTypedOverSeveralLinesKeepsItsBreaks)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    // A peer's line with a break shows on two lines.
    m_server.sendLine(commandLine(11, "Vera", "first<br>second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->View().toPlainText().contains(QStringLiteral("first\nsecond")); },
                                kEventWaitMs));

    // The user types two lines with Shift+Enter between them and sends with Enter.
    const size_t from = m_server.lines().size();
    QPlainTextEdit &input = window->Input();
    input.setFocus();
    QTest::keyClicks(&input, QStringLiteral("one"));
    QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&input, QStringLiteral("two www.zelvo.example"));
    QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&input, QStringLiteral("three"));
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lastSentLine(from).empty(); }, kEventWaitMs));
    const std::string sent = lastSentLine(from);
    EXPECT_NE(sent.find("one<br>two <a href=\"WEB:www.zelvo.example\">www.zelvo.example</a><br>three"),
              std::string::npos)
        << sent;
    EXPECT_TRUE(window->View().toPlainText().contains(QStringLiteral("one\ntwo www.zelvo.example\nthree")));

    // The history keeps them: a new window shows the lines from history on their lines.
    window->close();
    TMainForm &form = *m_form;
    m_server.sendLine(commandLine(11, "Vera", "again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs));
    const QString shown = form.ChatWindows()->FindChatWin(11, "")->View().toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("first\nsecond"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("one\ntwo www.zelvo.example\nthree"))) << shown.toStdString();
}

TEST_F(ChatWindowCommands, ShowUserProfileOpensTheContactsPage)
{
    FakeShell shell;
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    auto *profile = window->findChild<QToolButton *>(QStringLiteral("btn_profile"));
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isEnabled());
    profile->click();
    ASSERT_TRUE(shell.waitForCalls(1));
    ASSERT_EQ(shell.calls()[0].arguments.size(), 1u);
    const std::string page = shell.calls()[0].arguments[0];
    EXPECT_EQ(page.rfind("https://web.test/account_signin.php?al=true&vid=11&", 0), 0u) << page;
    EXPECT_NE(page.find("&ref=4711&commu=true&page=prof"), std::string::npos) << page;
}

TEST_F(ChatWindowCommands, ParticipantNamesAreShownAsText)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    TMainForm &form = *m_form;
    const std::string name = "<img src=\"/etc/x.png\"><b>Eve</b>";
    m_server.sendLine(commandLine(31, name, "hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(31, ""); }, kEventWaitMs));
    TZelvoUserPanel *row = form.ChatWindows()->FindChatWin(31, "")->ChatSession().FindPanel(31);
    ASSERT_NE(row, nullptr);
    bool shown = false;
    for (const QLabel *label : row->findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        shown = shown || label->text() == QString::fromLatin1(name);
    }
    EXPECT_TRUE(shown);
}

} // namespace

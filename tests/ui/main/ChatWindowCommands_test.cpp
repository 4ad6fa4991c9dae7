// The chat window as a user meets it after a scripted login: a web or ftp link in a
// received line opens when clicked and a peer's own link is only text, every line starts
// where the first did, a message typed over several lines keeps its breaks for the peer,
// the own view and the history, a line sent with either Enter key gives the peer one
// typing period, "View history" shows a history of any size, "Show user profile" opens
// the contact's page,
// participant names are shown as the text they are, a language change reaches every
// text of an open window, a face name changes no word of a line, a delivery report reaches
// only the window that sent, Block is disabled for a participant already blocked, and
// dates follow the language in the window and in the phone log while the files keep theirs.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "core/text/AesText.h"
#include "platform/FileIo.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PeakHeap.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/MainCalls.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/ZelvoChatSession.h"
#include "ui/widgets/ZelvoUserPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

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
    // Logged in with Vera (11) and the other buddies online; her window opened by a line
    // from her.
    TChatWin *openVera(const std::string &html, const std::string &otherBuddies = {})
    {
        answerLogins();
        m_server.answer("TYPE=\"3\"",
                        {"<TRANS TYPE=\"-3\">" + commandBuddy(11, "Vera", 1) + otherBuddies + "</TRANS>"});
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

    // Vera's window opened again by a line from her, brought up.
    TChatWin *openVeraAgain()
    {
        m_server.sendLine(commandLine(11, "Vera", "again"));
        if (!QTest::qWaitFor([&] { return m_form->ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs))
            return nullptr;
        TChatWin *window = m_form->ChatWindows()->FindChatWin(11, "");
        window->showNormal();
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

TEST_F(ChatWindowCommands, AClickOpensWebAndFtpLinksAndAPeersOwnLinkIsText)
{
    FakeShell shell;
    TChatWin *window =
        openVera("<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">see "
                 "<A HREF=\"http://elsewhere.example/\">their link</A>, "
                 "<a href=\"WEB:www.zelvo.example/news\">www.zelvo.example/news</a> and "
                 "<a href=\"WEB:ftp://ftp.zelvo.example/pub/a.txt\">ftp://ftp.zelvo.example/pub/a.txt</a>"
                 "</DIV></FONT>");
    ASSERT_NE(window, nullptr);
    TChatView &view = window->View();
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("see their link, www.zelvo.example/news and ftp://")))
        << view.toPlainText().toStdString();
    const auto click = [&](const QString &text) {
        QTextCursor at = view.document()->find(text);
        EXPECT_FALSE(at.isNull()) << text.toStdString();
        at.setPosition(at.selectionStart() + 2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(at).center());
        return at;
    };
    // The peer's own link is its text: nothing to click.
    EXPECT_FALSE(click(QStringLiteral("their link")).charFormat().isAnchor());
    click(QStringLiteral("zelvo.example/news"));
    ASSERT_TRUE(shell.waitForCalls(1));
    click(QStringLiteral("ftp.zelvo.example"));
    ASSERT_TRUE(shell.waitForCalls(2));
    std::vector<std::string> opened;
    for (const FakeShell::Call &call : shell.calls())
        opened.insert(opened.end(), call.arguments.begin(), call.arguments.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"ftp://ftp.zelvo.example/pub/a.txt", "http://www.zelvo.example/news"}));
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/chat-links.png"), "PNG"));
}

TEST_F(ChatWindowCommands, EveryLineStartsWhereTheFirstDid)
{
    TChatWin *window = openVera("first");
    ASSERT_NE(window, nullptr);
    for (const char *html :
         {"<B><FONT FACE=\"Arial\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 12pt;\">second</DIV></FONT></B>",
          "third <a href=\"WEB:www.zelvo.example\">www.zelvo.example</a>", "fourth<br>more",
          "<I><FONT FACE=\"Tahoma\" COLOR=\"#0000FF\"><DIV STYLE=\"font-size: 9pt;\">fifth</DIV></FONT></I>"})
        m_server.sendLine(commandLine(11, "Vera", html));
    TChatView &view = window->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toPlainText().contains(QStringLiteral("fifth")); }, kEventWaitMs));
    QApplication::processEvents();
    // Where the heading and the body of a line start on the screen, and their markup.
    struct Place {
        int heading;
        int body;
        qreal headingMargin;
        qreal bodyMargin;
    };
    const auto place = [&](const QString &text) {
        const QTextBlock body = view.document()->find(text).block();
        const QTextBlock heading = body.previous();
        EXPECT_TRUE(heading.text().contains(QStringLiteral("Vera"))) << heading.text().toStdString();
        return Place{view.cursorRect(QTextCursor(heading)).left(), view.cursorRect(QTextCursor(body)).left(),
                     heading.blockFormat().leftMargin(), body.blockFormat().leftMargin()};
    };
    const Place first = place(QStringLiteral("first"));
    EXPECT_EQ(first.body - first.heading, TChatView::kBodyIndent);
    for (const char *text : {"second", "third", "fourth", "fifth"}) {
        const Place later = place(QString::fromLatin1(text));
        EXPECT_EQ(later.heading, first.heading) << text;
        EXPECT_EQ(later.body, first.body) << text;
        EXPECT_EQ(later.headingMargin, first.headingMargin) << text;
        EXPECT_EQ(later.bodyMargin, first.bodyMargin) << text;
    }
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/chat-lines.png"), "PNG"));
}

TEST_F(ChatWindowCommands, TheWindowFollowsALanguageChange)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    TMainForm &form = *m_form;
    // Another window, still minimised, has no form yet.
    m_server.sendLine(commandLine(31, "Eve", "hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(31, ""); }, kEventWaitMs));
    TChatWin *hidden = form.ChatWindows()->FindChatWin(31, "");
    EXPECT_FALSE(hidden->HasForm());
    m_server.sendLine("<TRANS TYPE=\"5\"><CHANNEL></CHANNEL><UID>11</UID><STATUS>1</STATUS></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ChatSession().FindPanel(11)->Typing(); }, kEventWaitMs));

    const auto texts = [&](TChatWin &chat) {
        QStringList shown{chat.windowTitle()};
        for (const char *name : {"btn_send", "btn_font", "btn_history"})
            shown << chat.findChild<QAbstractButton *>(QString::fromLatin1(name))->text();
        for (const char *name : {"btn_call", "btn_invite", "btn_close"})
            shown << chat.findChild<QAbstractButton *>(QString::fromLatin1(name))->toolTip();
        for (const char *name : {"lbl_myStatus", "lbl_chars"})
            shown << chat.findChild<QLabel *>(QString::fromLatin1(name))->text();
        shown << chat.findChild<QLabel *>(QStringLiteral("img_lock"))->toolTip();
        shown << chat.View().document()->firstBlock().text();
        return shown;
    };
    // The character counter shows whole, clear of the window's border.
    const auto counterFits = [&](TChatWin &chat) {
        QApplication::processEvents();
        const auto *counter = chat.findChild<QLabel *>(QStringLiteral("lbl_chars"));
        return counter->width() >= counter->sizeHint().width()
               && counter->mapTo(&chat, QPoint(counter->width(), 0)).x() <= chat.width() - 4;
    };
    EXPECT_TRUE(counterFits(*window));
    const QStringList english = texts(*window);
    const QString typing = window->ChatSession().FindPanel(11)->TypingText();
    child<QAction>("mnu_lang2")->trigger();
    ASSERT_EQ(m_lang.ActiveLanguage(), TLangMod::kSwedish);
    const QStringList swedish = texts(*window);
    ASSERT_EQ(swedish.size(), english.size());
    for (int i = 0; i < english.size(); ++i)
        EXPECT_NE(swedish[i], english[i]) << i << " " << english[i].toStdString();
    EXPECT_EQ(swedish[0], ReplacePlaceholder(text("WinCap"), QStringLiteral("[TEXT]"), QStringLiteral("Vera")));
    EXPECT_EQ(swedish.back(), ReplacePlaceholder(text("info_says"), QStringLiteral("[USER]"), QStringLiteral("Vera")));
    EXPECT_NE(window->ChatSession().FindPanel(11)->TypingText(), typing);
    EXPECT_TRUE(counterFits(*window));
    // The minimised window follows too, and so does its form when the user brings it up.
    EXPECT_EQ(hidden->windowTitle(),
              ReplacePlaceholder(text("WinCap"), QStringLiteral("[TEXT]"), QStringLiteral("Eve")));
    hidden->showNormal();
    EXPECT_EQ(texts(*hidden)[1], swedish[1]);
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/chat-window-swedish.png"), "PNG"));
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
    TChatWin *again = form.ChatWindows()->FindChatWin(11, "");
    again->showNormal();
    again->resize(620, 480);
    QApplication::processEvents();
    EXPECT_TRUE(again->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/chat-history-lines.png"), "PNG"));
}

// A full input refuses what would take it past one line's worth where the caret stands:
// nothing typed before is cut, the caret stays, undo still works, and the whole line goes.
TEST_F(ChatWindowCommands, AFullInputRefusesMoreWhereTheCaretStands)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    QPlainTextEdit &input = window->Input();
    input.setFocus();
    const QString start(10, QLatin1Char('s'));
    const QString rest(chatline::kMaxLineLength - 11, QLatin1Char('e'));
    QTest::keyClicks(&input, QStringLiteral("x"));
    input.selectAll();
    QApplication::clipboard()->setText(start + rest);
    input.paste();
    ASSERT_EQ(input.toPlainText(), start + rest);
    QTextCursor caret = input.textCursor();
    caret.setPosition(10);
    input.setTextCursor(caret);

    // One character still fits, the next does not; nor does a line break or an emoticon.
    QTest::keyClicks(&input, QStringLiteral("AB"));
    QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
    auto *emoticons = window->findChild<QToolButton *>(QStringLiteral("btn_emoticons"));
    ASSERT_NE(emoticons, nullptr);
    ASSERT_NE(emoticons->menu(), nullptr);
    emoticons->menu()->actions().constLast()->trigger();
    const QString full = start + QStringLiteral("A") + rest;
    EXPECT_EQ(input.toPlainText(), full);
    EXPECT_EQ(input.textCursor().position(), 11);
    // A paste keeps what fits: nothing, here.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    input.paste();
    EXPECT_EQ(input.toPlainText(), full);
    input.undo();
    EXPECT_EQ(input.toPlainText(), start + rest);
    input.redo();

    const size_t from = m_server.lines().size();
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lastSentLine(from).empty(); }, kEventWaitMs));
    EXPECT_NE(lastSentLine(from).find(full.toStdString()), std::string::npos);
}

TEST_F(ChatWindowCommands, APeerSeesOneTypingPeriodPerLineSentWithEitherEnter)
{
    ManualScheduler clock;
    m_chatScheduler = &clock;
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    const size_t from = m_server.lines().size();
    QPlainTextEdit &input = window->Input();
    input.setFocus();
    // A line sent with Enter, another with the keypad's Enter; six seconds after each.
    QTest::keyClicks(&input, QStringLiteral("one"));
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_TRUE(input.toPlainText().isEmpty());
    clock.advance(6000);
    QTest::keyClicks(&input, QStringLiteral("two"));
    QTest::keyClick(&input, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(input.toPlainText().isEmpty());
    clock.advance(6000);
    // A buzz marks the end: whatever the window sent before it has arrived with it.
    window->btn_buzzClick();
    const std::string buzz = "<TEXT>" + StrToBase64("[;DC_QST=GLYF;]") + "</TEXT>";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex(buzz, from) >= 0; }, kEventWaitMs));
    std::vector<std::string> sent;
    for (size_t i = from; i < static_cast<size_t>(lineIndex(buzz, from)); ++i) {
        const std::string line = m_server.line(i);
        if (line.rfind("<TRANS TYPE=\"5\">", 0) == 0)
            sent.push_back(line.substr(line.find("<STATUS>") + 8, 1));
        else if (line.rfind("<TRANS TYPE=\"4\">", 0) == 0)
            sent.push_back("line");
    }
    // "0" after the line and again as the period ends; emptying the input is no typing.
    EXPECT_EQ(sent, (std::vector<std::string>{"1", "line", "0", "0", "1", "line", "0", "0"}));
    m_form.reset();
}

TEST_F(ChatWindowCommands, ViewHistoryShowsAHistoryOfAnySizeWithoutHoldingIt)
{
    // Vera's history is over 34 MB: a long conversation, its first and last lines known.
    const std::string history = TObjConvLines::GetHistoryFile(11);
    ASSERT_TRUE(platform::makeFolders(history.substr(0, history.rfind('/'))));
    {
        std::ofstream file(history, std::ios::binary);
        const std::string filler(30000, 'w');
        const std::string lines[] = {TObjConvLines::FormatHistoryLine(46000.5, "anna", filler) + "\r\n",
                                     TObjConvLines::FormatHistoryLine(46000.5, "Vera", filler) + "\r\n"};
        file << TObjConvLines::FormatHistoryLine(46000.5, "Vera", "the very first line") << "\r\n";
        for (int i = 0; i < 900; ++i)
            file << lines[i % 2];
        file << TObjConvLines::FormatHistoryLine(46001.5, "anna", "the very last line") << "\r\n";
    }
    ASSERT_GT(std::filesystem::file_size(history), size_t(34) << 20);
    FakeShell shell;
    TChatWin *window = openVera("and one more");
    ASSERT_NE(window, nullptr);

    auto *button = window->findChild<QToolButton *>(QStringLiteral("btn_history"));
    ASSERT_NE(button, nullptr);
    PeakHeap peak;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    const size_t held = peak.Above();
    ASSERT_TRUE(shell.waitForCalls(1));
    const std::string page = shell.calls()[0].arguments.at(0);
    // The page is read here in pieces too: only its first and last rows matter.
    std::ifstream file(page, std::ios::binary);
    std::string line;
    std::string first;
    std::string last;
    int rows = 0;
    while (std::getline(file, line)) {
        if (line.find("<td Class=\"TextRow\">") == std::string::npos)
            continue;
        if (rows++ == 0)
            first = line;
        last = line;
    }
    EXPECT_EQ(rows, 903);
    EXPECT_NE(first.find(">the very first line<"), std::string::npos) << first.substr(0, 300);
    EXPECT_NE(last.find(">and one more<"), std::string::npos) << last.substr(0, 300);
    EXPECT_NE(last.find("class=\"NameRow\""), std::string::npos);
    // Nothing near the history's size was held at once.
    if (PeakHeap::Supported())
        EXPECT_LT(held, size_t(8) << 20);
}

// The pixels of a picture in the notice frame's ground and border colours.
std::pair<int, int> noticeFramePixels(const QImage &image)
{
    int ground = 0;
    int border = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            ground += pixel == 0xFAF07E;
            border += pixel == 0x736A05;
        }
    }
    return {ground, border};
}

TEST_F(ChatWindowCommands, NoticesStandInTheYellowFrame)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    // Nothing yellow yet.
    EXPECT_EQ(noticeFramePixels(window->grab().toImage()), std::make_pair(0, 0));

    // Vera goes away, a line of ours is not delivered, a line of hers is too long to keep.
    m_server.sendLine("<TRANS TYPE=\"202\"><UID>11</UID><STATUS>2</STATUS></TRANS>");
    auto *away = window->findChild<QWidget *>(QStringLiteral("pnl_away"));
    ASSERT_NE(away, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return away->isVisible(); }, kEventWaitMs));
    QTest::keyClicks(&window->Input(), QStringLiteral("are you there?"));
    QTest::keyClick(&window->Input(), Qt::Key_Return);
    m_server.sendLine("<TRANS TYPE=\"-4\"><CHANNEL></CHANNEL><DELIVERED>0</DELIVERED></TRANS>");
    const QString failed = text("info_mess_deliver_fail");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->View().toPlainText().contains(failed); }, kEventWaitMs));
    QApplication::processEvents();

    // The strip and the notice in the view show the frame's ground inside its border.
    const auto [stripGround, stripBorder] = noticeFramePixels(away->grab().toImage());
    EXPECT_GT(stripGround, away->width() * 10);
    EXPECT_GT(stripBorder, away->width());
    const int width = window->View().viewport()->width();
    const auto [ground, border] = noticeFramePixels(window->View().viewport()->grab().toImage());
    EXPECT_GT(ground, width * 20);
    EXPECT_GT(border, width);
    EXPECT_TRUE(window->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/chat-notices.png"), "PNG"));

    // A line too long to keep ends in the frame that says so.
    m_server.sendLine(commandLine(11, "Vera", "the start of something long " + std::string(40000, 'x')));
    const QString cut = text("info_line_cut");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->View().toPlainText().contains(cut); }, kEventWaitMs));
    QApplication::processEvents();
    const auto [cutGround, cutBorder] = noticeFramePixels(window->View().viewport()->grab().toImage());
    EXPECT_GT(cutGround, width * 10);
    EXPECT_GT(cutBorder, width);
    EXPECT_TRUE(window->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/chat-line-cut.png"), "PNG"));
}

TEST_F(ChatWindowCommands, TheEmoticonButtonShowsWhetherEmoticonsAreShown)
{
    TChatWin *window = openVera("hi :)");
    ASSERT_NE(window, nullptr);
    auto *button = window->findChild<QToolButton *>(QStringLiteral("btn_emoticons"));
    ASSERT_NE(button, nullptr);
    const auto showsPicture = [&](int number) {
        return button->icon().pixmap(QSize(18, 18)).toImage() == ChatEmoticonPixmap(number).toImage();
    };
    EXPECT_TRUE(showsPicture(0));
    EXPECT_TRUE(window->View().toHtml().contains(QStringLiteral("src=\"0\"")));
    // A click on the button hides them, the next one shows them again.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_FALSE(window->EmoticonsShown());
    EXPECT_TRUE(showsPicture(kChatEmoticonsHidden));
    EXPECT_FALSE(window->View().toHtml().contains(QStringLiteral("src=")));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_TRUE(window->EmoticonsShown());
    EXPECT_TRUE(showsPicture(0));
}

TEST_F(ChatWindowCommands, TheFontButtonChoosesFaceSizeStyleAndColourAndKeepsThem)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    auto *button = window->findChild<QToolButton *>(QStringLiteral("btn_font"));
    ASSERT_NE(button, nullptr);

    // The dialog starts from the input's font (the stored one); cancelled, nothing changes.
    const ChatFont before = window->InputFont();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(m_prompt.fontDialogs().size(), 1u);
    const FakePromptService::FontDialog &asked = m_prompt.fontDialogs()[0];
    EXPECT_EQ(asked.sizes, (std::vector<int>{8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(asked.texts.title, text("cap_font"));
    EXPECT_EQ(asked.texts.colour, text("lbl_font_colour"));
    EXPECT_EQ(asked.initial.family, QString::fromStdString(before.Name));
    EXPECT_EQ(asked.initial.pointSize, before.Size);
    EXPECT_EQ(asked.initial.colour, QColor(Qt::black));
    EXPECT_EQ(window->InputFont().Name, before.Name);
    EXPECT_EQ(window->InputFont().Size, before.Size);

    // Chosen: the input shows it, the five settings keep it and the next line carries it.
    m_prompt.chooseFontAnswer({QStringLiteral("DejaVu Serif"), 12, true, false, QColor(0x80, 0x00, 0x00)});
    QTest::mouseClick(button, Qt::LeftButton);
    const ChatFont font = window->InputFont();
    EXPECT_EQ(font.Name, "DejaVu Serif");
    EXPECT_EQ(font.Size, 12);
    EXPECT_TRUE(font.Bold);
    EXPECT_FALSE(font.Italic);
    EXPECT_EQ(window->Input().font().pointSize(), 12);
    EXPECT_EQ(window->Input().palette().color(QPalette::Text), QColor(0x80, 0x00, 0x00));
    EXPECT_EQ(m_settings->GetImFont(), "DejaVu Serif");
    EXPECT_EQ(m_settings->GetImSize(), 12);
    EXPECT_TRUE(m_settings->GetImBold());
    EXPECT_FALSE(m_settings->GetImItalic());
    EXPECT_EQ(m_settings->GetImColor(), 0x000080); // red in the low byte
    const size_t from = m_server.lines().size();
    QTest::keyClicks(&window->Input(), QStringLiteral("in colour"));
    QTest::keyClick(&window->Input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lastSentLine(from).empty(); }, kEventWaitMs));
    EXPECT_EQ(lastSentLine(from), "<B><FONT FACE=\"DejaVu Serif\" COLOR=\"#800000\"><DIV STYLE=\"font-size: 12pt;\">in "
                                  "colour</DIV></FONT></B>");

    // The next window starts in the kept font, and the dialog from it.
    window->close();
    TChatWin *again = openVeraAgain();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->InputFont().Color, 0x000080u);
    QTest::mouseClick(again->findChild<QToolButton *>(QStringLiteral("btn_font")), Qt::LeftButton);
    EXPECT_EQ(m_prompt.fontDialogs().back().initial.colour, QColor(0x80, 0x00, 0x00));
    EXPECT_EQ(m_prompt.fontDialogs().back().initial.family, "DejaVu Serif");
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

// The words of the history file's lines, newest last.
std::vector<std::string> historyTexts(int32_t uid)
{
    std::vector<std::string> texts;
    std::ifstream file(TObjConvLines::GetHistoryFile(uid));
    for (std::string line; std::getline(file, line);) {
        const size_t text = line.rfind(',') + 1;
        texts.push_back(Base64ToStr(line.substr(text, line.find('\r') - text)));
    }
    return texts;
}

TEST_F(ChatWindowCommands, AFaceNameLeavesTheWordsOfALineAsWritten)
{
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    // The user's font is one of this desktop's, none of the eleven; her line names it.
    m_prompt.chooseFontAnswer({QStringLiteral("DejaVu Sans"), 10, false, false, QColor(Qt::black)});
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("btn_font")), Qt::LeftButton);
    size_t from = m_server.lines().size();
    QTest::keyClicks(&window->Input(), QStringLiteral("I like DejaVu Sans a lot"));
    QTest::keyClick(&window->Input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lastSentLine(from).empty(); }, kEventWaitMs));
    EXPECT_EQ(lastSentLine(from), "<FONT FACE=\"DejaVu Sans\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">I "
                                  "like DejaVu Sans a lot</DIV></FONT>");
    TChatView &view = window->View();
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("I like DejaVu Sans a lot")))
        << view.toPlainText().toStdString();

    // A peer's line in the face "a": every "a" stays, and so does the markup around them.
    m_server.sendLine(commandLine(11, "Vera",
                                  "<FONT FACE=\"a\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 10pt;\">a banana and "
                                  "a <B>bold</B> pear</DIV></FONT>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toPlainText().contains(QStringLiteral("a banana and a bold pear")); },
                                kEventWaitMs))
        << view.toPlainText().toStdString();
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("VERDANA")));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("FONT")));
    QTextCursor banana = view.document()->find(QStringLiteral("banana"));
    ASSERT_FALSE(banana.isNull());
    EXPECT_EQ(banana.charFormat().foreground().color(), QColor(0xFF, 0x00, 0x00));
    EXPECT_GT(view.document()->find(QStringLiteral("bold")).charFormat().fontWeight(), QFont::Normal);

    // A line of the face "a" just within the longest a window keeps is shown whole.
    const std::string head = "<FONT FACE=\"a\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">";
    const std::string tail = " the end</DIV></FONT>";
    m_server.sendLine(
        commandLine(11, "Vera", head + std::string(chatline::kMaxKeptHtml - head.size() - tail.size(), 'a') + tail));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.toPlainText().contains(QStringLiteral("aaa the end")); }, kEventWaitMs));
    EXPECT_FALSE(view.toPlainText().contains(text("info_line_cut")));

    // The history keeps every word as it was written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyTexts(11).size() == 4; }, kEventWaitMs));
    const std::vector<std::string> kept = historyTexts(11);
    EXPECT_NE(kept[1].find(">I like DejaVu Sans a lot<"), std::string::npos) << kept[1];
    EXPECT_NE(kept[2].find(">a banana and a <B>bold</B> pear<"), std::string::npos) << kept[2];
    EXPECT_EQ(kept[3].substr(kept[3].size() - tail.size()), tail);
}

TEST_F(ChatWindowCommands, ADeliveryReportReachesOnlyTheWindowThatSent)
{
    TChatWin *vera = openVera("hi");
    ASSERT_NE(vera, nullptr);
    TMainForm &form = *m_form;
    m_server.sendLine(commandLine(31, "Eve", "hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(31, ""); }, kEventWaitMs));
    TChatWin *eve = form.ChatWindows()->FindChatWin(31, "");
    eve->showNormal();
    QApplication::processEvents();
    const QString failed = text("info_mess_deliver_fail");
    const std::string report = "<TRANS TYPE=\"-4\"><CHANNEL></CHANNEL><DELIVERED>0</DELIVERED></TRANS>";
    const auto send = [&](TChatWin &window, const QString &line) {
        QTest::keyClicks(&window.Input(), line);
        QTest::keyClick(&window.Input(), Qt::Key_Return);
    };

    // Vera's window sent a line, Eve's nothing: only Vera's says it was not delivered.
    send(*vera, QStringLiteral("are you there?"));
    m_server.sendLine(report);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vera->View().toPlainText().contains(failed); }, kEventWaitMs));
    EXPECT_FALSE(eve->View().toPlainText().contains(failed));

    // Eve's window sends after it: the next report is Eve's.
    send(*eve, QStringLiteral("and you?"));
    m_server.sendLine(report);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eve->View().toPlainText().contains(failed); }, kEventWaitMs));
    EXPECT_EQ(vera->View().toPlainText().count(failed), 1);
    EXPECT_EQ(eve->View().toPlainText().count(QStringLiteral("and you?")), 2);
}

TEST_F(ChatWindowCommands, BlockIsDisabledForAParticipantAlreadyBlocked)
{
    TChatWin *window = openVera("hi", commandBuddy(12, "Olle", 1));
    ASSERT_NE(window, nullptr);
    TObjContactList &contacts = *m_form->ContactList();
    // Olle joins the chat; Vera is blocked meanwhile.
    window->Invite(*contacts.FindContact(12));
    ASSERT_TRUE(window->HasUser(12));
    contacts.BlockUser(11, QStringLiteral("Vera"));
    QApplication::processEvents();

    auto *block = window->findChild<QToolButton *>(QStringLiteral("btn_block"));
    QTest::mouseClick(block, Qt::LeftButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMenu *shown : window->findChildren<QMenu *>())
                menu = shown->isVisible() ? shown : menu;
            return menu != nullptr;
        },
        kEventWaitMs));
    std::vector<std::pair<std::string, bool>> items;
    for (QAction *item : menu->actions())
        items.emplace_back(item->text().toStdString(), item->isEnabled());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Olle", true}, {"Vera", false}}));
    // Olle's item blocks him.
    for (QAction *item : menu->actions()) {
        if (item->text() == QStringLiteral("Olle"))
            item->trigger();
    }
    menu->close();
    EXPECT_TRUE(contacts.IsBlocked(12));
}

// The texts of the phone log's time column, top to bottom.
QStringList phoneLogTimes(TfrmPhoneLog &log)
{
    QStringList times;
    auto *list = log.findChild<QTreeWidget *>(QStringLiteral("Log"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        times << list->topLevelItem(i)->text(0);
    return times;
}

TEST_F(ChatWindowCommands, DatesFollowTheLanguageWhereTheyAreShownAndNotWhereTheyAreKept)
{
    const QLocale::Language desktop = QLocale::system().language();
    if (desktop == QLocale::English || desktop == QLocale::Swedish)
        GTEST_SKIP() << "the desktop's own locale writes the dates of its language";
    // Three missed calls whose dates sort as texts otherwise than as times, and a line of
    // Vera's from an earlier chat.
    const std::string folder = platform::dataDir() + "History/";
    ASSERT_TRUE(platform::makeFolders(folder));
    ASSERT_TRUE(platform::writeFileAtomically(folder + "log_4711.dat", "3,2024-03-05 14:03:07,+46701,,,0,0\r\n"
                                                                       "3,2024-10-01 09:15:00,+46702,,,0,0\r\n"
                                                                       "3,2023-12-31 23:59:59,+46703,,,0,0\r\n"));
    ASSERT_TRUE(platform::writeFileAtomically(
        TObjConvLines::GetHistoryFile(11),
        TObjConvLines::FormatHistoryLine(*TObjConvLines::TextToDateTime("2024-03-05 14:03:07"), "Vera", "earlier")
            + "\r\n"));
    TChatWin *window = openVera("hi");
    ASSERT_NE(window, nullptr);
    child<QAction>("mnu_phonelog")->trigger();
    auto *log = qobject_cast<TfrmPhoneLog *>(m_form->DialogRegistry().Find(TMainCalls::kDialogPhoneLog));
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(TfrmPhoneLog::SortColumn(), 0);
    ASSERT_FALSE(TfrmPhoneLog::SortAscending());
    // The time in "Last message received [TIME]".
    const auto lastReceived = [&] {
        const QString shown = window->findChild<QLabel *>(QStringLiteral("lbl_lastReceived"))->text();
        const QString pattern =
            QRegularExpression::escape(text("info_last_received"))
                .replace(QRegularExpression::escape(QStringLiteral("[TIME]")), QStringLiteral("(.+)"));
        return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(shown).captured(1);
    };
    // The heading of the line from history, after its date.
    const auto earlier = [&] {
        return QStringLiteral("] ")
               + ReplacePlaceholder(text("info_says"), QStringLiteral("[USER]"), QStringLiteral("Vera"));
    };

    // English: newest first, by time.
    EXPECT_EQ(phoneLogTimes(*log),
              (QStringList{QStringLiteral("10/1/24 9:15:00 AM"), QStringLiteral("3/5/24 2:03:07 PM"),
                           QStringLiteral("12/31/23 11:59:59 PM")}));
    EXPECT_TRUE(window->View().toPlainText().contains(QStringLiteral("[3/5/24 2:03:07 PM") + earlier()))
        << window->View().toPlainText().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d\\d \\d{1,2}:\\d\\d:\\d\\d [AP]M$"))
                    .match(lastReceived())
                    .hasMatch())
        << lastReceived().toStdString();

    // Swedish, in the windows already open; a click on the column sorts oldest first.
    child<QAction>("mnu_lang2")->trigger();
    ASSERT_EQ(m_lang.ActiveLanguage(), TLangMod::kSwedish);
    EXPECT_EQ(phoneLogTimes(*log),
              (QStringList{QStringLiteral("2024-10-01 09:15:00"), QStringLiteral("2024-03-05 14:03:07"),
                           QStringLiteral("2023-12-31 23:59:59")}));
    emit log->findChild<QTreeWidget *>(QStringLiteral("Log"))->header()->sectionClicked(0);
    EXPECT_EQ(phoneLogTimes(*log),
              (QStringList{QStringLiteral("2023-12-31 23:59:59"), QStringLiteral("2024-03-05 14:03:07"),
                           QStringLiteral("2024-10-01 09:15:00")}));
    EXPECT_TRUE(window->View().toPlainText().contains(QStringLiteral("[2024-03-05 14:03:07") + earlier()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(lastReceived())
                    .hasMatch())
        << lastReceived().toStdString();
    // Back in English the ascending sort holds too.
    child<QAction>("mnu_lang1")->trigger();
    EXPECT_EQ(phoneLogTimes(*log),
              (QStringList{QStringLiteral("12/31/23 11:59:59 PM"), QStringLiteral("3/5/24 2:03:07 PM"),
                           QStringLiteral("10/1/24 9:15:00 AM")}));
    // The sort outlives the window: back to the start for the other tests.
    emit log->findChild<QTreeWidget *>(QStringLiteral("Log"))->header()->sectionClicked(0);
    log->close();

    // The files keep their own format, whatever the language.
    const std::vector<std::string> history = [] {
        std::vector<std::string> lines;
        std::ifstream file(TObjConvLines::GetHistoryFile(11));
        for (std::string line; std::getline(file, line);)
            lines.push_back(line.substr(0, line.find(',')));
        return lines;
    }();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], "2024-03-05 14:03:07");
    EXPECT_TRUE(TObjConvLines::TextToDateTime(history[1]).has_value()) << history[1];
}

} // namespace

// Chats end to end: a window logs in at the scripted server, the messages kept while it
// was offline open a chat window, a live line opens another one minimised and is shown
// escaped, the user's line goes out enciphered and lands in the history, an invitation
// turns the window into a channel, lines of megabytes keep only their start, and so do
// the names of megabytes that peers and lists bring; a picture of the chat window lands
// in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ChatModel.h"
#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "contacts/list/ObjPending.h"
#include "contacts/list/ObjUserBlock.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEventTag.h"
#include "core/protocol/TransParser.h"
#include "core/text/AesText.h"
#include "platform/FileIo.h"
#include "tests/support/ThreadCpu.h"
#include "tests/support/Waits.h"
#include "ui/calls/CallController.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_FileTrans.h"
#include "ui/main/MainTransfers.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/ZelvoChatSession.h"
#include "ui/widgets/ZelvoUserPanel.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <fstream>
#include <vector>

namespace {

std::string chatBuddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>" + std::to_string(status)
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

// The fields of a chat line from uid, its HTML enciphered with the service's key.
std::string chatFields(int uid, const std::string &name, const std::string &html, const std::string &channel = "")
{
    return "<CHANNEL>" + channel + "</CHANNEL><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><STATUS>1</STATUS><AGE>30</AGE><GENDER>1</GENDER><TEXT>"
           + StrToBase64(AesEncryptText("pomtu", html)) + "</TEXT>";
}

int countHistoryLines(const std::string &path)
{
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

// The window that a one-to-one line from uid opened, brought up; none when none opened.
TChatWin *showChatOpenedBy(TMainForm &form, ScriptedServer &server, int uid, const std::string &line)
{
    server.sendLine(line);
    if (!QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(uid, ""); }, kEventWaitMs))
        return nullptr;
    TChatWin *window = form.ChatWindows()->FindChatWin(uid, "");
    window->showNormal();
    return window;
}

// The longest pause the oversized-input tests allow the window's loop, in the main thread's
// CPU time. A line or name of megabytes taken whole held it for a minute (lines) or 13 s
// (names); cut where they enter, they cost a few hundred milliseconds in the sanitizer
// build, which runs several times slower than the one users run, and more on a machine
// whose cores and memory the other suites share.
constexpr double kLongestSanitizedPauseMs = 2000.0;

// The longest the window's loop went without giving a short timer its turn, from now on.
// It is measured in the main thread's CPU time (the window, its socket and the test's
// server all run on it): the wall clock would also count the time a loaded machine ran
// other programs.
class LoopPauses {
public:
    LoopPauses()
    {
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double now = ThreadCpuMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }
    double Longest() const { return m_longest; }

private:
    QTimer m_tick;
    double m_last = ThreadCpuMs();
    double m_longest = 0;
};

TEST_F(MainFormTest, ChatEndToEnd)
{
    answerLogins();
    m_server.answer("TYPE=\"3\"",
                    {"<TRANS TYPE=\"-3\">" + chatBuddy(11, "Vera", 1) + chatBuddy(12, "Olle", 1) + "</TRANS>"});
    m_server.answer("TYPE=\"490\"", {"<TRANS TYPE=\"-490\"><ENTRY>" + chatFields(12, "Olle", "<B>kept for you</B>")
                                     + "</ENTRY></TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());

    // The stored message opens Olle's window, minimised, then the server hears they arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(12, ""); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"491\"></TRANS>") >= 0; }, kEventWaitMs));
    EXPECT_LT(lineIndex("<TRANS TYPE=\"150\"><ITYPE>7</ITYPE><UID>12</UID><CHANNEL></CHANNEL></TRANS>"),
              lineIndex("<TRANS TYPE=\"491\"></TRANS>"));
    TChatWin *olle = form.ChatWindows()->FindChatWin(12, "");
    ASSERT_NE(olle, nullptr);
    EXPECT_TRUE(olle->isMinimized());
    EXPECT_TRUE(olle->View().toPlainText().contains(QStringLiteral("kept for you")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));

    // A live line from Vera: its own window, minimised; the script is shown as text.
    const std::string line = "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">hi "
                             "<script>x()</script> :)</DIV></FONT>";
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(11, "Vera", line) + "</TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs));
    TChatWin *vera = form.ChatWindows()->FindChatWin(11, "");
    ASSERT_NE(vera, nullptr);
    EXPECT_NE(vera, olle);
    EXPECT_TRUE(vera->isMinimized());
    EXPECT_TRUE(vera->View().toPlainText().contains(QStringLiteral("hi <script>x()</script>")));
    EXPECT_TRUE(vera->View().toHtml().contains(QStringLiteral("src=\"0\"")));
    EXPECT_EQ(form.ChatWindows()->Windows().size(), 2u);

    // The user answers: exactly this line goes out, and both lines are in Vera's history.
    vera->showNormal();
    size_t from = m_server.lines().size();
    vera->Input().setPlainText(QStringLiteral("hello <you>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"5\">", from) >= 0; }, kEventWaitMs));
    EXPECT_EQ(m_server.line(static_cast<size_t>(lineIndex("<TRANS TYPE=\"5\">", from))),
              "<TRANS TYPE=\"5\"><CHANNEL></CHANNEL><UID>11</UID><STATUS>1</STATUS></TRANS>");
    vera->SendInput();
    const std::string sent =
        "<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>11</UID><TEXT>"
        + StrToBase64(AesEncryptText("pomtu", chatline::BuildLineHtml("hello <you>", vera->InputFont())))
        + "</TEXT></TRANS>";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"4\">", from) >= 0; }, kEventWaitMs));
    EXPECT_EQ(m_server.line(static_cast<size_t>(lineIndex("<TRANS TYPE=\"4\">", from))), sent);
    EXPECT_TRUE(vera->Input().toPlainText().isEmpty());
    EXPECT_EQ(countHistoryLines(TObjConvLines::GetHistoryFile(11)), 2);

    // Vera's window invites Olle: everyone hears of him and he hears of Vera.
    from = m_server.lines().size();
    Contact olleContact = *form.ContactList()->FindContact(12);
    vera->Invite(olleContact);
    EXPECT_FALSE(vera->ChannelID().empty());
    EXPECT_TRUE(vera->ChatSession().HasUser(12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<ADDED_USER>11</ADDED_USER>", from) >= 0; }, kEventWaitMs));
    EXPECT_GE(lineIndex("<ITYPE>6</ITYPE><UID>11</UID><ADDED_BY>4711</ADDED_BY>", from), 0);
    EXPECT_GE(lineIndex("<ITYPE>6</ITYPE><UID>12</UID><ADDED_BY>4711</ADDED_BY>", from), 0);
    // The registry finds the window by its channel now, no longer as Vera's one-to-one chat.
    const std::string channel = vera->ChannelID();
    EXPECT_EQ(form.ChatWindows()->FindChatWin(12, channel), vera);
    EXPECT_EQ(form.ChatWindows()->FindChatWin(11, ""), nullptr);
    EXPECT_TRUE(form.ChatWindows()->AnyChatWinHasUser(12));
    // A channel line (with TYPE) reaches the channel's window, not Olle's one-to-one one.
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(12, "Olle", "in the channel", channel)
                      + "<TYPE>1</TYPE></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vera->View().toPlainText().contains(QStringLiteral("in the channel")); },
                                kEventWaitMs));
    EXPECT_FALSE(olle->View().toPlainText().contains(QStringLiteral("in the channel")));
    // Olle types in the channel; then he leaves and the window is one to one again.
    m_server.sendLine("<TRANS TYPE=\"5\"><CHANNEL>" + channel + "</CHANNEL><UID>12</UID><STATUS>1</STATUS></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vera->ChatSession().FindPanel(12)->Typing(); }, kEventWaitMs));
    vera->resize(620, 480);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(vera->grab().save(folder + QStringLiteral("/chat-window.png"), "PNG"));
    m_server.sendLine("<TRANS TYPE=\"150\"><ITYPE>8</ITYPE><UID>12</UID><CHANNEL>" + channel
                      + "</CHANNEL><USER_LEFT>12</USER_LEFT></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vera->ChannelID().empty(); }, kEventWaitMs));
    EXPECT_FALSE(vera->ChatSession().HasUser(12));

    // Closing takes the window out of the registry; the alert's link opens it again, for a
    // contact only.
    vera->close();
    EXPECT_FALSE(form.ChatWindows()->HasChatWin(11, ""));
    emit form.Alerts().Popup().linkClicked(1, 11, QString());
    EXPECT_TRUE(form.ChatWindows()->HasChatWin(11, ""));
    emit form.Alerts().Popup().linkClicked(1, 99, QString());
    EXPECT_FALSE(form.ChatWindows()->HasChatWin(99, ""));
    // Going offline closes every chat window.
    m_comm->Disconnect();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(form.ChatWindows()->Windows().empty());
}

TEST_F(MainFormTest, ChatLinesFromBlockedOrUnknownUsers)
{
    answerLogins();
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + chatBuddy(11, "Vera", 1) + "</TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    // A channel line for no open window goes nowhere; a stranger's one-to-one line opens one.
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(30, "x", "a") + "<TYPE>1</TYPE></TRANS>");
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(31, "y", "b") + "</TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(31, ""); }, kEventWaitMs));
    EXPECT_FALSE(form.ChatWindows()->HasChatWin(30, ""));
    // A blocked user's line is dropped while no window lists him.
    form.ContactList()->BlockUser(11, QStringLiteral("Vera"));
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(11, "Vera", "c") + "</TRANS>");
    m_server.sendLine("<TRANS TYPE=\"4\">" + chatFields(32, "z", "d") + "</TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(32, ""); }, kEventWaitMs));
    EXPECT_FALSE(form.ChatWindows()->HasChatWin(11, ""));
}

TEST_F(MainFormTest, AChatFloodLeavesTheWindowAnswering)
{
    answerLogins();
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + chatBuddy(11, "Vera", 1) + "</TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    const auto chatLine = [](int n) {
        return "<TRANS TYPE=\"4\">" + chatFields(11, "Vera", "<B>line " + std::to_string(n) + " end</B>") + "</TRANS>";
    };
    TChatWin *vera = showChatOpenedBy(form, m_server, 11, chatLine(0));
    ASSERT_NE(vera, nullptr);

    // A thousand lines in one burst, among them one that claims more than it carries.
    constexpr int kLines = 1000;
    std::string claiming = AesEncryptText("pomtu", "<B>GARBLED</B>");
    claiming[1] = '\x01';
    std::string flood;
    for (int n = 1; n < kLines; ++n) {
        flood += chatLine(n) + "\n";
        if (n == kLines / 2)
            flood += "<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>11</UID><USERNAME>" + StrToBase64("Vera")
                     + "</USERNAME><TEXT>" + StrToBase64(claiming) + "</TEXT></TRANS>\n";
    }
    // The window keeps answering: a short timer gets its turn all along.
    LoopPauses pauses;
    m_server.sendRaw(flood);
    const std::string last = "line " + std::to_string(kLines - 1) + " end";
    // The view shows lines that come faster than it can show them together.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return vera->View().document()->lastBlock().text().contains(QString::fromStdString(last)); }, 120000));
    EXPECT_LT(pauses.Longest(), 500.0);

    // The newest lines are shown, the oldest went from the window but not from the history.
    const QString shown = vera->View().toPlainText();
    EXPECT_EQ(vera->View().LineCount(), TChatModel::kShownLines);
    EXPECT_EQ(vera->Model().Lines().LineCount(), TChatModel::kShownLines);
    EXPECT_TRUE(shown.contains(QStringLiteral("line %1 end").arg(kLines - TChatModel::kShownLines)));
    EXPECT_FALSE(shown.contains(QStringLiteral("line %1 end").arg(kLines - TChatModel::kShownLines - 1)));
    EXPECT_FALSE(shown.contains(QStringLiteral("GARBLED")));
    // Every line reaches the history, the last ones a moment after they are shown.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return countHistoryLines(TObjConvLines::GetHistoryFile(11)) == kLines; }, kEventWaitMs));
}

TEST_F(MainFormTest, OversizedChatLinesKeepTheirStartAndTheWindowAnswering)
{
    answerLogins();
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + chatBuddy(11, "Vera", 1) + "</TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    TChatWin *vera =
        showChatOpenedBy(form, m_server, 11, "<TRANS TYPE=\"4\">" + chatFields(11, "Vera", "hello") + "</TRANS>");
    ASSERT_NE(vera, nullptr);

    // Three lines of 4 MB each in a row, nothing anyone types.
    std::string body = "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">start";
    while (body.size() < (size_t(4) << 20))
        body += " many <B>words</B>";
    const std::string line = "<TRANS TYPE=\"4\">" + chatFields(11, "Vera", body + "</DIV></FONT>") + "</TRANS>\n";
    LoopPauses pauses;
    m_server.sendRaw(line + line + line);
    const std::string history = TObjConvLines::GetHistoryFile(11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return countHistoryLines(history) == 4; }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vera->View().LineCount() == 4; }, kEventWaitMs));
    EXPECT_LT(pauses.Longest(), kLongestSanitizedPauseMs);

    // Each shows its start and says it was cut; the window keeps no more than that.
    const QString mark = QStringLiteral("(This message was too long: only its start is shown.)");
    const QString shown = vera->View().toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("start many words many words")), 3);
    EXPECT_EQ(shown.count(mark), 3);
    const TObjConvLines &lines = vera->Model().Lines();
    ASSERT_EQ(lines.LineCount(), 4);
    std::ifstream file(history);
    std::vector<std::string> written;
    for (std::string entry; std::getline(file, entry);)
        written.push_back(Base64ToStr(entry.substr(entry.rfind(',') + 1, entry.find('\r') - entry.rfind(',') - 1)));
    ASSERT_EQ(written.size(), 4u);
    for (int i = 1; i < 4; ++i) {
        const std::string &kept = lines.GetLine(i)->Text;
        EXPECT_LE(kept.size(), chatline::kMaxKeptHtml + chatline::NoticeFrame(mark.toStdString()).size());
        EXPECT_EQ(kept.rfind("<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">start many", 0),
                  0u);
        // The history holds the same: the start and the mark.
        EXPECT_EQ(written[static_cast<size_t>(i)], kept);
    }
    EXPECT_NE(written[3].find(mark.toStdString()), std::string::npos);
}

TEST_F(MainFormTest, NamesOfMegabytesKeepTheirStartWhereverTheyComeIn)
{
    const std::string huge = "Mallory" + std::string(size_t(3) << 20, 'm');
    const std::string name = StrToBase64(huge);
    const auto user = [&](int uid) {
        return "<USER><UID>" + std::to_string(uid) + "</UID><USERNAME>" + name
               + "</USERNAME><AGE>30</AGE><GENDER>1</GENDER></USER>";
    };
    answerLogins();
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + chatBuddy(11, huge, 1) + "</TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    TObjContactList &contacts = *form.ContactList();

    // In one burst: a request, the blocked list, a stored message, a chat line, a file offer
    // and a call, each from a user with a name of megabytes.
    std::string offer = directOfferLine("25", "S1", "10");
    offer.replace(offer.find(StrToBase64("bob")), StrToBase64("bob").size(), name);
    std::string call;
    for (int32_t type = -1000; type <= 1000 && call.empty(); ++type) {
        if (TTransParser::EventIdForType(type) == EventId::kIncomingUserCall)
            call = "<TRANS TYPE=\"" + std::to_string(type) + "\"><USERNAME>" + name
                   + "</USERNAME><UID>26</UID><AGE>30</AGE><GENDER>1</GENDER><STATUS>1</STATUS></TRANS>";
    }
    ASSERT_FALSE(call.empty());
    const std::string burst = "<TRANS TYPE=\"207\">" + user(21) + "</TRANS>\n<TRANS TYPE=\"-60\">" + user(22)
                              + "</TRANS>\n<TRANS TYPE=\"-490\"><ENTRY>" + chatFields(23, huge, "kept for you")
                              + "</ENTRY></TRANS>\n<TRANS TYPE=\"4\">" + chatFields(24, huge, "hello") + "</TRANS>\n"
                              + offer + "\n" + call + "\n";
    LoopPauses pauses;
    m_server.sendRaw(burst);
    TChatWindows &chats = *form.ChatWindows();
    TMainTransfers &transfers = *form.Transfers();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return contacts.Pending().Count() == 1 && !contacts.UserBlock().Items().empty() && chats.HasChatWin(23, "")
                   && chats.HasChatWin(24, "") && transfers.DirectReceiveWindows().size() == 1
                   && form.Calls()->Call().contact;
        },
        60000));
    // The window kept answering.
    EXPECT_LT(pauses.Longest(), kLongestSanitizedPauseMs);

    // Each name keeps its start; the history rows are small.
    const std::string kept = huge.substr(0, kMaxNameBytes);
    EXPECT_EQ(contacts.FindContact(11)->Username.toStdString(), kept);
    EXPECT_EQ(contacts.Pending().Items()[0].Username.toStdString(), kept);
    EXPECT_EQ(contacts.UserBlock().Items()[0].Username.toStdString(), kept);
    for (const int uid : {23, 24}) {
        TChatWin *window = chats.FindChatWin(uid, "");
        EXPECT_EQ(window->Model().ParticipantName(uid), kept);
        EXPECT_EQ(window->Model().Lines().LineName(window->Model().Lines().LineCount() - 1), kept);
        EXPECT_LT(window->windowTitle().size(), 1000);
        const std::string history = TObjConvLines::GetHistoryFile(uid);
        ASSERT_TRUE(QTest::qWaitFor([&] { return countHistoryLines(history) == 1; }, kEventWaitMs));
        EXPECT_LT(platform::readFile(history).value_or("").size(), 1000u);
    }
    EXPECT_TRUE(transfers.DirectReceiveWindows()[0]->lbl_info->text().startsWith(QString::fromStdString(kept)));
    EXPECT_LT(transfers.DirectReceiveWindows()[0]->lbl_info->text().size(), 1000);
    EXPECT_EQ(form.Calls()->Call().contact->Username, kept);
}

} // namespace

// A Swedish user's text through the real windows and the scripted server: the euro sign,
// the typographic quotes, the dash and "…" are single bytes of the code page on the wire
// and in the history, and come back as typed; a chat line reads as it was sent after the
// window is opened again and on the "View history" page, "<" and ">" included; a password
// with "€" signs in with the digest of its 0x80 byte; an SMS and a phonebook entry's name
// keep theirs; a channel topic and an invited user's name that one copy of the program
// sends read the same in another.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "core/text/AesText.h"
#include "core/text/ShownDateTime.h"
#include "platform/FileIo.h"
#include "platform/OfferedName.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ManualScheduler.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_Login.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_chatTopic.h"
#include "ui/main/MainPhonebook.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/ZelvoChatSession.h"
#include "ui/widgets/ZelvoUserPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <regex>
#include <string>
#include <vector>

namespace {

// What the user typed, one key at a time, each with its character as the key's text (the
// test library's own typing knows Latin-1 only).
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The value of a field of a line the client sent.
std::string field(const std::string &line, const std::string &name)
{
    const size_t start = line.find("<" + name + ">");
    if (start == std::string::npos)
        return {};
    const size_t from = start + name.size() + 2;
    return line.substr(from, line.find("</" + name + ">", from) - from);
}

const QString kTyped = QStringLiteral("€ „quoted“ – …");
const std::string kTypedBytes = "\x80 \x84quoted\x93 \x96 \x85";

class CodePageTextTest : public MainFormTest {
protected:
    // Logged in with Vera (11, "Vera €") online.
    TMainForm &logInWithVera()
    {
        answerLogins();
        m_server.answer("TYPE=\"3\"",
                        {"<TRANS TYPE=\"-3\"><BUDDY><UID>11</UID><USERNAME>" + StrToBase64(Latin1ToUtf8("Vera \x80"))
                         + "</USERNAME><DISPLAY></DISPLAY><STATUS>1</STATUS><GENDER>2</GENDER><AGE>30</AGE>"
                           "</BUDDY></TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
        return form;
    }

    // A picture of the window in the build folder.
    static void shoot(QWidget &window, const QString &name)
    {
        const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') + name, "PNG")) << name.toStdString();
    }

    // The HTML of the last chat line the client sent from a point on, deciphered.
    std::string sentLine(size_t from)
    {
        int at = -1;
        for (int i = lineIndex("<TRANS TYPE=\"4\">", from); i >= 0; i = lineIndex("<TRANS TYPE=\"4\">", i + 1))
            at = i;
        return at < 0 ? std::string()
                      : AesDecryptText("pomtu", Base64ToStr(field(m_server.line(static_cast<size_t>(at)), "TEXT")));
    }
};

TEST_F(CodePageTextTest, ChatLinesKeepTheirTextThroughSendingReopeningAndTheHistoryPage)
{
    ManualScheduler clock;
    m_chatScheduler = &clock;
    FakeShell shell;
    TMainForm &form = logInWithVera();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(form.ContactList()->ContactIndex(11).data().toString().contains(QStringLiteral("Vera €")));

    // Vera writes with the code page's characters; her name comes with the line.
    m_server.sendLine("<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>11</UID><USERNAME>" + StrToBase64("Vera \x80")
                      + "</USERNAME><STATUS>1</STATUS><AGE>30</AGE><GENDER>2</GENDER><TEXT>"
                      + StrToBase64(AesEncryptText("pomtu", "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV "
                                                            "STYLE=\"font-size: 10pt;\">pris 5 \x80, \x84"
                                                            "bra\x93 \x97 ok\x85</DIV></FONT>"))
                      + "</TEXT></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs));
    TChatWin *window = form.ChatWindows()->FindChatWin(11, "");
    window->showNormal();
    EXPECT_TRUE(window->View().toPlainText().contains(QStringLiteral("pris 5 €, „bra“ — ok…")))
        << window->View().toPlainText().toStdString();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Vera €"))) << window->windowTitle().toStdString();

    // The user answers twice, typing and pressing Enter.
    const size_t from = m_server.lines().size();
    QPlainTextEdit &input = window->Input();
    input.setFocus();
    type(&input, kTyped);
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sentLine(from).empty(); }, kEventWaitMs));
    EXPECT_NE(sentLine(from).find(">" + kTypedBytes + "</DIV>"), std::string::npos) << sentLine(from);
    clock.advance(1100); // the send lock
    type(&input, QStringLiteral("om a<b och c>d: ok"));
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentLine(from).find("om a&lt;b och c&gt;d: ok") != std::string::npos; },
                                kEventWaitMs))
        << sentLine(from);
    EXPECT_TRUE(window->View().toPlainText().contains(kTyped));
    EXPECT_TRUE(window->View().toPlainText().contains(QStringLiteral("om a<b och c>d: ok")));

    // Closed and opened again from the contact list ("Send message" on Vera's row), the
    // window shows the lines from its history as they were written.
    window->close();
    ASSERT_FALSE(form.ChatWindows()->HasChatWin(11, ""));
    form.resize(320, 480);
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
    QApplication::processEvents();
    auto *tree = child<QTreeView>("Buddies");
    const QRect row = tree->visualRect(form.ContactList()->ContactIndex(11));
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(row.left() + 22, row.center().y()));
    auto *popup = child<QMenu>("MainPopup");
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(child<QAction>("pop_SendMess")->text().contains(QStringLiteral("Vera €")));
    child<QAction>("pop_SendMess")->trigger();
    popup->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ChatWindows()->HasChatWin(11, ""); }, kEventWaitMs));
    window = form.ChatWindows()->FindChatWin(11, "");
    const QString reopened = window->View().toPlainText();
    EXPECT_TRUE(reopened.contains(QStringLiteral("pris 5 €, „bra“ — ok…"))) << reopened.toStdString();
    EXPECT_TRUE(reopened.contains(kTyped)) << reopened.toStdString();
    EXPECT_TRUE(reopened.contains(QStringLiteral("om a<b och c>d: ok"))) << reopened.toStdString();

    // "View history": a UTF-8 page that reads the same.
    auto *history = window->findChild<QToolButton *>(QStringLiteral("btn_history"));
    ASSERT_NE(history, nullptr);
    QTest::mouseClick(history, Qt::LeftButton, {}, QPoint(4, history->height() / 2));
    ASSERT_TRUE(shell.waitForCalls(1));
    const std::string page = platform::readFile(shell.calls()[0].arguments.at(0)).value_or("");
    EXPECT_TRUE(platform::isUtf8(page));
    QTextBrowser browser;
    browser.setHtml(QString::fromUtf8(page));
    const QString shown = browser.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Vera €"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("pris 5 €, „bra“ — ok…"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(kTyped)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("om a<b och c>d: ok"))) << shown.toStdString();
    // Its dates read as the window shows them; the history keeps its fixed form.
    const std::string kept = platform::readFile(m_settings->GetHistoryFile(11)).value_or("");
    int dates = 0;
    for (size_t start = 0, end; (end = kept.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::optional<HistoryEntry> entry = TObjConvLines::ParseHistoryLine(kept.substr(start, end - start));
        ASSERT_TRUE(entry.has_value());
        const QString date = ShownDateTime(entry->DateTime);
        EXPECT_TRUE(reopened.contains(QLatin1Char('[') + date + QLatin1Char(']'))) << date.toStdString();
        EXPECT_TRUE(shown.contains(date + QStringLiteral(" \u2013 "))) << date.toStdString();
        ++dates;
    }
    EXPECT_EQ(dates, 3);
    EXPECT_TRUE(std::regex_search(kept, std::regex("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},")));
    EXPECT_FALSE(std::regex_search(page, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}"))) << page;
    browser.resize(480, 300);
    shoot(browser, QStringLiteral("history-page-en.png"));
}

TEST_F(CodePageTextTest, APasswordWithTheEuroSignSignsInWithTheDigestOfItsByte)
{
    answerLogins();
    // The hello's RAND is 12345; the euro sign is the byte 0x80.
    const std::string pass = "<PASS>" + StrToBase64(Latin1ToUtf8(ChallengeAnswer(12345, "pw\x80"))) + "</PASS>";
    const auto signIns = [&] {
        int count = 0;
        for (int i = lineIndex(pass); i >= 0; i = lineIndex(pass, static_cast<size_t>(i) + 1))
            ++count;
        return count;
    };
    const std::vector<std::string> hostOnly = {"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port())};

    // Typed into the login dialog, with "Save password".
    start(hostOnly);
    QTimer::singleShot(0, m_form.get(), [] {
        auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The dialog sets itself up as it shows: act after that.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QLineEdit *>(QStringLiteral("edt_username"))->setText(QStringLiteral("anna"));
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("edt_password"));
            password->clear();
            type(password, QStringLiteral("pw€"));
            dialog->findChild<QCheckBox *>(QStringLiteral("save_pwd"))->setChecked(true);
            dialog->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
        });
    });
    child<QPushButton>("btn_login")->click();
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_EQ(signIns(), 1);

    // The stored password signs in by itself next time, with the same digest.
    m_form->tray_pop_leaveClick();
    start(hostOnly);
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_EQ(signIns(), 2);

    // So does one given on the command line, which the desktop hands over in UTF-8.
    start(serverArguments("anna", "pw\xe2\x82\xac"));
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_EQ(signIns(), 3);
}

TEST_F(CodePageTextTest, AnSmsKeepsTheCodePagesCharacters)
{
    logInWithVera();
    ASSERT_FALSE(HasFailure());
    child<QAction>("mnu_sms")->trigger();
    const auto dialogs = m_form->findChildren<TfrmSendSMS *>();
    ASSERT_EQ(dialogs.size(), 1);
    TfrmSendSMS &sms = *dialogs[0];
    type(sms.findChild<QLineEdit *>(QStringLiteral("edt_nr")), QStringLiteral("+46701"));
    type(sms.findChild<QPlainTextEdit *>(QStringLiteral("fld_sms")), QStringLiteral("Pris: 5 € – „ok“"));
    const size_t from = m_server.lines().size();
    sms.findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"122\">", from) >= 0; }, kEventWaitMs));
    EXPECT_EQ(field(m_server.line(static_cast<size_t>(lineIndex("<TRANS TYPE=\"122\">", from))), "MESSAGE"),
              StrToBase64("Pris: 5 \x80 \x96 \x84ok\x93"));
}

TEST_F(CodePageTextTest, APhonebookEntrysNameTravelsInTheCodePageAndIsListedAsTyped)
{
    answerLogins();
    m_server.answer("<TRANS TYPE=\"511\">",
                    {"<TRANS TYPE=\"-511\"><ENTRY ID=\"3\" UID=\"0\">"
                     + StrToBase64(Latin1ToUtf8(Latin1ToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>"
                                                             "<FileAs>Caf\xe9 \x80 \x84Stj\xe4rnan\x93</FileAs>"
                                                             "</contact>")))
                     + "</ENTRY></TRANS>"});
    // Every new entry is accepted as entry 40.
    m_server.onLine([this](const ScriptedServer::Line &line) {
        const std::string head = "<TRANS TYPE=\"513\" ID=\"";
        if (line.text.rfind(head, 0) != 0)
            return;
        const std::string id = line.text.substr(head.size(), line.text.find('"', head.size()) - head.size());
        m_server.sendLine("<TRANS TYPE=\"-513\" ID=\"" + id + "\"><ID>40</ID><SUCCESS>1</SUCCESS></TRANS>");
    });
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 1; }, kEventWaitMs));
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("Café € „Stjärnan“"));

    // A new entry typed in the editor.
    child<QAction>("mnu_pb_add")->trigger();
    ASSERT_EQ(form.findChildren<TAddWContact *>().size(), 1);
    TAddWContact &editor = *form.findChildren<TAddWContact *>()[0];
    type(editor.Edit("first_name"), QStringLiteral("Åsa"));
    type(editor.Edit("last_name"), QStringLiteral("Öberg – €"));
    const size_t from = m_server.lines().size();
    editor.OkButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"513\"", from) >= 0; }, kEventWaitMs));
    const std::string upload = m_server.line(static_cast<size_t>(lineIndex("<TRANS TYPE=\"513\"", from)));
    const size_t start = upload.find("<ENTRY UID=\"0\">") + 15;
    const std::string xml =
        Utf8ToLatin1(Utf8ToLatin1(Base64ToStr(upload.substr(start, upload.find('<', start) - start))));
    EXPECT_NE(xml.find("<FirstName>\xc5sa</FirstName>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<LastName>" + std::string(1, '\xd6') + "berg \x96 \x80</LastName>"), std::string::npos) << xml;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == 2; }, kEventWaitMs));
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        names << view->model()->index(row, 0).data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("Åsa Öberg – €"))) << names.join(QLatin1Char('|')).toStdString();

    // Opened again, the editor shows the name as it was typed.
    form.Phonebook().ShowEntry(nullptr, 40);
    const auto editors = form.findChildren<TAddWContact *>();
    ASSERT_FALSE(editors.empty());
    EXPECT_EQ(editors.back()->Edit("last_name")->text(), QStringLiteral("Öberg – €"));
}

// Two copies of this program on the scripted server, which relays what one client sends
// another (TRANS 150) with the sender's id in UID, as the service does: anna (4711) in the
// fixture's window, bob (4712) in a second one. Anna's list holds bob and Åsa (4713), who
// is signed in nowhere here: what goes to her goes nowhere.
class TwoClientsTest : public CodePageTextTest {
protected:
    static constexpr int kAnna = 4711;
    static constexpr int kBob = 4712;
    static constexpr int kAsa = 4713;

    TwoClientsTest()
    {
        m_server.greet({helloLine()});
        m_server.onLine([this](const ScriptedServer::Line &line) { serverLine(line); });
    }
    ~TwoClientsTest() override
    {
        m_bob.reset();
        m_bobSettings.reset();
    }

    static std::string buddy(int uid, const std::string &name)
    {
        return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(Latin1ToUtf8(name))
               + "</USERNAME><DISPLAY></DISPLAY><STATUS>1</STATUS><GENDER>2</GENDER><AGE>30</AGE></BUDDY>";
    }

    void serverLine(const ScriptedServer::Line &line)
    {
        const bool fromBob = line.connection == m_bobConnection;
        if (line.text.rfind("<TRANS TYPE=\"1\">", 0) == 0) {
            const bool bob = line.text.find("<NAME>" + StrToBase64("bob") + "</NAME>") != std::string::npos;
            (bob ? m_bobConnection : m_annaConnection) = line.connection;
            m_server.sendLine(loginReplyLine(200, bob ? "bob" : "anna", bob ? kBob : kAnna), line.connection);
        } else if (line.text.rfind("<TRANS TYPE=\"3\">", 0) == 0) {
            m_server.sendLine("<TRANS TYPE=\"-3\">"
                                  + (fromBob ? buddy(kAnna, "anna") : buddy(kBob, "bob") + buddy(kAsa, "\xC5sa"))
                                  + "</TRANS>",
                              line.connection);
        } else if (line.text.rfind("<TRANS TYPE=\"150\">", 0) == 0) {
            static const std::regex uid("<UID>(-?[0-9]+)</UID>");
            std::smatch to;
            if (!std::regex_search(line.text, to, uid))
                return;
            const int recipient = std::stoi(to[1].str());
            const int connection = recipient == kAnna ? m_annaConnection : recipient == kBob ? m_bobConnection : -1;
            if (connection >= 0)
                m_server.sendLine(std::regex_replace(line.text, uid,
                                                     "<UID>" + std::to_string(fromBob ? kBob : kAnna) + "</UID>",
                                                     std::regex_constants::format_first_only),
                                  connection);
        }
    }

    // Anna's window and bob's, both signed in with their lists.
    void startBoth()
    {
        start(serverArguments("anna", "pw"));
        ASSERT_TRUE(waitLoggedIn());
        TMainForm::Options options = this->options(serverArguments("bob", "pw"));
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        m_bobSettings = std::make_unique<TObjPersistent>(store);
        options.settings = m_bobSettings.get();
        m_bob = std::make_unique<TMainForm>(m_lang, std::move(options));
        m_bob->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_bob->SetResourceFile(platform::programDir() + "resdata.zlr");
        m_bob->show();
        for (TMainForm *form : {m_form.get(), m_bob.get()})
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return form->LoggedIn() && form->ContactList() && form->ContactList()->Ready(); }, kEventWaitMs));
    }

    std::unique_ptr<TObjPersistent> m_bobSettings;
    std::unique_ptr<TMainForm> m_bob;
    int m_annaConnection = -1;
    int m_bobConnection = -1;
};

TEST_F(TwoClientsTest, ATopicAndAnInvitedUsersNameReadInTheOtherClientAsTheyWereTyped)
{
    startBoth();
    ASSERT_FALSE(HasFailure());
    const QString topic = QStringLiteral("Möte € „x“ – …");

    // Bob's window is one to one with anna; anna opens hers with bob, which his answers.
    TChatWin *bobs = m_bob->ChatWindows()->ShowChatWin(*m_bob->ContactList()->FindContact(kAnna), "", false);
    ASSERT_NE(bobs, nullptr);
    TChatWin *annas = m_form->ChatWindows()->ShowChatWin(*m_form->ContactList()->FindContact(kBob), "", false);
    ASSERT_NE(annas, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<ITYPE>9</ITYPE><UID>4711</UID><SET_BY>4712</SET_BY>") >= 0; },
                                kEventWaitMs));

    // Anna invites Åsa: bob's window joins the channel and lists her as anna's list does.
    annas->Invite(*m_form->ContactList()->FindContact(kAsa));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bobs->ChatSession().HasUser(kAsa); }, kEventWaitMs));
    EXPECT_EQ(bobs->ChannelID(), annas->ChannelID());
    EXPECT_EQ(bobs->ChatSession().FindPanel(kAsa)->Username(), QStringLiteral("Åsa"));
    EXPECT_EQ(annas->ChatSession().FindPanel(kAsa)->Username(), QStringLiteral("Åsa"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bobs->View().toPlainText().contains(QStringLiteral("Åsa")); }, kEventWaitMs))
        << bobs->View().toPlainText().toStdString();
    EXPECT_FALSE(bobs->View().toPlainText().contains(QStringLiteral("Ã"))) << bobs->View().toPlainText().toStdString();

    // Anna types the topic into the topic dialog; bob's topic strip, caption and notice
    // read it as she typed it.
    QTimer::singleShot(0, annas, [&] {
        auto *dialog = qobject_cast<TChatTopic *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edt_topic"));
        edit->clear();
        type(edit, topic);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    annas->SetTopicClicked();
    auto *strip = bobs->findChild<QLabel *>(QStringLiteral("lbl_topic"));
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->text().isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(strip->text(), topic);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(bobs->windowTitle().contains(topic)) << bobs->windowTitle().toStdString();
    // The view takes new lines at its own pace.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bobs->View().toPlainText().contains(topic); }, kEventWaitMs))
        << bobs->View().toPlainText().toStdString();
    EXPECT_EQ(annas->findChild<QLabel *>(QStringLiteral("lbl_topic"))->text(), topic);

    bobs->resize(620, 480);
    for (const int language : {TLangMod::kEnglish, TLangMod::kSwedish}) {
        m_lang.SetActiveLanguage(language);
        QApplication::processEvents();
        shoot(*bobs, QStringLiteral("chat-topic-from-another-client-%1.png").arg(language));
    }
    m_lang.SetActiveLanguage(TLangMod::kEnglish);
}

} // namespace

// The SMS dialog against a bare event queue and a recording sender: number rules,
// the counter and its limit, and two dialogs that must tell their replies apart.
#include "core/brand/LangMod.h"
#include "core/brand/LangPack.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "ui/dialogs/dlg_SendSMS.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SmsDialRules : public DialRuleSettings {
public:
    DialRules GetDialRules() const override { return {"+46", "00", "0"}; }
};

class SendSmsTest : public ::testing::Test {
protected:
    // Every test starts from the language pack next to the program; the placeholder test loads its
    // own pack over it.
    SendSmsTest() { m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    // A QPointer is returned so that a test can see the dialog delete itself after close(). The
    // callback handed to Start sends through the same recording sender, so anything it sends shows
    // up in m_sender.
    QPointer<TfrmSendSMS> open(const std::string &number)
    {
        auto *dialog = new TfrmSendSMS(m_lang, m_prompt);
        dialog->Start(
            m_queue, m_sender, m_rules, [this] { TObjTransExec(m_sender).RequestAccountInfo(); }, number);
        return dialog;
    }
    // Builds a type -122 reply as a kVoiceMailReply event, with the command, one named field and
    // the success flag, the text fields in Base64. The tests check its effect right after posting,
    // without waiting.
    void reply(const std::string &command, const std::string &tag, const std::string &value, int success)
    {
        auto event = std::make_unique<TObjEvent>(EventId::kVoiceMailReply);
        event->LoadXml("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64(command) + "</COMMAND><" + tag + ">"
                       + StrToBase64(value) + "</" + tag + "><SUCCESS>" + std::to_string(success)
                       + "</SUCCESS></TRANS>");
        m_queue.Post(std::move(event));
    }
    // Goes the way a user does: text into the field, then the OK button.
    static void send(TfrmSendSMS *dialog, const QString &text)
    {
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("fld_sms"))->setPlainText(text);
        dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    }
    // A progress bar whose maximum is 0 is Qt's busy indicator, so the dialog counts as waiting
    // for an answer while its bar is in that state.
    static bool running(TfrmSendSMS *dialog)
    {
        return dialog->findChild<QProgressBar *>(QStringLiteral("progInfo"))->maximum() == 0;
    }

    FakePromptService m_prompt;
    TLangMod m_lang;
    TObjEventQue m_queue;
    FakeTransSender m_sender;
    SmsDialRules m_rules;
};

TEST_F(SendSmsTest, NumbersAreRewrittenAndChecked)
{
    struct Case {
        const char *typed;
        const char *sentTo; // null: refused with the invalid-number box
    };
    // With the rules "+46", "00" and "0", "070-123 45" loses its dash and space and its leading
    // national "0" becomes "+46", giving "+467012345". A bare "+" and "+a" are refused, and "+1"
    // goes out as typed.
    const Case cases[] = {{"070-123 45", "+467012345"}, {"+", nullptr}, {"+a", nullptr}, {"+1", "+1"}};
    for (const Case &c : cases) {
        QPointer<TfrmSendSMS> dialog = open(c.typed);
        send(dialog, QStringLiteral("hi"));
        // takeOne gives an empty string when nothing was sent, which the refused cases expect.
        const std::string sent = m_sender.takeOne();
        if (c.sentTo) {
            EXPECT_EQ(sent, "<TRANS TYPE=\"122\"><COMMAND>" + StrToBase64("SEND_SMS") + "</COMMAND><NUMBER>"
                                + StrToBase64(c.sentTo) + "</NUMBER><MESSAGE>" + StrToBase64("hi")
                                + "</MESSAGE></TRANS>")
                << c.typed;
            EXPECT_TRUE(running(dialog)) << c.typed;
        } else {
            EXPECT_EQ(sent, "") << c.typed;
            ASSERT_FALSE(m_prompt.boxes().empty());
            // The refusal box quotes the number as the user typed it.
            EXPECT_TRUE(m_prompt.boxes().back().text.contains(QString::fromLatin1(c.typed))) << c.typed;
            EXPECT_FALSE(running(dialog)) << c.typed;
        }
        // close() alone must lead to deletion once deferred deletes run, so each case starts from
        // a fresh dialog.
        dialog->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
    // No event is left queued once every dialog is gone.
    EXPECT_EQ(m_queue.GetCount(), 0);
}

TEST_F(SendSmsTest, CounterCountsLineBreaksTwiceAndStopsAt140)
{
    QPointer<TfrmSendSMS> dialog = open("+4670");
    auto *memo = dialog->findChild<QPlainTextEdit *>(QStringLiteral("fld_sms"));
    auto *counter = dialog->findChild<QLabel *>(QStringLiteral("lbl_chars"));
    // "abc\ndef" has seven characters, but the line break counts as two, so the counter starts
    // with "8 " and names the limit of 140.
    memo->setPlainText(QStringLiteral("abc\ndef"));
    EXPECT_TRUE(counter->text().startsWith(QStringLiteral("8 "))) << counter->text().toStdString();
    EXPECT_TRUE(counter->text().contains(QStringLiteral("140")));

    // At 140 counted characters, a typed key is refused and the text stays as it was.
    memo->setPlainText(QString(140, QLatin1Char('x')));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Y);
    EXPECT_EQ(memo->toPlainText(), QString(140, QLatin1Char('x')));
    // A paste into the middle keeps what fits and the text on both sides of it.
    memo->setPlainText(QString(136, QLatin1Char('x')));
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(10);
    memo->setTextCursor(cursor);
    // 136 characters leave room for 4 more. "12\n" takes 1 + 1 + 2 = 4, so "34567" is dropped, and
    // the 126 characters after the cursor are kept.
    memo->insertPlainText(QStringLiteral("12\n34567"));
    EXPECT_EQ(memo->toPlainText(),
              QString(10, QLatin1Char('x')) + QStringLiteral("12\n") + QString(126, QLatin1Char('x')));
    EXPECT_EQ(TfrmSendSMS::SmsLength(memo->toPlainText()), 140);

    // Line breaks travel as CR LF, the code page's characters as its bytes, others as "?".
    send(dialog, QStringLiteral("a\nb\u20ac\u00e9\u0416"));
    // "\n" goes out as "\r\n". The euro sign and "é" become single code-page bytes, and the
    // Cyrillic letter, which the code page lacks, becomes "?".
    EXPECT_NE(m_sender.takeOne().find("<MESSAGE>" + StrToBase64("a\r\nb\x80\xe9?") + "</MESSAGE>"), std::string::npos);
    dialog->close();
}

// The language's text may write its placeholders in any letter case; the counter fills
// them all the same, as the user types.
TEST_F(SendSmsTest, CounterFillsPlaceholdersOfAnyLetterCase)
{
    QTemporaryDir folder;
    const std::string pack = folder.filePath(QStringLiteral("lang_pack.sib")).toStdString();
    // A pack of two languages whose counter texts write [val1]/[Val2] and [VAL2]/[vAL1]. In both,
    // the first placeholder takes the count and the second takes the limit.
    ASSERT_TRUE(platform::writeFileAtomically(pack, std::string(kLangPackHeader)
                                                        + "\n[1]\nfld_char_cnt = [val1] of [Val2] characters\n"
                                                          "[2]\nfld_char_cnt = [VAL2] tecken, [vAL1] använda\n"));
    ASSERT_TRUE(m_lang.SetLanguageFile(pack));
    QPointer<TfrmSendSMS> dialog = open("+4670");
    auto *memo = dialog->findChild<QPlainTextEdit *>(QStringLiteral("fld_sms"));
    auto *counter = dialog->findChild<QLabel *>(QStringLiteral("lbl_chars"));
    // An empty field gives "0 of 140 characters".
    EXPECT_EQ(counter->text(), "0 of 140 characters");
    QTest::keyClicks(memo, QStringLiteral("Hej"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("du"));
    // "Hej" counts 3, Return counts 2 and "du" counts 2, so the counter shows 7.
    EXPECT_EQ(counter->text(), "7 of 140 characters");
    m_lang.SetActiveLanguage(TLangMod::kSwedish);
    // Switching the language redraws the counter without any typing. The Swedish text puts the
    // limit first.
    EXPECT_EQ(counter->text(), QString::fromUtf8("140 tecken, 7 använda"));
    dialog->close();
}

TEST_F(SendSmsTest, TwoDialogsEachFollowOnlyTheirOwnMessage)
{
    QPointer<TfrmSendSMS> first = open("+461");
    QPointer<TfrmSendSMS> second = open("+462");
    send(first, QStringLiteral("one"));
    send(second, QStringLiteral("two"));
    // Drops the two SEND_SMS requests so that later takeOne calls see only what the replies cause.
    m_sender.sent.clear();
    reply("SMS_UNKNOWN", "NUMBER", "+461", 1); // another command: ignored
    auto event = std::make_unique<TObjEvent>(EventId::kVoiceMailReply);
    // SEND_SMS acceptances are matched by NUMBER, and each one gives its dialog a reference id, R1
    // for "+461" and R2 for "+462".
    event->LoadXml("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64("SEND_SMS") + "</COMMAND><NUMBER>"
                   + StrToBase64("+461") + "</NUMBER><SUCCESS>1</SUCCESS><REFERENCE_ID>" + StrToBase64("R1")
                   + "</REFERENCE_ID></TRANS>");
    m_queue.Post(std::move(event));
    event = std::make_unique<TObjEvent>(EventId::kVoiceMailReply);
    event->LoadXml("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64("SEND_SMS") + "</COMMAND><NUMBER>"
                   + StrToBase64("+462") + "</NUMBER><SUCCESS>1</SUCCESS><REFERENCE_ID>" + StrToBase64("R2")
                   + "</REFERENCE_ID></TRANS>");
    m_queue.Post(std::move(event));

    // Any confirmation stops both bars; only the owner of R2 closes on it.
    reply("SMS_CONFIRMED", "REFERENCE_ID", "R2", 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(running(first));
    // After the confirmation, the only request sent is an empty type 257 transaction.
    EXPECT_EQ(m_sender.takeOne(), "<TRANS TYPE=\"257\"></TRANS>");

    // A failed delivery makes the first ready again; a delivered resend closes it.
    reply("SMS_CONFIRMED", "REFERENCE_ID", "R1", 0);
    EXPECT_TRUE(m_prompt.shown(m_lang.GetText(LangKey::info_delivery_fail)));
    ASSERT_FALSE(first.isNull());
    first->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    EXPECT_FALSE(m_sender.takeOne().empty());
    event = std::make_unique<TObjEvent>(EventId::kVoiceMailReply);
    // The resend is accepted under a new reference, R3, and only a confirmation of R3 closes the
    // first dialog with the success box.
    event->LoadXml("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64("SEND_SMS") + "</COMMAND><NUMBER>"
                   + StrToBase64("+461") + "</NUMBER><SUCCESS>1</SUCCESS><REFERENCE_ID>" + StrToBase64("R3")
                   + "</REFERENCE_ID></TRANS>");
    m_queue.Post(std::move(event));
    reply("SMS_CONFIRMED", "REFERENCE_ID", "R3", 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(m_prompt.shown(m_lang.GetText(LangKey::info_delivery_success)));
    EXPECT_EQ(m_queue.GetCount(), 0);
}

TEST_F(SendSmsTest, RefusalKeepsWaitingAndGoingOfflineCloses)
{
    QPointer<TfrmSendSMS> dialog = open("+4670");
    send(dialog, QStringLiteral("x"));
    m_sender.sent.clear();
    // A refusal of the send (success 0) shows an error box, but the bar keeps running. An OK click
    // meanwhile sends nothing.
    reply("SEND_SMS", "NUMBER", "+4670", 0);
    EXPECT_TRUE(m_prompt.shown(m_lang.GetText(LangKey::info_delivery_reject)));
    EXPECT_EQ(m_prompt.boxes().back().kind, PromptService::Kind::Error);
    EXPECT_TRUE(running(dialog));
    dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    EXPECT_TRUE(m_sender.sent.empty());
    // Lets pending events run so the grabbed picture shows the dialog's current state.
    QTest::qWait(0);
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/dlg_SendSMS.png")));
    // Going offline ends the dialog even while it waits.
    m_queue.Post(std::make_unique<TObjEvent>(EventId::kOffline));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

} // namespace

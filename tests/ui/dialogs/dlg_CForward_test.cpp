// The call forwarding dialog against a bare event queue, a recording sender and a real
// settings blob: the exact requests, the recent-number cache and the server's answers.
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjServerBlob.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "tests/support/EventDump.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"
#include "ui/dialogs/dlg_CForward.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

class CForwDialRules : public DialRuleSettings {
public:
    DialRules GetDialRules() const override { return {"+46", "00", "0"}; }
};

class CallForwardTest : public ::testing::Test {
protected:
    // The initialisers hand m_trans, m_blob and m_account references to m_sender, m_queue, m_lang
    // and m_scheduler, which works only because those members are declared earlier; moving a field
    // below its user would pass it an unconstructed object.
    CallForwardTest() : m_trans(m_sender), m_blob(m_queue, m_trans), m_account(m_lang, m_scheduler)
    {
        m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_account.SetNumber("+46812345");
        // Clearing here means each test's sent list holds only what the dialog itself sends.
        m_sender.sent.clear(); // the blob's own request for its content
        // The spy keeps a tag dump of each kCallForwardSettings event, so a test can count what
        // the dialog posts after the server's answer and look inside it.
        auto *spy = new TObjEventListener("SPY");
        spy->SetOnEvent([this](const TObjEvent &event) {
            if (event.Id() == EventId::kCallForwardSettings)
                m_posted.push_back(dumpTags(event.Tags()));
        });
        m_queue.Add(spy);
    }

    // The dialog has no parent and is held in a QPointer, so a test can see it become null once it
    // deletes itself after a successful store.
    QPointer<TfrmCallForward> open()
    {
        auto *dialog = new TfrmCallForward(m_lang, m_prompt, QStringLiteral("Zelvo"));
        dialog->Start(m_queue, m_sender, m_rules, m_blob, m_account);
        return dialog;
    }
    // Returns null when no combo box has that object name, so a misspelt name fails at the first
    // use.
    static QComboBox *combo(TfrmCallForward *dialog, const char *name)
    {
        return dialog->findChild<QComboBox *>(QString::fromLatin1(name));
    }
    static void ok(TfrmCallForward *dialog) { dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click(); }
    // Builds the server's answer with the given body and posts it, then flushes deferred deletes
    // so a dialog that closed itself is really gone before the next check. The first test passes
    // an empty body and expects the dialog to close; the third passes SUCCESS 0 and expects it to
    // stay open.
    void stored(const char *success)
    {
        auto event = std::make_unique<TObjEvent>(EventId::kCallForwardStored);
        event->LoadXml(std::string("<TRANS TYPE=\"-271\">") + success + "</TRANS>");
        m_queue.Post(std::move(event));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The expected blob save request: the cache text is base64-encoded, prefixed with "CFORW=",
    // and the result is encoded again into DATA, so blobSave("") is the request for an emptied
    // cache.
    static std::string blobSave(const std::string &cache)
    {
        return "<TRANS TYPE=\"521\"><DATA>" + StrToBase64("CFORW=" + StrToBase64(cache)) + "</DATA></TRANS>";
    }

    FakePromptService m_prompt;
    TLangMod m_lang;
    ManualScheduler m_scheduler;
    TObjEventQue m_queue;
    FakeTransSender m_sender;
    TObjTransExec m_trans;
    TObjServerBlob m_blob;
    TObjAccount m_account;
    CForwDialRules m_rules;
    std::vector<std::string> m_posted;
};

// One typed number gives exactly two requests, in this order: the blob save with the updated
// cache, then the forwarding setting.
TEST_F(CallForwardTest, SendsTheSettingAndCachesTheNumber)
{
    QPointer<TfrmCallForward> dialog = open();
    combo(dialog, "edt_nrBS")->setEditText(QStringLiteral("070 1234"));
    ok(dialog);
    ASSERT_EQ(m_sender.sent.size(), 2u);
    // The typed "070 1234" is stored already rewritten by the stub's dial rules as "+46701234":
    // the leading 0 gives way to +46 and the space is dropped.
    EXPECT_EQ(m_sender.sent[0], blobSave("[NUMBERCACHE]\r\n+46701234=\r\n\r\n"));
    // The number from edt_nrBS goes out as one ENTRY with TYPE 2, and the account's own number is
    // sent as SELECTED_NUMBER.
    EXPECT_EQ(m_sender.sent[1], "<TRANS TYPE=\"271\"><SELECTED_NUMBER>" + StrToBase64("+46812345")
                                    + "</SELECTED_NUMBER><ENTRY><TYPE>2</TYPE><NUMBER>" + StrToBase64("+46701234")
                                    + "</NUMBER></ENTRY></TRANS>");
    // While the answer is pending, both OK and Close stay disabled.
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("btn_close"))->isEnabled());

    // The folder is made first because saving the picture does not create missing folders.
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/dlg_CForward.png")));
    stored("");
    EXPECT_TRUE(dialog.isNull());
    ASSERT_EQ(m_posted.size(), 1u);
    // The posted settings event carries the rewritten number, base64-encoded like the request.
    EXPECT_NE(m_posted[0].find(StrToBase64("+46701234")), std::string::npos);
    ASSERT_FALSE(m_prompt.boxes().empty());
    // The message box shows the number as the user typed it, not the rewritten form.
    EXPECT_TRUE(m_prompt.boxes().back().text.contains(QStringLiteral("070 1234")));
    EXPECT_EQ(m_queue.GetCount(), 2); // only the spy and the blob
}

// Starts from a full cache of ten numbers, +46100 to +46109 in that order.
TEST_F(CallForwardTest, CacheKeepsTheTenMostRecent)
{
    std::string cache = "[NUMBERCACHE]\r\n";
    for (int i = 0; i < 10; ++i)
        cache += "+4610" + std::to_string(i) + "=\r\n";
    m_blob.WriteCForw(cache + "\r\n", false);
    struct Case {
        const char *typed;
        const char *first; // oldest kept afterwards
        const char *last;  // newest afterwards
    };
    // The cases run in sequence on the same blob, so each one starts from the cache the previous
    // one left. Typing the known +46105 keeps the order. "0200" becomes +46200 and pushes out
    // +46100, so +46101 is now first. +46300 then pushes out +46101.
    const Case cases[] = {
        {"+46105", "+46100", "+46109"}, // known: keeps its place, still stored
        {"0200", "+46101", "+46200"},   // the eleventh drops the oldest
        {"+46300", "+46102", "+46300"},
    };
    for (const Case &c : cases) {
        QPointer<TfrmCallForward> dialog = open();
        EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("btn_clear"))->isEnabled());
        // edt_nrMD lists every cached number, so the count stays ten as entries come and go.
        EXPECT_EQ(combo(dialog, "edt_nrMD")->count(), 10) << c.typed;
        combo(dialog, "edt_nrMD")->setEditText(QString::fromLatin1(c.typed));
        ok(dialog);
        // Even a number already in the cache triggers both requests.
        ASSERT_EQ(m_sender.sent.size(), 2u) << c.typed;
        m_sender.sent.clear();
        const std::vector<std::string> numbers = dialog->CachedNumbers();
        ASSERT_EQ(numbers.size(), 10u) << c.typed;
        EXPECT_EQ(numbers.front(), c.first) << c.typed;
        EXPECT_EQ(numbers.back(), c.last) << c.typed;
        // Closing and flushing deferred deletes removes this dialog before the next case opens a
        // new one.
        dialog->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clearing empties the lists but not the typed texts, and stores the empty cache.
    QPointer<TfrmCallForward> dialog = open();
    // The text is typed before clearing to show that Clear leaves what is typed alone.
    combo(dialog, "edt_nrIM")->setEditText(QStringLiteral("+1"));
    dialog->findChild<QPushButton *>(QStringLiteral("btn_clear"))->click();
    EXPECT_EQ(m_sender.takeOne(), blobSave(""));
    EXPECT_EQ(combo(dialog, "edt_nrIM")->count(), 0);
    EXPECT_EQ(combo(dialog, "edt_nrIM")->currentText(), QStringLiteral("+1"));
    // With the cache empty, Clear disables itself.
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("btn_clear"))->isEnabled());
    dialog->close();
}

// Validation covers every field, including one whose group is disabled. A single bad number such
// as "+46x" blocks the whole request and is named in the message box.
TEST_F(CallForwardTest, DisabledGroupsAreStillCheckedAndSent)
{
    QPointer<TfrmCallForward> dialog = open();
    combo(dialog, "edt_nrNA")->setEditText(QStringLiteral("+46x"));
    combo(dialog, "edt_nrIM")->setEditText(QStringLiteral("+4611"));
    // gb_Unavailable is disabled while edt_nrIM holds text and is enabled again once it is empty.
    EXPECT_FALSE(dialog->findChild<QGroupBox *>(QStringLiteral("gb_Unavailable"))->isEnabled());
    ok(dialog);
    EXPECT_TRUE(m_sender.sent.empty());
    EXPECT_TRUE(m_prompt.boxes().back().text.contains(QStringLiteral("+46x")));

    // Cleared after the failed attempt: not sent; the delay comes from the track bar.
    combo(dialog, "edt_nrNA")->setEditText(QStringLiteral("+4633"));
    // The slider value becomes a "*20" suffix on the number, giving "+4633*20" below.
    dialog->findChild<QSlider *>(QStringLiteral("trk_delayNA"))->setValue(20);
    combo(dialog, "edt_nrIM")->setEditText(QString());
    EXPECT_TRUE(dialog->findChild<QGroupBox *>(QStringLiteral("gb_Unavailable"))->isEnabled());
    ok(dialog);
    ASSERT_EQ(m_sender.sent.size(), 2u);
    // Only edt_nrNA is filled, so a single ENTRY goes out, with TYPE 3; the emptied edt_nrIM sends
    // nothing.
    EXPECT_EQ(m_sender.sent[1], "<TRANS TYPE=\"271\"><SELECTED_NUMBER>" + StrToBase64("+46812345")
                                    + "</SELECTED_NUMBER><ENTRY><TYPE>3</TYPE><NUMBER>" + StrToBase64("+4633*20")
                                    + "</NUMBER></ENTRY></TRANS>");
    m_sender.sent.clear();

    // A refusal leaves the dialog editable and posts nothing.
    stored("<SUCCESS>0</SUCCESS>");
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(m_prompt.shown(QStringLiteral("Request Failed")));
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->isEnabled());
    EXPECT_TRUE(m_posted.empty());

    // All empty: no ENTRY, nothing cached, and the "inactive" text.
    combo(dialog, "edt_nrNA")->setEditText(QString());
    // With every field empty, only the settings request goes out: no blob save, since no number is
    // cached.
    ok(dialog);
    EXPECT_EQ(m_sender.takeOne(),
              "<TRANS TYPE=\"271\"><SELECTED_NUMBER>" + StrToBase64("+46812345") + "</SELECTED_NUMBER></TRANS>");
    stored("<SUCCESS>1</SUCCESS>");
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(m_posted.size(), 1u);
    // A store that sends no ENTRY is confirmed with the msg_fwdInactive text.
    EXPECT_TRUE(m_prompt.shown(m_lang.GetText(LangKey::msg_fwdInactive)));
}

} // namespace

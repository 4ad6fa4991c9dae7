// The prefix chooser, the external-call password, the about box and the today page, each
// against a bare event queue, a recording sender and a stand-in session password.
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/TransBuilders.h"
#include "core/settings/ObjPersistent.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ListChecks.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/SessionPassword.h"
#include "ui/dialogs/dlg_About.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/dialogs/dlg_ZelvoToday.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Keeps the login password in a public field that the tests set directly.
class FakeSessionPassword : public SessionPassword {
public:
    const std::string &Password() const override { return value; }
    void SetPassword(const std::string &password) override { value = password; }

    std::string value;
};

class SmallDialogsTest : public ::testing::Test {
protected:
    // Settings live under the temporary home, which m_home, declared first, creates before any
    // store and removes after all of them. Account 5 is used throughout.
    SmallDialogsTest()
    {
        m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_store = fresh();
    }

    // A new store on the same secret store and account. It rereads what an earlier store saved, as
    // the OK and today-page tests do.
    std::unique_ptr<TObjPersistent> fresh()
    {
        TObjPersistent::Options options;
        options.secretStore = &m_secrets;
        auto store = std::make_unique<TObjPersistent>(options);
        store->SetAccount(5);
        return store;
    }
    void post(const std::string &line, int32_t id)
    {
        auto event = std::make_unique<TObjEvent>(id);
        event->LoadXml(line);
        m_queue.Post(std::move(event));
    }

    TempHome m_home;
    FakeSecretStore m_secrets;
    FakePromptService m_prompt;
    TLangMod m_lang;
    TObjEventQue m_queue;
    FakeTransSender m_sender;
    FakeSessionPassword m_password;
    std::unique_ptr<TObjPersistent> m_store;
};

// One country row: ID, REG as Base64 name, CC country code, IDD "00", NDD "0" and EN as the plain
// name.
std::string originEntry(int id, const std::string &name, const std::string &code)
{
    return "<ENTRY><ID>" + std::to_string(id) + "</ID><REG>" + StrToBase64(name) + "</REG><CC>" + code
           + "</CC><IDD>00</IDD><NDD>0</NDD><EN>" + name + "</EN></ENTRY>";
}

// "Sverige-test", with code 4, begins both 45 and 46, so a match on the code's start would select
// it. The cases require the whole code to match.
const std::string kOriginReply = "<TRANS TYPE=\"-258\">" + originEntry(1, "United States", "1")
                                 + originEntry(2, "Sweden", "46") + originEntry(3, "Finland", "358")
                                 + originEntry(4, "Sverige-test", "4") + "</TRANS>";

TEST_F(SmallDialogsTest, PrefixChooserPreselects)
{
    struct Case {
        const char *what;
        int32_t storedCcid;
        std::optional<int> localeCode;
        // storedCcid -1 means no stored choice, and a null localeCode means the locale could not
        // be read.
        const char *selected; // country shown, or null for none
    };
    const Case cases[] = {
        {"stored choice wins over the locale", 1, 46, "United States"},
        {"locale code 46", -1, 46, "Sweden"},
        {"a three-digit code", -1, 358, "Finland"},
        {"the code must match whole", -1, 45, nullptr},
        {"unreadable locale", -1, std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        m_store->SetCcid(c.storedCcid);
        TfrmSelOrigin dialog(m_lang, [code = c.localeCode] { return code; });
        QString selected = QStringLiteral("-");
        bool okEnabled = true;
        // The timer fires once Execute runs its loop. The reply is posted from inside that loop,
        // the selection and OK state are read, and reject() ends Execute with false.
        QTimer::singleShot(0, &dialog, [&] {
            post(kOriginReply, EventId::kOriginList);
            auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("CntView"));
            EXPECT_EQ(list->topLevelItemCount(), 4);
            const QList<QTreeWidgetItem *> rows = list->selectedItems();
            // "-" as the start value makes a run in which the lambda never fired fail the
            // comparison.
            selected = rows.isEmpty() ? QString() : rows.front()->text(0);
            okEnabled = dialog.findChild<QPushButton *>(QStringLiteral("btn_ok"))->isEnabled();
            dialog.reject();
        });
        EXPECT_FALSE(dialog.Execute(m_queue, m_sender, *m_store)) << c.what;
        EXPECT_EQ(selected, c.selected ? QString::fromLatin1(c.selected) : QString()) << c.what;
        // OK is enabled exactly when a row is selected.
        EXPECT_EQ(okEnabled, c.selected != nullptr) << c.what;
    }
}

TEST_F(SmallDialogsTest, PrefixChooserOkStoresTheRules)
{
    TfrmSelOrigin dialog(m_lang, [] { return std::optional<int>(46); });
    QTimer::singleShot(0, &dialog, [&] {
        post(kOriginReply, EventId::kOriginList);
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("CntView"));
        // Sweden, the second row, shows its code as "+46" in the second column.
        EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("+46"));
        dialog.findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    });
    ASSERT_TRUE(dialog.Execute(m_queue, m_sender, *m_store));
    EXPECT_EQ(m_sender.sent.back(), BuildOriginListTrans());
    // StoreChoice writes the row's ID, "+" with its code, and its IDD and NDD. The fresh store
    // reads back 2, "+46", "00" and "0" for Sweden.
    dialog.StoreChoice(*m_store);
    const std::unique_ptr<TObjPersistent> reread = fresh();
    EXPECT_EQ(reread->GetCcid(), 2);
    EXPECT_EQ(reread->GetOrigin(), "+46");
    EXPECT_EQ(reread->GetIdd(), "00");
    EXPECT_EQ(reread->GetNdd(), "0");

    // Without an answer OK stays off, and going offline ends the chooser.
    TfrmSelOrigin silent(m_lang, [] { return std::optional<int>(46); });
    // Without a reply OK stays disabled, and the offline event makes Execute return false.
    QTimer::singleShot(0, &silent, [&] {
        EXPECT_FALSE(silent.findChild<QPushButton *>(QStringLiteral("btn_ok"))->isEnabled());
        m_queue.Post(std::make_unique<TObjEvent>(EventId::kOffline));
    });
    EXPECT_FALSE(silent.Execute(m_queue, m_sender, *m_store));
}

// Country names as the service writes them in Swedish, in the code page's bytes: rows
// tall enough for the dots of "Ö", the ring of "Å" and the accent of "É".
TEST_F(SmallDialogsTest, PrefixChooserRowsHoldAccentedCapitals)
{
    TfrmSelOrigin dialog(m_lang, [] { return std::optional<int>(46); });
    // Starts non-empty so that the check fails if the lambda never ran.
    QStringList cut = {QStringLiteral("never listed")};
    QTimer::singleShot(0, &dialog, [&] {
        post("<TRANS TYPE=\"-258\">" + originEntry(1, "\xD6sterrike", "43") + originEntry(2, "\xC5land", "358")
                 + originEntry(3, "\xC9gypten", "20") + "</TRANS>",
             EventId::kOriginList);
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("CntView"));
        EXPECT_EQ(list->topLevelItemCount(), 3);
        // Shown so that the rows get real heights before CutOffRows lists those whose text does
        // not fit.
        dialog.show();
        cut = CutOffRows(*list);
        dialog.reject();
    });
    dialog.Execute(m_queue, m_sender, *m_store);
    EXPECT_EQ(cut, QStringList());
}

TEST_F(SmallDialogsTest, ExternalCallPassword)
{
    struct Case {
        const char *loginPassword;
        const char *typed;
        bool accepted;
    };
    // Letter case counts, an empty entry fails against a set password, and an empty login password
    // accepts an empty entry.
    const Case cases[] = {
        {"Secret1", "Secret1", true},
        {"Secret1", "secret1", false}, // letter case counts
        {"Secret1", "", false},
        {"", "", true},
    };
    for (const Case &c : cases) {
        m_password.value = c.loginPassword;
        // The count before this case lets a refusal be checked as exactly one new box.
        const size_t boxes = m_prompt.boxes().size();
        TfrmExtCallAuth dialog(m_lang, m_prompt);
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("edt_pass"));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        bool stayedOpen = false;
        // Return submits the entry. A refused entry leaves the dialog open with the field emptied,
        // and the close button then ends Execute without acceptance.
        QTimer::singleShot(0, &dialog, [&] {
            field->setText(QString::fromLatin1(c.typed));
            QTest::keyClick(field, Qt::Key_Return);
            stayedOpen = dialog.isVisible();
            EXPECT_TRUE(field->text().isEmpty()); // cleared after every try
            if (stayedOpen)
                dialog.findChild<QPushButton *>(QStringLiteral("btn_close"))->click();
        });
        EXPECT_EQ(dialog.Execute(m_password), c.accepted) << c.typed;
        EXPECT_EQ(stayedOpen, !c.accepted);
        EXPECT_EQ(m_prompt.boxes().size(), boxes + (c.accepted ? 0 : 1));
        if (!c.accepted) {
            EXPECT_EQ(m_prompt.boxes().back().text, QStringLiteral("Invalid password"));
        }
    }
}

TEST_F(SmallDialogsTest, AboutBoxLayoutAndLinks)
{
    TObjResManager branding;
    // AboutTextTop places the version label at y 40, with the build label 16 pixels lower, at 56.
    branding.AboutTextTop = 40;
    QPointer<TAbout> about = new TAbout(m_lang, QStringLiteral("<b>Zelvo</b>"));
    about->Start(QStringLiteral("https://web.test"), &branding);
    auto *version = about->findChild<QLabel *>(QStringLiteral("lbl_ver"));
    EXPECT_EQ(version->y(), 40);
    EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("lbl_build"))->y(), 56);
    // Branding names are shown as they are, never as markup.
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_EQ(version->text(), QStringLiteral("<b>Zelvo</b> v2.6.0"));
    // The EULA address is the web address plus "/eula.php".
    EXPECT_EQ(about->EulaAddress(), QStringLiteral("https://web.test/eula.php"));
    delete about.data();

    // -1 leaves the labels at the dialog's own position, which is not 40. Trailing slashes on the
    // address collapse into the one before "eula.php".
    branding.AboutTextTop = -1;
    about = new TAbout(m_lang, QStringLiteral("Zelvo"));
    about->Start(QStringLiteral("https://web.test//"), &branding);
    const int defaultTop = about->findChild<QLabel *>(QStringLiteral("lbl_ver"))->y();
    EXPECT_EQ(about->EulaAddress(), QStringLiteral("https://web.test/eula.php"));
    // OK closes the box, which deletes itself once events are processed.
    about->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(about.isNull());
    EXPECT_NE(defaultTop, 40);
}

TEST(TodayPageText, KeepsTheTextAndDropsEverythingElse)
{
    // Paragraphs and <br> become line breaks, and entities are decoded. Script and style contents,
    // images and comments are dropped, runs of spaces shrink to one, and an unfinished tag at the
    // end is dropped along with the space before it.
    const std::pair<const char *, const char *> cases[] = {
        {"<p>Hello &amp; welcome</p><p>Line two</p>", "Hello & welcome\nLine two"},
        {"<script>alert('x')</script>Text<style>p{}</style>", "Text"},
        {"<img src=\"file:///etc/passwd\">a&lt;b&gt;", "a<b>"},
        {"One<br>Two<!-- hidden -->   three", "One\nTwo three"},
        {"cut off <scr", "cut off"},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(TodayPageText(html), QString::fromLatin1(text)) << html;
}

TEST_F(SmallDialogsTest, TodayPageShowsTextAndLoadsNothingElse)
{
    LoopbackHttpServer server;
    LoopbackHttpResponse page;
    page.body = "<html><head><title>T</title><script src=\"/evil.js\"></script></head><body>"
                "<h1>Zelvo today</h1><img src=\"file:///etc/hostname\"><img src=\"/pic.png\">"
                "<script>document.write('x')</script><p>News &amp; offers</p></body></html>";
    page.headers = {{"Content-Type", "text/html"}};
    // The page carries a script, a file image and a server image besides its text.
    server.serve("/today", page);

    // A stored true shows the "no show" box checked.
    m_store->SetWToday(true);
    QPointer<TfrmZelvoToday> today = new TfrmZelvoToday(m_lang);
    today->Start(m_queue, *m_store, QString::fromStdString(server.url("/today")));
    auto *check = today->findChild<QCheckBox *>(QStringLiteral("chk_noshow"));
    EXPECT_TRUE(check->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return today->Loaded(); }, kEventWaitMs));
    const QString shown = today->findChild<QPlainTextEdit *>(QStringLiteral("WebBrowser"))->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("Zelvo today\nNews & offers"));
    // One request in all: the page is fetched and neither its script nor its pictures.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requestCount("/today"), 1);

    // Unchecking the box and pressing OK stores false, as the fresh store reads back.
    check->setChecked(false);
    today->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(today.isNull());
    EXPECT_FALSE(fresh()->GetWToday());
}

TEST_F(SmallDialogsTest, TodayPageClosesOnEvent83AndNamesAFailedPage)
{
    QPointer<TfrmZelvoToday> today = new TfrmZelvoToday(m_lang);
    // Not a web address: nothing is fetched, the failure is said.
    today->Start(m_queue, *m_store, QStringLiteral("file:///etc/hostname"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return today->Loaded(); }, kEventWaitMs));
    EXPECT_EQ(today->findChild<QPlainTextEdit *>(QStringLiteral("WebBrowser"))->toPlainText(),
              QStringLiteral("The page could not be loaded."));
    // Type 83 arrives as kCloseWindows and closes the page.
    post("<TRANS TYPE=\"83\"></TRANS>", EventId::kCloseWindows);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return today.isNull(); }, kEventWaitMs));
    EXPECT_TRUE(fresh()->GetWToday()); // closing other than by "Close" stores nothing
}

} // namespace

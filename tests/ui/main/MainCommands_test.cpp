// The main window's commands after a scripted login: each dialog command opens its dialog
// once and a second choice brings it to the front, SMS opens a new one each time, the
// service's pages carry the sign-in data, the account links, the voice-mail link by
// account state, the status items in the tray menu, and adding a contact.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "core/session/ObjAccount.h"
#include "core/session/Session.h"
#include "core/text/StrUtils.h"
#include "tests/support/FakeShell.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VoiceMail.h"
#include "ui/main/ClipboardAccess.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace {

// A clipboard that keeps what it is given, or with broken set loses it.
class CmdFakeClipboard : public ClipboardAccess {
public:
    // With broken set, the text already held stays as it was, so a test can seed m_text beforehand
    // and see that a copy changed nothing.
    void SetText(const QString &text) override
    {
        if (!broken)
            m_text = text;
    }
    QString Text() const override { return m_text; }
    bool broken = false;
    QString m_text;
};

// Builds the account reply the scripted server sends. Only STATE varies, so a test can move the
// account between states while the balance and number stay fixed. The number passes through
// StrToBase64 before it goes into NUMBER, and loggedIn waits for it to read back as
// "+46701234567".
std::string cmdAccountReply(int state)
{
    return "<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>1</CURRENCY><STATE>"
           + std::to_string(state) + "</STATE><NUMBER>" + StrToBase64("+46701234567") + "</NUMBER></TRANS>";
}

class MainCommandsTest : public MainFormTest {
protected:
    // Runs before any form starts. It points the fixture's m_clipboard at the fake and scripts the
    // server: a greeting line, the login reply for lines with TYPE="1", and the account reply with
    // state 100 for lines with TYPE="257".
    MainCommandsTest()
    {
        m_clipboard = &m_fakeClipboard;
        m_server.greet({helloLine()});
        m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
        m_server.answer("TYPE=\"257\"", {cmdAccountReply(100)});
    }
    // Waits first for the login, then for the account reply to reach the session. Tests that read
    // the number or the account state would otherwise race that reply. These are EXPECTs, not
    // ASSERTs, so a failed login shows up as a later failure in the calling test.
    TMainForm &loggedIn()
    {
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form.Session() && form.Session()->Account().GetNumber() == "+46701234567"; }, kEventWaitMs));
        return form;
    }
    // Looks the action up by object name among the form's children and fires it as a menu choice
    // would.
    void trigger(const char *name) { child<QAction>(name)->trigger(); }
    template <typename T>
    int count()
    {
        // Counts the live instances of T under the form. Callers wait after close() until this
        // drops, so a closed dialog leaves the tree only some time later.
        return static_cast<int>(m_form->findChildren<T *>().size());
    }

    // Shared with the form through m_clipboard. Tests read and seed its text directly.
    CmdFakeClipboard m_fakeClipboard;
};

TEST_F(MainCommandsTest, EachDialogOpensOnceAndSmsAnewEachTime)
{
    TMainForm &form = loggedIn();
    // Each row pairs a menu command with the registry key and the Qt class name of the dialog it
    // must open.
    struct Case {
        const char *command;
        int kind;
        const char *className;
    };
    const Case cases[] = {
        {"mnu_cforward", TMainAccount::kDialogCallForward, "TfrmCallForward"},
        {"mnu_voicemail", TMainAccount::kDialogVoiceMailSettings, "TfrmActVoiceMail"},
        {"mnu_vminbox", TMainAccount::kDialogVoiceMailInbox, "TfrmVoiceMail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // State 100 from the constructor's reply leaves each of these commands enabled.
        ASSERT_TRUE(child<QAction>(c.command)->isEnabled());
        trigger(c.command);
        // Find returns the dialog the registry holds for this kind while it is open.
        QWidget *first = form.DialogRegistry().Find(c.kind);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->metaObject()->className(), c.className);
        EXPECT_TRUE(first->isVisible());
        // A second choice must hand back the same open dialog. The per-class counts after the loop
        // confirm that no second instance exists beside it.
        trigger(c.command);
        EXPECT_EQ(form.DialogRegistry().Find(c.kind), first);
    }
    EXPECT_EQ(count<TfrmCallForward>(), 1);
    EXPECT_EQ(count<TfrmActVoiceMail>(), 1);
    EXPECT_EQ(count<TfrmVoiceMail>(), 1);

    // A closed dialog makes room for a new one.
    form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings)->close();
    // Waits until the closed dialog has left the tree; a count taken earlier would still include
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count<TfrmActVoiceMail>() == 0; }, kEventWaitMs));
    trigger("mnu_voicemail");
    EXPECT_EQ(count<TfrmActVoiceMail>(), 1);

    // Unlike the three dialogs above, each SMS choice gives a separate dialog.
    trigger("mnu_sms");
    trigger("mnu_sms");
    EXPECT_EQ(count<TfrmSendSMS>(), 2);

    // "Switch user" closes every window of the user who signed in: the next user sees
    // none of them (the inbox least of all).
    m_prompt.answer(PromptService::Answer::Yes);
    // Switch user first asks a question; the prepared Yes lets it go ahead and log out.
    trigger("mnu_switchuser");
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The four counts are summed, so a leftover of any one class keeps the wait failing
            // until the timeout.
            return count<TfrmCallForward>() + count<TfrmActVoiceMail>() + count<TfrmVoiceMail>() + count<TfrmSendSMS>()
                   == 0;
        },
        kEventWaitMs));
    // The registry must drop its entries as well, not only the windows.
    for (const Case &c : cases)
        EXPECT_EQ(form.DialogRegistry().Find(c.kind), nullptr) << c.command;
}

// The forwarding dialog's header names the program as the window's title does, by the
// brand's name, in either language.
TEST_F(MainCommandsTest, CallForwardingHeaderNamesTheBrandsProgram)
{
    TMainForm &form = loggedIn();
    const QString brand = QString::fromUtf8("Zelvo\u2122");
    ASSERT_EQ(form.AppName(), brand);
    EXPECT_TRUE(form.windowTitle().startsWith(brand)) << form.windowTitle().toStdString();
    trigger("mnu_cforward");
    auto *dialog = qobject_cast<TfrmCallForward *>(form.DialogRegistry().Find(TMainAccount::kDialogCallForward));
    ASSERT_NE(dialog, nullptr);
    const QLabel *header = dialog->findChild<QLabel *>(QStringLiteral("info_lbl_1"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Let " + brand + " forward your incoming calls to another number.");
    // The language switch re-translates the same label object in place, so the pointer taken
    // before the switch still applies.
    trigger("mnu_lang2");
    EXPECT_EQ(header->text(),
              QString::fromUtf8("L\u00e5t ") + brand + " koppla dina inkommande samtal vidare till ett annat nummer.");
    // Switches back to the first language.
    trigger("mnu_lang1");
}

TEST_F(MainCommandsTest, ACallForwardingBoxOpenWhenTheConnectionDropsGetsNoAnswer)
{
    TMainForm &form = loggedIn();
    trigger("mnu_cforward");
    auto *dialog = qobject_cast<TfrmCallForward *>(form.DialogRegistry().Find(TMainAccount::kDialogCallForward));
    ASSERT_NE(dialog, nullptr);
    // An entry that is not a valid number, so OK reports it in a box instead of sending it.
    dialog->findChild<QComboBox *>(QStringLiteral("edt_nrIM"))->setEditText(QStringLiteral("+46x"));
    // Held boxes stay open without blocking the test, so the box is still up when the connection
    // drops.
    m_prompt.holdBoxes(true);
    dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    ASSERT_EQ(m_prompt.heldCount(), 1u) << "the invalid number is reported without blocking";

    // The connection drops under the box: the dialog closes with the session.
    const size_t sent = m_server.lines().size();
    // Lines sent before this point are skipped by the final check, which searches only from index
    // sent.
    m_server.close();
    ASSERT_TRUE(waitLoggedIn(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count<TfrmCallForward>() == 0; }, kEventWaitMs));
    // Answering the stale box after its dialog has gone must not lead to a request being sent.
    EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::Ok));
    // A short pause gives any queued send time to reach the server before the check.
    QTest::qWait(50);
    // lineIndex gives -1 when no matching line appears from index sent on.
    EXPECT_EQ(lineIndex("TYPE=\"271\"", sent), -1);
}

TEST_F(MainCommandsTest, PagesOfTheServiceCarryTheSignInData)
{
    // Records the arguments of each request to open an address. It is created before the form so
    // that it captures every command below.
    FakeShell shell;
    TMainForm &form = loggedIn();
    // The shared sign-in suffix: the comm layer's auth key and ref=4711, the same id AddContact
    // treats as the own user.
    const std::string signIn = "?al=true&auth=" + m_comm->AuthKey() + "&ref=4711";
    // With an empty key, the expected addresses would match even without any sign-in data in them.
    ASSERT_FALSE(m_comm->AuthKey().empty());
    struct Case {
        // Menu actions and account-link anchors are mixed here, so each case holds a callable.
        std::function<void()> command;
        std::string address;
    };
    const Case cases[] = {
        {[&] { trigger("mnu_profile"); }, "https://web.test/account_signin.php?al=true&vid=4711&auth="
                                              + m_comm->AuthKey() + "&ref=4711&commu=true&page=prof"},
        {[&] { trigger("mnu_editprofile"); }, "https://web.test/account_profile.php" + signIn},
        {[&] { trigger("mnu_prepaid"); }, "https://web.test/account_signin.php" + signIn},
        {[&] { form.Account().OpenAccountLink(QStringLiteral("#buycred")); },
         "https://web.test/account_signin.php" + signIn + "&page=refill"},
        {[&] { form.Account().OpenAccountLink(QStringLiteral("#createpp")); },
         "https://web.test/account_signin.php" + signIn},
        {[&] { form.Account().OpenAccountLink(QStringLiteral("#rates")); }, "https://web.test/call_rates.php"},
        {[&] { form.Account().OpenAccountLink(QStringLiteral("#getnum")); },
         "https://web.test/account_signin.php" + signIn + "&page=number"},
    };
    // n counts the shell calls so far. waitForCalls(++n) waits for one more call per case, so
    // back() is that case's address.
    size_t n = 0;
    for (const Case &c : cases) {
        c.command();
        ASSERT_TRUE(shell.waitForCalls(++n)) << c.address;
        EXPECT_EQ(shell.calls().back().arguments, std::vector<std::string>{c.address});
    }

    // "Visit Website": the branding's address, else the one the login gave.
    trigger("mnu_homepage");
    ASSERT_TRUE(shell.waitForCalls(++n));
    EXPECT_EQ(shell.calls().back().arguments, std::vector<std::string>{"https://www.zelvo.example/"});
    // Pointing the resource file at a missing archive removes the branding address, so the next
    // choice falls back to the login's web address.
    form.SetResourceFile(m_home.path() + "/no-such-archive.zlr");
    trigger("mnu_homepage");
    ASSERT_TRUE(shell.waitForCalls(++n));
    EXPECT_EQ(shell.calls().back().arguments, std::vector<std::string>{"https://web.test/"});

    // This anchor opens the forwarding dialog instead of a web page.
    form.Account().OpenAccountLink(QStringLiteral("#edforw"));
    EXPECT_NE(form.DialogRegistry().Find(TMainAccount::kDialogCallForward), nullptr);
}

// Without a service account both "My prepaid account" and a number dialled from the dial
// box lead to the page that makes a prepaid account: on the login's web address, with
// the login's partner id when it names one.
TEST_F(MainFormTest, ThePrepaidAccountPageCarriesThePartnerFromTheMenuAndTheDialBox)
{
    FakeShell shell;
    // Captured by reference in the handler below, so each case can change the login reply before
    // its start().
    std::string reply;
    m_server.greet({helloLine()});
    // A handler is used instead of answer() because the reply text differs from case to case.
    m_server.onLine([&](const ScriptedServer::Line &line) {
        if (line.text.find("TYPE=\"1\"") != std::string::npos)
            m_server.sendLine(reply, line.connection);
    });
    struct Case {
        const char *partner;
        std::string address;
    };
    // Partner 12 adds cust_id=12 to the address. No partner tag and partner 0 both give the bare
    // address.
    const Case cases[] = {{"<PARTNER_ID>12</PARTNER_ID>", "https://web.test/account_create_pp.php?cust_id=12"},
                          {"", "https://web.test/account_create_pp.php"},
                          {"<PARTNER_ID>0</PARTNER_ID>", "https://web.test/account_create_pp.php"}};
    size_t opened = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // A login without a service account.
        reply = loginReplyLine(200);
        // Replaces the 22-character element (10 for the open tag, 1 for the digit, 11 for the
        // close tag) with a zero id, followed by the case's partner tag. For example, the first
        // case gives ZELVO_ID 0 followed by PARTNER_ID 12.
        reply.replace(reply.find("<ZELVO_ID>9</ZELVO_ID>"), 22, std::string("<ZELVO_ID>0</ZELVO_ID>") + c.partner);
        // The form is started again for each case, so each login uses that case's reply.
        start(serverArguments());
        ASSERT_TRUE(waitLoggedIn());

        child<QAction>("mnu_prepaid")->trigger();
        ASSERT_TRUE(shell.waitForCalls(++opened));
        EXPECT_EQ(shell.calls().back().arguments, std::vector<std::string>{c.address});

        child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("+46812"));
        m_prompt.answer(PromptService::Answer::Yes);
        // Dialling without a service account asks a yes/no question. The prepared Yes leads to the
        // same page the menu opened.
        QTest::mouseClick(child<QPushButton>("btn_answer_phone"), Qt::LeftButton);
        ASSERT_TRUE(shell.waitForCalls(++opened));
        EXPECT_EQ(shell.calls().back().arguments, std::vector<std::string>{c.address});
        EXPECT_EQ(m_prompt.boxes().back().buttons, PromptService::Buttons::YesNo);
    }
}

TEST_F(MainCommandsTest, TheAccountCommandsFollowTheAccountState)
{
    TMainForm &form = loggedIn();
    const char *commands[] = {"mnu_voicemail", "mnu_vminbox", "mnu_refreshAccount"};
    struct Case {
        int state;
        bool enabled;
    };
    // The final 100 checks that the commands come back on after being switched off.
    const Case cases[] = {{100, true}, {0, false}, {5, false}, {100, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Pushes an account reply without a request. The wait on the session's state keeps the
        // checks from reading the previous state.
        m_server.sendLine(cmdAccountReply(c.state));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Session()->Account().GetState() == c.state; }, kEventWaitMs));
        for (const char *command : commands)
            EXPECT_EQ(child<QAction>(command)->isEnabled(), c.enabled) << command;
    }
    // Logged out they are off whatever the last state was.
    m_prompt.answer(PromptService::Answer::Yes);
    // The last state was 100, so the commands turning off here comes from the logout, not from the
    // state.
    trigger("mnu_switchuser");
    ASSERT_TRUE(waitLoggedIn(false));
    for (const char *command : commands)
        EXPECT_FALSE(child<QAction>(command)->isEnabled()) << command;
}

TEST_F(MainCommandsTest, CopyNumberAndTheVoiceMailLinkByAccountState)
{
    TMainForm &form = loggedIn();
    // Copies the account's number to the clipboard and reports success in a box.
    form.Account().OpenAccountLink(QStringLiteral("#copynum"));
    EXPECT_EQ(m_fakeClipboard.Text(), QStringLiteral("+46701234567"));
    EXPECT_EQ(m_prompt.boxes().back().text, BoxText(text("info_number_copied")));
    // With the clipboard refusing writes and holding other text, the failure box is the one shown.
    m_fakeClipboard.broken = true;
    m_fakeClipboard.m_text = QStringLiteral("what was there before");
    form.Account().OpenAccountLink(QStringLiteral("#copynum"));
    EXPECT_EQ(m_prompt.boxes().back().text, BoxText(text("info_numer_copy_fail")));

    // A prepaid account (state 100) opens the voice-mail settings; any other gets a box.
    form.Account().OpenVoiceMailLink(QStringLiteral("ACT_VM"));
    ASSERT_NE(form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings), nullptr);
    // Closing the dialog and waiting for it to leave the registry means the Find after state 5
    // reflects a refusal, not the old dialog.
    form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings); },
                                kEventWaitMs));
    m_server.sendLine(cmdAccountReply(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Session()->Account().GetState() == 5; }, kEventWaitMs));
    form.Account().OpenVoiceMailLink(QStringLiteral("ACT_VM"));
    EXPECT_EQ(form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings), nullptr);
    EXPECT_EQ(m_prompt.boxes().back().text, BoxText(text("info_vm_pp_needed")));
    // Any other anchor is the inbox.
    form.Account().OpenVoiceMailLink(QStringLiteral("#inbox"));
    EXPECT_NE(form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailInbox), nullptr);
}

TEST_F(MainCommandsTest, TrayMenuFollowsTheLoginAndItsStatusItemsSetTheStatus)
{
    // Before any login, the tray's status, logout, message and call entries are all off.
    start();
    QMenu *tray = child<QMenu>("TrayPop");
    // Emitted by hand so the menu updates its entries without being shown.
    emit tray->aboutToShow();
    EXPECT_FALSE(child<QMenu>("tray_ol")->menuAction()->isEnabled());
    EXPECT_FALSE(child<QAction>("tray_logout")->isEnabled());
    EXPECT_FALSE(child<QMenu>("tray_im")->menuAction()->isEnabled());
    EXPECT_FALSE(child<QMenu>("tray_phonecall")->menuAction()->isEnabled());

    loggedIn();
    // loggedIn started the form again, so the tray menu is looked up anew.
    tray = child<QMenu>("TrayPop");
    emit tray->aboutToShow();
    QMenu *status = child<QMenu>("tray_ol");
    EXPECT_TRUE(status->menuAction()->isEnabled());
    EXPECT_TRUE(child<QAction>("tray_logout")->isEnabled());
    ASSERT_EQ(status->actions().size(), 5);
    // The copy of "Busy" sends status 3.
    QAction *busy = nullptr;
    // Picks the item by its data, the status code it sends.
    for (QAction *item : status->actions())
        if (item->data().toInt() == 3)
            busy = item;
    ASSERT_NE(busy, nullptr);
    busy->trigger();
    // The choice must reach the server as a line carrying the chosen status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<STATUS>3</STATUS>") >= 0; }, kEventWaitMs));

    // A press on the own status picture opens the same items.
    QTest::mouseClick(child<QLabel>("img_Stat"), Qt::LeftButton);
    QMenu *online = child<QMenu>("OnlineMenu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->isVisible(); }, kEventWaitMs));
    EXPECT_EQ(online->actions().size(), 5);
    online->hide();
}

TEST_F(MainCommandsTest, AddContactRefusesTheOwnUserAndKnownContacts)
{
    TMainForm &form = loggedIn();
    // The own user id 4711 is refused.
    EXPECT_FALSE(form.Users().AddContact(4711, 30, QStringLiteral("anna"), 2)) << "the own user";
    ASSERT_TRUE(form.Users().AddContact(815, 40, QStringLiteral("bert"), 1));
    EXPECT_TRUE(form.ContactList()->IsContact(815));
    EXPECT_EQ(m_prompt.boxes().back().text,
              BoxText(ReplacePlaceholder(text("info_user_added"), QStringLiteral("[TEXT]"), QStringLiteral("bert"))));
    // Waits for the add to reach the server before the duplicate attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("TYPE=\"199\"") >= 0; }, kEventWaitMs));
    // The second add of the same id is refused with a box naming the contact.
    EXPECT_FALSE(form.Users().AddContact(815, 40, QStringLiteral("bert"), 1));
    EXPECT_EQ(m_prompt.boxes().back().text,
              BoxText(ReplacePlaceholder(text("info_user_already_in_list"), QStringLiteral("[TEXT]"),
                                         QStringLiteral("bert"))));
}

TEST_F(MainCommandsTest, TheContactsPageOffersTheChosenContactAsTheNumberToDial)
{
    // An empty reply to TYPE="195" and a single buddy for TYPE="3" give a contact list holding
    // bert after login.
    m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\"><BUDDY><UID>815</UID><USERNAME>" + StrToBase64("bert")
                                   + "</USERNAME><DISPLAY></DISPLAY><STATUS>1</STATUS><GENDER>1</GENDER>"
                                     "<AGE>30</AGE></BUDDY></TRANS>"});
    TMainForm &form = loggedIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    auto *tree = child<QTreeView>("Buddies");
    QModelIndex bert;
    QAbstractItemModel *model = tree->model();
    // Groups are top-level rows and contacts are their children. The outer loop stops once bert is
    // found.
    for (int group = 0; group < model->rowCount() && !bert.isValid(); ++group)
        for (int row = 0; row < model->rowCount(model->index(group, 0)); ++row)
            if (model->index(row, 0, model->index(group, 0)).data().toString() == QStringLiteral("bert"))
                bert = model->index(row, 0, model->index(group, 0));
    ASSERT_TRUE(bert.isValid());
    tree->setCurrentIndex(bert);
    auto *pages = child<QTabWidget>("PageParent");
    pages->setCurrentWidget(child<QWidget>("Tab1"));
    // The phone field is emptied on the first page, so switching to the second page fills it with
    // the selected contact.
    child<QComboBox>("PhoneEdit")->setEditText({});
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    EXPECT_EQ(child<QComboBox>("PhoneEdit")->currentText(), QStringLiteral("bert"));
    // A typed number stays.
    pages->setCurrentWidget(child<QWidget>("Tab1"));
    // A typed number takes the place of the contact and is kept across the page switch.
    child<QComboBox>("PhoneEdit")->setEditText(QStringLiteral("+4670"));
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    EXPECT_EQ(child<QComboBox>("PhoneEdit")->currentText(), QStringLiteral("+4670"));
}

} // namespace

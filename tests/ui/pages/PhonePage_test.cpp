// The phone page built alone, with fake calls, a fake window around it and fake settings:
// what dialling from the dial box asks and dials, the dial box's memory, the tab following
// the call controller's snapshots, the call buttons, mute and the keys.
#include "tests/support/FakePromptService.h"

#include "core/brand/LangMod.h"
#include "core/settings/SettingsSlices.h"
#include "platform/Paths.h"
#include "ui/pages/PhonePage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Records every command the page sends instead of placing calls; tests set state to steer the
// page, and IsIdle counts both idle and off-hook as idle.
class FakeCalls final : public CallCommands {
public:
    bool IsIdle() const override { return state == kCallIdle || state == kCallOffHook; }
    int State() const override { return state; }
    void Dial(const DialTarget &target) override
    {
        // A target with no number is logged as "user " plus its user name, so the cases can tell a
        // dial by name from a dial by number: typing "Bob" is expected to log "user Bob".
        dialled.push_back(target.number.empty() ? "user " + target.userName : target.number);
    }
    bool Answer() override
    {
        // Each press is counted, but only a ringing state reports the answer as taken.
        ++answers;
        return state == kCallRinging;
    }
    void HangUp() override { ++hangUps; }
    void Ignore() override { ++ignores; }
    void SetMute(bool on) override { mutes.push_back(on); }
    // Uses the real number check, so the page's validation sees the same verdict it would in use.
    bool ValidateNumber(const std::string &number) override { return IsValidPhoneNumber(number); }

    int state = kCallIdle;
    std::vector<std::string> dialled;
    std::vector<bool> mutes;
    int answers = 0, hangUps = 0, ignores = 0;
};

// Keeps call history per account id in a map, so tests can read what was stored and check that one
// account's list never touches another's.
class FakePhoneSettings final : public PhonePageSettings {
public:
    DialRules GetDialRules() const override { return rules; }
    bool GetPublicComputer() const override { return publicComputer; }
    void SaveCallHistory(const std::vector<std::string> &list, int32_t accountId) override
    {
        // Each save replaces the account's whole list, so stored holds the latest list and saves
        // counts how many stores happened.
        stored[accountId] = list;
        ++saves;
    }
    void LoadCallHistory(std::vector<std::string> &list, int32_t accountId) override
    {
        // Appends to whatever the caller's list already holds; an account with nothing stored
        // leaves it unchanged.
        const auto found = stored.find(accountId);
        if (found != stored.end())
            list.insert(list.end(), found->second.begin(), found->second.end());
    }

    // With these rules the cases below expect "08-123 45" to dial "+46812345" and "0046 8 123" to
    // dial "+468123"; tests clear origin to make the page ask for a prefix.
    DialRules rules{"+46", "00", "0"};
    bool publicComputer = false;
    std::map<int32_t, std::vector<std::string>> stored;
    int saves = 0;
};

// Stands in for the window around the page: every dialog or page it is asked to open is appended
// to log in call order, and dialogs answer from the flags below.
class FakePhoneHost final : public PhonePageHost {
public:
    QString AppName() const override { return QStringLiteral("Zelvo"); }
    QImage DefaultPicture() const override { return {}; }
    bool VoiceMailActive() const override { return voiceMail; }
    bool CanActivateVoiceMail() const override { return canActivate; }
    void OpenVoiceMailSettings() override { log.push_back("voice-mail settings"); }
    bool HasServiceAccount() const override { return serviceAccount; }
    void OpenAccountCreation() override { log.push_back("account page"); }
    bool ConfirmCallPassword() override
    {
        // Logged before duringDialog runs, so the log shows the dialog was reached even when the
        // hook rebinds the page.
        log.push_back("password");
        if (duringDialog)
            duringDialog();
        return passwordRight;
    }
    bool ChooseOrigin() override
    {
        log.push_back("prefix chooser");
        if (duringDialog)
            duringDialog();
        return originChosen;
    }
    // No window to parent dialogs to.
    QWidget *SessionWindow() const override { return nullptr; }
    void PostKey(int key) override { posted.push_back(key); }
    void PlayKeySound(int key) override { sounds.push_back(key); }
    void RebuildDeviceMenus() override { ++deviceMenus; }
    void RefreshOwnStatus() override { ++ownStatus; }
    void BringWindowToFront() override {}
    void ShowOnHandset(const QString &text) override { handset.push_back(text); }

    // By default an account exists and the password is right, but the prefix chooser answers as
    // cancelled.
    bool voiceMail = false, canActivate = false, serviceAccount = true, passwordRight = true, originChosen = false;
    // What happens while the password or prefix dialog waits for the user.
    std::function<void()> duringDialog;
    std::vector<std::string> log;
    std::vector<int> posted, sounds;
    std::vector<QString> handset;
    int deviceMenus = 0, ownStatus = 0;
};

// Members are built in declaration order, so lang, prompt, settings and host exist before page
// takes references to them.
class PhonePageTest : public ::testing::Test {
protected:
    // The expected box texts come from this language pack, so every comparison against
    // lang.GetText depends on it loading.
    PhonePageTest() { lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    // Looks a widget up by object name; a missing name gives null, and text, enabled and dialBox
    // dereference it unchecked.
    template <typename T>
    T *child(const char *name)
    {
        return page.findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *label) { return child<QLabel>(label)->text(); }
    bool enabled(const char *widget) { return child<QWidget>(widget)->isEnabled(); }
    QComboBox &dialBox() { return *child<QComboBox>("PhoneEdit"); }

    TLangMod lang;
    FakePromptService prompt;
    FakePhoneSettings settings;
    FakePhoneHost host;
    FakeCalls calls;
    TPhonePage page{lang, prompt, settings, host};
};

TEST_F(PhonePageTest, DiallingFromTheBoxChecksAsksAndDialsTheNumberInItsFinalForm)
{
    // setUp adjusts fresh fakes before the page is built; asked holds host log entries in order,
    // and a null box means no message box may appear.
    struct Case {
        const char *typed;
        std::function<void(FakePhoneHost &, FakePhoneSettings &, FakePromptService &)> setUp;
        std::vector<std::string> dialled;
        std::vector<std::string> asked; // what the page asked of the window, in order
        const char *box = nullptr;      // the language key of the box shown
    };
    // Without the language pack this text would be empty and the box checks below would compare
    // empty strings.
    ASSERT_FALSE(lang.GetText("info_prepaid_needed").isEmpty());
    const auto none = [](FakePhoneHost &, FakePhoneSettings &, FakePromptService &) {};
    // Expected numbers drop spaces and dashes; "12ab" is rejected and dials nothing; the
    // voice-mail number "133" dials only while voice mail is active.
    const Case cases[] = {
        {"08-123 45", none, {"+46812345"}, {}},
        {"0046 8 123", none, {"+468123"}, {}},
        {"+1 555-0100", none, {"+15550100"}, {}},
        {"12ab", none, {}, {}},
        // Star codes and the voice-mail number go out as typed, past the prefix rules.
        {"**21", none, {"**21"}, {}},
        {"**21*123", none, {"user **21*123"}, {}},
        {"Bob", none, {"user Bob"}, {}},
        {"133", [](FakePhoneHost &h, auto &, auto &) { h.voiceMail = true; }, {"133"}, {}},
        {"133",
         [](FakePhoneHost &h, auto &, FakePromptService &p) {
             // Voice mail can be activated and the question is answered yes, so the page opens the
             // voice-mail settings instead of dialling.
             h.canActivate = true;
             p.answer(PromptService::Answer::Yes);
         },
         {},
         {"voice-mail settings"},
         "lbl_vm_act_ques"},
        {"133", none, {}, {}, "info_vm_pp_needed"},
        {"0812", [](FakePhoneHost &h, auto &, auto &) { h.serviceAccount = false; }, {}, {}, "info_prepaid_needed"},
        {"0812",
         [](FakePhoneHost &h, auto &, FakePromptService &p) {
             // With no service account a yes opens the account page; the case above, with no
             // answer, only shows the box.
             h.serviceAccount = false;
             p.answer(PromptService::Answer::Yes);
         },
         {},
         {"account page"},
         "info_prepaid_needed"},
        // On a public computer the password comes first; a wrong one dials nothing.
        {"0812",
         [](FakePhoneHost &h, FakePhoneSettings &s, auto &) {
             // A wrong password stops the dial before any prefix rule or box.
             s.publicComputer = true;
             h.passwordRight = false;
         },
         {},
         {"password"}},
        // Without a home country the chooser opens; cancelled, only star codes still go.
        {"0812", [](auto &, FakePhoneSettings &s, auto &) { s.rules.origin.clear(); }, {}, {"prefix chooser"}},
        {"**21", [](auto &, FakePhoneSettings &s, auto &) { s.rules.origin.clear(); }, {"**21"}, {"prefix chooser"}},
    };
    // Each case builds its own fakes and page so no history, log or prompt answer carries into the
    // next.
    for (const Case &c : cases) {
        FakePhoneHost caseHost;
        FakePhoneSettings caseSettings;
        FakePromptService casePrompt;
        FakeCalls caseCalls;
        // Runs before the page is constructed, so settings read at construction or binding already
        // hold the case's values.
        c.setUp(caseHost, caseSettings, casePrompt);
        TPhonePage casePage(lang, casePrompt, caseSettings, caseHost);
        casePage.Bind(&caseCalls, 7);
        casePage.SetDialBoxText(QString::fromLatin1(c.typed));
        // The Answer/Call action, which with a bound idle phone dials what the box holds.
        casePage.PhoneYES();
        EXPECT_EQ(caseCalls.dialled, c.dialled) << c.typed;
        EXPECT_EQ(caseHost.log, c.asked) << c.typed;
        if (c.box) {
            ASSERT_EQ(casePrompt.boxes().size(), 1u) << c.typed;
            // The page shows the language text with each "#13" turned into "\r", so the
            // expectation does the same.
            EXPECT_EQ(casePrompt.boxes()[0].text,
                      lang.GetText(c.box).replace(QStringLiteral("#13"), QStringLiteral("\r")))
                << c.typed;
        } else {
            EXPECT_TRUE(casePrompt.boxes().empty()) << c.typed;
        }
    }
}

// The session ends while a dial waits on the password or the prefix chooser, and the next
// one begins: the dial goes no further, whatever the dialog answers.
TEST_F(PhonePageTest, ADialWhoseSessionEndedUnderItsDialogGoesNoFurther)
{
    struct Case {
        bool publicComputer;
        // Applies to whichever dialog opens.
        bool answer; // what the dialog answers once the session has gone
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {true, false, {"password"}},
        {true, true, {"password"}},
        {false, true, {"prefix chooser"}},
    };
    for (const Case &c : cases) {
        FakePhoneHost caseHost;
        FakePhoneSettings caseSettings;
        FakePromptService casePrompt;
        FakeCalls ended;
        FakeCalls next;
        caseSettings.publicComputer = c.publicComputer;
        // With no origin and no public computer, the prefix chooser is the dialog that opens.
        caseSettings.rules.origin.clear();
        // Both flags take the answer, so the password and the chooser give the same reply.
        caseHost.passwordRight = c.answer;
        caseHost.originChosen = c.answer;
        TPhonePage casePage(lang, casePrompt, caseSettings, caseHost);
        casePage.Bind(&ended, 7);
        // The hook ends the session and binds a new one with the same account id, then removes
        // itself so it runs once.
        caseHost.duringDialog = [&] {
            casePage.Bind(nullptr, 0);
            casePage.Bind(&next, 7);
            caseHost.duringDialog = {};
        };
        casePage.SetDialBoxText(QStringLiteral("0812"));
        casePage.PhoneYES();
        // On a public computer only "password" is logged: once the session changed, the dial does
        // not go on to the chooser.
        EXPECT_EQ(caseHost.log, c.asked) << c.publicComputer << c.answer;
        EXPECT_TRUE(ended.dialled.empty());
        // The new session must not receive the old dial, although its account id matches.
        EXPECT_TRUE(next.dialled.empty());
    }
}

TEST_F(PhonePageTest, NothingDialsWhileUnboundOrDuringACall)
{
    // Unbound, neither path may dial or fail.
    page.SetDialBoxText(QStringLiteral("0812"));
    page.PhoneYES();
    page.DialFromDialBox("0812");
    page.Bind(&calls, 7);
    // UpdateCallButtons makes the page take in the ringing state.
    calls.state = kCallRinging;
    page.UpdateCallButtons();
    EXPECT_TRUE(calls.dialled.empty());
    // A number from outside lands in the dial box and waits there: it neither answers
    // nor dials while the phone rings.
    page.DialFromDialBox("+46123");
    EXPECT_EQ(dialBox().currentText(), QStringLiteral("+46123"));
    EXPECT_EQ(calls.answers, 0);
    EXPECT_TRUE(calls.dialled.empty());
    // While it rings, "Answer/Call" answers.
    page.PhoneYES();
    EXPECT_EQ(calls.answers, 1);
    EXPECT_TRUE(calls.dialled.empty());
}

// Each account's history is loaded on Bind; only account 7's is expected in the box.
TEST_F(PhonePageTest, TheDialBoxListsTheAccountsLastNumbersAndRemembersOutgoingOnes)
{
    // The " " entry is expected to be dropped, leaving two items.
    settings.stored[7] = {"+4611", " ", "bob"};
    settings.stored[8] = {"+4699"};
    page.Bind(&calls, 7);
    ASSERT_EQ(dialBox().count(), 2) << "a blank entry is dropped";
    EXPECT_EQ(dialBox().itemText(0), "+4611");
    // History fills the list but leaves the edit text empty.
    EXPECT_TRUE(page.DialBoxText().isEmpty());

    // An outgoing snapshot makes OpenCallView remember the box text.
    CallSnapshot outgoing;
    outgoing.state = kCallOutRinging;
    outgoing.outgoing = true;
    // A number already listed moves to the top without a store.
    page.SetDialBoxText(QStringLiteral("bob"));
    page.OpenCallView(outgoing);
    EXPECT_EQ(dialBox().itemText(0), "bob");
    EXPECT_EQ(settings.saves, 0);
    // A new one goes on top, the list keeps ten, and it is stored for the account.
    for (int i = 0; i < 10; ++i) {
        page.SetDialBoxText(QStringLiteral("+46%1").arg(100 + i));
        page.OpenCallView(outgoing);
    }
    EXPECT_EQ(dialBox().count(), 10);
    EXPECT_EQ(dialBox().itemText(0), "+46109");
    EXPECT_EQ(settings.stored[7].size(), 10u);
    EXPECT_EQ(settings.stored[7].front(), "+46109");
    // Storing for account 7 leaves account 8's list as it was.
    EXPECT_EQ(settings.stored[8], std::vector<std::string>{"+4699"});
    // An incoming call remembers nothing.
    page.SetDialBoxText(QStringLiteral("+46555"));
    // A default snapshot is not marked outgoing, so nothing is added.
    page.OpenCallView(CallSnapshot{});
    EXPECT_EQ(dialBox().findText("+46555"), -1);

    page.ClearDialHistory();
    EXPECT_EQ(dialBox().count(), 0);
    EXPECT_TRUE(settings.stored[7].empty());
    // After unbinding, clearing has no account to store for.
    page.Bind(nullptr, 0);
    page.ClearDialHistory();
    EXPECT_EQ(settings.stored[8].size(), 1u) << "nothing is stored without an account";
}

TEST_F(PhonePageTest, TheTabFollowsTheCallsSnapshots)
{
    page.Bind(&calls, 7);
    // Spies count the signals the page sends to its tab.
    QSignalSpy opened(&page, &TPhonePage::viewOpened);
    QSignalSpy closed(&page, &TPhonePage::viewClosed);
    QSignalSpy arrows(&page, &TPhonePage::arrowShown);

    CallSnapshot ringing;
    ringing.state = kCallRinging;
    ringing.isNumberCall = true;
    ringing.caption = QStringLiteral("+46 8 123");
    ringing.title = QStringLiteral("From");
    ringing.party = QStringLiteral("+46 8 123<br>Anna");
    ringing.status = QStringLiteral("Ringing");
    // A negative arrow still counts as naming one; only once is expected.
    ringing.arrow = -1;
    ringing.ignorable = true;
    calls.state = kCallRinging;
    // The cost shown before is expected to be cleared when the call view opens.
    page.ShowCost(QStringLiteral("old cost"));
    page.OpenCallView(ringing);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), "+46 8 123");
    EXPECT_EQ(arrows.size(), 1);
    EXPECT_EQ(text("PhoneStatTitle"), "From");
    EXPECT_EQ(text("PhoneTitle"), "+46 8 123<br>Anna");
    EXPECT_EQ(text("PhoneStatus"), "Ringing");
    // The codec label reads as negotiating until media starts.
    EXPECT_EQ(text("lbl_prefCodec"), lang.GetText("info_codec_negotiate"));
    EXPECT_TRUE(text("lbl_cost_min").isEmpty());
    EXPECT_FALSE(child<QWidget>("AccountBox")->isHidden()) << "a number call shows the account";
    EXPECT_TRUE(child<QLabel>("lbl_connType")->isHidden());
    EXPECT_TRUE(enabled("btn_phn_ignore"));
    EXPECT_FALSE(enabled("btn_phn_im"));
    EXPECT_FALSE(enabled("btn_phn_profile"));
    EXPECT_TRUE(enabled("btn_answer_phone")) << "a ringing call can be answered";
    EXPECT_TRUE(enabled("btn_hangup_phone"));
    // Opening the view rebuilds the device menus once.
    EXPECT_EQ(host.deviceMenus, 1);

    // Texts left null stay; the arrow only changes when the snapshot names one.
    CallSnapshot talking;
    talking.state = kCallIncomingTalk;
    talking.title = QStringLiteral("Talking to");
    calls.state = kCallIncomingTalk;
    // Only the title is set here, so the party text from the ringing snapshot stays.
    page.ShowCall(talking);
    page.MediaStarted();
    page.ShowConnection(QStringLiteral("UDP"));
    // A null connection text leaves "UDP" in place.
    page.ShowConnection(QString());
    page.ShowCallStatus(QStringLiteral("00:00:01"));
    EXPECT_EQ(text("PhoneStatTitle"), "Talking to");
    EXPECT_EQ(text("PhoneTitle"), "+46 8 123<br>Anna");
    EXPECT_EQ(text("PhoneStatus"), "00:00:01");
    EXPECT_EQ(text("lbl_connType"), "UDP");
    EXPECT_FALSE(child<QLabel>("lbl_connType")->isHidden());
    EXPECT_EQ(arrows.size(), 1);
    EXPECT_FALSE(enabled("btn_answer_phone"));
    EXPECT_TRUE(enabled("btn_hangup_phone"));

    page.CloseCallView();
    EXPECT_EQ(closed.size(), 1);
    calls.state = kCallIdle;
    page.UpdateCallButtons();
    // With the call over the buttons depend on the box: empty means no call button, a number
    // enables it and SMS, a name disables SMS.
    EXPECT_FALSE(enabled("btn_answer_phone")) << "an empty dial box calls nobody";
    EXPECT_FALSE(enabled("btn_hangup_phone"));
    page.SetDialBoxText(QStringLiteral("0812"));
    EXPECT_TRUE(enabled("btn_answer_phone"));
    EXPECT_TRUE(enabled("btn_send_sms")) << "a number can be texted";
    page.SetDialBoxText(QStringLiteral("bob"));
    EXPECT_FALSE(enabled("btn_send_sms"));

    // A search for a user to call holds the dial box and names itself in the status bar.
    page.ShowSearching(true);
    EXPECT_FALSE(dialBox().isEnabled());
    EXPECT_EQ(page.SearchLine().text(), lang.GetText("info_searching"));
    page.ShowSearching(false);
    EXPECT_TRUE(dialBox().isEnabled());
    EXPECT_TRUE(page.SearchLine().text().isEmpty());
    // Across turning the search on and off, own status is refreshed exactly once.
    EXPECT_EQ(host.ownStatus, 1);
}

TEST_F(PhonePageTest, MuteFollowsTheCallAndKeysReachTheDialBox)
{
    QSignalSpy muteShown(&page, &TPhonePage::muteShown);
    auto *mute = child<QToolButton>("btn_phn_mute");
    // Until a call is bound and shown, mute stays disabled.
    EXPECT_FALSE(mute->isEnabled()) << "no call to mute";
    page.Bind(&calls, 7);
    // The first argument is the checked state and the second whether the button is enabled, as the
    // later calls show.
    page.ShowMute(false, true);
    // The click asks the calls for mute on.
    mute->click();
    EXPECT_EQ(calls.mutes, std::vector<bool>{true});
    page.ShowMute(true, true);
    EXPECT_TRUE(mute->isChecked());
    ASSERT_FALSE(muteShown.isEmpty());
    EXPECT_TRUE(muteShown.last()[0].toBool()) << "the menu item follows";
    // The end of the call unmutes and disables.
    page.ShowMute(false, false);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(mute->isEnabled());
    // Unbound, the menu item only shows the microphone on.
    page.Bind(nullptr, 0);
    // Unbound, the handler sends nothing to the calls and reports the microphone as on.
    page.btn_phn_muteClick(true);
    EXPECT_EQ(calls.mutes.size(), 1u);
    EXPECT_FALSE(muteShown.last()[0].toBool());

    // Keys: their tone and character, never echoed to a handset; typing is.
    page.Bind(&calls, 7);
    // Key 100 types "*", 101 types "#", and 42 neither types nor sounds, giving "5*#" with sounds
    // 5, 100 and 101.
    page.KeyTone(5);
    page.KeyTone(100);
    page.KeyTone(101);
    page.KeyTone(42);
    EXPECT_EQ(page.DialBoxText(), "5*#");
    EXPECT_EQ(host.sounds, (std::vector<int>{5, 100, 101}));
    EXPECT_TRUE(host.handset.empty());
    // Text set into the box is sent to the handset.
    page.SetDialBoxText(QStringLiteral("08"));
    EXPECT_EQ(host.handset, std::vector<QString>{"08"});
    // The box now holds "081", not echoed.
    page.TakeHandsetNumber(QStringLiteral("081"));
    EXPECT_EQ(host.handset.size(), 1u) << "the handset's own number is not sent back";
    // The pad buttons post their key to the host rather than typing, so the box still holds "081".
    child<QPushButton>("btn_dp_10")->click();
    child<QPushButton>("btn_dp_0")->click();
    EXPECT_EQ(host.posted, (std::vector<int>{100, 0}));

    // "Clear" takes the last character, then empties the box; hanging up with no call too.
    page.btn_dp_clearClick();
    EXPECT_EQ(page.DialBoxText(), "08");
    page.SetDialBoxText(QStringLiteral("0"));
    page.btn_dp_clearClick();
    EXPECT_TRUE(page.DialBoxText().isEmpty());
    // Clearing an empty box must not hang up when there is no call.
    EXPECT_EQ(calls.hangUps, 0);
    // Escape hangs a call up, wherever the focus is in the window.
    calls.state = kCallOutgoingTalk;
    // Sent to the dial box, not the page, to show Escape is caught wherever the focus sits.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialBox(), &escape);
    EXPECT_EQ(calls.hangUps, 1);
}

} // namespace

// The overview page built alone, with a fake session and fake link targets: which lines
// show and what they say as the counts change, the voice-mail count and when it asks for
// a blink, the blink's ticks on the tab picture, and where each link leads.
#include "tests/support/ManualScheduler.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventRouter.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/TransParser.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "ui/pages/Notices.h"
#include "ui/pages/OverviewPage.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every answer is a public field that the test sets before calling a Show method. Online and
// pending start at -1, the state in which the first test expects their lines to stay empty.
class FakeOverviewSource final : public OverviewSource {
public:
    int UnseenMissedCalls() override { return missed; }
    int OnlineContactCount() override { return online; }
    int PendingRequestCount() override { return pending; }
    QString AccountLineHtml() override { return account; }
    bool VoiceMailInactive() override { return voiceMailInactive; }
    bool OverviewInView() override { return inView; }

    int missed = 0;
    int online = -1;
    int pending = -1;
    QString account;
    bool voiceMailInactive = false;
    bool inView = false;
};

// Records each link target in call order, with the anchor where the target takes one, for the last
// link test.
class FakeOverviewActions final : public OverviewActions {
public:
    void OpenPhoneLog() override { calls.push_back("phone log"); }
    void OpenVoiceMail(const QString &anchor) override { calls.push_back("voice mail " + anchor.toStdString()); }
    void ShowOnlineGroup() override { calls.push_back("online group"); }
    void OpenPendingRequests() override { calls.push_back("pending"); }
    void OpenAccountLink(const QString &anchor) override { calls.push_back("account " + anchor.toStdString()); }

    std::vector<std::string> calls;
};

// Only the voice-mail notice is recorded, with its unread count; the ordering of the reports is
// checked against server lines.
class FakeNotices final : public Notices {
public:
    void ContactCameOnline(int32_t, const QString &) override {}
    void VoiceMailWaiting(int unread) override { voiceMail.push_back(unread); }
    std::vector<int> voiceMail;
};

class OverviewPageTest : public ::testing::Test {
protected:
    // Loads the language pack, so the count keys have texts with an [NR] to replace.
    OverviewPageTest() { lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    QLabel *label(const char *name) { return page.findChild<QLabel *>(QString::fromLatin1(name)); }
    // Shown on the page (the page itself is never on screen here).
    bool shown(const char *name) { return !label(name)->isHidden(); }
    // The expected text of a count line, for example lbl_user_req with its [NR] replaced by "4".
    QString counted(std::string_view key, int n)
    {
        return ReplacePlaceholder(lang.GetText(key), QStringLiteral("[NR]"), QString::number(n));
    }

    TLangMod lang;
    // Time moves only through advance(), which returns the number of ticks run, so blink ticks can
    // be counted exactly.
    ManualScheduler scheduler;
    FakeOverviewSource source;
    FakeOverviewActions actions;
    FakeNotices notices;
    // Declared last, so every object it is built from already exists.
    TOverviewPage page{lang, scheduler, source, actions, notices};
};

TEST_F(OverviewPageTest, LinesShowOnlyWithTextAndTheMissedCallsOnlyWhileUnseen)
{
    ASSERT_FALSE(lang.GetText(LangKey::lbl_missed_calls_single).isEmpty());
    EXPECT_FALSE(shown("lbl_missed_calls"));
    EXPECT_FALSE(shown("img_ow_callmissed"));

    // No contact list yet: the online line keeps no text and stays out of sight.
    page.ShowOnlineCount();
    EXPECT_TRUE(label("fr_ol_lbl")->text().isEmpty());
    // Nor does a language change fill a count line that no count has reached.
    source.online = 0;
    source.pending = 0;
    page.RefreshTexts();
    EXPECT_TRUE(label("fr_ol_lbl")->text().isEmpty());
    EXPECT_TRUE(label("fr_auth_lbl")->text().isEmpty());
    EXPECT_FALSE(shown("fr_auth_lbl"));

    // One online contact and one missed call take the single keys; two missed calls below take the
    // plural key.
    source.online = 1;
    source.pending = 4;
    source.missed = 1;
    page.ShowOnlineCount();
    page.ShowPendingCount();
    page.ShowMissedCalls();
    EXPECT_EQ(label("fr_ol_lbl")->text(), counted(LangKey::lbl_friends_ol_single, 1));
    EXPECT_EQ(label("fr_auth_lbl")->text(), counted(LangKey::lbl_user_req, 4));
    EXPECT_EQ(label("lbl_missed_calls")->text(), counted(LangKey::lbl_missed_calls_single, 1));
    for (const char *name : {"lbl_missed_calls", "img_ow_callmissed", "fr_ol_lbl", "img_ow_users", "fr_auth_lbl"})
        EXPECT_TRUE(shown(name)) << name;
    // The account line stays hidden while the source's account text is empty.
    EXPECT_FALSE(shown("lbl_accInfo")) << "no account text yet";

    source.missed = 2;
    page.ShowMissedCalls();
    EXPECT_EQ(label("lbl_missed_calls")->text(), counted(LangKey::lbl_missed_calls, 2));
    // Hides only the missed-calls line and its picture; the online line stays.
    page.HideMissedCalls();
    EXPECT_FALSE(shown("lbl_missed_calls"));
    EXPECT_FALSE(shown("img_ow_callmissed"));
    EXPECT_TRUE(shown("fr_ol_lbl"));

    source.account = QStringLiteral("Balance <b>5</b>");
    page.ShowAccount();
    EXPECT_TRUE(shown("lbl_accInfo"));
    // The source still reports two unseen missed calls, so laying out the page for the account
    // line shows them again.
    EXPECT_TRUE(shown("lbl_missed_calls")) << "a later change lays out the unseen missed calls again";

    // Clear empties the text of all five lines, including the voice-mail and account lines.
    page.Clear();
    for (const char *name : {"lbl_missed_calls", "fr_ol_lbl", "fr_auth_lbl", "lbl_new_wm", "lbl_accInfo"})
        EXPECT_TRUE(label(name)->text().isEmpty()) << name;
}

TEST_F(OverviewPageTest, VoiceMailLineFollowsWhatIsKnownAndOnlyMoreMessagesBlink)
{
    page.ShowVoiceMail();
    // Before any count arrives the line shows the initial text; the inactive flag replaces it with
    // the inactive text.
    EXPECT_EQ(label("lbl_new_wm")->text(), lang.GetText(LangKey::lbl_new_vm_init));
    source.voiceMailInactive = true;
    page.ShowVoiceMail();
    EXPECT_EQ(label("lbl_new_wm")->text(), lang.GetText(LangKey::lbl_vm_inactive));

    // The first report of none is no news.
    page.SetVoiceMailCount(0);
    EXPECT_FALSE(page.Blinking());
    EXPECT_EQ(label("lbl_new_wm")->text(), counted(LangKey::lbl_new_vm, 0));

    // A rise from 0 to 2 blinks; the same 2 again does not, and a negative count is stored as 0.
    page.SetVoiceMailCount(2);
    EXPECT_TRUE(page.Blinking());
    page.SetBlink(false);
    page.SetVoiceMailCount(2);
    EXPECT_FALSE(page.Blinking()) << "the same count again";
    page.SetVoiceMailCount(-5);
    EXPECT_EQ(page.VoiceMailCount(), 0);

    // While the overview is in view a rise does not blink, but the count is still taken.
    source.inView = true;
    page.SetVoiceMailCount(3);
    EXPECT_FALSE(page.Blinking()) << "the overview is in view";
    EXPECT_EQ(page.VoiceMailCount(), 3);

    // After the reset, with the account active again, the line is back to the initial text.
    page.ResetVoiceMail();
    source.voiceMailInactive = false;
    page.ShowVoiceMail();
    EXPECT_EQ(label("lbl_new_wm")->text(), lang.GetText(LangKey::lbl_new_vm_init));
}

TEST_F(OverviewPageTest, TheBlinkAlternatesTheTabPictureUntilEnded)
{
    // Records the bool of each tabIconLit signal in order.
    QSignalSpy lit(&page, &TOverviewPage::tabIconLit);
    page.SetBlink(true);
    // One tick is 600 ms, so 1800 ms runs three ticks, lit, unlit, lit.
    EXPECT_EQ(scheduler.advance(600 * 3), 3);
    ASSERT_EQ(lit.count(), 3);
    EXPECT_EQ(lit.at(0).at(0).toBool(), true);
    EXPECT_EQ(lit.at(1).at(0).toBool(), false);
    EXPECT_EQ(lit.at(2).at(0).toBool(), true);

    // Ending the blink sends one more unlit signal and stops the ticks, so the next 1800 ms run
    // none.
    page.SetBlink(false);
    EXPECT_EQ(lit.last().at(0).toBool(), false) << "the overview's own picture comes back";
    EXPECT_EQ(scheduler.advance(600 * 3), 0);

    // The clock held while away keeps the blink for later.
    page.SetBlink(true);
    // While paused no tick runs, yet the blink is kept, and after resuming the next 600 ms run one
    // tick.
    page.PauseBlink();
    EXPECT_EQ(scheduler.advance(600 * 3), 0);
    page.ResumeBlink();
    EXPECT_EQ(scheduler.advance(600), 1);
    EXPECT_TRUE(page.Blinking());
}

TEST_F(OverviewPageTest, EachLinkLeadsToItsTarget)
{
    source.missed = 1;
    page.ShowMissedCalls();
    // The blink is started before the log link, so the check shows that opening the log ends it.
    page.SetBlink(true);
    emit label("lbl_missed_calls")->linkActivated(QStringLiteral("#log"));
    EXPECT_FALSE(page.Blinking()) << "opening the log is looking at the news";
    emit label("fr_ol_lbl")->linkActivated(QStringLiteral("#contacts"));
    emit label("fr_auth_lbl")->linkActivated(QStringLiteral("#pending"));
    // The voice-mail and account links pass their anchor on; the other three targets take none.
    emit label("lbl_new_wm")->linkActivated(QStringLiteral("ACT_VM"));
    emit label("lbl_accInfo")->linkActivated(QStringLiteral("#rates"));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"phone log", "online group", "pending", "voice mail ACT_VM",
                                                       "account #rates"}));
}

// The session's events from server lines: missed calls and contact requests blink, unread
// voice mail counts and raises its notice at every report; other commands' replies and
// other events change nothing.
TEST_F(OverviewPageTest, TheSessionsEventsReachItFromServerLines)
{
    // Server lines go through the parser into the queue, and the router of that queue delivers
    // them to the page that follows it.
    TObjEventQue queue;
    TTransParser parser;
    parser.SetOnEvent([&](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    TObjEventInternal internal(queue);
    EventRouter events(queue, "SESSION");
    page.Follow(events);
    // Builds a server line of type -122 with the command in Base64 and the unread count.
    const auto voiceMail = [&](const std::string &command, int unread) {
        parser.Parse("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64(command) + "</COMMAND><UNREAD>"
                     + std::to_string(unread) + "</UNREAD></TRANS>");
    };

    // Both the count and the notification report 3 and raise a notice each; LIST with 9 changes
    // nothing; the later count of 0 raises no notice and sets the count to 0, and the blink from
    // the rise to 3 stays on.
    voiceMail("MESSAGE_COUNT", 3);
    voiceMail("VOICEMAIL_NOTIFICATION", 3);
    voiceMail("LIST", 9);
    voiceMail("MESSAGE_COUNT", 0);
    EXPECT_EQ(notices.voiceMail, (std::vector<int>{3, 3}));
    EXPECT_EQ(page.VoiceMailCount(), 0);
    EXPECT_TRUE(page.Blinking());

    // The unary plus turns each captureless lambda into a plain function pointer, so both elements
    // of the list have one type.
    for (const auto post : {+[](TObjEventInternal &poster) { poster.PostMissedCall(); },
                            +[](TObjEventInternal &poster) { poster.PostPendingRequests(); }}) {
        page.SetBlink(false);
        // A phonebook change is another event and must not start the blink that the next post
        // starts.
        internal.PostPhonebookChanged();
        EXPECT_FALSE(page.Blinking());
        post(internal);
        EXPECT_TRUE(page.Blinking());
    }
}

} // namespace

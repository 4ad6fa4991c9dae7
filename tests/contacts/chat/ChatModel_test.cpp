// The chat window's rules with a fake host, a recording sender and a hand-driven clock.
#include "contacts/chat/ChatHost.h"
#include "contacts/chat/ChatLineHtml.h"
#include "contacts/chat/ChatModel.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/AesText.h"
#include "core/text/TextCodec.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// A fake host that records each callback: counters for redraws, appended lines, captions, button
// updates and close requests, and vectors for button states, shake steps, sounds, typing marks,
// rows, subscriptions and log lines. Its answers are fixed: own UID 1, alias me, chat key pomtu,
// uid 7 as the only contact with status 2, and LangText returning the key in brackets.
class ChatModelHost : public ChatHost {
public:
    void ConversationChanged() override { ++renders; }
    void LineAppended() override { ++appended; }
    int appended = 0;
    void CaptionChanged() override { ++captions; }
    int captions = 0;
    void SendButtonChanged(bool enabled) override { buttons.push_back(enabled); }
    void ShakeStep(int dx, int) override { steps.push_back(dx); }
    void PlaySoundEvent(int sound) override { sounds.push_back(sound); }
    std::string OwnAlias() const override { return "me"; }
    std::string ChatKey() const override { return "pomtu"; }
    // Typing marks are recorded as the uid followed by + or -, the form the typing test compares.
    void SetTyping(int32_t uid, bool typing) override { marks.push_back(std::to_string(uid) + (typing ? "+" : "-")); }
    std::string LangText(std::string_view key) const override { return "[" + std::string(key) + "]"; }
    void ButtonsChanged() override { ++buttonUpdates; }
    void RowAdded(const ChatParticipant &participant) override { rows.push_back(participant.UID); }
    void RowRemoved(int32_t uid) override { std::erase(rows, uid); }
    void RowStatusChanged(int32_t uid, int32_t status) override
    {
        rowStatus.push_back(std::to_string(uid) + ":" + std::to_string(status));
    }
    void CloseRequested() override { ++closes; }
    int32_t OwnUID() const override { return 1; }
    bool IsContact(int32_t uid) const override { return uid == 7; }
    bool IsBlocked(int32_t uid) const override { return blocked.count(uid) != 0; }
    int32_t ContactStatus(int32_t uid) const override { return uid == 7 ? 2 : 0; }
    void Subscribe(int32_t uid) override { subscriptions.push_back(uid); }
    // An unsubscribe is stored as the negated uid, so one vector keeps both kinds in call order.
    void Unsubscribe(int32_t uid) override { subscriptions.push_back(-uid); }
    std::string StatusText(int32_t status) const override { return "status" + std::to_string(status); }
    // Tests set phoneIdle and blocked per case to steer the button and notice rules.
    bool IsPhoneIdle() const override { return phoneIdle; }
    void Log(const std::string &line) override { logLines.push_back(line); }
    int buttonUpdates = 0;
    int closes = 0;
    bool phoneIdle = true;
    std::vector<int32_t> rows;
    std::vector<std::string> rowStatus;
    std::set<int32_t> blocked;
    std::vector<int32_t> subscriptions;
    std::vector<std::string> logLines;
    std::vector<std::string> marks;
    int renders = 0;
    std::vector<bool> buttons;
    std::vector<int> steps;
    std::vector<int> sounds;
};

// Each test starts with a one-to-one window on uid 7, a sender that keeps every sent text, and a
// clock that moves only through advance.
class ChatModelTest : public ::testing::Test {
public:
    // Uid 7 is the fake host's only contact, so this window's peer has a known status.
    ChatModelTest() { model.AddParticipant(7); }
    // The typing states sent, in order, as "uid:status".
    std::vector<std::string> takeTyping()
    {
        // Keeps only the sent texts of TYPE 5. Clearing sent afterwards means each call sees only
        // what went out since the previous one.
        std::vector<std::string> states;
        for (const std::string &text : sender.sent) {
            if (text.find("TYPE=\"5\"") == std::string::npos)
                continue;
            // The +5 and +8 skip the opening tags. The UID runs to the next tag, but the status is
            // one character, so only single-digit states are read.
            const size_t uid = text.find("<UID>") + 5;
            const size_t status = text.find("<STATUS>") + 8;
            states.push_back(text.substr(uid, text.find('<', uid) - uid) + ":" + text.substr(status, 1));
        }
        sender.sent.clear();
        return states;
    }
    // An incoming event from uid 7 with user name and text both base64-coded. The text goes in as
    // given, so tests pass ciphertext or deliberate garbage; the channel defaults to empty, the
    // one-to-one case.
    std::unique_ptr<TObjEvent> incoming(const std::string &text, const std::string &channel = "")
    {
        auto event = std::make_unique<TObjEvent>(51);
        event->LoadXml("<TRANS TYPE=\"4\"><CHANNEL>" + channel + "</CHANNEL><UID>7</UID><USERNAME>" + StrToBase64("bob")
                       + "</USERNAME><TEXT>" + StrToBase64(text) + "</TEXT></TRANS>");
        return event;
    }

    ChatModelHost host;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    ManualScheduler scheduler;
    // The line store gets a fixed clock value, so stored times do not depend on when the test
    // runs.
    TChatModel model{host, trans, scheduler, std::make_unique<TObjConvLines>([] { return 46369.5; })};
};

// The expected output writes the font colour with its bytes in reverse order, with italic and bold
// wrapping the font tag from outside, and the stray < and > escaped.
TEST(ChatLineHtmlTest, OutgoingLines)
{
    ChatFont font{"Arial", 0x0000FF, 12, true, true};
    EXPECT_EQ(chatline::BuildLineHtml("a<b>\rc www.x.com", font),
              "<I><B><FONT FACE=\"Arial\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 12pt;\">a&lt;b&gt;<br>c "
              "<a href=\"WEB:www.x.com\">www.x.com</a></DIV></FONT></B></I>");
    // Every kind of line end is one break; an address ends with its line.
    EXPECT_NE(chatline::BuildLineHtml("a\nb\r\nc\rd www.x.com\ne", ChatFont{})
                  .find(">a<br>b<br>c<br>d <a href=\"WEB:www.x.com\">www.x.com</a><br>e</DIV>"),
              std::string::npos);
    // Cut before escaping: 1023 letters and one "<" of the 1500 stay.
    const std::string longLine = std::string(1023, 'x') + "<" + std::string(476, 'y');
    // 1023 + 1 + 476 = 1500 characters. Only the first 1024 survive the cut, so the < becomes &lt;
    // right before the closing tag and no y remains.
    const std::string html = chatline::BuildLineHtml(longLine, ChatFont{});
    EXPECT_NE(html.find(std::string(1023, 'x') + "&lt;</DIV>"), std::string::npos);
    EXPECT_EQ(html.find('y'), std::string::npos);
}

TEST(ChatLineHtmlTest, ReceivedLinesKeepOnlyOurMarkup)
{
    struct Case {
        const char *received;
        const char *shown;
    } cases[] = {
        {"<B><FONT FACE=\"Arial\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 12pt;\">a &lt; b<br>"
         "<a href=\"WEB:http://x.y/?a=1&amp;b\">x</a></DIV></FONT></B>",
         "<B><FONT FACE=\"Arial\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 12pt;\">a &lt; b<BR>"
         "<A href=\"WEB:http://x.y/?a=1&amp;b\">x</A></DIV></FONT></B>"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=file:///etc/passwd>", "&lt;img src=file:///etc/passwd&gt;"},
        {"<IMG SRC=\"0\">", "&lt;IMG SRC=&quot;0&quot;&gt;"},
        // A link to anywhere but a web address of ours keeps only its text.
        {"<A HREF=\"http://x.y/\">this link</A> ok", "this link ok"},
        {"<a href=\"javascript:alert(1)\">x</a>", "x"},
        {"<a href=WEB:x onclick=y>z</a>", "z"},
        {"<a name=\"n\">a</a><A HREF=\"WEB:www.x.y\">b</a></a>", "a<A href=\"WEB:www.x.y\">b</A>"},
        {"<FONT COLOR=\"red;background:url(x)\">", "&lt;FONT COLOR=&quot;red;background:url(x)&quot;&gt;"},
        {"<FONT FACE=\"a&quot; onload=&quot;x\">", "<FONT FACE=\"a&quot; onload=&quot;x\">"},
        {"<FONT FACE='a\" onload=\"x&y'>", "<FONT FACE=\"a&quot; onload=&quot;x&amp;y\">"},
        {"<DIV STYLE=\"background: url(http://evil)\">", "&lt;DIV STYLE=&quot;background: url(http://evil)&quot;&gt;"},
        {"a & b &#60; <<B>", "a &amp; b &#60; &lt;<B>"},
        {"<B", "&lt;B"},
    };
    // The window's own tags pass with their names upper-cased and attributes rewritten in double
    // quotes. Anything else is escaped as text or, for links, reduced to their text. A lone &
    // becomes &amp; while existing entities stay. The received text is printed when a case fails.
    for (const Case &c : cases)
        EXPECT_EQ(chatline::SafeLineHtml(c.received), c.shown) << c.received;
}

TEST(ChatLineHtmlTest, AnUnknownFaceChangesOnlyInTheLeadingFontTag)
{
    struct Case {
        const char *received;
        const char *shown;
    } cases[] = {
        {"<FONT FACE=\"Wingdings\" COLOR=\"#000000\">wingdings</FONT>",
         "<FONT FACE=\"VERDANA\" COLOR=\"#000000\">wingdings</FONT>"},
        // A face that is a word of the line, or a letter of every word.
        {"<FONT FACE=\"DejaVu Sans\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">I like DejaVu Sans a "
         "lot</DIV></FONT>",
         "<FONT FACE=\"VERDANA\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">I like DejaVu Sans a "
         "lot</DIV></FONT>"},
        {"<FONT FACE=\"a\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 10pt;\">a banana</DIV></FONT>",
         "<FONT FACE=\"VERDANA\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 10pt;\">a banana</DIV></FONT>"},
        // The face wherever it stands in the tag; the colour's value is no face.
        {"<FONT COLOR=\"#000000\" FACE=\"Odd\">#000000 Odd</FONT>",
         "<FONT COLOR=\"#000000\" FACE=\"VERDANA\">#000000 Odd</FONT>"},
        {"<FONT FACE=\"Times New Roman\">", "<FONT FACE=\"Times New Roman\">"},
        {"<FONT FACE=\"comic sans ms\">x</FONT>", "<FONT FACE=\"comic sans ms\">x</FONT>"},
        {"<FONT FACE=\"\">x</FONT>", "<FONT FACE=\"\">x</FONT>"},
        {"<B><FONT FACE=\"Odd\">", "<B><FONT FACE=\"Odd\">"},
        {"<FONT FACE=\"Odd", "<FONT FACE=\"Odd"},
        {"<FONT COLOR=\"#000000\">Odd</FONT>", "<FONT COLOR=\"#000000\">Odd</FONT>"},
    };
    // Only the FACE of a FONT tag opening the line changes, wherever FACE stands in the tag. Known
    // faces in any case, an empty face, a FONT behind another tag, an unterminated value and a tag
    // without FACE all stay as they are.
    for (const Case &c : cases)
        EXPECT_EQ(chatline::ReplaceUnknownFace(c.received), c.shown) << c.received;
}

TEST(ChatLineHtmlTest, TheStartOfALongLineSplitsNothing)
{
    struct Case {
        std::string html;
        size_t max;
        std::string start;
    } cases[] = {
        {"short", 10, "short"},
        {"abc<B>def", 4, "abc"},                                     // inside a tag
        {"abc<B>def", 6, "abc<B>"},                                  // right after it
        {"a &amp; b", 5, "a "},                                      // inside an entity
        {"a &amp; b", 7, "a &amp;"},                                 // right after it
        {"a & b c d e f g h i j k l m", 20, "a & b c d e f g h i "}, // a lone "&" long before the end
        {"ab\xC3\xA9"
         "cd",
         3, "ab"},                               // inside a two-byte UTF-8 character
        {"ab\xE2\x82\xAC", 4, "ab"},             // inside a three-byte one
        {"ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"}, // whole
    };
    // HtmlStart backs off to before any tag, entity or UTF-8 sequence the limit would split. A
    // lone & far from the cut is not treated as an open entity, and a multibyte character that
    // fits whole is kept.
    for (const Case &c : cases)
        EXPECT_EQ(chatline::HtmlStart(c.html, c.max), c.start) << c.html << " " << c.max;
}

TEST_F(ChatModelTest, SendingALineEnciphersItAndEndsTyping)
{
    // The first non-empty input sends one typing-on state for the peer.
    model.InputChanged("hi <you>");
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:1"}));
    EXPECT_TRUE(model.SendEnabled());
    ASSERT_TRUE(model.SendClicked("hi <you>", ChatFont{}));
    // Three texts go out: the chat line first, then two typing-off states, as the later takeTyping
    // shows.
    ASSERT_EQ(sender.sent.size(), 3u);
    const std::string chat = sender.sent[0];
    const size_t at = chat.find("<TEXT>") + 6;
    // TEXT holds base64 of the ciphertext, and deciphering it with the chat key gives back
    // LastSent, the escaped HTML line.
    const std::string cipher = Base64ToStr(chat.substr(at, chat.find('<', at) - at));
    EXPECT_EQ(AesDecryptText("pomtu", cipher), model.LastSent());
    EXPECT_NE(model.LastSent().find("hi &lt;you&gt;"), std::string::npos);
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:0", "7:0"}));
    EXPECT_FALSE(model.SendEnabled());
    // The window empties its input after sending: that is not typing.
    model.InputChanged("");
    EXPECT_EQ(takeTyping(), std::vector<std::string>{});
    // The send lock holds for one second.
    model.InputChanged("again");
    EXPECT_FALSE(model.SendClicked("again", ChatFont{}));
    EXPECT_FALSE(model.SendEnabled());
    // Advancing exactly the lock length re-enables sending. A text of only blanks and line ends is
    // still refused, so only the first line is stored.
    scheduler.advance(TChatModel::kSendLockMs);
    EXPECT_TRUE(model.SendEnabled());
    EXPECT_FALSE(model.SendClicked(" \r\n", ChatFont{}));
    ASSERT_EQ(model.Lines().LineCount(), 1);
    EXPECT_EQ(model.Lines().LineName(0), "me");
    // The line is added to the view, the conversation is not drawn again.
    EXPECT_EQ(host.appended, 1);
    EXPECT_EQ(host.renders, 0);
}

// Input changes every 500 ms for 12 s. Typing is announced once, and at 5000 and 10000 it is sent
// again as an off followed by an on, each state stamped with the clock time when it was read.
TEST_F(ChatModelTest, TwelveSecondsOfTyping)
{
    std::vector<std::string> states;
    for (int ms = 0; ms < 12000; ms += 500) {
        model.InputChanged(std::string(static_cast<size_t>(ms / 500 + 1), 'a'));
        for (const std::string &state : takeTyping())
            states.push_back(std::to_string(scheduler.now()) + " " + state);
        scheduler.advance(500);
        for (const std::string &state : takeTyping())
            states.push_back(std::to_string(scheduler.now()) + " " + state);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"0 7:1", "5000 7:0", "5000 7:1", "10000 7:0", "10000 7:1"}));
    // Closing sends a last typing-off state.
    model.Close();
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:0"}));
}

TEST_F(ChatModelTest, ReceivedLinesAndBuzz)
{
    const std::string line = "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">"
                             "<img src=x onerror=y></DIV></FONT>";
    // Receiving on channel 55 adopts that channel id. The kept font frame survives while the img
    // tag inside it is escaped.
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", line), "55"));
    EXPECT_EQ(model.ChannelID(), "55");
    ASSERT_EQ(model.Lines().LineCount(), 1);
    EXPECT_EQ(model.Lines().GetLine(0)->Text, "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">"
                                              "&lt;img src=x onerror=y&gt;</DIV></FONT>");
    // Undecipherable: dropped.
    model.ReceiveMessage(*incoming("abc"));
    // Neither 3 bytes nor 21 bytes of x decipher, so neither adds a line.
    model.ReceiveMessage(*incoming(std::string(21, 'x')));
    EXPECT_EQ(model.Lines().LineCount(), 1);

    // A buzz shakes once; another during the shake changes nothing.
    model.ReceiveMessage(*incoming(std::string(chatline::kBuzz)));
    EXPECT_EQ(host.sounds, (std::vector<int>{TChatModel::kShakeSound}));
    // A second buzz 100 ms into the shake neither plays another sound nor restarts it; after the
    // full shake length only one sound was played.
    scheduler.advance(100);
    model.ReceiveMessage(*incoming(std::string(chatline::kBuzz)));
    scheduler.advance(TChatModel::kShakeLengthMs);
    EXPECT_EQ(host.sounds.size(), 1u);
    // The end falls due before the step due at the same moment.
    EXPECT_EQ(host.steps.size(), static_cast<size_t>(TChatModel::kShakeLengthMs / TChatModel::kShakeStepMs - 1));
    // Shake steps alternate between +5 and -5, starting with +5.
    EXPECT_EQ(host.steps[0], 5);
    EXPECT_EQ(host.steps[1], -5);
    // A buzz is never stored as a line; the count is still the first received line.
    EXPECT_FALSE(model.IsShaking());
    EXPECT_EQ(model.Lines().LineCount(), 1);

    // Our own buzz goes out plain and shakes again.
    model.Buzz();
    // Our buzz goes out unenciphered, base64 only, with the adopted channel and the peer's UID but
    // no USERNAME.
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"4\"><CHANNEL>55</CHANNEL><UID>7</UID><TEXT>"
                                    + StrToBase64(std::string(chatline::kBuzz)) + "</TEXT></TRANS>");
    EXPECT_EQ(host.sounds.size(), 2u);
}

TEST_F(ChatModelTest, TypingMarksAndDeliveryReportsOfThisChannelOnly)
{
    // One line is sent first, so there is a last sent line for delivery reports to name.
    model.SendClicked("hello", ChatFont{});
    const auto event = [](int id, const std::string &fields) {
        TObjEvent made(id);
        made.LoadXml("<TRANS>" + fields + "</TRANS>");
        return made;
    };
    struct Case {
        int id;
        const char *fields;
        const char *mark; // expected typing mark, "" for none
        bool notice;
    } cases[] = {
        {87, "<CHANNEL></CHANNEL><UID>7</UID><STATUS>1</STATUS>", "7+", false},
        {87, "<UID>7</UID><STATUS>0</STATUS>", "7-", false},
        {87, "<CHANNEL>9</CHANNEL><UID>7</UID><STATUS>1</STATUS>", "", false},
        {87, "<UID>8</UID><STATUS>1</STATUS>", "", false},
        {88, "<CHANNEL></CHANNEL><DELIVERED>1</DELIVERED>", "", false},
        {88, "<CHANNEL></CHANNEL>", "", false},
        {88, "<CHANNEL></CHANNEL><DELIVERED>00</DELIVERED>", "", false},
        {88, "<CHANNEL>9</CHANNEL><DELIVERED>0</DELIVERED>", "", false},
        {88, "<CHANNEL></CHANNEL><DELIVERED>0</DELIVERED>", "", true},
    };
    // For each event, the test checks the typing mark and whether a notice line was added. Only
    // the empty or missing channel of this one-to-one window counts, only uid 7 marks, and only a
    // DELIVERED of exactly 0 reports a failure.
    for (const Case &c : cases) {
        host.marks.clear();
        const int before = model.Lines().LineCount();
        model.HandleEvent(event(c.id, c.fields));
        // An empty mark string means no SetTyping call is expected.
        EXPECT_EQ(host.marks, *c.mark ? std::vector<std::string>{c.mark} : std::vector<std::string>{}) << c.fields;
        EXPECT_EQ(model.Lines().LineCount(), before + (c.notice ? 1 : 0)) << c.fields;
    }
    // The failure notice quotes the last sent line inside the notice frame, with the LangText key
    // bracketed by the fake host.
    const ALine *notice = model.Lines().GetLine(model.Lines().LineCount() - 1);
    EXPECT_EQ(notice->IsNotice, 1);
    EXPECT_EQ(notice->Text,
              chatline::NoticeFrame("<hr size=1><font color=\"maroon\"><b>[info_mess_deliver_fail]</b><br>"
                                    + model.LastSent() + "</font><hr size=1>"));
}

// A report names only its channel: of the windows on it, only the one that sent last
// takes it; one that sent nothing never does.
TEST_F(ChatModelTest, ADeliveryReportReachesOnlyTheWindowThatSentLast)
{
    // Two more windows share the sender and clock and are given nullptr for the line store: other
    // on uid 8 without a channel, and channel on uid 9 on channel 55.
    ChatModelHost otherHost;
    auto other = std::make_unique<TChatModel>(otherHost, trans, scheduler, nullptr);
    other->AddParticipant(8);
    ChatModelHost channelHost;
    TChatModel channel(channelHost, trans, scheduler, nullptr);
    channel.AddParticipant(9);
    channel.SetChannelID("55");
    TObjEvent failed(88);
    failed.LoadXml("<TRANS><CHANNEL></CHANNEL><DELIVERED>0</DELIVERED></TRANS>");
    TObjEvent failedOn55(88);
    failedOn55.LoadXml("<TRANS><CHANNEL>55</CHANNEL><DELIVERED>0</DELIVERED></TRANS>");
    // Passes a failure report for the empty channel and one for 55 to every window, then returns
    // each window's line count.
    const auto notices = [&] {
        for (TChatModel *window : {&model, other.get(), &channel}) {
            window->HandleEvent(failed);
            window->HandleEvent(failedOn55);
        }
        return std::vector<int>{model.Lines().LineCount(), other->Lines().LineCount(), channel.Lines().LineCount()};
    };
    // Nobody sent: nobody reacts.
    EXPECT_EQ(notices(), (std::vector<int>{0, 0, 0}));
    // This window sent; the other sent nothing.
    model.SendClicked("mine", ChatFont{});
    // Counts include each window's own sent line: model's 2 is its line plus one notice from the
    // empty-channel report, while the report for 55 is ignored.
    EXPECT_EQ(notices(), (std::vector<int>{2, 0, 0}));
    // The other window sent after it, and the channel window on its own channel.
    other->SendClicked("theirs", ChatFont{});
    channel.SendClicked("ours", ChatFont{});
    // model stays at 2 because other sent after it on the empty channel and now takes that report;
    // channel takes the report for 55.
    EXPECT_EQ(notices(), (std::vector<int>{2, 2, 2}));
    EXPECT_NE(other->Lines().GetLine(1)->Text.find(other->LastSent()), std::string::npos);
    // The window that sent last is gone: its reports go nowhere.
    other.reset();
    // The report does not fall back to model once the window that sent last is destroyed.
    model.HandleEvent(failed);
    EXPECT_EQ(model.Lines().LineCount(), 2);
}

TEST_F(ChatModelTest, ChannelMessagesCountOnlyFromTheUserTheyName)
{
    // Names are stored as given, markup included, and escaped only when a notice uses them.
    model.AddParticipant(8, "b<b>");
    model.AddParticipant(9, "cy");
    model.SetChannelID("55");
    const auto event = [](int id, const std::string &fields) {
        TObjEvent made(id);
        made.LoadXml("<TRANS><CHANNEL>55</CHANNEL>" + fields + "</TRANS>");
        return made;
    };
    // Forged: sent by someone other than the user named, or by a stranger.
    model.HandleEvent(event(146, "<USER_LEFT>8</USER_LEFT><UID>9</UID>"));
    model.HandleEvent(event(146, "<USER_LEFT>4</USER_LEFT><UID>4</UID>"));
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC>x</TOPIC><REQANS>0</REQANS><UID>9</UID>"));
    EXPECT_EQ(model.Participants().size(), 3u);
    EXPECT_EQ(model.Topic(), "");
    EXPECT_EQ(model.Lines().LineCount(), 0);

    // A genuine change stores the topic as given and adds a notice.
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC>a&b</TOPIC><REQANS>0</REQANS><UID>8</UID>"));
    EXPECT_EQ(model.Topic(), "a&b");
    // The two empty topics that follow yield a single removal notice between them, as the list at
    // the end shows.
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC></TOPIC><REQANS>1</REQANS><UID>8</UID>"));
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC></TOPIC><REQANS>0</REQANS><UID>8</UID>"));
    // When 7 leaves, ownership passes to 8 and the window keeps its channel.
    model.HandleEvent(event(146, "<USER_LEFT>7</USER_LEFT><UID>7</UID>"));
    EXPECT_EQ(model.Owner(), 8);
    EXPECT_EQ(model.ChannelID(), "55");
    // When 8 leaves, the channel id is cleared and only 9 remains, so the window is one-to-one
    // again.
    model.HandleEvent(event(146, "<USER_LEFT>8</USER_LEFT><UID>8</UID>"));
    EXPECT_EQ(model.ChannelID(), "");
    EXPECT_EQ(model.Participants(), std::vector<int32_t>{9});
    // A one-to-one window ignores a leave.
    model.HandleEvent(event(146, "<USER_LEFT>9</USER_LEFT><UID>9</UID>"));
    EXPECT_EQ(model.Participants().size(), 1u);

    std::vector<std::string> notices;
    for (int i = 0; i < model.Lines().LineCount(); ++i)
        notices.push_back(model.Lines().GetLine(i)->Text);
    // The owner 7 came without a name: his leaving adds no notice. Notices stand in the frame.
    EXPECT_EQ(notices, (std::vector<std::string>{chatline::NoticeFrame("[info_topic_change]"),
                                                 chatline::NoticeFrame("[info_topic_removed]"),
                                                 chatline::NoticeFrame("[info_user_left]")}));
}

TEST_F(ChatModelTest, NoticesEscapeNamesAndTopics)
{
    class NamingHost : public ChatModelHost {
    public:
        std::string LangText(std::string_view key) const override
        {
            return key == "info_topic_change" ? "[USER] set [TOPIC]" : "[USER] left";
        }
    } naming;
    // A host whose templates use [USER] and [TOPIC], so the notice shows how the name and topic
    // are inserted.
    TChatModel channel(naming, trans, scheduler, std::make_unique<TObjConvLines>([] { return 1.0; }));
    channel.AddParticipant(7, "a");
    channel.AddParticipant(8, "b<i>");
    channel.SetChannelID("5");
    TObjEvent topic(148);
    topic.LoadXml("<TRANS><CHANNEL>5</CHANNEL><SET_BY>8</SET_BY><TOPIC>x\"y&amp;</TOPIC><UID>8</UID></TRANS>");
    channel.HandleEvent(topic);
    TObjEvent left(146);
    left.LoadXml("<TRANS><CHANNEL>5</CHANNEL><USER_LEFT>8</USER_LEFT><UID>8</UID></TRANS>");
    channel.HandleEvent(left);
    ASSERT_EQ(channel.Lines().LineCount(), 2);
    // Both name and topic are HTML-escaped as they stand: the quote becomes &quot; and the & of
    // &amp; is escaped once more.
    EXPECT_EQ(channel.Lines().GetLine(0)->Text, chatline::NoticeFrame("b&lt;i&gt; set x&quot;y&amp;amp;"));
    EXPECT_EQ(channel.Lines().GetLine(1)->Text, chatline::NoticeFrame("b&lt;i&gt; left"));
}

// The ITYPE and recipient of every client-to-client message sent, as "itype>uid", with the
// user added where there is one ("6>8+9r" = ITYPE 6 to 8 about 9 with REQANS 1).
std::vector<std::string> channelMessages(FakeTransSender &sender)
{
    // Gives the text between <name> and the next <, or an empty string when the tag is absent.
    const auto field = [](const std::string &text, const std::string &name) {
        const size_t at = text.find("<" + name + ">");
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + name.size() + 2;
        return text.substr(from, text.find('<', from) - from);
    };
    std::vector<std::string> out;
    for (const std::string &text : sender.sent) {
        // Texts of other types are skipped here but still cleared below with the rest.
        if (text.find("TYPE=\"150\"") == std::string::npos)
            continue;
        std::string entry = field(text, "ITYPE") + ">" + field(text, "UID");
        if (!field(text, "ADDED_USER").empty())
            entry += "+" + field(text, "ADDED_USER");
        if (field(text, "REQANS") == "1")
            entry += "r";
        out.push_back(entry);
    }
    sender.sent.clear();
    return out;
}

TObjEvent channelEvent(int id, const std::string &fields)
{
    TObjEvent made(id);
    made.LoadXml("<TRANS>" + fields + "</TRANS>");
    return made;
}

TEST_F(ChatModelTest, InvitingOpeningAndLeaving)
{
    // Start sends a single ITYPE 7 message to the peer.
    model.Start();
    EXPECT_EQ(channelMessages(sender), std::vector<std::string>{"7>7"});
    // The peer opened his window: he learns who is here and the topic.
    model.HandleEvent(channelEvent(147, "<UID>7</UID><CHANNEL></CHANNEL>"));
    // The peer's opening on the empty channel gets an ITYPE 6 naming 7 and an ITYPE 9, both with
    // REQANS 1. An opening from 8, who is not a participant, gets nothing.
    EXPECT_EQ(channelMessages(sender), (std::vector<std::string>{"6>7+7r", "9>7r"}));
    model.HandleEvent(channelEvent(147, "<UID>8</UID><CHANNEL></CHANNEL>"));
    EXPECT_TRUE(channelMessages(sender).empty());

    ChatParticipant vera{8, 30, 2, 1, "vera"};
    // Inviting vera on 1234 adopts the channel, adds her row, subscribes to her presence and tells
    // both 7 and 8 that 8 joined. It also tells 8, with REQANS 1, that 7 is there.
    model.Invite(vera, "1234");
    EXPECT_EQ(model.ChannelID(), "1234");
    EXPECT_EQ(host.rows, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(host.subscriptions, std::vector<int32_t>{8});
    EXPECT_EQ(channelMessages(sender), (std::vector<std::string>{"6>7+8", "6>8+8", "6>8+7r"}));
    // A channel window ignores a peer's opening.
    model.HandleEvent(channelEvent(147, "<UID>7</UID><CHANNEL>1234</CHANNEL>"));
    EXPECT_TRUE(channelMessages(sender).empty());

    // The same topic twice sends only once, an ITYPE 9 to each participant; the repeat returns
    // false.
    EXPECT_TRUE(model.SetTopic("plans"));
    EXPECT_FALSE(model.SetTopic("plans"));
    EXPECT_EQ(channelMessages(sender), (std::vector<std::string>{"9>7", "9>8"}));
    // A channel window's caption comes from the WinCap language key.
    EXPECT_EQ(model.Caption(), "[WinCap]");

    // Closing sends an ITYPE 8 to each participant.
    model.Close();
    EXPECT_EQ(channelMessages(sender), (std::vector<std::string>{"8>7", "8>8"}));
}

TEST_F(ChatModelTest, UsersAddedByAParticipant)
{
    struct Case {
        const char *fields; // CHANNEL, ADDED_BY, ADDED_USER, REQANS and the sender UID
        const char *channel;
        std::vector<int32_t> rows;
        int notices;
    } cases[] = {
        // The owner adds us to his channel: the one-to-one window takes it over.
        {"<CHANNEL>77</CHANNEL><ADDED_BY>7</ADDED_BY><ADDED_USER>1</ADDED_USER><REQANS>0</REQANS><UID>7</UID>",
         "77",
         {7},
         0},
        {"<CHANNEL>77</CHANNEL><ADDED_BY>7</ADDED_BY><ADDED_USER>9</ADDED_USER><REQANS>0</REQANS><UID>7</UID>",
         "77",
         {7, 9},
         1},
        // Forged: the sender is not the one who added, or is a stranger.
        {"<CHANNEL>77</CHANNEL><ADDED_BY>7</ADDED_BY><ADDED_USER>9</ADDED_USER><REQANS>0</REQANS><UID>5</UID>",
         "",
         {7},
         0},
        {"<CHANNEL>77</CHANNEL><ADDED_BY>5</ADDED_BY><ADDED_USER>9</ADDED_USER><REQANS>0</REQANS><UID>5</UID>",
         "",
         {7},
         0},
        // A repeat of known state adds the row without a notice.
        {"<CHANNEL>77</CHANNEL><ADDED_BY>7</ADDED_BY><ADDED_USER>9</ADDED_USER><REQANS>1</REQANS><UID>7</UID>",
         "77",
         {7, 9},
         0},
    };
    // Each case uses a fresh window whose only participant is 7, named bob. The event carries the
    // case's fields plus user name cy and status 1.
    for (const Case &c : cases) {
        ChatModelHost caseHost;
        TChatModel chat(caseHost, trans, scheduler, std::make_unique<TObjConvLines>([] { return 1.0; }));
        chat.AddParticipant(ChatParticipant{7, 30, 1, 1, "bob"});
        chat.HandleEvent(channelEvent(145, std::string(c.fields) + "<USERNAME>cy</USERNAME><STATUS>1</STATUS>"));
        // An addition of our own UID by the owner adopts the channel without a row. Adding 9 adds
        // a row and a notice, a repeat with REQANS 1 adds the row silently, and forged additions
        // change nothing.
        EXPECT_EQ(chat.ChannelID(), c.channel) << c.fields;
        EXPECT_EQ(chat.Participants(), c.rows) << c.fields;
        EXPECT_EQ(chat.Lines().LineCount(), c.notices) << c.fields;
    }
    // Another channel's message does not reach a channel window.
    model.SetChannelID("77");
    // A window on channel 77 ignores an addition for 78.
    model.HandleEvent(channelEvent(
        145, "<CHANNEL>78</CHANNEL><ADDED_BY>7</ADDED_BY><ADDED_USER>9</ADDED_USER><REQANS>0</REQANS><UID>7</UID>"));
    EXPECT_EQ(model.Participants().size(), 1u);
}

TEST_F(ChatModelTest, AwayNoticeAndButtons)
{
    ChatModelHost caseHost;
    struct Case {
        int32_t status;
        bool blocked;
        bool phoneIdle;
        bool visible;
        bool input;
        const char *html;
        TChatModel::Buttons buttons; // send file, invite, call, hang up
    } cases[] = {
        {1, false, true, false, true, "", {true, true, true, false}},
        {2, false, true, true, true, "[fld_aw_stat_text]", {true, true, true, false}},
        {0, false, true, true, true, "[fld_aw_stat_text]", {false, false, false, false}},
        {1, true, false, true, false, "[fld_blk_stat_text]", {true, true, false, true}},
    };
    // Each case gives participant 8 a status, a blocked flag and a phone state. Status 1 hides the
    // notice, status 2 shows it, and status 0 shows it with every button off. A blocked user with
    // a busy phone disables input, shows the block text, turns off calling and enables hang-up.
    for (const Case &c : cases) {
        ChatModelHost notifyHost;
        notifyHost.phoneIdle = c.phoneIdle;
        if (c.blocked)
            notifyHost.blocked.insert(8);
        TChatModel chat(notifyHost, trans, scheduler, std::make_unique<TObjConvLines>([] { return 1.0; }));
        chat.AddParticipant(ChatParticipant{8, 30, 2, c.status, "a<b"});
        const TChatModel::AwayNotice notice = chat.GetAwayNotice();
        EXPECT_EQ(notice.visible, c.visible) << c.status;
        EXPECT_EQ(notice.inputEnabled, c.input) << c.status;
        EXPECT_EQ(notice.html, c.html) << c.status;
        const TChatModel::Buttons buttons = chat.GetButtons();
        EXPECT_EQ(buttons.sendFile, c.buttons.sendFile) << c.status;
        EXPECT_EQ(buttons.invite, c.buttons.invite) << c.status;
        EXPECT_EQ(buttons.call, c.buttons.call) << c.status;
        EXPECT_EQ(buttons.hangUp, c.buttons.hangUp) << c.status;
    }

    // Presence and blocking reach the rows; the notice follows the status. Another user's
    // presence, or the status a participant has already, changes nothing.
    model.HandleEvent(channelEvent(2, "<UID>7</UID><STATUS>1</STATUS>"));
    EXPECT_FALSE(model.GetAwayNotice().visible);
    // This is the count after the first status of 1. A repeat of that status and a status for
    // non-participant 3 must leave it unchanged.
    const int updates = host.buttonUpdates;
    model.HandleEvent(channelEvent(2, "<UID>7</UID><STATUS>1</STATUS>"));
    model.HandleEvent(channelEvent(2, "<UID>3</UID><STATUS>0</STATUS>"));
    EXPECT_EQ(host.buttonUpdates, updates);
    host.blocked.insert(7);
    // Event 56 reads blocking again from the host. Blocked gives the row status 5, unblocked gives
    // back 7's contact status 2, and uid 3 is ignored.
    model.HandleEvent(channelEvent(56, "<UID>7</UID>"));
    host.blocked.clear();
    model.HandleEvent(channelEvent(56, "<UID>7</UID>"));
    model.HandleEvent(channelEvent(56, "<UID>3</UID>"));
    EXPECT_EQ(host.rowStatus, (std::vector<std::string>{"7:1", "7:5", "7:2"}));
    // With two participants the notice is hidden.
    model.HandleEvent(channelEvent(2, "<UID>7</UID><STATUS>0</STATUS>"));
    EXPECT_TRUE(model.GetAwayNotice().visible);
    // A second participant hides the notice even while 7 is offline.
    model.AddParticipant(9, "x");
    EXPECT_FALSE(model.GetAwayNotice().visible);
    // Event 60, even without fields, asks the host to close the window.
    model.HandleEvent(channelEvent(60, ""));
    EXPECT_EQ(host.closes, 1);
}

TEST_F(ChatModelTest, RenderingWithEmoticonsAndHistory)
{
    class SaysHost : public ChatModelHost {
    public:
        std::string LangText(std::string_view key) const override
        {
            return key == "info_says" ? "[USER] says:" : ChatModelHost::LangText(key);
        }
    } says;
    TChatModel chat(says, trans, scheduler, std::make_unique<TObjConvLines>([] { return 1.0; }));
    chat.Lines().AddLine("o<ld", "a :) & <b>", true, 2.5);
    chat.Lines().AddNotice("rule");
    chat.Lines().AddLine("bob", "<B>x:-O;) &quot;) :'( =):d:s:(</B>", false, 3.0);
    const auto img = [](int n) { return "<IMG SRC=\"" + std::to_string(n) + "\" WIDTH=\"18\" HEIGHT=\"18\">"; };
    // The date of a history line is written as the language writes dates.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(chat.RenderLine(0, true).heading, "<font color=\"#808080\">[1/1/00 12:00:00 PM] o&lt;ld says:</font>");
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    const TChatModel::ShownLine history = chat.RenderLine(0, true);
    QLocale::setDefault(before);
    EXPECT_FALSE(history.notice);
    EXPECT_EQ(history.heading, "<font color=\"#808080\">[1900-01-01 12:00:00] o&lt;ld says:</font>");
    // The emoticon becomes an 18-pixel image, and the name and text are escaped inside the grey
    // font.
    EXPECT_EQ(history.body, "<font><font color=\"#808080\">a " + img(0) + " &amp; &lt;b&gt;</font></font>");
    const TChatModel::ShownLine notice = chat.RenderLine(1, true);
    EXPECT_TRUE(notice.notice);
    EXPECT_EQ(notice.heading, "");
    EXPECT_EQ(notice.body, "<font color=\"#808080\">rule</font>");
    const TChatModel::ShownLine own = chat.RenderLine(2, true);
    EXPECT_EQ(own.heading, "<font color=\"#004F8C\">bob says:</font>");
    // Adjacent emoticons each become an image, while &quot;) stays text although it ends in a
    // bracket.
    EXPECT_EQ(own.body, "<font><B>x" + img(6) + img(3) + " &quot;) " + img(4) + " " + img(0) + img(2) + img(5) + img(1)
                            + "</B></font>");
    // Without emoticons no image appears, and a line past the end renders an empty body.
    EXPECT_EQ(chat.RenderLine(2, false).body.find("<IMG"), std::string::npos);
    EXPECT_EQ(chat.RenderLine(3, true).body, "");
}

TEST_F(ChatModelTest, AFloodGoesToTheHistoryTogetherAndInOrder)
{
    TempHome home;
    model.Lines().LoadHistory(home.path() + "History/7.hist");
    model.Lines().SaveHistory = true;
    const auto written = [&] {
        std::vector<std::string> texts;
        std::ifstream file(model.Lines().HistoryFile());
        for (std::string line; std::getline(file, line);) {
            if (const auto entry = TObjConvLines::ParseHistoryLine(line.substr(0, line.find('\r'))))
                texts.push_back(entry->Text);
        }
        return texts;
    };
    const auto receive = [&](const std::string &text) {
        model.ReceiveMessage(*incoming(AesEncryptText("pomtu", text)));
    };
    // A line on its own is written at once; those right after it wait a moment.
    receive("one");
    // A line with no recent predecessor is written to the history at once.
    EXPECT_EQ(written(), std::vector<std::string>{"one"});
    receive("two");
    receive("three");
    EXPECT_EQ(written(), std::vector<std::string>{"one"});
    // After one pace interval the waiting lines are written in arrival order.
    scheduler.advance(TChatModel::kHistoryPaceMs);
    EXPECT_EQ(written(), (std::vector<std::string>{"one", "two", "three"}));
    scheduler.advance(TChatModel::kHistoryPaceMs);
    receive("four");
    // After a quiet interval a new line is again written at once.
    EXPECT_EQ(written().size(), 4u);
    // Closing writes what waits; so does the user's own line.
    receive("five");
    EXPECT_TRUE(model.SendClicked("six", ChatFont{}));
    // Sending our own line writes the waiting five first, so the file keeps arrival order.
    EXPECT_EQ(written(), (std::vector<std::string>{"one", "two", "three", "four", "five", "six"}));
    receive("seven");
    model.Close();
    // Closing writes the line that was still waiting.
    EXPECT_EQ(written().back(), "seven");
}

TEST_F(ChatModelTest, AnOversizedLineKeepsItsStartWithAMarkInTheWindowAndTheHistory)
{
    TempHome home;
    model.Lines().LoadHistory(home.path() + "History/7.hist");
    model.Lines().SaveHistory = true;
    const std::string head = "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">";
    std::string body;
    // Builds at least 3 MiB of repeating markup, far past kMaxKeptHtml.
    while (body.size() < (size_t(3) << 20))
        body += "word <B>bold</B> &amp; ";
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", head + body + "</DIV></FONT>")));

    ASSERT_EQ(model.Lines().LineCount(), 1);
    const std::string kept = model.Lines().GetLine(0)->Text;
    const std::string mark = chatline::NoticeFrame("[info_line_cut]");
    ASSERT_GT(kept.size(), mark.size());
    EXPECT_EQ(kept.substr(kept.size() - mark.size()), mark);
    const std::string start = kept.substr(0, kept.size() - mark.size());
    EXPECT_LE(start.size(), chatline::kMaxKeptHtml);
    EXPECT_GT(start.size(), chatline::kMaxKeptHtml - 32); // nothing whole was dropped
    // The kept start is a byte-for-byte prefix of the received head and body, with no escaping in
    // between.
    EXPECT_EQ(start, (head + body).substr(0, start.size()));
    // The history holds the same line.
    std::ifstream file(model.Lines().HistoryFile());
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    // The history line's last comma-separated field, up to the carriage return, is base64 of the
    // kept text including the mark.
    EXPECT_EQ(Base64ToStr(line.substr(line.rfind(',') + 1, line.find('\r') - line.rfind(',') - 1)), kept);
    ASSERT_EQ(host.logLines.size(), 1u);
    // The cut is logged once.
    EXPECT_NE(host.logLines[0].find("was cut"), std::string::npos);

    // A line at the limit is kept whole; one that escaping makes longer than it is cut too.
    const std::string whole = head + std::string(chatline::kMaxKeptHtml - head.size(), 'x');
    // Exactly kMaxKeptHtml bytes are stored whole, with no mark.
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", whole)));
    EXPECT_EQ(model.Lines().GetLine(1)->Text, whole);
    // So is one with a short face at the limit: the face's new name does not cut it.
    const std::string shortFace = "<FONT FACE=\"a\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">";
    // The face, the run of a and the 13 bytes of closing tags add up to exactly kMaxKeptHtml.
    // Renaming face a to VERDANA adds 6 bytes and still does not cause a cut.
    const std::string atLimit =
        shortFace + std::string(chatline::kMaxKeptHtml - shortFace.size() - 13, 'a') + "</DIV></FONT>";
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", atLimit)));
    // substr(14) drops the 14 bytes of <FONT FACE="a", so the rest follows the new face unchanged.
    EXPECT_EQ(model.Lines().GetLine(2)->Text, "<FONT FACE=\"VERDANA\"" + atLimit.substr(14));
    // Each quote escapes to six-byte &quot;, so this line outgrows the limit. It is cut after a
    // whole entity and ends in the mark.
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", std::string(chatline::kMaxKeptHtml, '"'))));
    const std::string quotes = model.Lines().GetLine(3)->Text;
    EXPECT_LE(quotes.size(), chatline::kMaxKeptHtml + mark.size());
    EXPECT_EQ(quotes.rfind("&quot;&quot;", 0), 0u);
    EXPECT_EQ(quotes.substr(quotes.size() - mark.size() - 6), "&quot;" + mark);
}

TEST_F(ChatModelTest, UndecipherableLinesAreLogged)
{
    model.ReceiveMessage(*incoming("abc"));
    ASSERT_EQ(host.logLines.size(), 1u);
    // The log names the byte count of the undecipherable text.
    EXPECT_NE(host.logLines[0].find("3 bytes"), std::string::npos);
    EXPECT_EQ(model.Lines().LineCount(), 0);
    // LastReceived is class-wide and earlier tests may have set it, so this only ties it to
    // whether the window's own text is empty.
    EXPECT_EQ(model.LastReceivedText().empty(), TChatModel::LastReceived() == 0);
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", "hi")));
    EXPECT_NE(TChatModel::LastReceived(), 0);
    EXPECT_EQ(model.LastReceivedText(), "[info_last_received]");
    // A text that claims more than it carries is neither shown nor kept.
    std::string claiming = AesEncryptText("pomtu", "<B>short</B>");
    claiming[1] = '\x10';
    // The altered cipher is refused and logged, and the line count stays at one.
    model.ReceiveMessage(*incoming(claiming));
    EXPECT_EQ(model.Lines().LineCount(), 1);
    ASSERT_EQ(host.logLines.size(), 2u);
    EXPECT_NE(host.logLines[1].find("could not be deciphered"), std::string::npos);
}

TEST_F(ChatModelTest, AFloodKeepsTheNewestLinesAndAddsEachOnItsOwn)
{
    constexpr int kLines = TChatModel::kShownLines + 20;
    for (int i = 0; i < kLines; ++i)
        model.ReceiveMessage(*incoming(AesEncryptText("pomtu", "line " + std::to_string(i))));
    // Every line is appended on its own, and the conversation is never redrawn.
    EXPECT_EQ(host.appended, kLines);
    EXPECT_EQ(host.renders, 0);
    ASSERT_EQ(model.Lines().LineCount(), TChatModel::kShownLines);
    EXPECT_EQ(model.Lines().GetLine(0)->Text, "line 20");
    EXPECT_EQ(model.Lines().GetLine(TChatModel::kShownLines - 1)->Text, "line " + std::to_string(kLines - 1));
}

} // namespace

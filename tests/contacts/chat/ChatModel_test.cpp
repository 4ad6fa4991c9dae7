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

#include <gtest/gtest.h>

namespace {

class ChatModelHost : public ChatHost {
public:
    void ConversationChanged() override { ++renders; }
    void CaptionChanged() override { ++captions; }
    int captions = 0;
    void SendButtonChanged(bool enabled) override { buttons.push_back(enabled); }
    void ShakeStep(int dx, int) override { steps.push_back(dx); }
    void PlaySoundEvent(int sound) override { sounds.push_back(sound); }
    std::string OwnAlias() const override { return "me"; }
    std::string ChatKey() const override { return "pomtu"; }
    void SetTyping(int32_t uid, bool typing) override { marks.push_back(std::to_string(uid) + (typing ? "+" : "-")); }
    std::string LangText(std::string_view key) const override { return "[" + std::string(key) + "]"; }
    std::vector<std::string> marks;
    int renders = 0;
    std::vector<bool> buttons;
    std::vector<int> steps;
    std::vector<int> sounds;
};

class ChatModelTest : public ::testing::Test {
public:
    ChatModelTest() { model.AddParticipant(7); }
    // The typing states sent, in order, as "uid:status".
    std::vector<std::string> takeTyping()
    {
        std::vector<std::string> states;
        for (const std::string &text : sender.sent) {
            if (text.find("TYPE=\"5\"") == std::string::npos)
                continue;
            const size_t uid = text.find("<UID>") + 5;
            const size_t status = text.find("<STATUS>") + 8;
            states.push_back(text.substr(uid, text.find('<', uid) - uid) + ":" + text.substr(status, 1));
        }
        sender.sent.clear();
        return states;
    }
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
    TChatModel model{host, trans, scheduler, std::make_unique<TObjConvLines>([] { return 46369.5; })};
};

TEST(ChatLineHtmlTest, OutgoingLines)
{
    ChatFont font{"Arial", 0x0000FF, 12, true, true};
    EXPECT_EQ(chatline::BuildLineHtml("a<b>\rc www.x.com", font),
              "<I><B><FONT FACE=\"Arial\" COLOR=\"#FF0000\"><DIV STYLE=\"font-size: 12pt;\">a&lt;b&gt;<br>c "
              "<a href=\"WEB:www.x.com\">www.x.com</a></DIV></FONT></B></I>");
    // Cut before escaping: 1023 letters and one "<" of the 1500 stay.
    const std::string longLine = std::string(1023, 'x') + "<" + std::string(476, 'y');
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
        {"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;x</A>"},
        {"<a href=WEB:x onclick=y>z</a>", "&lt;a href=WEB:x onclick=y&gt;z</A>"},
        {"<FONT COLOR=\"red;background:url(x)\">", "&lt;FONT COLOR=&quot;red;background:url(x)&quot;&gt;"},
        {"<FONT FACE=\"a&quot; onload=&quot;x\">", "<FONT FACE=\"a&quot; onload=&quot;x\">"},
        {"<FONT FACE='a\" onload=\"x&y'>", "<FONT FACE=\"a&quot; onload=&quot;x&amp;y\">"},
        {"<DIV STYLE=\"background: url(http://evil)\">", "&lt;DIV STYLE=&quot;background: url(http://evil)&quot;&gt;"},
        {"a & b &#60; <<B>", "a &amp; b &#60; &lt;<B>"},
        {"<B", "&lt;B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatline::SafeLineHtml(c.received), c.shown) << c.received;
}

TEST(ChatLineHtmlTest, FaceTable)
{
    EXPECT_EQ(chatline::ReplaceUnknownFace("<FONT FACE=\"Wingdings\" COLOR=\"#000000\">wingdings</FONT>"),
              "<FONT FACE=\"VERDANA\" COLOR=\"#000000\">VERDANA</FONT>");
    EXPECT_EQ(chatline::ReplaceUnknownFace("<FONT FACE=\"Times New Roman\">"), "<FONT FACE=\"Times New Roman\">");
    EXPECT_EQ(chatline::ReplaceUnknownFace("<B><FONT FACE=\"Odd\">"), "<B><FONT FACE=\"Odd\">");
    EXPECT_EQ(chatline::ReplaceUnknownFace("<FONT FACE=\"Odd"), "<FONT FACE=\"Odd");
}

TEST_F(ChatModelTest, SendingALineEnciphersItAndEndsTyping)
{
    model.InputChanged("hi <you>");
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:1"}));
    EXPECT_TRUE(model.SendEnabled());
    ASSERT_TRUE(model.SendClicked("hi <you>", ChatFont{}));
    ASSERT_EQ(sender.sent.size(), 3u);
    const std::string chat = sender.sent[0];
    const size_t at = chat.find("<TEXT>") + 6;
    const std::string cipher = Base64ToStr(chat.substr(at, chat.find('<', at) - at));
    EXPECT_EQ(AesDecryptText("pomtu", cipher), model.LastSent());
    EXPECT_NE(model.LastSent().find("hi &lt;you&gt;"), std::string::npos);
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:0", "7:0"}));
    EXPECT_FALSE(model.SendEnabled());
    // The send lock holds for one second.
    model.InputChanged("again");
    EXPECT_FALSE(model.SendClicked("again", ChatFont{}));
    EXPECT_FALSE(model.SendEnabled());
    scheduler.advance(TChatModel::kSendLockMs);
    EXPECT_TRUE(model.SendEnabled());
    EXPECT_FALSE(model.SendClicked(" \r\n", ChatFont{}));
    ASSERT_EQ(model.Lines().LineCount(), 1);
    EXPECT_EQ(model.Lines().LineName(0), "me");
    EXPECT_EQ(host.renders, 1);
}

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
    model.Close();
    EXPECT_EQ(takeTyping(), (std::vector<std::string>{"7:0"}));
}

TEST_F(ChatModelTest, ReceivedLinesAndBuzz)
{
    const std::string line = "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">"
                             "<img src=x onerror=y></DIV></FONT>";
    model.ReceiveMessage(*incoming(AesEncryptText("pomtu", line), "55"));
    EXPECT_EQ(model.ChannelID(), "55");
    ASSERT_EQ(model.Lines().LineCount(), 1);
    EXPECT_EQ(model.Lines().GetLine(0)->Text, "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">"
                                              "&lt;img src=x onerror=y&gt;</DIV></FONT>");
    // Undecipherable: dropped.
    model.ReceiveMessage(*incoming("abc"));
    model.ReceiveMessage(*incoming(std::string(21, 'x')));
    EXPECT_EQ(model.Lines().LineCount(), 1);

    // A buzz shakes once; another during the shake changes nothing.
    model.ReceiveMessage(*incoming(std::string(chatline::kBuzz)));
    EXPECT_EQ(host.sounds, (std::vector<int>{TChatModel::kShakeSound}));
    scheduler.advance(100);
    model.ReceiveMessage(*incoming(std::string(chatline::kBuzz)));
    scheduler.advance(TChatModel::kShakeLengthMs);
    EXPECT_EQ(host.sounds.size(), 1u);
    // The end falls due before the step due at the same moment.
    EXPECT_EQ(host.steps.size(), static_cast<size_t>(TChatModel::kShakeLengthMs / TChatModel::kShakeStepMs - 1));
    EXPECT_EQ(host.steps[0], 5);
    EXPECT_EQ(host.steps[1], -5);
    EXPECT_FALSE(model.IsShaking());
    EXPECT_EQ(model.Lines().LineCount(), 1);

    // Our own buzz goes out plain and shakes again.
    model.Buzz();
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"4\"><CHANNEL>55</CHANNEL><UID>7</UID><TEXT>"
                                    + StrToBase64(std::string(chatline::kBuzz)) + "</TEXT></TRANS>");
    EXPECT_EQ(host.sounds.size(), 2u);
}

TEST_F(ChatModelTest, TypingMarksAndDeliveryReportsOfThisChannelOnly)
{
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
    for (const Case &c : cases) {
        host.marks.clear();
        const int before = model.Lines().LineCount();
        model.HandleEvent(event(c.id, c.fields));
        EXPECT_EQ(host.marks, *c.mark ? std::vector<std::string>{c.mark} : std::vector<std::string>{}) << c.fields;
        EXPECT_EQ(model.Lines().LineCount(), before + (c.notice ? 1 : 0)) << c.fields;
    }
    const ALine *notice = model.Lines().GetLine(model.Lines().LineCount() - 1);
    EXPECT_EQ(notice->IsNotice, 1);
    EXPECT_EQ(notice->Text, "<hr size=1><font color=\"maroon\"><b>[info_mess_deliver_fail]</b><br>" + model.LastSent()
                                + "</font><hr size=1>");
}

TEST_F(ChatModelTest, ChannelMessagesCountOnlyFromTheUserTheyName)
{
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

    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC>a&b</TOPIC><REQANS>0</REQANS><UID>8</UID>"));
    EXPECT_EQ(model.Topic(), "a&b");
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC></TOPIC><REQANS>1</REQANS><UID>8</UID>"));
    model.HandleEvent(event(148, "<SET_BY>8</SET_BY><TOPIC></TOPIC><REQANS>0</REQANS><UID>8</UID>"));
    model.HandleEvent(event(146, "<USER_LEFT>7</USER_LEFT><UID>7</UID>"));
    EXPECT_EQ(model.Owner(), 8);
    EXPECT_EQ(model.ChannelID(), "55");
    model.HandleEvent(event(146, "<USER_LEFT>8</USER_LEFT><UID>8</UID>"));
    EXPECT_EQ(model.ChannelID(), "");
    EXPECT_EQ(model.Participants(), std::vector<int32_t>{9});
    // A one-to-one window ignores a leave.
    model.HandleEvent(event(146, "<USER_LEFT>9</USER_LEFT><UID>9</UID>"));
    EXPECT_EQ(model.Participants().size(), 1u);

    std::vector<std::string> notices;
    for (int i = 0; i < model.Lines().LineCount(); ++i)
        notices.push_back(model.Lines().GetLine(i)->Text);
    // The owner 7 came without a name: his leaving adds no notice.
    EXPECT_EQ(notices, (std::vector<std::string>{"[info_topic_change]", "[info_topic_removed]", "[info_user_left]"}));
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
    EXPECT_EQ(channel.Lines().GetLine(0)->Text, "b&lt;i&gt; set x&quot;y&amp;amp;");
    EXPECT_EQ(channel.Lines().GetLine(1)->Text, "b&lt;i&gt; left");
}

} // namespace

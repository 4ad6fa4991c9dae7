// The chat-window registry built alone, with no window and no login: server chat lines,
// which it takes from a session's event router itself, open, find or skip windows, what
// a window sends goes through the registry's request sender, and closing or ending the
// session empties the registry.
#include "tests/contacts/list/ContactsFixture.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AesText.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/ZelvoChatSession.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

// Settings with fixed window bounds and the chat key "pomtu", the same key chatLine encrypts with.
// boundsSaved counts saves, and tests switch imRestrict and snd3.
class FakeChatSettings final : public ChatSettings {
public:
    int32_t GetChatWinTop() const override { return 40; }
    int32_t GetChatWinLeft() const override { return 30; }
    int32_t GetChatWinWidth() const override { return 420; }
    int32_t GetChatWinHeight() const override { return 360; }
    void SaveChatWindowBounds(int32_t, int32_t, int32_t, int32_t) override { ++boundsSaved; }
    const std::string &GetChatKey() const override { return key; }
    const std::string &GetImFont() const override { return font; }
    void SetImFont(std::string_view value) override { font = value; }
    bool GetImBold() const override { return false; }
    void SetImBold(bool) override {}
    bool GetImItalic() const override { return false; }
    void SetImItalic(bool) override {}
    int32_t GetImSize() const override { return 10; }
    void SetImSize(int32_t) override {}
    int32_t GetImColor() const override { return 0; }
    void SetImColor(int32_t) override {}
    bool GetImEmoticons() const override { return true; }
    bool GetImRestrict() const override { return imRestrict; }
    bool GetSnd3() const override { return snd3; }
    bool GetPublicComputer() const override { return true; }
    std::string GetTempFileName(std::string_view name) const override { return "/nonexistent/x" + std::string(name); }

    std::string key = "pomtu";
    std::string font = "Arial";
    bool imRestrict = false;
    bool snd3 = true;
    int boundsSaved = 0;
};

// The own user has uid 7. Subscribe records every uid it is given.
class FakeConnection final : public ChatConnection {
public:
    int32_t OwnUID() const override { return 7; }
    std::string OwnAlias() const override { return "me"; }
    int32_t OwnGender() const override { return 1; }
    void Subscribe(int32_t uid) override { subscribed.push_back(uid); }
    void Unsubscribe(int32_t) override {}
    void WriteDebugLog(const std::string &) override {}
    std::vector<int32_t> subscribed;
};

class FakeHost final : public ChatWindowsHost {
public:
    TObjContactList *ChatContacts() override { return contacts; }
    bool ChatPhoneIdle() const override { return true; }
    void ChatSendFile(int32_t, const QString &) override {}
    void ChatShowProfile(int32_t) override {}
    TOwnPresence *ChatOwnPresence() override { return nullptr; }
    void ChatFillStatusMenu(QMenu &) override {}
    TObjContactList *contacts = nullptr;
};

// Builds a server chat line of type 4 from a uid, a base64 name and a text encrypted with the fake
// settings' key. extra goes inside the TRANS element, for example a TYPE field.
std::string chatLine(int uid, const std::string &name, const std::string &text, const std::string &extra = "")
{
    return "<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><STATUS>1</STATUS><AGE>30</AGE><GENDER>1</GENDER><TEXT>"
           + StrToBase64(AesEncryptText("pomtu", text)) + "</TEXT>" + extra + "</TRANS>";
}

// The contact list with Vera (11) and Olle (12) is fed before the registry follows the router.
// Lines after that are what the tests send to the windows.
class ChatWindowsTest : public ContactsFixture {
protected:
    ChatWindowsTest()
    {
        host.contacts = list.get();
        serverLine(listLine(buddy(11, "Vera", 1) + buddy(12, "Olle", 1)));
        windows.Follow(events);
    }

    TempHome home;
    // Made before the list, as the session makes it.
    EventRouter events{queue, "SESSION"};
    FakeChatSettings settings;
    FakeConnection connection;
    FakeHost host;
    std::unique_ptr<TObjContactList> list = std::make_unique<TObjContactList>(context);
    std::vector<SoundEvent> sounds;
    FakePromptService prompt;
    // The registry's sound callback collects sounds, so tests can count alerts.
    TChatWindows windows{{sender, queue, connection, settings, lang, scheduler, host, prompt,
                          [this](SoundEvent sound) { sounds.push_back(sound); }}};
};

TEST_F(ChatWindowsTest, ALineOpensOneWindowPerContactAndTheWindowSendsThroughTheRegistrysSender)
{
    // The first line from a contact opens that contact's window minimised, with the width taken
    // from the settings.
    serverLine(chatLine(11, "Vera", "hello"));
    ASSERT_EQ(windows.Windows().size(), 1u);
    TChatWin *vera = windows.FindChatWin(11, "");
    ASSERT_NE(vera, nullptr);
    EXPECT_TRUE(vera->isMinimized());
    EXPECT_EQ(vera->geometry().width(), 420);
    EXPECT_TRUE(vera->View().toPlainText().contains(QStringLiteral("hello")));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), SoundEvent::Message), 1);

    // A second line goes to the same window.
    serverLine(chatLine(11, "Vera", "again"));
    EXPECT_EQ(windows.Windows().size(), 1u);
    EXPECT_TRUE(vera->View().toPlainText().contains(QStringLiteral("again")));

    // Cleared so that only what SendInput writes is searched.
    sender.sent.clear();
    vera->Input().setPlainText(QStringLiteral("hi Vera"));
    vera->SendInput();
    // rfind at position 0 checks that the sent text starts with the type-4 header and names Vera's
    // uid.
    const auto line = std::find_if(sender.sent.begin(), sender.sent.end(), [](const std::string &text) {
        return text.rfind("<TRANS TYPE=\"4\">", 0) == 0 && text.find("<UID>11</UID>") != std::string::npos;
    });
    EXPECT_NE(line, sender.sent.end());

    // Closing the window takes it out of the registry and stores its bounds.
    vera->close();
    EXPECT_FALSE(windows.HasChatWin(11, ""));
    EXPECT_GE(settings.boundsSaved, 1);
}

TEST_F(ChatWindowsTest, AFloodOfLinesAlertsOnceAndTheWindowIsMadeWhenShown)
{
    serverLine(chatLine(11, "Vera", "line 0"));
    TChatWin *vera = windows.FindChatWin(11, "");
    ASSERT_NE(vera, nullptr);
    // Minimised, the window is its caption and its conversation until the user looks.
    EXPECT_FALSE(vera->HasForm());
    EXPECT_TRUE(vera->windowTitle().contains(QStringLiteral("Vera")));
    // 29 more lines inside the quiet time give no further alert and still build no form.
    for (int i = 1; i < 30; ++i)
        serverLine(chatLine(11, "Vera", "line " + std::to_string(i)));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), SoundEvent::Message), 1);
    EXPECT_FALSE(vera->HasForm());
    // A line after a quiet time alerts again.
    scheduler.advance(TChatWin::kAlertQuietMs);
    serverLine(chatLine(11, "Vera", "line 30"));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), SoundEvent::Message), 2);

    // Showing the window builds its form, which then holds all 31 lines received so far.
    vera->showNormal();
    ASSERT_TRUE(vera->HasForm());
    EXPECT_EQ(vera->View().LineCount(), 31);
    EXPECT_TRUE(vera->ChatSession().HasUser(11));
    EXPECT_TRUE(vera->View().toPlainText().contains(QStringLiteral("line 30")));
    // Lines in quick succession wait for the window's pace and are shown together, the
    // newest last. The pace grows with the time the last showing took, which a loaded
    // machine stretches: the clock moves on until they show.
    for (int i = 31; i < 40; ++i)
        serverLine(chatLine(11, "Vera", "line " + std::to_string(i)));
    EXPECT_FALSE(vera->View().toPlainText().contains(QStringLiteral("line 39")));
    const int shown = vera->View().LineCount();
    // Moves the fake clock on in kViewPaceMs steps until the line count changes, giving up after
    // kEventWaitMs worth of steps.
    for (int waited = 0; vera->View().LineCount() == shown && waited < kEventWaitMs; waited += TChatWin::kViewPaceMs)
        scheduler.advance(TChatWin::kViewPaceMs);
    // The nine waiting lines appear together: 31 + 9 = 40.
    EXPECT_EQ(vera->View().LineCount(), 40);
    EXPECT_TRUE(vera->View().document()->lastBlock().text().contains(QStringLiteral("line 39")));
}

TEST_F(ChatWindowsTest, LinesThatOpenNoWindow)
{
    struct Case {
        const char *what;
        int uid;
        bool imRestrict;
        bool block;
        std::string extra;
    };
    // Settings carry from one case to the next. imRestrict is set again in each round, but the
    // block on 12 stays.
    const std::vector<Case> cases = {
        {"a stranger while only contacts may chat", 40, true, false, ""},
        {"a blocked contact with no window", 12, false, true, ""},
        {"a line of a channel not joined", 11, false, false, "<TYPE>1</TYPE>"},
    };
    for (const Case &c : cases) {
        settings.imRestrict = c.imRestrict;
        if (c.block)
            list->BlockUser(c.uid, QStringLiteral("Olle"));
        serverLine(chatLine(c.uid, "x", "a", c.extra));
        EXPECT_TRUE(windows.Windows().empty()) << c.what;
    }
    EXPECT_TRUE(sounds.empty());

    // Without a session nothing opens either.
    settings.imRestrict = false;
    // A host with no contact list stands for having no session.
    host.contacts = nullptr;
    serverLine(chatLine(11, "Vera", "hello"));
    EXPECT_TRUE(windows.Windows().empty());
}

TEST_F(ChatWindowsTest, TheSessionsEndClosesEveryWindow)
{
    Contact olle;
    olle.UID = 12;
    olle.Username = QStringLiteral("Olle");
    olle.Status = 1;
    // Opening a window for a contact directly shows it unminimised, and asking again returns the
    // same window.
    TChatWin *own = windows.ShowChatWin(olle, {}, false);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isMinimized());
    EXPECT_EQ(windows.ShowChatWin(olle, {}, false), own);
    serverLine(chatLine(11, "Vera", "hello"));
    ASSERT_EQ(windows.Windows().size(), 2u);
    // Watches that CloseAll deletes the window and does not just take it off the list.
    QPointer<TChatWin> watched = own;
    windows.CloseAll();
    EXPECT_TRUE(windows.Windows().empty());
    EXPECT_TRUE(watched.isNull());
}

} // namespace

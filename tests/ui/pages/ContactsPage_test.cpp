// The contacts page built alone, with no window and no login: bound to a contact list on a
// real event queue, its clicks, keys and pop-up ask the host for chats, calls and the dial
// box, only for other users; renames and removals reach the sender only after the user
// agreed and while the list is still bound; the server's presence lines, taken from a
// session's event router, reach the list, the news and the own presence.
#include "tests/contacts/list/ContactsFixture.h"
#include "tests/support/TempHome.h"

#include "contacts/list/ObjContactList.h"
#include "core/session/OwnPresence.h"
#include "core/settings/SettingsSlices.h"
#include "platform/FileIo.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/Notices.h"
#include "ui/widgets/ContactTree.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kOwnUid = 7;

class FakeContactsSettings final : public ContactsPageSettings {
public:
    int32_t GetBuddyAction() const override { return buddyAction; }
    std::string GetHistoryFile(int32_t uid) const override { return folder + std::to_string(uid) + ".hist"; }
    int32_t buddyAction = 2;
    std::string folder;
};

class FakeContactsHost final : public ContactsPageHost {
public:
    int32_t ContactsOwnUid() const override { return kOwnUid; }
    bool ContactsPhoneIdle() const override { return idle; }
    QString ContactsDialText() const override { return dialText; }
    void ContactsSetDialText(const QString &text) override { dialText = text; }
    void ContactsCall(int32_t uid) override { calls.push_back("call " + std::to_string(uid)); }
    void ContactsChat(const Contact &contact) override { calls.push_back("chat " + std::to_string(contact.UID)); }
    void ContactsShowProfile(int32_t uid) override { calls.push_back("profile " + std::to_string(uid)); }
    void ContactsSendFile(int32_t uid, const QString &) override { calls.push_back("file " + std::to_string(uid)); }
    void ContactsShowHistory(int32_t uid) override { calls.push_back("history " + std::to_string(uid)); }
    void ContactsAsk(const QString &text, std::function<void()> onYes) override
    {
        questions << text;
        answer = std::move(onYes);
    }
    QWidget *ContactsSessionWindow() const override { return sessionWindow; }
    void ContactsSelectionChanged() override { ++selectionChanges; }

    bool idle = true;
    QWidget *sessionWindow = nullptr;
    QString dialText;
    std::vector<std::string> calls;
    QStringList questions;
    std::function<void()> answer;
    int selectionChanges = 0;
};

class OnlineNotices final : public Notices {
public:
    void ContactCameOnline(int32_t uid, const QString &userName) override
    {
        cameOnline.push_back(std::to_string(uid) + " " + userName.toStdString());
    }
    void VoiceMailWaiting(int) override {}
    std::vector<std::string> cameOnline;
};

class ContactsPageTest : public ContactsFixture {
protected:
    ContactsPageTest()
    {
        settings.folder = home.path();
        host.sessionWindow = &page;
        serverLine(
            listLine(buddy(11, "Vera", 1) + buddy(12, "olle", 0) + buddy(13, "Mira", 2) + buddy(kOwnUid, "me", 1)));
        scheduler.runPosted();
        page.resize(320, 400);
        page.show();
    }

    void bind() { page.Bind(&list, &sender); }
    TContactTree &tree() { return page.Tree(); }
    QAction &item(const char *name) { return *page.findChild<QAction *>(QString::fromLatin1(name)); }

    void rightClick(int32_t uid)
    {
        const QRect rect = tree().visualRect(list.ContactIndex(uid));
        QTest::mouseClick(tree().viewport(), Qt::RightButton, {}, QPoint(rect.left() + 22, rect.center().y()));
    }

    TempHome home;
    // Made before the list, as the session makes it.
    EventRouter events{queue, "SESSION"};
    TObjContactList list{context};
    FakeContactsSettings settings;
    FakeContactsHost host;
    TContactsPage page{host, lang, settings};
};

TEST_F(ContactsPageTest, PopUpOnlyForOtherUsersAndItsCommandsGoToTheHost)
{
    bind();
    ASSERT_TRUE(list.Ready());
    QMenu &popup = page.Popup();

    rightClick(kOwnUid);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(page.SelectedContact().has_value());

    // An online user: every command, captions naming the user; no history yet.
    rightClick(11);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(item("pop_phone").text(),
              ReplacePlaceholder(text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), QStringLiteral("Vera")));
    EXPECT_TRUE(item("pop_phone").isEnabled());
    EXPECT_FALSE(item("pop_chatHistory").isEnabled());
    EXPECT_FALSE(item("pop_file").isVisible());
    for (const char *name : {"pop_SendMess", "pop_phone", "pop_profile"})
        item(name).trigger();
    popup.hide();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"chat 11", "call 11", "profile 11"}));

    // An offline user with a stored history, and a user while a call runs: no call.
    ASSERT_TRUE(platform::writeFileAtomically(settings.GetHistoryFile(12), "x\n"));
    rightClick(12);
    EXPECT_FALSE(item("pop_phone").isEnabled());
    EXPECT_TRUE(item("pop_chatHistory").isEnabled());
    item("pop_chatHistory").trigger();
    popup.hide();
    EXPECT_EQ(host.calls.back(), "history 12");
    host.idle = false;
    rightClick(13);
    EXPECT_FALSE(item("pop_phone").isEnabled());
    popup.hide();
}

TEST_F(ContactsPageTest, KeysCallChatOrAskAndTheAnswersReachTheServer)
{
    bind();
    // Enter on an online contact calls it with its user name in the dial box; on an
    // offline one nothing; with the chat as the action it opens the chat.
    tree().setCurrentIndex(list.ContactIndex(13));
    QTest::keyClick(&tree(), Qt::Key_Return);
    EXPECT_EQ(host.dialText, QStringLiteral("Mira"));
    EXPECT_EQ(host.calls, std::vector<std::string>{"call 13"});
    tree().setCurrentIndex(list.ContactIndex(12));
    QTest::keyClick(&tree(), Qt::Key_Enter);
    EXPECT_EQ(host.calls.size(), 1u);
    settings.buddyAction = 1;
    tree().setCurrentIndex(list.ContactIndex(11));
    QTest::keyClick(&tree(), Qt::Key_Return);
    EXPECT_EQ(host.calls.back(), "chat 11");

    // Delete asks; only the yes removes the contact and sends the removal.
    sender.sent.clear();
    QTest::keyClick(&tree(), Qt::Key_Delete);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0], ReplacePlaceholder(text(LangKey::info_confirm_rem_user), QStringLiteral("[TEXT]"),
                                                    QStringLiteral("Vera")));
    EXPECT_TRUE(sender.sent.empty());
    host.answer();
    EXPECT_FALSE(list.IsContact(11));
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"198\"><UID>11</UID></TRANS>");

    // Rename proposes the user name and sends the display name as UTF-8.
    tree().setCurrentIndex(list.ContactIndex(13));
    page.pop_renameClick();
    auto *box = page.findChild<QInputDialog *>(QStringLiteral("dlg_renContact"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textValue(), QStringLiteral("Mira"));
    box->setTextValue(QStringLiteral("M\u00efra"));
    box->accept();
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"194\"><UID>13</UID><DISPLAY>" + StrToBase64(Latin1ToUtf8("M\xefra"))
                                    + "</DISPLAY></TRANS>");
    EXPECT_EQ(list.FindContact(13)->Display, QStringLiteral("M\u00efra"));
}

TEST_F(ContactsPageTest, ShownPageFillsAnEmptyDialBoxWithTheUserName)
{
    bind();
    tree().setCurrentIndex(list.ContactIndex(13));
    host.dialText = QStringLiteral("0102");
    page.PageShown();
    EXPECT_EQ(host.dialText, QStringLiteral("0102"));
    host.dialText.clear();
    page.PageShown();
    // The user name, not the caption with its presence text.
    EXPECT_EQ(host.dialText, QStringLiteral("Mira"));
    EXPECT_NE(list.ContactIndex(13).data().toString(), QStringLiteral("Mira"));
}

TEST_F(ContactsPageTest, PresenceLinesReachTheListTheNewsAndTheOwnPresence)
{
    TOwnPresence own{trans};
    OnlineNotices notices;
    bind();
    page.Follow(events, own, notices);

    // Offline to online is news, away to online is not; both move the contact.
    serverLine(presenceLine(12, 1));
    serverLine(presenceLine(13, 1));
    EXPECT_EQ(notices.cameOnline, std::vector<std::string>{"12 olle"});
    EXPECT_EQ(list.GetStatus(12), 1);
    EXPECT_EQ(list.GetStatus(13), 1);

    // The user's own line changes the own presence and is no news.
    serverLine(presenceLine(kOwnUid, 3));
    EXPECT_EQ(own.Current(), Presence::Busy);
    EXPECT_EQ(notices.cameOnline.size(), 1u);

    // Once the session is over, lines change nothing.
    page.Bind(nullptr, nullptr);
    serverLine(presenceLine(11, 0));
    serverLine(presenceLine(kOwnUid, 1));
    EXPECT_EQ(list.GetStatus(11), 1);
    EXPECT_EQ(own.Current(), Presence::Busy);
}

TEST_F(ContactsPageTest, UnboundThePageDoesNothing)
{
    page.BuddiesClick();
    page.BuddiesDblClick();
    page.RemoveSelectedContact();
    page.pop_renameClick();
    page.PageShown();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(tree().model(), nullptr);

    // A removal agreed to after the session ended sends nothing.
    bind();
    tree().setCurrentIndex(list.ContactIndex(12));
    page.RemoveSelectedContact();
    ASSERT_EQ(host.questions.size(), 1);
    page.Bind(nullptr, nullptr);
    sender.sent.clear();
    host.answer();
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_TRUE(list.IsContact(12));
}

} // namespace

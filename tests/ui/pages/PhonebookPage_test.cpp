// The phonebook page built alone, with no window and no login: bound to a phonebook on a
// real event queue it shows the entries at the stored column width, sorts and finds,
// hands a double-clicked number to the dial box, and removes an entry only after the
// question was answered yes; unbound it does nothing.
#include "tests/contacts/list/ContactsFixture.h"
#include "tests/support/TempHome.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "core/settings/SettingsSlices.h"
#include "ui/pages/PhonebookPage.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds one server ENTRY: contact XML with a file-as name and home number, passed through
// Latin1ToUtf8 twice, base64-encoded, and tagged with the given id and UID 0.
std::string entry(int id, const std::string &fileAs, const std::string &number)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>" + fileAs
                            + "</FileAs><HomeTelephoneNumber>" + number + "</HomeTelephoneNumber></contact>";
    return "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"0\">" + StrToBase64(Latin1ToUtf8(Latin1ToUtf8(xml)))
           + "</ENTRY>";
}

// An empty contact directory in which every name lookup gives -1.
class NoContacts final : public ContactDirectory {
public:
    std::vector<std::string> UsernameList() const override { return {}; }
    std::string GetUsername(int32_t) const override { return {}; }
    int32_t GetStatus(int32_t) const override { return 0; }
    int32_t FindUidByUsername(std::string_view) const override { return -1; }
};

// Keeps the column width in memory, starting at 150, so a resize can be read back.
class FakePageSettings final : public PhonebookPageSettings {
public:
    int32_t GetPbColWidth() const override { return width; }
    void SetPbColWidth(int32_t value) override { width = value; }
    std::string GetTempFolder() const override { return "/nonexistent/"; }
    int32_t width = 150;
};

// Records each host request; PhonebookAsk keeps only the latest yes-callback, which tests call to
// answer yes.
class FakePageHost final : public PhonebookPageHost {
public:
    void PhonebookDial(const QString &text, bool focus) override { dialled.emplace_back(text, focus); }
    void PhonebookSms(const std::string &number) override { sms.push_back(number); }
    void PhonebookOpenEntry(int32_t entryId) override { opened.push_back(entryId); }
    void PhonebookAsk(const QString &text, std::function<void()> onYes) override
    {
        questions.push_back(text);
        answer = std::move(onYes);
    }
    QWidget *PhonebookSessionWindow() const override { return sessionWindow; }
    int32_t PhonebookOwnUID() const override { return 7; }
    std::string PhonebookOwnAlias() const override { return "me"; }

    QWidget *sessionWindow = nullptr;
    std::vector<std::pair<QString, bool>> dialled;
    std::vector<std::string> sms;
    std::vector<int32_t> opened;
    QStringList questions;
    std::function<void()> answer;
};

class PhonebookPageTest : public ContactsFixture {
protected:
    PhonebookPageTest()
    {
        // Feeds three entries to the fixture's server line before any test binds the page.
        serverLine("<TRANS TYPE=\"-511\">" + entry(1, "Smith", "0102") + entry(2, "anna", "0811")
                   + entry(3, "Bo", "0733") + "</TRANS>");
        // The page serves as its own session window and is shown, so key clicks and header resizes
        // act on a visible widget.
        host.sessionWindow = &page;
        page.resize(320, 400);
        page.show();
    }

    QStringList captions()
    {
        QStringList shown;
        const QAbstractItemModel &model = *page.View().model();
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, 0).data().toString();
        return shown;
    }

    void bind() { page.Bind(&phonebook, &contacts, &sender); }

    TempHome home;
    TObjPhonebook phonebook{queue, trans, lang};
    NoContacts contacts;
    FakePageSettings settings;
    FakePageHost host;
    // Declared last, so host, lang and settings exist before it.
    TPhonebookPage page{host, lang, settings};
};

TEST_F(PhonebookPageTest, ShowsSortsFindsAndDials)
{
    bind();
    QTreeView &view = page.View();
    ASSERT_EQ(view.model()->rowCount(), 3);
    // The first column opens at the stored width.
    EXPECT_EQ(view.header()->sectionSize(0), 150);
    // A header click sorts without regard to case; the second click reverses.
    emit view.header()->sectionClicked(0);
    const QStringList once = captions();
    emit view.header()->sectionClicked(0);
    QStringList reversed = captions();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(once, reversed);
    EXPECT_TRUE(once == QStringList({"anna", "Bo", "Smith"}) || once == QStringList({"Smith", "Bo", "anna"}))
        << once.join(',').toStdString();

    // "AN" finds "anna", id 2, ignoring case.
    page.findChild<QLineEdit *>(QStringLiteral("pb_edt_find"))->setText(QStringLiteral("AN"));
    EXPECT_EQ(page.SelectedEntryId(), 2);
    emit view.doubleClicked(view.currentIndex());
    ASSERT_EQ(host.dialled.size(), 1u);
    EXPECT_EQ(host.dialled[0].first, QStringLiteral("0811"));
    // A double-click dials without taking focus to the dial box.
    EXPECT_FALSE(host.dialled[0].second);

    // Resizing the first column keeps the width.
    view.header()->resizeSection(0, 90);
    EXPECT_EQ(settings.width, 90);

    page.AddAction().trigger();
    // Add opens the editor with id -1.
    EXPECT_EQ(host.opened, std::vector<int32_t>{-1});
}

TEST_F(PhonebookPageTest, RemovalAsksFirstAndSendsTheRequestOnYes)
{
    bind();
    page.findChild<QLineEdit *>(QStringLiteral("pb_edt_find"))->setText(QStringLiteral("bo"));
    ASSERT_EQ(page.SelectedEntryId(), 3);
    // Clears what binding sent, so only the removal request is counted.
    sender.sent.clear();
    // Delete only asks: nothing is sent and all three rows stay.
    QTest::keyClick(&page.View(), Qt::Key_Delete);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].contains(QStringLiteral("Bo")));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(page.View().model()->rowCount(), 3);

    // "." asks too; the yes removes the entry here and on the server.
    QTest::keyClick(&page.View(), '.');
    ASSERT_EQ(host.questions.size(), 2);
    // Calls the yes-callback from the "." question, the latest one stored.
    host.answer();
    // The removal goes out as TRANS type 514 naming only the entry id.
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"514\"><ENTRY ID=\"3\"></ENTRY></TRANS>");
    EXPECT_EQ(page.View().model()->rowCount(), 2);
    EXPECT_EQ(phonebook.FindEntry(3), nullptr);
}

TEST_F(PhonebookPageTest, UnboundThePageDoesNothing)
{
    // With no phonebook the view is empty and the actions below do nothing.
    EXPECT_EQ(page.View().model()->rowCount(), 0);
    page.AddAction().trigger();
    page.RemoveSelectedEntry();
    page.PrintPhonebook();
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(host.questions.empty());

    // Bound, then unbound at the session's end.
    bind();
    EXPECT_EQ(page.View().model()->rowCount(), 3);
    // Unbinding empties the view and forgets the phonebook.
    page.Bind(nullptr, nullptr, nullptr);
    EXPECT_EQ(page.View().model()->rowCount(), 0);
    EXPECT_EQ(page.Phonebook(), nullptr);
}

} // namespace

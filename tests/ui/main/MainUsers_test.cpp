// The user dialogs over a scripted login: the search sends its request and lists what
// comes back under its own request id, the add-user dialog adds the first hit, pending
// requests are accepted, denied or blocked, the blocked users can be unblocked, and the
// user menu acts on a search result. Pictures of each dialog land in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEventListener.h"
#include "core/session/OwnPresence.h"
#include "tests/support/FakeShell.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_UserAdd.h"
#include "ui/dialogs/dlg_UserSearch.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/TitleWidth.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include <functional>

namespace {

// Drives the main form's user dialogs against a scripted server: the helpers at the top build the
// XML the server sends (contact entries, user entries and search replies tagged with a request
// id), and the fixture logs in with chosen pending and blocked lists and then works the widgets it
// finds by object name. Before acting, each test notes how many lines the server has received so
// far (from), then waits for the client's request to appear past that mark, so earlier traffic
// cannot satisfy the check. After feeding replies, tests call settle() before checking the form.
// Dialogs are fetched from the form's dialog registry, and their closing is checked either by
// draining deferred deletes or by watching a QPointer become null.
std::string usersBuddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>" + std::to_string(status)
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

// One user of a search reply, a pending list or a blocked list.
std::string usersUser(int uid, const std::string &name, int status = 1, int age = 25, int gender = 2)
{
    // Builds one user entry. The name goes through StrToBase64, as it does in the contact entry.
    // PIC is always 0. The defaults give an online entry (status 1), aged 25, with gender 2.
    return "<USER><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><STATUS>"
           + std::to_string(status) + "</STATUS><AGE>" + std::to_string(age) + "</AGE><GENDER>" + std::to_string(gender)
           + "</GENDER><PIC>0</PIC></USER>";
}

std::string searchReply(int32_t id, const std::string &users, int count)
{
    // The count is written exactly as given and is never checked against the users passed in.
    // Every call in this file passes a count that equals the number of users, except the large
    // case, which passes 150 with 150 users.
    return "<TRANS TYPE=\"-15\" ID=\"" + std::to_string(id) + "\"><COUNT>" + std::to_string(count) + "</COUNT>" + users
           + "</TRANS>";
}

// QIcon cannot be compared directly, so icons are compared as 16 by 16 images: two icons count as
// the same when they draw the same pixels at that size.
QImage pictureOf(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

// Adds helpers on top of MainFormTest for logging in with scripted lists, waiting until server
// lines have been handled, finding named widgets and clicking rows.
class MainUsersTest : public MainFormTest {
protected:
    // Logged in as anna (4711) with the contact Vera (11), the pending requests and the
    // blocked users given.
    TMainForm &loggedIn(const std::string &pending = {}, const std::string &blocked = {})
    {
        // The answers are registered before start(), so they are in place when the login sends its
        // requests. The pending list answers request 195, the contact list request 3 and the
        // blocked list request 60.
        answerLogins();
        m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\">" + pending + "</TRANS>"});
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + usersBuddy(11, "Vera", 1) + "</TRANS>"});
        m_server.answer("TYPE=\"60\"", {"<TRANS TYPE=\"-60\">" + blocked + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        // Waits until the contact list exists and reports itself ready, so the contact (uid 11) is
        // known before any test checks who is a contact.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
        // The blocked list comes after the contacts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"60\">") >= 0; }, kEventWaitMs));
        // Flushes every reply that arrived during the login before the test body begins.
        settle();
        return form;
    }
    // Every line the server sent so far has been handled: an own presence line goes last
    // and is waited for.
    void settle()
    {
        // The value is static, so it keeps flipping between 3 and 2 across calls and across tests.
        // Each call therefore sends a status that differs from the one sent before (for example 3,
        // then 2, then 3), and the wait below cannot pass on a status that was already set.
        static int status = 1;
        status = status == 3 ? 2 : 3;
        m_server.sendLine("<TRANS TYPE=\"202\"><UID>4711</UID><STATUS>" + std::to_string(status) + "</STATUS></TRANS>");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_form->OwnPresence() && ToWire(m_form->OwnPresence()->Current()) == status; }, kEventWaitMs));
    }
    // Looks the action up among the main form's children by object name and fires it, the same way
    // a menu click or toolbar click would.
    void trigger(const char *action) { child<QAction>(action)->trigger(); }
    template <typename T>
    T *in(QWidget *dialog, const char *name)
    {
        // Searches the dialog's whole child tree by object name. It returns null when no child of
        // type T has that name, so a misspelled name fails at the first use of the pointer.
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    // The n-th line the client sent after from that contains text.
    std::string sentAfter(size_t from, const std::string &text)
    {
        // Returns the text of the line that lineIndex finds at or after from, or an empty string
        // when none matches.
        const int index = lineIndex(text, from);
        return index < 0 ? std::string() : m_server.line(static_cast<size_t>(index));
    }
    bool waitSent(const std::string &text, size_t from = 0)
    {
        // Polls until a matching line appears at or after from, giving up after kEventWaitMs.
        return QTest::qWaitFor([&] { return lineIndex(text, from) >= 0; }, kEventWaitMs);
    }
    void saveShot(QWidget *dialog, const char *name)
    {
        // The folder comes from the build (ZELVO_TEST_ARTEFACTS). It is created on demand, and the
        // screenshot is saved there as a PNG under the given name.
        const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
        QDir().mkpath(folder);
        // Processes pending events so that layout and paint changes made just before the call are
        // in the captured image.
        QApplication::processEvents();
        EXPECT_TRUE(dialog->grab().save(folder + QLatin1Char('/') + QLatin1String(name), "PNG"));
    }
    QString box(std::string_view key, const QString &text = {})
    {
        // Builds the text a prompt box is expected to show: the language string for key, with
        // [TEXT] replaced and then passed through BoxText, just as the form produces it.
        return BoxText(ReplacePlaceholder(this->text(key), QStringLiteral("[TEXT]"), text));
    }
    bool rowHasPicture(QTreeWidgetItem *row, int picture)
    {
        return pictureOf(row->icon(0)) == pictureOf(ContactPictureIcon(picture));
    }
    void press(QTreeWidget *list, QTreeWidgetItem *row, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Mouse events for an item view arrive on its viewport, so the press and release go there
        // at the centre of the row's visible rectangle. The row must be scrolled into view for
        // that point to hit it.
        QTest::mousePress(list->viewport(), button, modifiers, list->visualItemRect(row).center());
        QTest::mouseRelease(list->viewport(), button, modifiers, list->visualItemRect(row).center());
    }
    QTreeWidgetItem *rowNamed(QTreeWidget *list, const QString &name)
    {
        // Matches the name column (column 1) exactly. When several rows have the same name, the
        // first one found is used.
        const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.front();
    }
};

// ---- The search dialog ------------------------------------------------------------------

TEST_F(MainUsersTest, SearchSendsItsRequestAndListsOnlyItsOwnReplies)
{
    TMainForm &form = loggedIn();
    // Both the menu item and the toolbar button open the search, and the second trigger must bring
    // back the same single dialog rather than open another.
    trigger("mnu_find");
    auto *dialog = qobject_cast<TfrmUserSearch *>(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch));
    ASSERT_NE(dialog, nullptr);
    trigger("tb_find");
    EXPECT_EQ(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch), dialog);
    EXPECT_EQ(form.findChildren<TfrmUserSearch *>().size(), 1);
    auto *panel = in<QWidget>(dialog, "pnl_search_res");
    auto *search = in<QPushButton>(dialog, "btn_search");
    auto *results = in<QTreeWidget>(dialog, "Results");
    EXPECT_FALSE(panel->isVisible());
    // Captured while the results panel is hidden, so that the dialog's growth and shrinkage can be
    // measured against it later.
    const int shortHeight = dialog->height();
    saveShot(dialog, "user-search-idle.png");

    in<QComboBox>(dialog, "fld_Type")->setCurrentIndex(1);
    in<QLineEdit>(dialog, "fld_Val")->setText(QStringLiteral("abc"));
    in<QComboBox>(dialog, "fld_Gen")->setCurrentIndex(2);
    in<QCheckBox>(dialog, "chk_online")->setChecked(true);
    // Lines sent before this point, such as the login traffic, are excluded from the request
    // checks below.
    size_t from = m_server.lines().size();
    search->click();
    // A second search has to wait a second.
    EXPECT_FALSE(search->isEnabled());
    EXPECT_TRUE(panel->isVisible());
    // Showing the results panel makes the dialog taller by exactly kResultPanelHeight, and 'New
    // search' later takes the same amount back.
    EXPECT_EQ(dialog->height(), shortHeight + TfrmUserSearch::kResultPanelHeight);
    // The request id is read right after the click. The reply below must carry this id to be
    // listed.
    const int32_t id = dialog->LastRequestId();
    ASSERT_TRUE(waitSent("TYPE=\"15\"", from));
    EXPECT_EQ(sentAfter(from, "TYPE=\"15\""),
              "<TRANS TYPE=\"15\" ID=\"" + std::to_string(id)
                  + "\"><FIELD>1</FIELD><TYPE>3</TYPE><AGE>0</AGE><GENDER>2</GENDER><ONLINE>1</ONLINE>"
                    "<PHOTO>0</PHOTO><LANG>0</LANG><VAL>YWJj</VAL></TRANS>");

    // The own reply is listed; one with another id, coming after it, is not.
    m_server.sendLine(searchReply(
        id, usersUser(21, "abcdef", 1, 25, 2) + usersUser(22, "abcman", 0, 41, 1) + usersUser(11, "abcVera", 2), 3));
    // This reply uses id + 100 and arrives after the dialog's own reply; it must leave the three
    // rows unchanged.
    m_server.sendLine(searchReply(id + 100, usersUser(23, "stranger"), 1));
    settle();
    ASSERT_EQ(results->topLevelItemCount(), 3);
    EXPECT_EQ(in<QGroupBox>(dialog, "resBox")->title(),
              ReplacePlaceholder(text(LangKey::info_hits), QStringLiteral("[HITS]"), QStringLiteral("3")));
    QTreeWidgetItem *first = results->topLevelItem(0);
    // Column 0 holds only the status picture, so its text is empty.
    EXPECT_EQ(first->text(0), QString());
    EXPECT_EQ(first->text(1), QStringLiteral("abcdef"));
    EXPECT_EQ(first->text(2), QStringLiteral("25"));
    EXPECT_EQ(first->text(3), text(LangKey::fld_female));
    EXPECT_EQ(results->topLevelItem(1)->text(3), text(LangKey::fld_male));
    // Here the pictures follow the reply's status: the entry with status 1 shows picture 1 and the
    // entry with status 0 shows picture 0.
    EXPECT_TRUE(rowHasPicture(first, 1));
    EXPECT_TRUE(rowHasPicture(results->topLevelItem(1), 0));
    EXPECT_TRUE(m_prompt.boxes().empty());
    saveShot(dialog, "user-search-results.png");

    // Header clicks sort by name: ascending first, then reversed.
    results->header()->sectionClicked(1);
    EXPECT_EQ(results->topLevelItem(0)->text(1), QStringLiteral("abcdef"));
    // abcVera ends up after abcman even though 'V' comes before 'm' in character codes, so the
    // name sort does not compare raw character codes.
    EXPECT_EQ(results->topLevelItem(2)->text(1), QStringLiteral("abcVera"));
    results->header()->sectionClicked(1);
    EXPECT_EQ(results->topLevelItem(0)->text(1), QStringLiteral("abcVera"));

    // "New search" empties the fields and hides the results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isEnabled(); }, kEventWaitMs));
    in<QPushButton>(dialog, "btn_new_search")->click();
    EXPECT_EQ(in<QComboBox>(dialog, "fld_Gen")->currentIndex(), 0);
    EXPECT_EQ(in<QComboBox>(dialog, "fld_Type")->currentIndex(), 0);
    EXPECT_TRUE(in<QLineEdit>(dialog, "fld_Val")->text().isEmpty());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dialog->height(), shortHeight);

    // Escape closes the dialog and frees it; its listener goes with it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QApplication::processEvents();
    // Closing the dialog schedules its deletion. Draining deferred deletes here runs it, so the
    // registry entry is gone before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch), nullptr);
    trigger("mnu_find");
    // A fresh dialog is created after the old one is freed, which shows that the registry no
    // longer points at the deleted one.
    EXPECT_NE(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch), nullptr);
}

TEST_F(MainUsersTest, SearchRepliesTooLargeOrEmpty)
{
    TMainForm &form = loggedIn();
    trigger("mnu_find");
    auto *dialog = qobject_cast<TfrmUserSearch *>(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch));
    ASSERT_NE(dialog, nullptr);
    auto *search = in<QPushButton>(dialog, "btn_search");
    auto *results = in<QTreeWidget>(dialog, "Results");
    auto *title = in<QGroupBox>(dialog, "resBox");

    struct Case {
        int hits;
        int rows;
        std::string_view box;
        QString title;
    };
    // A reply with 150 users shows only 100 rows, with a title that says 100, and warns that there
    // are too many. An empty reply asks for a broader search. A single hit shows no box at all.
    const Case cases[] = {
        {150, 100, LangKey::info_over_100,
         ReplacePlaceholder(text(LangKey::info_hits), QStringLiteral("[HITS]"), QStringLiteral("100"))},
        {0, 0, LangKey::info_broaden_search, text(LangKey::info_no_users_found)},
        {1, 1, {}, QStringLiteral("1 user found")},
    };
    for (const Case &c : cases) {
        // Each round waits for the search lockout to end before pressing Return in the value
        // field.
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->isEnabled(); }, kEventWaitMs));
        in<QLineEdit>(dialog, "fld_Val")->setText(QStringLiteral("user"));
        QTest::keyClick(in<QLineEdit>(dialog, "fld_Val"), Qt::Key_Return);
        // The group title changes to 'Searching...' as soon as the request starts, before any
        // reply comes back.
        EXPECT_EQ(title->title(), QStringLiteral("Searching..."));
        std::string users;
        for (int i = 0; i < c.hits; ++i)
            users += usersUser(1000 + i, "user" + std::to_string(i));
        // Boxes are counted before the reply arrives, so only a box that this reply causes is
        // counted.
        const size_t boxes = m_prompt.boxes().size();
        m_server.sendLine(searchReply(dialog->LastRequestId(), users, c.hits));
        settle();
        EXPECT_EQ(results->topLevelItemCount(), c.rows) << c.hits;
        EXPECT_EQ(title->title(), c.title) << c.hits;
        if (c.box.empty()) {
            EXPECT_EQ(m_prompt.boxes().size(), boxes) << c.hits;
            continue;
        }
        ASSERT_EQ(m_prompt.boxes().size(), boxes + 1);
        EXPECT_EQ(m_prompt.boxes().back().text, BoxText(text(c.box)));
    }
    // The end of the session closes the dialog.
    QPointer<QWidget> open(dialog);
    // Dropping the connection ends the session. The dialog must close by itself, and the QPointer
    // turns null once it has been deleted.
    m_comm->Disconnect();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kEventWaitMs));
}

// The user menu's profile item takes the contact pop-up's caption ("View Profile") in each
// language, as the phone tab's profile button takes it for its hint.
TEST_F(MainUsersTest, UserMenuProfileItemReadsAsTheContactPopUps)
{
    loggedIn();
    QStringList captions;
    // Switches between the two languages and compares the two captions in each, so a caption that
    // is only right in one language fails.
    for (const char *language : {"mnu_lang1", "mnu_lang2"}) {
        trigger(language);
        const QString caption = child<QAction>("usr_profile")->text();
        EXPECT_EQ(caption, child<QAction>("pop_profile")->text()) << language;
        captions << caption;
    }
    EXPECT_EQ(captions[0], QStringLiteral("View Profile"));
    // Checks that the second language really gives a different caption, which shows the switch
    // took effect.
    EXPECT_NE(captions[1], captions[0]);
}

TEST_F(MainUsersTest, UserMenuActsOnTheResultUnderThePointer)
{
    TMainForm &form = loggedIn();
    // Captures the profile opening at the end of this test, so no real browser or shell command
    // runs.
    FakeShell shell;
    trigger("mnu_find");
    auto *dialog = qobject_cast<TfrmUserSearch *>(form.DialogRegistry().Find(TMainUsers::kDialogUserSearch));
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    in<QLineEdit>(dialog, "fld_Val")->setText(QStringLiteral("abc"));
    in<QPushButton>(dialog, "btn_search")->click();
    // The reply mixes a stranger who is online, the existing contact, the own user (4711) and a
    // stranger who is offline, so one result list covers every state the menu handles.
    m_server.sendLine(searchReply(dialog->LastRequestId(),
                                  usersUser(21, "abcdef", 1, 25, 2) + usersUser(11, "Vera", 2)
                                      + usersUser(4711, "anna", 1) + usersUser(22, "abcoff", 0),
                                  4));
    settle();
    auto *results = in<QTreeWidget>(dialog, "Results");
    ASSERT_EQ(results->topLevelItemCount(), 4);
    auto *menu = child<QMenu>("UserMenu");
    ASSERT_NE(menu, nullptr);

    // A right click on the own user shows no menu and keeps no user.
    press(results, rowNamed(results, QStringLiteral("anna")), Qt::RightButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(form.Users().PopupContact().UID, -1);

    // On a stranger who is online: every item.
    press(results, rowNamed(results, QStringLiteral("abcdef")), Qt::RightButton);
    // The menu pops up asynchronously, so the test waits for it to become visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kEventWaitMs));
    EXPECT_EQ(form.Users().PopupContact().UID, 21);
    EXPECT_EQ(form.Users().PopupContact().Username, QStringLiteral("abcdef"));
    // The dialog's current result follows the row that was right-clicked.
    EXPECT_EQ(dialog->CurrentResult()->UID, 21);
    EXPECT_EQ(child<QAction>("usr_PhoneCall")->text(),
              ReplacePlaceholder(text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), QStringLiteral("abcdef")));
    struct Item {
        const char *name;
        bool enabled;
        bool visible;
    };
    const Item stranger[] = {{"usr_SendMess", true, true},
                             {"usr_PhoneCall", true, true},
                             {"usr_addbuddy", true, true},
                             {"usr_block", true, true},
                             {"usr_unblock", false, false}}; // a hidden action is disabled too
    // Checks both enabled and visible for every item, for a stranger who is online and not
    // blocked.
    for (const Item &item : stranger) {
        EXPECT_EQ(child<QAction>(item.name)->isEnabled(), item.enabled) << item.name;
        EXPECT_EQ(child<QAction>(item.name)->isVisible(), item.visible) << item.name;
    }
    saveShot(menu, "user-menu.png");

    // Block: TRANS 61 goes out, the row shows the blocked picture at once, and the menu
    // then offers "Unblock".
    size_t from = m_server.lines().size();
    // trigger() alone leaves the pop-up open, so the menu is hidden by hand before the next press.
    child<QAction>("usr_block")->trigger();
    menu->hide();
    ASSERT_TRUE(waitSent("<TRANS TYPE=\"61\"><UID>21</UID></TRANS>", from));
    // The row's picture changes to kBlocked straight away, without waiting for any answer from the
    // server.
    EXPECT_TRUE(rowHasPicture(rowNamed(results, QStringLiteral("abcdef")), ContactPicture::kBlocked));
    press(results, rowNamed(results, QStringLiteral("abcdef")), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kEventWaitMs));
    EXPECT_TRUE(child<QAction>("usr_unblock")->isVisible());
    EXPECT_FALSE(child<QAction>("usr_block")->isVisible());
    child<QAction>("usr_unblock")->trigger();
    menu->hide();
    ASSERT_TRUE(waitSent("<TRANS TYPE=\"62\"><UID>21</UID></TRANS>", from));
    // After unblocking, the row goes back to picture 1, the picture of its status 1 in the reply.
    EXPECT_TRUE(rowHasPicture(rowNamed(results, QStringLiteral("abcdef")), 1));

    // "Call..." posts the call to a user (event 37); a user who is offline cannot be called.
    std::vector<std::pair<int32_t, std::string>> calls;
    // A listener that records each call event's uid and user name.
    auto *callWatch = new TObjEventListener("TEST_CALLS");
    callWatch->SetOnEvent([&](const TObjEvent &event) {
        if (event.Id() == EventId::kCallUser)
            calls.emplace_back(event.GetInt("UID"), event.GetStr("USERNAME"));
    });
    m_comm->AddListener(callWatch);
    press(results, rowNamed(results, QStringLiteral("abcdef")), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kEventWaitMs));
    child<QAction>("usr_PhoneCall")->trigger();
    menu->hide();
    // calls is checked straight after the listener is removed, with no wait, so the call event has
    // to reach the listener while the action runs.
    m_comm->RemoveListener(callWatch);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<int32_t, std::string>{21, "abcdef"}));
    press(results, rowNamed(results, QStringLiteral("abcoff")), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kEventWaitMs));
    // The user with status 0 in the reply gets a menu in which Call cannot be chosen.
    EXPECT_FALSE(child<QAction>("usr_PhoneCall")->isEnabled());
    menu->hide();

    // A contact cannot be added again; a stranger is added with TRANS 199.
    press(results, rowNamed(results, QStringLiteral("Vera")), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kEventWaitMs));
    EXPECT_FALSE(child<QAction>("usr_addbuddy")->isEnabled());
    menu->hide();
    // The press sets the popup contact to the stranger with uid 22. The menu is then hidden, and
    // the add action still acts on that stored contact.
    press(results, rowNamed(results, QStringLiteral("abcoff")), Qt::RightButton);
    menu->hide();
    child<QAction>("usr_addbuddy")->trigger();
    ASSERT_TRUE(waitSent("<TRANS TYPE=\"199\"><UID>22</UID></TRANS>", from));
    // The uid is a contact as soon as request 199 has gone out, with no reply from the server
    // involved.
    EXPECT_TRUE(form.ContactList()->IsContact(22));
    EXPECT_TRUE(m_prompt.shown(box(LangKey::info_user_added, QStringLiteral("abcoff"))));

    // Ctrl and click opens a chat once the window can; a double click opens the profile.
    std::vector<int32_t> chats;
    // Replaces the form's chat hook so the Ctrl click can be recorded instead of opening a chat
    // window.
    form.Users().OpenChatWith = [&](const Contact &contact) { chats.push_back(contact.UID); };
    press(results, rowNamed(results, QStringLiteral("abcdef")), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(chats, std::vector<int32_t>{21});
    // The signal is emitted directly rather than through mouse events. The profile is opened
    // through the shell with the contact's uid, the session's auth key and the own uid 4711.
    emit results->itemDoubleClicked(rowNamed(results, QStringLiteral("Vera")), 1);
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].arguments,
              std::vector<std::string>{"https://web.test/account_signin.php?al=true&vid=11&auth=" + m_comm->AuthKey()
                                       + "&ref=4711&commu=true&page=prof"});
}

// ---- The add-user dialog ----------------------------------------------------------------

TEST_F(MainUsersTest, AddUserSearchesTheExactNameAndAddsTheFirstHit)
{
    TMainForm &form = loggedIn();
    trigger("tb_adduser");
    auto *dialog = qobject_cast<TfrmUserAdd *>(form.DialogRegistry().Find(TMainUsers::kDialogUserAdd));
    ASSERT_NE(dialog, nullptr);
    auto *name = in<QLineEdit>(dialog, "edt_value");
    auto *add = in<QPushButton>(dialog, "btn_add");
    // The Add button is disabled while the name field is empty.
    EXPECT_FALSE(add->isEnabled());
    saveShot(dialog, "user-add.png");

    // Two characters are refused before anything is sent.
    const size_t from = m_server.lines().size();
    name->setText(QStringLiteral("ab"));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    // A two-character name is rejected by a box before any search starts, and the dialog does not
    // become busy.
    EXPECT_EQ(m_prompt.boxes().back().text, box(LangKey::info_username_too_short));
    EXPECT_FALSE(dialog->Busy());

    // Three are searched for exactly; Cancel stops waiting and the late reply is ignored.
    name->setText(QStringLiteral("abc"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->Busy());
    // While a search is pending, the name field is locked.
    EXPECT_FALSE(name->isEnabled());
    ASSERT_TRUE(waitSent("TYPE=\"15\"", from));
    const std::string request = sentAfter(from, "TYPE=\"15\"");
    const std::string head = "<TRANS TYPE=\"15\" ID=\"";
    // rfind with a start position of 0 succeeds only at position 0, which checks that the request
    // begins with this prefix.
    ASSERT_EQ(request.rfind(head, 0), 0u);
    // std::stoi reads the digits after the prefix and stops at the closing quote, which gives the
    // request id.
    const int32_t firstId = std::stoi(request.substr(head.size()));
    // TYPE 2 and no other filters: this search looks for the exact name, unlike the search
    // dialog's request.
    EXPECT_EQ(request, head + std::to_string(firstId) + "\"><TYPE>2</TYPE><LANG>0</LANG><VAL>YWJj</VAL></TRANS>");
    in<QPushButton>(dialog, "btn_cancel")->click();
    EXPECT_FALSE(dialog->Busy());
    EXPECT_TRUE(dialog->isVisible());
    // This reply carries the id of the cancelled search. The check below shows that it sends no
    // add request (199) and leaves the dialog open.
    m_server.sendLine(searchReply(firstId, usersUser(31, "abc"), 1));
    settle();
    EXPECT_EQ(lineIndex("TYPE=\"199\"", from), -1);
    EXPECT_TRUE(dialog->isVisible());

    // Not found: the box names the user and the dialog stays.
    size_t sent = m_server.lines().size();
    add->click();
    ASSERT_TRUE(waitSent("TYPE=\"15\"", sent));
    int32_t id = std::stoi(sentAfter(sent, "TYPE=\"15\"").substr(head.size()));
    // Each search gets a new id, so a late reply to an earlier search cannot be taken for the
    // current one.
    EXPECT_NE(id, firstId);
    m_server.sendLine(searchReply(id, {}, 0));
    settle();
    EXPECT_EQ(m_prompt.boxes().back().text, box(LangKey::info_user_not_found, QStringLiteral("abc")));
    EXPECT_FALSE(dialog->Busy());

    // Found: the first hit becomes a contact and the dialog closes.
    QPointer<QWidget> open(dialog);
    sent = m_server.lines().size();
    add->click();
    ASSERT_TRUE(waitSent("TYPE=\"15\"", sent));
    id = std::stoi(sentAfter(sent, "TYPE=\"15\"").substr(head.size()));
    // The reply has two hits, but only the first (uid 31) is added. The check below makes sure
    // that uid 32 never shows up in anything sent.
    m_server.sendLine(searchReply(id, usersUser(31, "abc", 1, 33, 1) + usersUser(32, "abc2"), 2));
    ASSERT_TRUE(waitSent("<TRANS TYPE=\"199\"><UID>31</UID></TRANS>", sent));
    EXPECT_EQ(lineIndex("<UID>32</UID>", sent), -1);
    EXPECT_EQ(m_prompt.boxes().back().text, box(LangKey::info_user_added, QStringLiteral("abc")));
    const std::optional<Contact> added = form.ContactList()->FindContact(31);
    ASSERT_TRUE(added.has_value());
    // The new contact's age and gender come from the reply, here 33 and 1.
    EXPECT_EQ(added->Age, 33);
    EXPECT_EQ(added->Gender, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kEventWaitMs));
}

// The window manager draws the add-user dialog's title: the dialog is wide enough for it,
// with the frame's buttons, in either language, also when the language changes while it
// is open.
TEST_F(MainUsersTest, AddUserDialogIsWideEnoughForItsTitle)
{
    TMainForm &form = loggedIn();
    trigger("mnu_adduser");
    auto *dialog = qobject_cast<TfrmUserAdd *>(form.DialogRegistry().Find(TMainUsers::kDialogUserAdd));
    ASSERT_NE(dialog, nullptr);
    QStringList titles;
    for (const char *language : {"mnu_lang1", "mnu_lang2"}) {
        trigger(language);
        QApplication::processEvents();
        // The width needed is the title's width in the title-bar font plus the frame's own width,
        // which covers its buttons.
        const int needed = QFontMetrics(TitleBarFont()).horizontalAdvance(dialog->windowTitle()) + TitleBarFrameWidth();
        EXPECT_GE(dialog->width(), needed) << dialog->windowTitle().toStdString();
        // The dialog must also be at least 327 pixels wide, whatever the title.
        EXPECT_GE(dialog->width(), 327);
        titles << dialog->windowTitle();
        // Both languages are measured on the same open dialog, so the width must follow a change
        // of language made while it is open.
        saveShot(dialog, language == std::string("mnu_lang1") ? "user-add-en.png" : "user-add-sv.png");
    }
    EXPECT_NE(titles[0], titles[1]);
}

TEST_F(MainUsersTest, AddUserRefusesAContactAndTheOwnUser)
{
    TMainForm &form = loggedIn();
    const std::pair<int, std::string> users[] = {{11, "Vera"}, {4711, "anna"}};
    // The existing contact (uid 11) is tried first, then the own user (uid 4711), each in a fresh
    // dialog.
    for (const auto &[uid, user] : users) {
        trigger("mnu_adduser");
        auto *dialog = qobject_cast<TfrmUserAdd *>(form.DialogRegistry().Find(TMainUsers::kDialogUserAdd));
        ASSERT_NE(dialog, nullptr);
        QPointer<QWidget> open(dialog);
        const size_t from = m_server.lines().size();
        in<QLineEdit>(dialog, "edt_value")->setText(QString::fromStdString(user));
        in<QPushButton>(dialog, "btn_add")->click();
        ASSERT_TRUE(waitSent("TYPE=\"15\"", from));
        const std::string head = "<TRANS TYPE=\"15\" ID=\"";
        const int32_t id = std::stoi(sentAfter(from, "TYPE=\"15\"").substr(head.size()));
        const size_t boxes = m_prompt.boxes().size();
        m_server.sendLine(searchReply(id, usersUser(uid, user), 1));
        // The dialog closes in both cases, even though no add request is sent.
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kEventWaitMs)) << user;
        settle();
        EXPECT_EQ(lineIndex("TYPE=\"199\"", from), -1) << user;
        // A contact is named in a box; the own user is refused without one.
        EXPECT_EQ(m_prompt.boxes().size(), boxes + (uid == 11 ? 1 : 0)) << user;
    }
    EXPECT_TRUE(m_prompt.shown(box(LangKey::info_user_already_in_list, QStringLiteral("Vera"))));
}

// ---- Pending requests and blocked users --------------------------------------------------

TEST_F(MainUsersTest, PendingRequestsAreAcceptedDeniedOrBlocked)
{
    TMainForm &form = loggedIn(usersUser(51, "pia") + usersUser(52, "per") + usersUser(53, "pim") + usersUser(54, "pal")
                               + usersUser(55, "pod"));
    TObjContactList &contacts = *form.ContactList();
    ASSERT_EQ(contacts.PendingCount(), 5);
    // The overview's link opens the dialog.
    emit child<QLabel>("fr_auth_lbl")->linkActivated(QStringLiteral("#pending"));
    QWidget *dialog = form.DialogRegistry().Find(TMainUsers::kDialogUserPending);
    ASSERT_NE(dialog, nullptr);
    // The pending dialog has no parent widget, so it opens as a window of its own.
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    trigger("mnu_pending");
    EXPECT_EQ(form.DialogRegistry().Find(TMainUsers::kDialogUserPending), dialog);
    auto *list = in<QTreeWidget>(dialog, "Pending");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 5; }, kEventWaitMs));
    // With no row selected, all three action buttons stay disabled.
    for (const char *button : {"btn_auth", "btn_deny", "btn_block"})
        EXPECT_FALSE(in<QPushButton>(dialog, button)->isEnabled()) << button;
    saveShot(dialog, "user-pending.png");

    // pal becomes a contact meanwhile: accepting him asks nothing.
    form.Users().AddContact(54, 25, QStringLiteral("pal"), 2);

    // Open the blocked users beside it, to see a block arrive there.
    trigger("mnu_blocked");
    QWidget *blockedDialog = form.DialogRegistry().Find(TMainUsers::kDialogBlockedUsers);
    ASSERT_NE(blockedDialog, nullptr);
    auto *blocked = in<QListWidget>(blockedDialog, "BlockedUsers");
    EXPECT_EQ(blocked->count(), 0);

    struct Case {
        const char *user;
        const char *button;
        PromptService::Answer answer;
        bool asked;
        std::vector<std::string> sent; // in this order
    };
    // Each expected line is only the start of a request and is found by searching for that text.
    // Accepting sends AUTH 1 and denying sends AUTH -1. Blocking sends the deny and then request
    // 61. Answering Yes to the add question sends request 199 right after the accept.
    const Case cases[] = {
        {"pia", "btn_auth", PromptService::Answer::No, true, {"<TRANS TYPE=\"197\"><UID>51</UID><AUTH>1</AUTH>"}},
        {"per",
         "btn_auth",
         PromptService::Answer::Yes,
         true,
         {"<TRANS TYPE=\"197\"><UID>52</UID><AUTH>1</AUTH>", "<TRANS TYPE=\"199\"><UID>52</UID>"}},
        {"pal", "btn_auth", PromptService::Answer::Yes, false, {"<TRANS TYPE=\"197\"><UID>54</UID><AUTH>1</AUTH>"}},
        {"pim", "btn_deny", PromptService::Answer::No, false, {"<TRANS TYPE=\"197\"><UID>53</UID><AUTH>-1</AUTH>"}},
        {"pod",
         "btn_block",
         PromptService::Answer::No,
         false,
         {"<TRANS TYPE=\"197\"><UID>55</UID><AUTH>-1</AUTH>", "<TRANS TYPE=\"61\"><UID>55</UID>"}},
    };
    int left = 5;
    for (const Case &c : cases) {
        const size_t from = m_server.lines().size();
        const size_t boxes = m_prompt.boxes().size();
        QTreeWidgetItem *row = rowNamed(list, QString::fromLatin1(c.user));
        ASSERT_NE(row, nullptr) << c.user;
        // Both the current item and the selection are set, in the way a click would set them.
        list->setCurrentItem(row);
        row->setSelected(true);
        ASSERT_TRUE(in<QPushButton>(dialog, c.button)->isEnabled()) << c.user;
        if (c.asked)
            m_prompt.answer(c.answer);
        in<QPushButton>(dialog, c.button)->click();
        int at = -1;
        for (const std::string &line : c.sent) {
            ASSERT_TRUE(waitSent(line, from)) << c.user << " " << line;
            // Each expected line must come after the one before it, which checks the order listed
            // in the table.
            EXPECT_GT(lineIndex(line, from), at) << c.user << " " << line;
            at = lineIndex(line, from);
        }
        if (c.asked) {
            // The question is always the first new box. A Yes answer adds exactly one more box, so
            // a Yes gives two new boxes and a No gives one.
            ASSERT_EQ(m_prompt.boxes().size(), boxes + (c.answer == PromptService::Answer::Yes ? 2 : 1)) << c.user;
            EXPECT_EQ(m_prompt.boxes()[boxes].text, box(LangKey::info_add_user, QString::fromLatin1(c.user)));
        } else {
            EXPECT_EQ(m_prompt.boxes().size(), boxes) << c.user;
        }
        --left;
        // Each handled request leaves both the dialog's list and the contact list's pending count,
        // so the two shrink together.
        EXPECT_EQ(list->topLevelItemCount(), left) << c.user;
        EXPECT_EQ(contacts.PendingCount(), left) << c.user;
    }
    // The blocked user shows in the open blocked-users dialog.
    ASSERT_EQ(blocked->count(), 1);
    // The blocked-users dialog, open since before the loop, shows the blocked user without being
    // reopened.
    EXPECT_EQ(blocked->item(0)->text(), QStringLiteral("pod"));
    EXPECT_TRUE(contacts.IsContact(52));
    // Accepting with a No answer (uid 51) grants the request but does not make a contact.
    EXPECT_FALSE(contacts.IsContact(51));
}

TEST_F(MainUsersTest, PendingSortOrderOutlivesTheDialog)
{
    TMainForm &form = loggedIn(usersUser(61, "bo", 1, 40) + usersUser(62, "Ada", 1, 22) + usersUser(63, "cid", 1, 31));
    const auto names = [](QTreeWidget *list) {
        QStringList all;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            all.append(list->topLevelItem(i)->text(1));
        return all;
    };
    trigger("mnu_pending");
    QWidget *dialog = form.DialogRegistry().Find(TMainUsers::kDialogUserPending);
    ASSERT_NE(dialog, nullptr);
    auto *list = in<QTreeWidget>(dialog, "Pending");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 3; }, kEventWaitMs));
    // The rows first appear in the order of the reply.
    EXPECT_EQ(names(list), (QStringList{"bo", "Ada", "cid"}));
    // The order starts descending, so the first click on the names sorts them so.
    list->header()->sectionClicked(1);
    EXPECT_EQ(names(list), (QStringList{"cid", "bo", "Ada"}));
    list->header()->sectionClicked(1);
    EXPECT_EQ(names(list), (QStringList{"Ada", "bo", "cid"}));

    // A new dialog goes on ascending: a click on the ages sorts them so.
    in<QPushButton>(dialog, "btn_close")->click();
    // Runs the deferred deletion so that the next trigger builds a new dialog instead of reusing
    // the closed one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(form.DialogRegistry().Find(TMainUsers::kDialogUserPending), nullptr);
    trigger("mnu_pending");
    dialog = form.DialogRegistry().Find(TMainUsers::kDialogUserPending);
    ASSERT_NE(dialog, nullptr);
    list = in<QTreeWidget>(dialog, "Pending");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 3; }, kEventWaitMs));
    list->header()->sectionClicked(2);
    // Ages 40, 22 and 31 come out ascending as 22, 31 and 40. So the first click in the new dialog
    // sorts ascending, following the direction that the old dialog's last click left.
    EXPECT_EQ(names(list), (QStringList{"Ada", "cid", "bo"}));
}

TEST_F(MainUsersTest, BlockedUsersAreListedAndUnblocked)
{
    TMainForm &form = loggedIn({}, usersUser(41, "Troll") + usersUser(42, "spam"));
    trigger("mnu_blocked");
    QWidget *dialog = form.DialogRegistry().Find(TMainUsers::kDialogBlockedUsers);
    ASSERT_NE(dialog, nullptr);
    auto *list = in<QListWidget>(dialog, "BlockedUsers");
    auto *unblock = in<QPushButton>(dialog, "btn_unblock");
    ASSERT_EQ(list->count(), 2);
    // The rows keep the order of the blocked list in the login reply.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Troll"));
    // Unblock stays disabled until a row is selected.
    EXPECT_FALSE(unblock->isEnabled());
    list->setCurrentRow(0);
    EXPECT_TRUE(unblock->isEnabled());
    saveShot(dialog, "blocked-users.png");

    const size_t from = m_server.lines().size();
    unblock->click();
    ASSERT_TRUE(waitSent("<TRANS TYPE=\"62\"><UID>41</UID></TRANS>", from));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("spam"));
    // The entry leaves both the dialog and the contact list's blocked set.
    EXPECT_FALSE(form.ContactList()->IsBlocked(41));

    // A block elsewhere shows at once; the end of the session closes the dialog.
    form.ContactList()->BlockUser(43, QStringLiteral("new"));
    // The count is checked without any wait, so a block made directly on the contact list reaches
    // the open dialog straight away.
    EXPECT_EQ(list->count(), 2);
    QPointer<QWidget> open(dialog);
    m_comm->Disconnect();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kEventWaitMs));
}

} // namespace

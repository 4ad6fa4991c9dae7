// The "Contacts" and "My Phonebook" tabs of a window signed in at the scripted server:
// clicks and keys on the contact tree, the contact pop-up and the requests it sends, the
// phonebook's header sorting, quick find, keys, column width and printable page; pictures
// of both tabs land in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangKeys.h"
#include "core/news/RssEngine.h"
#include "core/runtime/Logger.h"
#include "platform/FileIo.h"
#include "tests/support/FakeShell.h"
#include "tests/support/Waits.h"
#include "ui/pages/NewsPage.h"
#include "ui/widgets/ContactTree.h"
#include "ui/widgets/TitleWidth.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Builds one BUDDY element for the scripted contact-list reply: the user name goes in Base64, the
// display name stays empty, and gender and age are fixed. In the tests below, status 0 is the one
// treated as offline: such a contact cannot be called and gets the offline colour.
std::string tabsBuddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>" + std::to_string(status)
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

std::string tabsEntry(int id, const std::string &fileAs, const std::string &number)
{
    // The entry is a whole XML contact document with only a FileAs name and a home number. That
    // lets the phonebook tests sort by either column.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>" + fileAs
                            + "</FileAs><HomeTelephoneNumber>" + number + "</HomeTelephoneNumber></contact>";
    // The contact document is converted and Base64-encoded before it goes into the ENTRY element.
    // Every entry built here has UID 0, and only the ID tells entries apart.
    return "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"0\">" + StrToBase64(Latin1ToUtf8(Latin1ToUtf8(xml)))
           + "</ENTRY>";
}

void saveTabPicture(TMainForm &form, QWidget *page, const char *file)
{
    // The pictures are taken at a fixed 320x480 size. Events are processed before the grab so the
    // new tab and size are laid out and painted.
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageParent"));
    pages->setCurrentWidget(page);
    form.resize(320, 480);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    // The artefact folder may not exist yet in a fresh build tree, so it is created first. The
    // save result is checked so a failed write fails the test.
    QDir().mkpath(folder);
    EXPECT_TRUE(form.grab().save(folder + QLatin1Char('/') + QString::fromLatin1(file), "PNG"));
}

// Adds the sign-in with contacts, clicks on tree nodes and the server-log check shared by the
// contact and phonebook tests.
class MainTabsTest : public MainFormTest {
protected:
    // Signs in with four contacts (and the own user among them) and shows the Contacts tab.
    TContactTree &startWithContacts()
    {
        // The login replies must be scripted before start, because the window signs in as soon as
        // it starts.
        answerLogins();
        // Any request containing TYPE="3" gets this contact list. UID 4711 is the account the
        // tests sign in as, which makes anna the own node.
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + tabsBuddy(11, "Vera", 1) + tabsBuddy(12, "olle", 0)
                                       + tabsBuddy(13, "Mira", 2) + tabsBuddy(4711, "anna", 1) + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        // The tree's indexes are only meaningful once the list reports Ready, so every later
        // ContactIndex lookup depends on this wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
        form.resize(320, 480);
        child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
        QApplication::processEvents();
        return *child<TContactTree>("Buddies");
    }

    // A point on the node's text.
    QPoint onNode(QTreeView &tree, const QModelIndex &index)
    {
        const QRect rect = tree.visualRect(index);
        // The point is 22 pixels in from the row's left edge. A press far to the right of a node's
        // text clears the selection instead of hitting the node, as the tree test below shows.
        return QPoint(rect.left() + 22, rect.center().y());
    }

    void rightClick(QTreeView &tree, const QModelIndex &index)
    {
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, onNode(tree, index));
    }

    bool sentSince(size_t from, const std::string &text)
    {
        // Only lines at or after index from count, so an identical request sent earlier cannot
        // satisfy the check. Callers record from just before the action.
        return QTest::qWaitFor([&] { return lineIndex(text, from) >= 0; }, kEventWaitMs);
    }

    QMenu &popup() { return *child<QMenu>("MainPopup"); }
};

TEST_F(MainTabsTest, RightClickShowsThePopUpOnlyForOtherUsers)
{
    TContactTree &tree = startWithContacts();
    TObjContactList &list = *m_form->ContactList();
    // The online group has to start expanded: the first right click below is expected to collapse
    // it.
    const QModelIndex online = list.GroupIndex(TObjContactList::kOnlineGroup);
    ASSERT_TRUE(tree.isExpanded(online));

    // A group is selected and toggled, without a pop-up.
    rightClick(tree, online);
    // A right click on a group selects and toggles it, so two clicks restore the original expanded
    // state for the later steps.
    EXPECT_EQ(tree.currentIndex(), online);
    EXPECT_FALSE(tree.isExpanded(online));
    EXPECT_FALSE(popup().isVisible());
    rightClick(tree, online);
    EXPECT_TRUE(tree.isExpanded(online));

    // The own node gets none either.
    const QModelIndex own = list.ContactIndex(4711);
    ASSERT_TRUE(own.isValid());
    rightClick(tree, own);
    EXPECT_FALSE(popup().isVisible());

    // Another user's node gets it, with captions and entries for that user.
    rightClick(tree, list.ContactIndex(11));
    ASSERT_TRUE(popup().isVisible());
    EXPECT_EQ(child<QAction>("pop_SendMess")->text(),
              ReplacePlaceholder(text(LangKey::cap_pop_send_im), QStringLiteral("[TEXT]"), QStringLiteral("Vera")));
    EXPECT_EQ(child<QAction>("pop_phone")->text(),
              ReplacePlaceholder(text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), QStringLiteral("Vera")));
    EXPECT_TRUE(child<QAction>("pop_phone")->isEnabled());
    EXPECT_TRUE(child<QAction>("pop_block")->isVisible());
    EXPECT_FALSE(child<QAction>("pop_unblock")->isVisible());
    EXPECT_FALSE(child<QAction>("pop_chatHistory")->isEnabled()); // no history file yet
    EXPECT_FALSE(child<QAction>("pop_file")->isVisible());
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    // The picture is taken while the pop-up is still open for Vera. It is hidden afterwards so the
    // next right click opens it fresh.
    EXPECT_TRUE(popup().grab().save(folder + QStringLiteral("/main-tabs-contact-popup.png"), "PNG"));
    popup().hide();

    // An offline user cannot be called; a stored history can be looked at.
    ASSERT_TRUE(platform::writeFileAtomically(m_settings->GetHistoryFile(12), "x\n"));
    rightClick(tree, list.ContactIndex(12));
    ASSERT_TRUE(popup().isVisible());
    EXPECT_FALSE(child<QAction>("pop_phone")->isEnabled());
    EXPECT_TRUE(child<QAction>("pop_chatHistory")->isEnabled());
    // The fake shell must exist before the trigger so it records the page the history entry opens.
    FakeShell shell;
    child<QAction>("pop_chatHistory")->trigger();
    popup().hide();
    ASSERT_TRUE(shell.waitForCalls(1));
    ASSERT_EQ(shell.calls()[0].arguments.size(), 1u);
    const std::string page = shell.calls()[0].arguments[0];
    // rfind with position 0 is a prefix test: the shown page must lie in the temp folder and end
    // in .html.
    EXPECT_EQ(page.rfind(m_settings->GetTempFolder(), 0), 0u);
    EXPECT_TRUE(page.ends_with(".html"));
}

// The window manager draws the rename box's title: the box is wide enough for it, with
// the frame's buttons, in either language.
TEST_F(MainTabsTest, RenameBoxIsWideEnoughForItsTitle)
{
    TContactTree &tree = startWithContacts();
    TObjContactList &list = *m_form->ContactList();
    // Both language menu entries are tried in turn, because the title text, and so its width,
    // differs per language.
    for (const char *language : {"mnu_lang1", "mnu_lang2"}) {
        child<QAction>(language)->trigger();
        rightClick(tree, list.ContactIndex(11));
        child<QAction>("pop_rename")->trigger();
        popup().hide();
        auto *box = child<QInputDialog>("dlg_renContact");
        ASSERT_NE(box, nullptr) << language;
        QApplication::processEvents();
        EXPECT_EQ(box->windowTitle(), text(LangKey::fld_renContact)) << language;
        // The needed width is the title's advance in the title-bar font plus the frame's width,
        // which covers the frame buttons. With a 120-pixel title and a 90-pixel frame, for
        // example, the box must be at least 210 wide.
        const int needed = QFontMetrics(TitleBarFont()).horizontalAdvance(box->windowTitle()) + TitleBarFrameWidth();
        EXPECT_GE(box->width(), needed) << language;
        // Rejecting and processing events closes this box before the next language opens a new one
        // under the same name.
        box->reject();
        QApplication::processEvents();
    }
}

TEST_F(MainTabsTest, PopUpBlocksRenamesAndRemovesWithTheirRequests)
{
    TContactTree &tree = startWithContacts();
    TObjContactList &list = *m_form->ContactList();

    // The server log size is taken before each action so sentSince only sees that action's
    // request.
    size_t from = m_server.lines().size();
    rightClick(tree, list.ContactIndex(11));
    child<QAction>("pop_block")->trigger();
    popup().hide();
    EXPECT_TRUE(sentSince(from, "<TRANS TYPE=\"61\"><UID>11</UID></TRANS>"));
    EXPECT_TRUE(list.IsBlocked(11));
    rightClick(tree, list.ContactIndex(11));
    // Once the contact is blocked, the pop-up swaps its entries: block is hidden and unblock is
    // shown.
    EXPECT_FALSE(child<QAction>("pop_block")->isVisible());
    EXPECT_TRUE(child<QAction>("pop_unblock")->isVisible());
    from = m_server.lines().size();
    child<QAction>("pop_unblock")->trigger();
    popup().hide();
    EXPECT_TRUE(sentSince(from, "<TRANS TYPE=\"62\"><UID>11</UID></TRANS>"));
    EXPECT_FALSE(list.IsBlocked(11));

    // Rename proposes the user name and sends the new display name as UTF-8.
    rightClick(tree, list.ContactIndex(11));
    child<QAction>("pop_rename")->trigger();
    popup().hide();
    auto *box = child<QInputDialog>("dlg_renContact");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textValue(), "Vera");
    EXPECT_EQ(box->windowTitle(), text(LangKey::fld_renContact));
    // Non-ASCII text and an ampersand are entered. The request must carry them as Base64 of UTF-8,
    // not as raw markup.
    box->setTextValue(QStringLiteral("V\u00e9ra & co"));
    from = m_server.lines().size();
    box->accept();
    EXPECT_TRUE(sentSince(from, "<TRANS TYPE=\"194\"><UID>11</UID><DISPLAY>" + StrToBase64(Latin1ToUtf8("V\xe9ra & co"))
                                    + "</DISPLAY></TRANS>"));
    // The node caption only has to start with the new name, since the tree may show more text
    // after it.
    EXPECT_TRUE(list.ContactIndex(11).data().toString().startsWith(QStringLiteral("V\u00e9ra & co")));
    EXPECT_EQ(list.FindContact(11)->Display, QStringLiteral("V\u00e9ra & co"));
    // The next rename proposes the display name.
    rightClick(tree, list.ContactIndex(11));
    child<QAction>("pop_rename")->trigger();
    popup().hide();
    box = child<QInputDialog>("dlg_renContact");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textValue(), QStringLiteral("V\u00e9ra & co"));
    box->reject();

    // Remove asks first; No keeps the contact, Yes removes it and tells the server.
    rightClick(tree, list.ContactIndex(13));
    // The prompt's default answer is No, so the first remove only adds one box and keeps Mira.
    const size_t boxes = m_prompt.boxes().size();
    from = m_server.lines().size();
    child<QAction>("pop_remove")->trigger();
    ASSERT_EQ(m_prompt.boxes().size(), boxes + 1);
    EXPECT_EQ(m_prompt.boxes().back().text, ReplacePlaceholder(text(LangKey::info_confirm_rem_user),
                                                               QStringLiteral("[TEXT]"), QStringLiteral("Mira")));
    EXPECT_TRUE(list.IsContact(13));
    // With Yes set, the second trigger removes the contact locally and sends the removal.
    m_prompt.answer(PromptService::Answer::Yes);
    child<QAction>("pop_remove")->trigger();
    popup().hide();
    EXPECT_FALSE(list.IsContact(13));
    EXPECT_TRUE(sentSince(from, "<TRANS TYPE=\"198\"><UID>13</UID></TRANS>"));
    // Both parts must be found on the same server line, so the check holds only if TYPE 198 and
    // UID 13 came in one request.
    EXPECT_EQ(lineIndex("TYPE=\"198\"", from), lineIndex("<UID>13</UID>", from));
}

TEST_F(MainTabsTest, KeysAndClicksOnTheContactTree)
{
    TContactTree &tree = startWithContacts();
    TObjContactList &list = *m_form->ContactList();
    // Buddy action 2 makes Enter and double clicks dial. The last part of the test sets 1 to show
    // that chat dials nothing.
    m_settings->SetBuddyAction(2); // a double click calls
    auto *dial = child<QComboBox>("PhoneEdit");
    const QModelIndex online = list.GroupIndex(TObjContactList::kOnlineGroup);

    // Each case names the node and key, what the dial box must hold afterwards, how many
    // confirmation boxes appear, and whether the online group is expanded.
    struct Case {
        const char *what;
        QModelIndex node;
        int key;
        QString dialled; // what the dial box holds afterwards
        size_t boxes;    // confirmation boxes shown
        bool onlineExpanded;
    };
    // The order matters: the fourth case collapses the online group and the fifth expands it
    // again, so each expected expanded state depends on the cases before it.
    const Case cases[] = {
        {"Enter on an online contact calls", list.ContactIndex(11), Qt::Key_Return, "Vera", 0, true},
        {"Enter on an offline contact does nothing", list.ContactIndex(12), Qt::Key_Enter, "", 0, true},
        {"Delete on a contact asks to remove it", list.ContactIndex(13), Qt::Key_Delete, "", 1, true},
        {"Enter on a group toggles it", online, Qt::Key_Return, "", 0, false},
        {"Delete on a group toggles it back", online, Qt::Key_Delete, "", 0, true},
    };
    // A call a key or click started is hung up again; the phone is idle once the phone
    // tab has closed.
    const auto endCall = [&] {
        // Hanging up after each dialled case brings the phone back to idle, so the next case
        // starts with no call running.
        m_form->Phone().PhoneNO();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_form->IsPhoneIdle(); }, kEventWaitMs));
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // The dial box is emptied before each case, so an empty expected text means the key
        // dialled nothing.
        dial->setCurrentText(QString());
        const size_t boxes = m_prompt.boxes().size();
        tree.setCurrentIndex(test.node);
        QTest::keyClick(&tree, static_cast<Qt::Key>(test.key));
        EXPECT_EQ(dial->currentText(), test.dialled);
        if (!test.dialled.isEmpty()) {
            EXPECT_FALSE(m_form->IsPhoneIdle());
            endCall();
        }
        EXPECT_EQ(m_prompt.boxes().size(), boxes + test.boxes);
        EXPECT_EQ(tree.isExpanded(online), test.onlineExpanded);
        // The Delete case shows a box that the default No answers, so Mira stays in every case.
        EXPECT_TRUE(list.IsContact(13)); // the box said No
    }

    // Ctrl with the left button acts as a double click; a plain click on an online contact
    // puts the name in the dial box.
    dial->setCurrentText(QString());
    // With Ctrl held, a left click acts as a double click, which with action 2 dials Mira (status
    // 2) and starts a call.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, onNode(tree, list.ContactIndex(13)));
    EXPECT_EQ(dial->currentText(), "Mira");
    EXPECT_FALSE(m_form->IsPhoneIdle());
    endCall();
    dial->setCurrentText(QString());
    // A plain left click only selects the contact and fills the dial box. No hang-up follows it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onNode(tree, list.ContactIndex(11)));
    EXPECT_EQ(dial->currentText(), "Vera");
    EXPECT_EQ(tree.currentIndex(), list.ContactIndex(11));

    // A press right of a node's text, or below every node, clears the selection.
    const QRect row = tree.visualRect(list.ContactIndex(11));
    // A point 4 pixels from the viewport's right edge, on Vera's row, lies right of the node text.
    // That press clears both the current index and the selection.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(tree.viewport()->width() - 4, row.center().y()));
    EXPECT_FALSE(tree.currentIndex().isValid());
    EXPECT_TRUE(tree.selectionModel()->selectedIndexes().isEmpty());
    tree.setCurrentIndex(list.ContactIndex(11));
    // A point 4 pixels above the viewport's bottom lies below every node, so it clears the
    // selection too.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(20, tree.viewport()->height() - 4));
    EXPECT_TRUE(tree.selectionModel()->selectedIndexes().isEmpty());

    // Coming back to the tab puts the selected contact's user name into an empty dial box.
    auto *pages = child<QTabWidget>("PageParent");
    tree.setCurrentIndex(list.ContactIndex(13));
    // Leaving the tab and emptying the dial box sets up the case where coming back fills an empty
    // box with the selected user name.
    pages->setCurrentWidget(child<QWidget>("Tab1"));
    dial->setCurrentText(QString());
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    EXPECT_EQ(dial->currentText(), "Mira");

    // With the chat as the double-click action, nothing is dialled.
    m_settings->SetBuddyAction(1);
    dial->setCurrentText(QString());
    tree.setCurrentIndex(list.ContactIndex(11));
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_EQ(dial->currentText(), QString());
}

TEST_F(MainTabsTest, ContactColoursFollowPresenceAndTheSetting)
{
    TContactTree &tree = startWithContacts();
    TObjContactList &list = *m_form->ContactList();
    QAction *colour = child<QAction>("mnu_clr_unames");
    // The menu entry is a toggle, so colouring is first switched off whatever the stored setting
    // was.
    if (colour->isChecked())
        colour->trigger();
    EXPECT_FALSE(m_settings->GetClrUnames());
    EXPECT_EQ(tree.TextColor(list.ContactIndex(11)), QColor(Qt::black));
    EXPECT_EQ(tree.TextColor(list.ContactIndex(12)), QColor(Qt::black));
    colour->trigger();
    EXPECT_TRUE(m_settings->GetClrUnames());
    EXPECT_TRUE(tree.ColorNames());
    // With colouring on, an online contact is blue, an offline one dark red, and a group node has
    // its own colour.
    EXPECT_EQ(tree.TextColor(list.ContactIndex(11)), QColor(0, 0, 0xFF));
    EXPECT_EQ(tree.TextColor(list.ContactIndex(12)), QColor(0x80, 0, 0));
    EXPECT_EQ(tree.TextColor(list.GroupIndex(TObjContactList::kOnlineGroup)), QColor(0x00, 0x18, 0x4A));
    saveTabPicture(*m_form, child<QWidget>("Tab2"), "main-tabs-contacts.png");
}

// Collects every log record as "category: text". The third argument is ignored.
class TabsLogLines final : public TLogHandler {
public:
    void Handle(const QString &category, const QString &text, const QString &) override
    {
        lines << category + QStringLiteral(": ") + text;
    }
    QStringList lines;
};

TEST_F(MainTabsTest, NewsTreeTraceGoesToTheLog)
{
    startWithContacts();
    auto log = std::make_shared<TabsLogLines>();
    // The handler is registered only around AddChannel, so only that call's log lines are
    // collected.
    TLogger::Instance().AddHandler(log);
    // The channel is added at a local address with the second argument false. The test then checks
    // that exactly one channel exists.
    m_form->NewsPage().RssEngine().AddChannel("http://127.0.0.1:1/feed.xml", false);
    TLogger::Instance().RemoveHandler(log.get());
    ASSERT_EQ(m_form->NewsPage().RssEngine().Channels().size(), 1u);
    const int id = m_form->NewsPage().RssEngine().Channels()[0]->Id();
    // On failure, the collected lines are printed joined with '|' so the actual log can be seen.
    EXPECT_TRUE(log->lines.contains(QStringLiteral("Main: New Channel: %1").arg(id)))
        << log->lines.join('|').toStdString();
}

// The dial pad left open at the last sign-in is open again, and "Dialpad" in the "Tools"
// menu says so: the user's first click there hides it.
TEST_F(MainTabsTest, TheDialpadTickMatchesItsTabAfterARestart)
{
    {
        // The stored settings for account 4711 are written with the dial pad on before the window
        // starts. The block ends before start, so this settings object is gone before the window
        // reads the store.
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        TObjPersistent settings(store);
        settings.SetAccount(4711);
        settings.SetDialPad(true);
    }
    answerLogins();
    start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(tabVisible("tab_dialpad"));
    QMenu *tools = child<QMenu>("mnu_tools");
    QAction *dialpad = child<QAction>("mnu_dialpad");
    // The Tools menu is opened at the form's origin and waited for, so the dial pad action has a
    // real geometry to click.
    tools->popup(m_form->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    EXPECT_TRUE(dialpad->isChecked());
    // A real mouse click on the checked entry must close the menu, hide the dial pad tab, and
    // store the unticked state.
    QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(dialpad).center());
    EXPECT_FALSE(tools->isVisible());
    EXPECT_FALSE(tabVisible("tab_dialpad"));
    EXPECT_FALSE(dialpad->isChecked());
    EXPECT_FALSE(m_settings->GetDialPad());
}

class MainPhonebookTabTest : public MainTabsTest {
protected:
    // Three entries arrive in the order Smith, anna, Bo, and that unsorted order is what the tests
    // see first.
    QTreeView &startWithPhonebook()
    {
        answerLogins();
        m_server.answer("<TRANS TYPE=\"511\">",
                        {"<TRANS TYPE=\"-511\">" + tabsEntry(1, "Smith", "0102") + tabsEntry(2, "anna", "0811")
                         + tabsEntry(3, "Bo", "0733") + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        auto *view = child<QTreeView>("Phonebook");
        // The view's model is filled after sign-in, so the wait lasts until all three rows are
        // present.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 3; }, kEventWaitMs));
        form.resize(320, 480);
        child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
        QApplication::processEvents();
        return *view;
    }

    // Reads column 0 row by row through the view's model, so the list follows the current sort
    // order.
    QStringList captions(QTreeView &view)
    {
        QStringList texts;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            texts << view.model()->index(row, 0).data().toString();
        return texts;
    }

    // The click lands 5 pixels inside the section's left edge, half way down the header.
    void clickHeader(QTreeView &view, int section)
    {
        QHeaderView *header = view.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }

    TObjPhonebook &phonebook(QTreeView &view)
    {
        // The view shows a sort/filter proxy, so the phonebook object is reached through the
        // proxy's source model.
        return *qobject_cast<TObjPhonebook *>(qobject_cast<QSortFilterProxyModel *>(view.model())->sourceModel());
    }
};

TEST_F(MainPhonebookTabTest, HeaderSortsQuickFindSelectsAndTheWidthIsKept)
{
    QTreeView &view = startWithPhonebook();
    EXPECT_EQ(captions(view), QStringList({"Smith", "anna", "Bo"}));
    clickHeader(view, 1);
    // The first click on the number column sorts descending. The numbers 0811, 0733 and 0102 give
    // anna, Bo, Smith; the second click reverses this.
    EXPECT_EQ(captions(view), QStringList({"anna", "Bo", "Smith"})); // numbers descending
    clickHeader(view, 1);
    EXPECT_EQ(captions(view), QStringList({"Smith", "Bo", "anna"}));
    clickHeader(view, 0);
    // Sorting the name column puts anna before Bo and Smith, so lower and upper case are not
    // ordered apart.
    EXPECT_EQ(captions(view), QStringList({"anna", "Bo", "Smith"}));

    // Quick find: "sm" selects Smith and puts the pointer on it; an empty box changes nothing.
    auto *find = child<QLineEdit>("pb_edt_find");
    // Typing "sm" finds Smith, so the quick find matches a prefix regardless of case.
    QTest::keyClicks(find, QStringLiteral("sm"));
    EXPECT_EQ(view.currentIndex().data().toString(), "Smith");
    EXPECT_TRUE(view.selectionModel()->isSelected(view.currentIndex()));
    const QRect row = view.visualRect(view.currentIndex());
    // The row's rectangle is mapped to screen coordinates and must contain the mouse pointer,
    // which quick find moves onto the found row.
    EXPECT_TRUE(QRect(view.viewport()->mapToGlobal(row.topLeft()), row.size()).contains(QCursor::pos()));
    // The current row is set to 0 first. Neither an emptied box nor a text with no match ("zz")
    // may move it.
    view.setCurrentIndex(view.model()->index(0, 0));
    find->clear();
    EXPECT_EQ(view.currentIndex().row(), 0);
    QTest::keyClicks(find, QStringLiteral("zz"));
    EXPECT_EQ(view.currentIndex().row(), 0);

    // The first column's width is stored when it changes, and set again on the tab.
    view.header()->resizeSection(0, 150);
    EXPECT_EQ(m_settings->GetPbColWidth(), 150);
    m_settings->SetPbColWidth(90);
    auto *pages = child<QTabWidget>("PageParent");
    pages->setCurrentWidget(child<QWidget>("Tab1"));
    pages->setCurrentWidget(child<QWidget>("Tab3"));
    EXPECT_EQ(view.header()->sectionSize(0), 90);
    EXPECT_EQ(m_settings->GetPbColWidth(), 90);
    saveTabPicture(*m_form, child<QWidget>("Tab3"), "main-tabs-phonebook.png");
}

TEST_F(MainPhonebookTabTest, KeysRemoveEntriesAndOpenTheMenu)
{
    QTreeView &view = startWithPhonebook();
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool asks;
    };
    const Case cases[] = {
        {"Delete", Qt::Key_Delete, {}, QString(), true},
        {"a full stop", Qt::Key_Period, {}, QStringLiteral("."), true},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, QString(), false},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, QString(), false},
    };
    // Row 1 in download order is anna, the name every confirmation box below must show.
    view.setCurrentIndex(view.model()->index(1, 0));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        const size_t boxes = m_prompt.boxes().size();
        // The key event is sent by hand so the full stop carries its "." text as well as its key
        // code.
        QKeyEvent press(QEvent::KeyPress, test.key, test.modifiers, test.text);
        QApplication::sendEvent(&view, &press);
        ASSERT_EQ(m_prompt.boxes().size(), boxes + (test.asks ? 1 : 0));
        if (test.asks) {
            EXPECT_EQ(m_prompt.boxes().back().text,
                      ReplacePlaceholder(text(LangKey::info_pb_rem), QStringLiteral("[TEXT]"), QStringLiteral("anna")));
        }
    }
    // The prompt answers No by default, so no entry is removed by the keys above.
    EXPECT_EQ(view.model()->rowCount(), 3); // every box said No

    // Enter shows the entry menu just below the item.
    QString shownMenu;
    QPoint menuAt;
    // The zero-delay timer fires while the entry menu is the active pop-up. It records the menu's
    // class and position and closes it, so the key click below can return.
    QTimer::singleShot(0, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            shownMenu = menu->metaObject()->className();
            menuAt = menu->pos();
            menu->close();
        }
    });
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(shownMenu, "QMenu");
    const QRect item = view.visualRect(view.currentIndex());
    // The menu must open 15 pixels below the item's top-left corner, in screen coordinates.
    EXPECT_EQ(menuAt, view.viewport()->mapToGlobal(item.topLeft() + QPoint(0, 15)));

    // Removing the last entry sends the deletion and selects the one before it.
    view.setCurrentIndex(view.model()->index(2, 0));
    const size_t from = m_server.lines().size();
    m_prompt.answer(PromptService::Answer::Yes);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_TRUE(sentSince(from, "<TRANS TYPE=\"514\"><ENTRY ID=\"3\"></ENTRY></TRANS>"));
    EXPECT_EQ(captions(view), QStringList({"Smith", "anna"}));
    // After the last row is removed, the selection moves to the row before it, now row 1.
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(phonebook(view).FindEntry(3), nullptr);
}

// Names sort in the alphabet of the language: a switch of language sorts them again.
TEST_F(MainPhonebookTabTest, SortedNamesFollowTheLanguagesAlphabet)
{
    answerLogins();
    std::string reply = "<TRANS TYPE=\"-511\">";
    int id = 1;
    for (const char *name : {"Anna", "Zoe", "\xC4rla", "\xC5sa", "\xC9mile", "\xD6rjan"}) {
        reply += tabsEntry(id, name, "070" + std::to_string(id));
        ++id;
    }
    m_server.answer("<TRANS TYPE=\"511\">", {reply + "</TRANS>"});
    start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    QTreeView &view = *child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model() && view.model()->rowCount() == 6; }, kEventWaitMs));
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    QApplication::processEvents();
    const auto shown = [&] { return captions(view).join(QLatin1Char(' ')); };
    // Before any header click the names stay in download order.
    EXPECT_EQ(shown(), QString::fromUtf8("Anna Zoe \u00C4rla \u00C5sa \u00C9mile \u00D6rjan")) << "as downloaded";

    // The two expected orders differ only in where the accented names sort. After switching to the
    // second language, several of them come after Zoe.
    const QString english = QString::fromUtf8("Anna \u00C4rla \u00C5sa \u00C9mile \u00D6rjan Zoe");
    const QString swedish = QString::fromUtf8("Anna \u00C9mile Zoe \u00C5sa \u00C4rla \u00D6rjan");
    const auto reversed = [](const QString &order) {
        QStringList words = order.split(QLatin1Char(' '));
        std::reverse(words.begin(), words.end());
        return words.join(QLatin1Char(' '));
    };
    clickHeader(view, 0);
    EXPECT_EQ(shown(), english);
    // A language switch re-sorts the already sorted column without another header click.
    child<QAction>("mnu_lang2")->trigger();
    EXPECT_EQ(shown(), swedish);
    // The second click sorts descending, so the expected order is the reversed word list for the
    // current language.
    clickHeader(view, 0);
    EXPECT_EQ(shown(), reversed(swedish));
    child<QAction>("mnu_lang1")->trigger();
    EXPECT_EQ(shown(), reversed(english));
}

TEST_F(MainPhonebookTabTest, PrintablePageEscapesWhatEntriesHold)
{
    // The fake shell is created before start so it records the opening of the printable page.
    FakeShell shell;
    QTreeView &view = startWithPhonebook();
    // This entry's name and mobile number hold markup characters that the printed page must show
    // as text.
    WCntRec hostile;
    hostile.ID = 9;
    hostile.FileAs = "<script>alert(1)</script> & \"Bo\"";
    hostile.MobileTelephoneNumber = "<img src=x onerror=alert(2)>";
    phonebook(view).AddEntry(hostile);
    WCntRec swedish;
    swedish.ID = 10;
    swedish.FileAs = "\xC5sa \xD6"
                     "berg";
    phonebook(view).AddEntry(swedish);
    // The two added entries join the three downloaded ones, giving five rows.
    ASSERT_EQ(view.model()->rowCount(), 5);

    child<QAction>("btn_pb_print")->trigger();
    // The printable page is written to a fixed file name in the temp folder, and the shell is
    // asked to open exactly that file.
    const std::string file = m_settings->GetTempFolder() + "~pb_exp.html";
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{file});
    const std::optional<std::string> read = platform::readFile(file);
    ASSERT_TRUE(read.has_value());
    const std::string &page = *read;
    // The markup characters must appear as entities, and no raw script or img tag may remain
    // anywhere in the page.
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Bo&quot;"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("Smith"), std::string::npos);
    // UTF-8, and the page says so: a browser set to any charset shows the letters.
    EXPECT_NE(page.find("<head>\n\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"),
              std::string::npos);
    // The name of entry 10 must appear as UTF-8 bytes directly inside its font element, matching
    // the charset declared in the head.
    EXPECT_NE(page.find(">\xC3\x85sa \xC3\x96"
                        "berg</font>"),
              std::string::npos);
}

} // namespace

// The contact sub-menus of the main and tray menus of a window signed in at the scripted
// server: which contacts they list as presence changes, the placeholder item, and the
// chat a chosen contact opens; the overview's online-contacts link and the large status
// icons. A picture of the open sub-menu lands in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "tests/support/Waits.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/ContactTree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

namespace {

std::string contactMenusBuddy(int uid, const std::string &name)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><DISPLAY></DISPLAY><STATUS>0</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

std::string contactMenusPresence(int uid, int status)
{
    return "<TRANS TYPE=\"202\"><UID>" + std::to_string(uid) + "</UID><STATUS>" + std::to_string(status)
           + "</STATUS></TRANS>";
}

class MainContactMenusTest : public MainFormTest {
protected:
    // Signs in with three contacts, all offline at first.
    TMainForm &startWithContacts()
    {
        answerLogins();
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + contactMenusBuddy(11, "Vera")
                                       + contactMenusBuddy(12, "olle") + contactMenusBuddy(13, "Mira") + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
        return form;
    }

    // The visible items of a menu: their captions, "(off)" after a disabled one.
    QStringList items(const char *menu)
    {
        QStringList shown;
        for (QAction *item : child<QMenu>(menu)->actions())
            if (item->isVisible())
                shown << item->text() + (item->isEnabled() ? QString() : QStringLiteral("(off)"));
        return shown;
    }

    QAction *item(const char *menu, const QString &caption)
    {
        for (QAction *action : child<QMenu>(menu)->actions())
            if (action->isVisible() && action->text() == caption)
                return action;
        return nullptr;
    }
};

TEST_F(MainContactMenusTest, SubMenusListTheContactsThatAreNotOffline)
{
    TMainForm &form = startWithContacts();
    const QString none = text(LangKey::fld_na) + QStringLiteral("(off)");
    ASSERT_FALSE(none.startsWith(QStringLiteral("(off)")));
    struct Step {
        const char *what;
        std::vector<std::pair<int, int>> presence; // uid, status
        QStringList expected;
    };
    const Step steps[] = {
        {"all offline", {}, {none}},
        {"two online, one offline", {{13, 2}, {11, 1}}, {QStringLiteral("Vera"), QStringLiteral("Mira")}},
        {"one left", {{11, 0}}, {QStringLiteral("Mira")}},
        {"none left", {{13, 0}}, {none}},
    };
    QStringList lastShown{none};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const int online = static_cast<int>(step.expected.size()) - (step.expected == QStringList{none} ? 1 : 0);
        for (const auto &[uid, status] : step.presence)
            m_server.sendLine(contactMenusPresence(uid, status));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList()->OnlineCount() == online; }, kEventWaitMs));
        // A sub-menu is filled as it opens, not on every presence change: until then it
        // shows what it showed when last opened.
        EXPECT_EQ(items("mnu_im"), lastShown);
        for (const char *menu : {"mnu_im", "mnu_call"}) {
            emit child<QMenu>(menu)->aboutToShow();
            EXPECT_EQ(items(menu), step.expected) << menu;
        }
        lastShown = step.expected;
        // The tray's copies, usable while signed in and filled as they open.
        emit child<QMenu>("TrayPop")->aboutToShow();
        for (const char *menu : {"tray_im", "tray_phonecall"}) {
            EXPECT_TRUE(child<QMenu>(menu)->menuAction()->isEnabled()) << menu;
            emit child<QMenu>(menu)->aboutToShow();
            EXPECT_EQ(items(menu), step.expected) << menu;
        }
    }

    // Choosing a contact opens a chat window for that contact, from either menu.
    m_server.sendLine(contactMenusPresence(11, 1));
    m_server.sendLine(contactMenusPresence(13, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList()->OnlineCount() == 2; }, kEventWaitMs));
    emit child<QMenu>("mnu_im")->aboutToShow();
    ASSERT_NE(item("mnu_im", QStringLiteral("Mira")), nullptr);
    item("mnu_im", QStringLiteral("Mira"))->trigger();
    ASSERT_EQ(form.ChatWindows()->Windows().size(), 1u);
    EXPECT_EQ(form.ChatWindows()->Windows()[0].UID, 13);
    emit child<QMenu>("TrayPop")->aboutToShow();
    emit child<QMenu>("tray_im")->aboutToShow();
    ASSERT_NE(item("tray_im", QStringLiteral("Vera")), nullptr);
    item("tray_im", QStringLiteral("Vera"))->trigger();
    ASSERT_EQ(form.ChatWindows()->Windows().size(), 2u);
    EXPECT_EQ(form.ChatWindows()->Windows()[1].UID, 11);
    // Choosing the same contact again brings up its window instead of a second one.
    item("mnu_im", QStringLiteral("Mira"))->trigger();
    EXPECT_EQ(form.ChatWindows()->Windows().size(), 2u);

    // A picture of the open sub-menu.
    QMenu &menu = *child<QMenu>("mnu_im");
    menu.popup(form.mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(menu.grab().save(folder + QStringLiteral("/main-contact-menu.png"), "PNG"));
    menu.hide();
}

TEST_F(MainContactMenusTest, TrayContactMenusAreOffWhileSignedOut)
{
    start();
    emit child<QMenu>("TrayPop")->aboutToShow();
    EXPECT_FALSE(child<QMenu>("tray_im")->menuAction()->isEnabled());
    EXPECT_FALSE(child<QMenu>("tray_phonecall")->menuAction()->isEnabled());
    const QStringList none{text(LangKey::fld_na) + QStringLiteral("(off)")};
    EXPECT_EQ(items("tray_im"), none);
    EXPECT_EQ(items("mnu_call"), none);
}

TEST_F(MainContactMenusTest, OnlineLinkOpensTheOnlineGroupAndIconsGrowOnRequest)
{
    TMainForm &form = startWithContacts();
    auto &tree = *child<TContactTree>("Buddies");
    const QModelIndex online = form.ContactList()->GroupIndex(TObjContactList::kOnlineGroup);
    const QModelIndex offline = form.ContactList()->GroupIndex(TObjContactList::kOfflineGroup);
    tree.collapse(online);
    tree.collapse(offline);
    ASSERT_FALSE(tree.isExpanded(online));
    emit child<QLabel>("fr_ol_lbl")->linkActivated(QStringLiteral("#contacts"));
    EXPECT_EQ(child<QTabWidget>("PageParent")->currentWidget(), child<QWidget>("Tab2"));
    EXPECT_TRUE(tree.isExpanded(online));
    EXPECT_TRUE(form.ContactList()->Group(TObjContactList::kOnlineGroup).Expanded);
    EXPECT_FALSE(tree.isExpanded(offline));

    // "Show large status icons": the stored choice is applied at login, and the tree's
    // pictures and the stored setting follow the item.
    QAction *large = child<QAction>("mnu_largeBuddyIcons");
    ASSERT_TRUE(large->isEnabled());
    for (int round = 0; round < 2; ++round) {
        const bool was = large->isChecked();
        EXPECT_EQ(tree.LargeIcons(), was);
        EXPECT_EQ(m_settings->GetLargeIcons(), was);
        const int rowBefore = tree.visualRect(online).height();
        large->trigger();
        QApplication::processEvents();
        EXPECT_EQ(tree.LargeIcons(), !was);
        EXPECT_EQ(m_settings->GetLargeIcons(), !was);
        if (was)
            EXPECT_LT(tree.visualRect(online).height(), rowBefore);
        else
            EXPECT_GT(tree.visualRect(online).height(), rowBefore);
    }
}

} // namespace

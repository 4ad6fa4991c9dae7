// The contact list end to end: a window logs in at the scripted server, asks for the
// pending requests and the contacts, shows them, follows presence lines, blocks a user
// and answers contact requests; a picture of the Contacts page lands in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/session/OwnPresence.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QTreeView>

namespace {

std::string buddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><DISPLAY>"
           + "</DISPLAY><STATUS>" + std::to_string(status) + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

std::string user(int uid, const std::string &name)
{
    return "<USER><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><AGE>20</AGE>"
             "<GENDER>2</GENDER></USER>";
}

TEST_F(MainFormTest, ContactListEndToEnd)
{
    answerLogins();
    m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + buddy(11, "Vera", 1) + buddy(12, "olle", 0)
                                   + buddy(13, "Mira", 2) + buddy(14, "bengt", 0) + "</TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(m_server.waitForLine(2));
    EXPECT_EQ(m_server.line(1), "<TRANS TYPE=\"195\"></TRANS>");
    EXPECT_EQ(m_server.line(2), "<TRANS TYPE=\"3\"></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    TObjContactList &list = *form.ContactList();
    auto *tree = child<QTreeView>("Buddies");
    EXPECT_EQ(tree->model(), &list);
    EXPECT_TRUE(tabVisible("Tab2"));
    EXPECT_TRUE(child<QWidget>("pnl_MyZelvo")->isVisible());
    const QModelIndex online = list.GroupIndex(TObjContactList::kOnlineGroup);
    const QModelIndex offline = list.GroupIndex(TObjContactList::kOfflineGroup);
    EXPECT_TRUE(tree->isExpanded(online));
    EXPECT_TRUE(tree->isExpanded(offline));

    // Presence lines move contacts between the groups.
    m_server.sendLine("<TRANS TYPE=\"202\"><UID>12</UID><STATUS>1</STATUS></TRANS>");
    m_server.sendLine("<TRANS TYPE=\"202\"><UID>11</UID><STATUS>0</STATUS></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.ContactIndex(11).parent() == offline; }, kEventWaitMs));
    EXPECT_EQ(list.ContactIndex(12).parent(), online);
    EXPECT_EQ(list.OnlineCount(), 2);
    EXPECT_EQ(child<QLabel>("fr_ol_lbl")->text(),
              ReplacePlaceholder(text(LangKey::lbl_friends_ol), QStringLiteral("[NR]"), QStringLiteral("2")));

    // Blocking sends its request and shows the blocked caption.
    size_t from = m_server.lines().size();
    list.BlockUser(13, QStringLiteral("Mira"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"61\"><UID>13</UID>", from) >= 0; }, kEventWaitMs));
    EXPECT_TRUE(list.ContactIndex(13).data().toString().contains(text(LangKey::fld_olstat_6)));
    EXPECT_EQ(list.ContactIndex(13).data(TObjContactList::PictureRole).toInt(), 5);

    // A request from a contact is answered at once; one from a stranger waits.
    from = m_server.lines().size();
    m_server.sendLine("<TRANS TYPE=\"207\">" + user(14, "bengt") + "</TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"197\"><UID>14</UID><AUTH>1</AUTH>", from) >= 0; },
                                kEventWaitMs));
    EXPECT_EQ(list.PendingCount(), 0);
    m_server.sendLine("<TRANS TYPE=\"207\">" + user(99, "stranger") + "</TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.PendingCount() == 1; }, kEventWaitMs));
    EXPECT_EQ(child<QLabel>("fr_auth_lbl")->text(),
              ReplacePlaceholder(text(LangKey::lbl_user_req_single), QStringLiteral("[NR]"), QStringLiteral("1")));

    // The user's own presence fills the status panel.
    m_server.sendLine("<TRANS TYPE=\"202\"><UID>4711</UID><STATUS>1</STATUS></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.OwnPresence() && form.OwnPresence()->Current() == Presence::Online; },
                                kEventWaitMs));

    // A picture of the Contacts page for people to look at.
    auto *pages = child<QTabWidget>("PageParent");
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    form.resize(300, 460);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/main-contacts.png"), "PNG"));

    // Going offline empties the tree.
    m_comm->Disconnect();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_EQ(form.ContactList(), nullptr);
    EXPECT_EQ(tree->model() == nullptr || tree->model()->rowCount() == 0, true);
}

} // namespace

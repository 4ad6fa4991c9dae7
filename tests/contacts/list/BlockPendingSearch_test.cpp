// Blocked users, pending requests and search results beside the contact list, on a real
// event queue.
#include "contacts/list/ObjContactList.h"
#include "contacts/list/ObjPending.h"
#include "contacts/list/ObjSearchRes.h"
#include "contacts/list/ObjUserBlock.h"
#include "tests/contacts/list/ContactsFixture.h"

#include <functional>
#include <memory>

namespace {

// These helpers wrap user entries in the two server lines the cases use: a single incoming request
// (TRANS type 207) and a pending-requests reply (type -195).
class BesideTheList : public ContactsFixture {
public:
    std::string requestLine(const std::string &users) { return "<TRANS TYPE=\"207\">" + users + "</TRANS>"; }
    std::string pendingLine(const std::string &users) { return "<TRANS TYPE=\"-195\">" + users + "</TRANS>"; }
    // takeSent hands over the requests recorded so far and empties the record, so each check sees
    // only what the last step sent.
    std::vector<std::string> takeSent() { return std::exchange(sender.sent, {}); }
};

// The name goes into SCOPED_TRACE, so a failure reports which case it came from.
struct Case {
    const char *name;
    std::function<void(BesideTheList &, TObjContactList &)> run;
};

TEST_F(BesideTheList, Cases)
{
    const std::vector<Case> cases = {
        {"a search reply of 150 users: Count 150, 100 rows",
         [](BesideTheList &f, TObjContactList &list) {
             std::string users;
             // Status is uid % 5 and gender is uid % 2. UID 1 gets status 1 and gender 1, which
             // reads as the male text. UID 2 gets gender 0, which reads as the female text.
             for (int uid = 1; uid <= 150; ++uid)
                 users += userEntry(uid, "u" + std::to_string(uid), uid % 5, uid % 2);
             TObjEvent reply(EventId::kSearchResults);
             reply.LoadXml("<TRANS TYPE=\"-15\">" + users + "</TRANS>");
             TObjSearchRes search(f.lang);
             search.Parse(reply);
             EXPECT_EQ(search.Count(), 150);
             std::vector<ListRow> rows;
             // UID 3 is blocked before filling, so its row (index 2) must carry the blocked
             // picture when a contact list is passed.
             list.BlockUser(3, QStringLiteral("u3"));
             search.FillRows(rows, &list);
             // All 150 parsed users are counted, but only the first 100 become rows.
             ASSERT_EQ(rows.size(), 100u);
             // The sub-items are the name, the age (userEntry always sends 25) and the gender
             // text.
             EXPECT_EQ(rows[0].subItems,
                       (QStringList{QStringLiteral("u1"), QStringLiteral("25"), f.text(LangKey::fld_male)}));
             EXPECT_EQ(rows[1].subItems.at(2), f.text(LangKey::fld_female));
             // Row 0 is UID 1 with status 1, and its picture is 1. Filling again without a contact
             // list replaces that with kNone.
             EXPECT_EQ(rows[0].picture, 1);
             EXPECT_EQ(rows[2].picture, ContactPicture::kBlocked);
             search.FillRows(rows, nullptr);
             EXPECT_EQ(rows[0].picture, ContactPicture::kNone);
             // Item is indexed from 0, so index 149 holds UID 150. Index 150 and index -1 both
             // give nothing.
             EXPECT_EQ(search.Item(149)->UID, 150);
             EXPECT_FALSE(search.Item(150));
             EXPECT_FALSE(search.Item(-1));
             // After Clear, index 0 is gone and Count is 0. Parsing the same reply again brings
             // the count back to 150.
             search.Clear();
             EXPECT_FALSE(search.Item(0));
             EXPECT_EQ(search.Count(), 0);
             search.Parse(reply);
             EXPECT_EQ(search.Count(), 150);
         }},
        {"requests from two contacts are answered over two runs",
         [](BesideTheList &f, TObjContactList &list) {
             // Contacts 1 and 2 arrive first. takeSent throws away everything sent so far,
             // including the requests the list sent when it was created.
             f.serverLine(listLine(buddy(1, "a", 1) + buddy(2, "b", 1)));
             f.takeSent();
             // Three users are pending, but one run answers only the first known contact: a single
             // 197 with AUTH 1 for UID 1. That leaves 2 and the stranger 9 pending, a count of 2.
             f.serverLine(f.pendingLine(userEntry(1, "a") + userEntry(2, "b") + userEntry(9, "stranger")));
             EXPECT_EQ(f.takeSent(),
                       (std::vector<std::string>{"<TRANS TYPE=\"197\"><UID>1</UID><AUTH>1</AUTH></TRANS>"}));
             EXPECT_EQ(list.PendingCount(), 2);
             // A new request from the stranger triggers another run, which answers UID 2. The
             // stranger stays pending, and two kPendingRequests events have now been posted.
             f.serverLine(f.requestLine(userEntry(9, "stranger")));
             EXPECT_EQ(f.takeSent(),
                       (std::vector<std::string>{"<TRANS TYPE=\"197\"><UID>2</UID><AUTH>1</AUTH></TRANS>"}));
             EXPECT_EQ(list.PendingCount(), 1);
             EXPECT_EQ(f.postedCount(EventId::kPendingRequests), 2);
         }},
        {"the contact list's own pass answers a request that came before it",
         [](BesideTheList &f, TObjContactList &list) {
             // Here the pending reply comes before any list, so nothing can be answered and the
             // request stays counted.
             f.serverLine(f.pendingLine(userEntry(1, "a")));
             EXPECT_EQ(list.PendingCount(), 1);
             f.takeSent();
             // Once the list reply makes UID 1 a contact, the list answers the earlier request
             // itself and the pending count drops to 0.
             f.serverLine(listLine(buddy(1, "a", 1)));
             EXPECT_EQ(f.takeSent(),
                       (std::vector<std::string>{"<TRANS TYPE=\"197\"><UID>1</UID><AUTH>1</AUTH></TRANS>"}));
             EXPECT_EQ(list.PendingCount(), 0);
         }},
        {"the same user requesting twice is pending once; the notice counts every change",
         [](BesideTheList &f, TObjContactList &list) {
             int changes = 0;
             // The handler runs for each of the two requests from UID 7 and for the removal of the
             // unlisted UID 8, which gives 3 calls. Only one entry is pending.
             list.OnAuthListChanged = [&] { ++changes; };
             f.serverLine(f.requestLine(userEntry(7, "x")));
             f.serverLine(f.requestLine(userEntry(7, "x")));
             EXPECT_EQ(list.PendingCount(), 1);
             std::vector<ListRow> rows;
             list.FillPendingList(rows);
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].uid, 7);
             // A pending row carries the UID but an empty caption.
             EXPECT_EQ(rows[0].caption, QString());
             list.RemovePending(8); // not listed: still a notice
             EXPECT_EQ(changes, 3);
             list.RemovePending(7);
             EXPECT_EQ(list.PendingCount(), 0);
         }},
        {"filling from an empty pending list keeps the rows",
         [](BesideTheList &, TObjContactList &list) {
             std::vector<ListRow> rows{{QStringLiteral("kept"), {}, 1, 3}};
             // With nothing pending, the vector is left as it was, not cleared.
             list.FillPendingList(rows);
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].caption, QStringLiteral("kept"));
         }},
        {"blocking posts 56 with the UID at once, the blocked list with -1",
         [](BesideTheList &f, TObjContactList &list) {
             std::vector<int> uids;
             auto *watch = new TObjEventListener("WATCH");
             watch->SetOnEvent([&](const TObjEvent &event) {
                 if (event.Id() == EventId::kBlockListChanged)
                     uids.push_back(event.GetInt("UID"));
             });
             f.queue.Add(watch);
             f.takeSent();
             // BlockUser sends type 61 and posts kBlockListChanged with UID 4 at once. The
             // server's blocked-list reply (-60) then posts it again with UID -1.
             list.BlockUser(4, QStringLiteral("d"));
             EXPECT_EQ(f.takeSent(), (std::vector<std::string>{"<TRANS TYPE=\"61\"><UID>4</UID></TRANS>"}));
             f.serverLine("<TRANS TYPE=\"-60\">" + userEntry(5, "e") + "</TRANS>");
             EXPECT_EQ(uids, (std::vector<int>{4, -1}));
             std::vector<ListRow> rows;
             // The blocked list now has two rows. The second is the user from the server's reply,
             // shown with the blocked picture.
             list.FillBlockedList(rows);
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[1].caption, QStringLiteral("e"));
             EXPECT_EQ(rows[1].picture, ContactPicture::kBlocked);
             f.queue.Remove(watch);
         }},
        {"a user blocked twice is free after one unblock",
         [](BesideTheList &f, TObjContactList &list) {
             // Blocking the same UID twice must not leave a second entry behind, since one
             // UnblockUser (type 62) frees the user.
             list.BlockUser(4, QStringLiteral("d"));
             list.BlockUser(4, QStringLiteral("d"));
             f.takeSent();
             list.UnblockUser(4);
             EXPECT_EQ(f.takeSent(), (std::vector<std::string>{"<TRANS TYPE=\"62\"><UID>4</UID></TRANS>"}));
             EXPECT_FALSE(list.IsBlocked(4));
             // Unblocking a user who is not blocked still sends type 62, so takeSent returns one
             // request.
             list.UnblockUser(4); // not listed: the request still goes
             EXPECT_EQ(f.takeSent().size(), 1u);
         }},
    };
    // Each case gets a fresh TObjContactList, but the fixture's queue, sender and scheduler are
    // shared across cases. That is why cases call takeSent before checking what was sent, and why
    // posted is cleared here.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        TObjContactList list(context);
        c.run(*this, list);
    }
}

} // namespace

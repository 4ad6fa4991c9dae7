// The contact list model: parsing, the deferred build, presence changes as row updates
// and moves, captions, pictures and counts, on a real event queue with the Qt model
// tester watching every change.
#include "contacts/list/ObjContactList.h"

#include "contacts/list/ObjUserBlock.h"
#include "tests/contacts/list/ContactsFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>

namespace {

class ContactList : public ContactsFixture {
public:
    // Each call replaces the model and attaches a model tester in Fatal mode, so any inconsistent
    // model signal aborts the test at once.
    TObjContactList &make()
    {
        model = std::make_unique<TObjContactList>(context);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The main window's part: presence goes to the list once it is ready.
        auto *main = new TObjEventListener("MAIN");
        // Presence is forwarded only once the list is Ready and the UID is a contact. Presence
        // that arrives before the build never goes through this listener, and the list itself
        // applies it after the build.
        main->SetOnEvent([this](const TObjEvent &event) {
            if (event.Id() == EventId::kPresence && model && model->Ready() && model->IsContact(event.GetInt("UID")))
                model->updateBuddyStatus(event.GetInt("UID"), event.GetInt("STATUS"));
        });
        queue.Add(main);
        return *model;
    }

    // The tree as text: "ON (1)[anna/1] OFF (0)[_/-1]"; group names, status texts and the
    // placeholder text are replaced by short tokens.
    std::string dump() const
    {
        // The output is "caption[item/picture, ...]" for each group, with groups separated by a
        // space, for example "ON (1)[anna/1] OFF (0)[_/-1]".
        std::string out;
        for (int group = 0; group < model->rowCount(); ++group) {
            const QModelIndex groupIndex = model->index(group, 0);
            QString caption = groupIndex.data().toString();
            // Only the group name is replaced, by ON for group 0 and OFF for the others. The count
            // in parentheses stays part of the caption.
            caption.replace(model->Group(group).Name, group == 0 ? QStringLiteral("ON") : QStringLiteral("OFF"));
            out += (group ? " " : "") + caption.toStdString() + "[";
            for (int row = 0; row < model->rowCount(groupIndex); ++row) {
                const QModelIndex index = model->index(row, 0, groupIndex);
                QString item = index.data().toString();
                // An empty group shows a placeholder row, and its picture role reads -1, so it
                // prints as "_/-1".
                if (item == text(LangKey::fld_clist_empty))
                    item = QStringLiteral("_");
                // The blocked status text and the status texts for 2 to 4 are swapped for short
                // tokens. For example, "bob (" + StatusText(2) + ")" becomes "bob (<2>)".
                item.replace(text(LangKey::fld_olstat_6), QStringLiteral("<blk>"));
                for (int status = 2; status <= 4; ++status)
                    item.replace(model->StatusText(status, false), QStringLiteral("<%1>").arg(status));
                out += (row ? ", " : "") + item.toStdString() + "/"
                       + std::to_string(index.data(TObjContactList::PictureRole).toInt());
            }
            out += "]";
        }
        return out;
    }

    // This matches any debug line that contains the given text, not only whole lines.
    bool debugHas(const std::string &text) const
    {
        return std::any_of(debug.begin(), debug.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    std::unique_ptr<TObjContactList> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ContactList, AsksForPendingRequestsThenTheListAndBuildsOnALaterTurn)
{
    TObjContactList &list = make();
    // Creating the list sends two requests, first 195 and then 3.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"<TRANS TYPE=\"195\"></TRANS>", "<TRANS TYPE=\"3\"></TRANS>"}));
    serverLine(listLine(buddy(1, "anna", 1)));
    // The reply is parsed at once, so UID 1 is a contact. The tree itself has no rows until the
    // scheduler runs the one posted call, which builds it.
    EXPECT_TRUE(list.IsContact(1));
    EXPECT_FALSE(list.Ready());
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(scheduler.runPosted(), 1);
    EXPECT_TRUE(list.Ready());
    EXPECT_EQ(dump(), "ON (1)[anna/1] OFF (0)[_/-1]");
    EXPECT_TRUE(debugHas("TObjContactList -> CreateContactTree"));
    EXPECT_TRUE(debugHas("1 entries, 0 duplicates, 0 unknown statuses, 0 missing UIDs"));
}

// Each case gives a list reply body, an optional hook before and after the build, and the expected
// dump.
struct TreeCase {
    const char *name;
    std::string entries;
    // Runs between the list reply and the build, and after the build.
    std::function<void(ContactList &, TObjContactList &)> before, after;
    std::string tree;
};

TEST_F(ContactList, EdgeCasesOfTheTree)
{
    using F = ContactList;
    using M = TObjContactList;
    const std::vector<TreeCase> cases = {
        {"empty list", "", {}, {}, "ON (0)[_/-1] OFF (0)[_/-1]"},
        {"groups by status, sorted by user name ignoring case",
         buddy(3, "carl", 1) + buddy(1, "Anna", 0) + buddy(2, "bob", 2) + buddy(4, "dave", 0) + buddy(5, "Bea", 3),
         {},
         {},
         "ON (3)[Bea (<3>)/3, bob (<2>)/2, carl/1] OFF (2)[Anna/0, dave/0]"},
        {"Latin-1 letters sort by their folded forms, and so does a micro sign",
         buddy(1, "\u00d6sten", 0) + buddy(2, "\u00f6a", 0) + buddy(3, "Zed", 0) + buddy(4, "\u00e9clair", 0)
             + buddy(5, "\u00c8be", 0) + buddy(6, "abc", 0) + buddy(7, "ABD", 0) + buddy(8, "ab", 0)
             + buddy(9, "\u00b5a", 1) + buddy(10, "Ma", 1) + buddy(11, "mb", 1) + buddy(12, "\u00ffa", 1),
         {},
         {},
         // The micro sign folds to Greek mu, past every Latin-1 letter.
         "ON (4)[Ma/1, mb/1, \u00ffa/1, \u00b5a/1] OFF (8)[ab/0, abc/0, ABD/0, Zed/0, \u00c8be/0, \u00e9clair/0, \u00f6a/0, "
         "\u00d6sten/0]"},
        {"letters of the code page beyond Latin-1 show as themselves and sort as text does",
         // The wire's UTF-8 step makes bytes 0x80 and 0x8A of U+0080 and U+008A.
         buddy(1, "\xc2\x80uro", 0) + buddy(2, "\u00c5sa", 0) + buddy(3, "Bo", 0)
             + buddy(4,
                     "\xc2\x8a"
                     "ara",
                     0),
         {},
         {},
         "ON (0)[_/-1] OFF (4)[Bo/0, \u00c5sa/0, \u0160ara/0, \u20acuro/0]"},
        {"long names sharing their first eight or sixteen letters, and equal names in order of arrival",
         buddy(1, "abcdefghijklmnopQ", 0) + buddy(2, "ABCDEFGHIJKLMNOP", 0) + buddy(3, "abcdefghijklmnopa", 0)
             + buddy(4, "Same", 0) + buddy(5, "same", 0) + buddy(6, "abcdefgh", 0) + buddy(7, "abcdefghA", 0)
             + buddy(8, "SAME", 0),
         {},
         {},
         "ON (0)[_/-1] OFF (8)[abcdefgh/0, abcdefghA/0, ABCDEFGHIJKLMNOP/0, abcdefghijklmnopa/0, abcdefghijklmnopQ/0, "
         "Same/0, same/0, SAME/0]"},
        {"captions of statuses 0 to 4, display name first",
         buddy(1, "a", 0) + buddy(2, "b", 1, "Mum") + buddy(3, "c", 2) + buddy(4, "d", 3) + buddy(5, "e", 4),
         {},
         {},
         "ON (4)[Mum/1, c (<2>)/2, d (<3>)/3, e (<4>)/4] OFF (1)[a/0]"},
        {"presence between reply and build is applied after it, in order",
         buddy(1, "a", 0),
         [](F &f, M &) {
             // Two presence lines arrive before the build, and the later status, 3, is what the
             // built tree shows. So the queued changes are applied in order.
             f.serverLine(presenceLine(1, 1));
             f.serverLine(presenceLine(1, 3));
         },
         {},
         "ON (1)[a (<3>)/3] OFF (0)[_/-1]"},
        {"changes before the build touch only the list",
         buddy(1, "a", 0) + buddy(2, "b", 0),
         [](F &, M &m) {
             // These are direct calls before the build: status 1 puts contact 1 online and -1
             // drops contact 2. The tree built afterwards reflects both changes.
             m.updateBuddyStatus(1, 1);
             m.updateBuddyStatus(2, -1);
         },
         {},
         "ON (1)[a/1] OFF (0)[_/-1]"},
        {"the last contact leaving a group brings the placeholder back",
         buddy(1, "a", 1),
         {},
         [](F &f, M &) { f.serverLine(presenceLine(1, 0)); },
         "ON (0)[_/-1] OFF (1)[a/0]"},
        {"a moved contact goes to the end of its new group",
         buddy(1, "a", 0) + buddy(2, "z", 1),
         {},
         [](F &f, M &) { f.serverLine(presenceLine(1, 1)); },
         "ON (2)[z/1, a/1] OFF (0)[_/-1]"},
        {"-1 removes the contact",
         buddy(1, "a", 1) + buddy(2, "b", 1),
         {},
         [](F &, M &m) {
             // Removal takes the contact out of the index and out of its group, and the count
             // drops from 2 to 1.
             m.updateBuddyStatus(1, -1);
             EXPECT_FALSE(m.IsContact(1));
             EXPECT_EQ(m.Count(), 1);
         },
         "ON (1)[b/1] OFF (0)[_/-1]"},
        {"blocked: online shows the blocked picture, offline picture 0, both the blocked caption",
         buddy(1, "a", 1) + buddy(2, "b", 0),
         [](F &f, M &) { f.serverLine("<TRANS TYPE=\"-60\">" + userEntry(1, "a") + userEntry(2, "b") + "</TRANS>"); },
         {},
         "ON (1)[a (<blk>)/5] OFF (1)[b (<blk>)/0]"},
        {"blocked online contact going offline",
         buddy(1, "a", 1),
         {},
         [](F &, M &m) {
             // A blocked contact that goes offline moves to the offline group with picture 0 and
             // keeps the blocked caption.
             m.BlockUser(1, QStringLiteral("a"));
             m.updateBuddyStatus(1, 0);
         },
         "ON (0)[_/-1] OFF (1)[a (<blk>)/0]"},
        {"the counts stay through RefreshCaptions and every later change",
         buddy(1, "a", 1),
         {},
         [](F &f, M &m) {
             // Refreshing the captions leaves the group counts as they were.
             m.RefreshCaptions();
             EXPECT_EQ(f.dump(), "ON (1)[a/1] OFF (0)[_/-1]");
             m.updateBuddyStatus(1, 2);
         },
         "ON (1)[a (<2>)/2] OFF (0)[_/-1]"},
        {"the first of duplicates wins",
         buddy(1, "a", 1) + buddy(1, "b", 0),
         {},
         [](F &f, M &) { EXPECT_TRUE(f.debugHas("2 entries, 1 duplicates")); },
         "ON (1)[a/1] OFF (0)[_/-1]"},
        {"unknown statuses keep their group, show the name alone",
         buddy(1, "a", 7) + buddy(2, "b", -5),
         {},
         [](F &f, M &m) {
             // Status 7 is placed online and -5 offline, the caption is the bare name, and
             // GetStatus still returns the raw value 7.
             EXPECT_TRUE(f.debugHas("2 unknown statuses"));
             EXPECT_EQ(m.GetStatus(1), 7);
         },
         "ON (1)[a/1] OFF (1)[b/0]"},
        {"missing tags read -1",
         "<BUDDY><USERNAME>" + StrToBase64("nobody") + "</USERNAME></BUDDY>",
         {},
         [](F &f, M &m) {
             // An entry with only a user name reads -1 for UID, age and gender. It ends offline
             // with picture 0 and is found under UID -1.
             EXPECT_TRUE(f.debugHas("1 missing UIDs"));
             ASSERT_TRUE(m.FindContact(-1).has_value());
             EXPECT_EQ(m.FindContact(-1)->Age, -1);
             EXPECT_EQ(m.FindContact(-1)->Gender, -1);
         },
         "ON (0)[_/-1] OFF (1)[nobody/0]"},
        {"a second list reply adds its new users to their groups",
         buddy(1, "a", 1),
         {},
         [](F &f, M &) {
             // The second reply repeats UID 1 and adds UID 2. Only UID 2 joins a group, and the
             // rebuild attempt logs "Malformed Tree".
             f.serverLine(listLine(buddy(1, "a", 1) + buddy(2, "b", 0)));
             f.scheduler.runPosted();
             EXPECT_TRUE(f.debugHas("Malformed Tree"));
         },
         "ON (1)[a/1] OFF (1)[b/0]"},
        {"AddContact: a new contact ends offline, a known one is dropped",
         buddy(1, "a", 1),
         {},
         [](F &, M &m) {
             // The second AddContact repeats UID 1 and is dropped, so "a" keeps its name and
             // online place. The new contact 2 shows offline after status 0.
             m.AddContact({2, 20, 1, QStringLiteral("b"), QString(), 1});
             m.AddContact({1, 20, 1, QStringLiteral("other"), QString(), 0});
             m.updateBuddyStatus(2, 0);
         },
         "ON (1)[a/1] OFF (1)[b/0]"},
    };
    // For each case the debug lines and sent requests are cleared, and a fresh model with its own
    // tester is created.
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        sender.sent.clear();
        TObjContactList &list = make();
        serverLine(listLine(c.entries));
        if (c.before)
            c.before(*this, list);
        // The before hook has already run between the list reply and this deferred build. The
        // after hook runs on the built tree.
        scheduler.runPosted();
        ASSERT_TRUE(list.Ready());
        if (c.after)
            c.after(*this, list);
        EXPECT_EQ(dump(), c.tree);
        // The tester is destroyed before the model so it never watches a freed model.
        tester.reset();
        model.reset();
    }
}

TEST_F(ContactList, APresenceChangeIsOneRowUpdateOrOneMoveNeverARebuild)
{
    TObjContactList &list = make();
    serverLine(listLine(buddy(1, "a", 1) + buddy(2, "b", 1) + buddy(3, "c", 0)));
    scheduler.runPosted();
    int listChanges = 0;
    list.OnListChanged = [&] { ++listChanges; };
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);

    // Status 3 keeps contact 2 in the online group, so the change shows as a dataChanged on its
    // own index and no move.
    serverLine(presenceLine(2, 3)); // in its group
    EXPECT_EQ(moved.count(), 0);
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), list.ContactIndex(2));
    // Status 0 takes contact 1 from online to offline as exactly one rowsMoved. That leaves one
    // online contact, b, out of the original two.
    serverLine(presenceLine(1, 0)); // to the other group
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(list.ContactIndex(1).parent(), list.GroupIndex(TObjContactList::kOfflineGroup));
    EXPECT_EQ(list.OnlineCount(), 1);
    // OnListChanged fires once for each of the two presence changes.
    EXPECT_EQ(listChanges, 2);
    // No reset, layout change, insertion or removal means neither change rebuilt any part of the
    // tree.
    EXPECT_EQ(reset.count() + layout.count() + inserted.count() + removed.count(), 0);
}

TEST_F(ContactList, QueriesFollowTheList)
{
    TObjContactList &list = make();
    serverLine(listLine(buddy(5, "Anna", 1) + buddy(6, "bob", 0)));
    // These queries run before the build. IndexOfContact follows the order of arrival, so UID 6 is
    // at 1 and an unknown UID gives -1.
    EXPECT_EQ(list.IndexOfContact(6), 1);
    EXPECT_EQ(list.IndexOfContact(7), -1);
    // User name lookup ignores case.
    EXPECT_EQ(list.FindUidByUsername(QStringLiteral("ANNA")), 5);
    EXPECT_EQ(list.FindUidByUsername(QStringLiteral("carl")), -1);
    EXPECT_EQ(list.UsernameList(), (QStringList{QStringLiteral("Anna"), QStringLiteral("bob")}));
    // An unknown UID reads status 0 and an empty name.
    EXPECT_EQ(list.GetStatus(9), 0);
    EXPECT_EQ(list.GetUsername(9), QString());
    // For status 0, the second argument chooses between the fld_olstat_5 and fld_olstat_0 texts.
    // An unknown status gives empty text.
    EXPECT_EQ(list.StatusText(0, true), text(LangKey::fld_olstat_5));
    EXPECT_EQ(list.StatusText(0, false), text(LangKey::fld_olstat_0));
    EXPECT_EQ(list.StatusText(9, false), QString());
    // With the third argument true the result is 5, the same picture the trees show for a blocked
    // online contact. Unknown status 9 with second argument 1 gives 1.
    EXPECT_EQ(TObjContactList::ContactImageIndex(1, 1, true), 5);
    EXPECT_EQ(TObjContactList::ContactImageIndex(9, 1, false), 1);
    EXPECT_EQ(TObjContactList::StatusImageIndex(5, 1), 5);
    scheduler.runPosted();
    EXPECT_TRUE(list.IsContactNode(list.ContactIndex(5)));
    EXPECT_FALSE(list.IsContactNode(list.GroupIndex(0)));
    // CleanUp empties both the rows and the contact index, and logs that it finished.
    list.CleanUp();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(list.IsContact(5));
    EXPECT_TRUE(debugHas("ContactObj->CleanUp FINISHED"));
}

TEST_F(ContactList, AListenerThatEndsTheSessionDuringTheReplayStopsIt)
{
    make();
    // The reply and the two presence lines all arrive before the build, and the ender is
    // registered after them. So any presence it sees comes from the build replaying them.
    serverLine(listLine(buddy(1, "a", 0)));
    serverLine(presenceLine(1, 1));
    serverLine(presenceLine(1, 2));
    int presenceSeen = 0;
    auto *ender = new TObjEventListener("ENDER");
    ender->SetOnEvent([&](const TObjEvent &event) {
        if (event.Id() == EventId::kPresence && ++presenceSeen == 1) {
            // Destroying the model on the first replayed presence must stop the replay, or the
            // second presence would reach a destroyed list.
            tester.reset();
            model.reset();
        }
    });
    queue.Add(ender);
    scheduler.runPosted();
    EXPECT_EQ(presenceSeen, 1);
}

TEST_F(ContactList, TakesTenThousandEntriesFromOneLine)
{
    TObjContactList &list = make();
    std::string entries;
    // Status is uid % 5, so four in five contacts are online: 8000 of 10000. The single line
    // exceeds a million bytes.
    for (int uid = 1; uid <= 10000; ++uid)
        entries += buddy(uid, "user" + std::to_string(uid), uid % 5);
    const std::string line = listLine(entries);
    EXPECT_GT(line.size(), 1'000'000u);
    serverLine(line);
    scheduler.runPosted();
    EXPECT_EQ(list.Count(), 10000);
    EXPECT_EQ(list.rowCount(list.GroupIndex(TObjContactList::kOnlineGroup)), 8000);
    EXPECT_EQ(list.OnlineCount(), 8000);
}

TEST_F(ContactList, RemovalsAndAdditionsKeepTheIndexTheRowsAndTheOrderInStep)
{
    TObjContactList &list = make();
    std::string entries;
    std::vector<int32_t> order;        // expected order of arrival
    std::map<int32_t, int32_t> status; // expected status by UID
    for (int uid = 1; uid <= 2000; ++uid) {
        // Status is uid % 3, so about a third of the first 2000 contacts start offline.
        entries += buddy(uid, "user" + std::to_string(uid), uid % 3);
        order.push_back(uid);
        status[uid] = uid % 3;
    }
    serverLine(listLine(entries));
    scheduler.runPosted();

    // The model tester walks the whole tree on every signal, which over the thousands of
    // changes below would cost minutes under the sanitizers: it watches every 50th change
    // from the start, checks the whole model each time it starts watching, and once more
    // at the end.
    int changes = 0;
    const auto change = [&](const std::function<void()> &apply) {
        // Counting from zero, the 1st, 51st, 101st and later changes get a new tester. Each tester
        // checks the whole model when created and is dropped after its one change.
        if (changes++ % 50 == 0)
            tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        apply();
        tester.reset();
    };

    // Every third contact leaves, then as many new ones come (into the records the
    // leavers freed), and contacts old and new change presence.
    for (int uid = 3; uid <= 2000; uid += 3) {
        // This removes UIDs 3, 6, ..., 1998, which is 666 contacts. They must vanish from the
        // order and from the expected statuses.
        change([&] { list.updateBuddyStatus(uid, PresenceValue::kRemove); });
        std::erase(order, uid);
        status.erase(uid);
    }
    // 700 new contacts, UIDs 5001 to 5700, are expected at the end of the arrival order with
    // status 0.
    for (int uid = 5001; uid <= 5700; ++uid) {
        change([&] { list.AddContact({uid, 20, 1, QStringLiteral("new%1").arg(uid), QString(), 1}); });
        order.push_back(uid);
        status[uid] = 0;
    }
    // Every seventh UID that still exists gets a new status: 4 when odd, 0 when even. For example,
    // UID 1 goes to 4, UID 8 goes to 0, and UID 15 was removed so it is skipped.
    for (int uid = 1; uid <= 5700; uid += 7) {
        if (status.count(uid)) {
            status[uid] = uid % 2 ? 4 : 0;
            change([&] { list.updateBuddyStatus(uid, status[uid]); });
        }
    }

    // Renames, three times over for most, leave far more dropped names than live ones: the
    // names are compacted on the way, and every name must stay with its contact.
    std::map<int32_t, QString> display;
    for (int round = 0; round < 4; ++round)
        for (const int32_t uid : order)
            if (round < 3 || uid % 5 == 0) {
                // Rounds 0 to 2 rename every contact. Round 3 clears the name for UIDs divisible
                // by 5 only. So UID 10 ends with no display name, while UID 11 keeps "Näme 11.2
                // ☺".
                display[uid] = round == 3 ? QString() : QStringLiteral("Näme %1.%2 ☺").arg(uid).arg(round);
                change([&] { list.SetDisplayName(uid, display[uid]); });
            }
    // A last tester checks the whole model once more after all the changes.
    tester =
        std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto userName = [](int32_t uid) {
        return (uid > 5000 ? QStringLiteral("new%1") : QStringLiteral("user%1")).arg(uid);
    };
    // ContactAt must follow the order of arrival: the survivors of 1 to 2000, then 5001 to 5700.
    // Each must keep its own user name and latest display name.
    ASSERT_EQ(list.Count(), static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        const Contact contact = list.ContactAt(static_cast<int>(i));
        ASSERT_EQ(contact.UID, order[i]) << i;
        ASSERT_EQ(contact.Username, userName(order[i])) << i;
        ASSERT_EQ(contact.Display, display[order[i]]) << i;
        // IndexOfContact is only sampled, at every 97th position.
        if (i % 97 == 0) {
            EXPECT_EQ(list.IndexOfContact(order[i]), static_cast<int>(i));
        }
    }
    for (int uid = 3; uid <= 2000; uid += 3)
        ASSERT_FALSE(list.IsContact(uid)) << uid;
    int online = 0, rows = 0;
    for (int group : {TObjContactList::kOnlineGroup, TObjContactList::kOfflineGroup}) {
        const QModelIndex parent = list.GroupIndex(group);
        for (int row = 0; row < list.rowCount(parent); ++row) {
            const QModelIndex index = list.index(row, 0, parent);
            if (!list.IsContactNode(index))
                continue;
            // Each contact row must map back to itself through ContactIndex. It must sit in the
            // online group exactly when its expected status is above 0.
            const int32_t uid = index.data(TObjContactList::UidRole).toInt();
            ASSERT_EQ(list.ContactIndex(uid), index) << uid;
            ASSERT_EQ(list.GetStatus(uid), status.at(uid)) << uid;
            ASSERT_EQ(group == TObjContactList::kOnlineGroup, status.at(uid) > 0) << uid;
            const QString caption = index.data(TObjContactList::CaptionRole).toString();
            // The caption begins with the display name when one is set, and otherwise with the
            // user name.
            ASSERT_TRUE(caption.startsWith(display[uid].isEmpty() ? userName(uid) : display[uid])) << uid;
            ++rows;
        }
    }
    for (const auto &[uid, value] : status)
        online += value > 0 ? 1 : 0;
    // The row total matching Count shows that no contact is missing from the groups or shown
    // twice. The online count must match the expected statuses.
    EXPECT_EQ(rows, list.Count());
    EXPECT_EQ(list.OnlineCount(), online);
}

} // namespace

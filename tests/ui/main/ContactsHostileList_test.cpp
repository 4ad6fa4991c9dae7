// A window signed in at the scripted server gets a hostile contact list of 10,000 entries
// in one line (entries without UID, odd statuses, broken Base64, duplicates, nested and
// empty BUDDY elements), then 2,000 presence lines, then a second list. It keeps every
// listed user, odd statuses too, answers a contact's request to add the user within a
// second of main-thread work at every step, and takes the new users of the second list.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "tests/support/ThreadCpu.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr int kHostileEntries = 10000;
constexpr int kHostileFirstUid = 200000;

struct HostileList {
    std::string line;
    std::set<int32_t> uids;               // every user the client should keep
    std::map<int32_t, int32_t> oddStatus; // users listed with a status outside 0..4
};

std::string hostileBuddy(const std::string &uid, const std::string &name, const std::string &status)
{
    return "<BUDDY><UID>" + uid + "</UID><USERNAME>" + name + "</USERNAME><DISPLAY></DISPLAY><STATUS>" + status
           + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

HostileList hostileList(int firstUid, int entries)
{
    HostileList list;
    list.line = "<TRANS TYPE=\"-3\">";
    for (int i = 0; i < entries; ++i) {
        const int32_t uid = firstUid + i;
        const std::string name = StrToBase64("user" + std::to_string(uid));
        switch (i % 10) {
        case 0: // no UID at all: the first such entry is the user -1
            list.line += "<BUDDY><USERNAME>" + name + "</USERNAME><STATUS>1</STATUS></BUDDY>";
            list.uids.insert(-1);
            break;
        case 1: // odd statuses
            list.line += hostileBuddy(std::to_string(uid), name, i % 3 == 0 ? "99" : i % 3 == 1 ? "-7" : "abc");
            list.uids.insert(uid);
            list.oddStatus[uid] = i % 3 == 0 ? 99 : i % 3 == 1 ? -7 : -1;
            break;
        case 2: // broken Base64 for a name
            list.line += hostileBuddy(std::to_string(uid), "%%not*base64", "2");
            list.uids.insert(uid);
            break;
        case 3: // a duplicate of the entry before, with another status: the first wins
            list.line += hostileBuddy(std::to_string(uid - 1), name, "4");
            break;
        case 4: // nested: the outer entry has no UID of its own, the inner one is no entry
            list.line += "<BUDDY><BUDDY><UID>" + std::to_string(uid) + "</UID></BUDDY></BUDDY>";
            list.uids.insert(-1);
            break;
        case 5: // empty
            list.line += i % 20 == 5 ? "<BUDDY/>" : "<BUDDY></BUDDY>";
            list.uids.insert(-1);
            break;
        default: list.line += hostileBuddy(std::to_string(uid), name, std::to_string(i % 5)); list.uids.insert(uid);
        }
    }
    list.line += "</TRANS>";
    return list;
}

std::string requestFrom(int32_t uid)
{
    return "<TRANS TYPE=\"207\"><USER><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64("someone")
           + "</USERNAME><AGE>20</AGE><GENDER>2</GENDER></USER></TRANS>";
}

class ContactsHostileListTest : public MainFormTest {
protected:
    // Sends a contact's request to add the user and waits for the client's yes; returns
    // the main thread's working time until then in ms (-1: no answer). The window, its
    // socket and the test's server all run on this thread, which is otherwise idle in the
    // wait: its CPU time is what the window kept its loop busy for, and, unlike the wall
    // clock, it does not grow with whatever else the machine is running.
    double requestAnswered(int32_t uid)
    {
        const std::string yes = "<TRANS TYPE=\"197\"><UID>" + std::to_string(uid) + "</UID><AUTH>1</AUTH>";
        const size_t from = m_server.lines().size();
        const double start = ThreadCpuMs();
        m_server.sendLine(requestFrom(uid));
        if (!QTest::qWaitFor([&] { return lineIndex(yes, from) >= 0; }, kEventWaitMs))
            return -1;
        return ThreadCpuMs() - start;
    }
};

TEST_F(ContactsHostileListTest, TakesTheWholeListAndStaysResponsive)
{
    const HostileList first = hostileList(kHostileFirstUid, kHostileEntries);
    answerLogins();
    m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
    m_server.answer("TYPE=\"3\"", {first.line});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
    TObjContactList &list = *form.ContactList();

    // The whole list, odd statuses kept as they came.
    EXPECT_EQ(list.Count(), static_cast<int>(first.uids.size()));
    int missing = 0;
    for (const int32_t uid : first.uids)
        missing += list.IsContact(uid) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    for (const auto &[uid, status] : first.oddStatus) {
        ASSERT_TRUE(list.IsContact(uid)) << uid;
        EXPECT_EQ(list.GetStatus(uid), status) << uid;
        EXPECT_TRUE(list.ContactIndex(uid).isValid()) << uid;
    }
    // A duplicate did not change the first entry of its user.
    EXPECT_EQ(list.GetStatus(kHostileFirstUid + 2), 2);
    // Every contact has its row: the two groups hold them all.
    const int rows = list.rowCount(list.GroupIndex(TObjContactList::kOnlineGroup))
                     + list.rowCount(list.GroupIndex(TObjContactList::kOfflineGroup));
    EXPECT_GE(rows, list.Count());
    EXPECT_LE(rows, list.Count() + 1);
    EXPECT_EQ(list.OnlineCount(),
              static_cast<int>(std::count_if(first.uids.begin(), first.uids.end(),
                                             [&](int32_t uid) { return list.GetStatus(uid) > 0; })));
    // A picture of the filled contact tree for people to look at, in the build's test
    // artefacts.
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(form.grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/contacts-10000.png"), "PNG"));
    const double afterList = requestAnswered(kHostileFirstUid + 6);
    EXPECT_GE(afterList, 0);
    EXPECT_LT(afterList, 1000);

    // 2,000 presence lines in four bursts, each followed by a contact's request.
    int lastUid = 0, lastStatus = 0;
    for (int burst = 0; burst < 4; ++burst) {
        std::string lines;
        for (int i = 0; i < 500; ++i) {
            const int n = burst * 500 + i;
            lastUid = kHostileFirstUid + (n * 37) % kHostileEntries;
            lastStatus = n % 6 == 5 ? 99 : n % 5;
            lines += "<TRANS TYPE=\"202\"><UID>" + std::to_string(lastUid) + "</UID><STATUS>"
                     + std::to_string(lastStatus) + "</STATUS></TRANS>\n";
        }
        m_server.sendRaw(lines);
        const double during = requestAnswered(kHostileFirstUid + 7 + 10 * burst);
        EXPECT_GE(during, 0) << burst;
        EXPECT_LT(during, 1000) << burst;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.IsContact(lastUid) || list.GetStatus(lastUid) == lastStatus; },
                                kEventWaitMs));
    EXPECT_EQ(list.Count(), static_cast<int>(first.uids.size()));
    for (const auto &[uid, status] : first.oddStatus)
        EXPECT_TRUE(list.IsContact(uid)) << uid;

    // A second list: its new users join, the known ones stay as they are.
    const HostileList second = hostileList(kHostileFirstUid + kHostileEntries - 100, 300);
    m_server.sendLine(second.line);
    std::set<int32_t> all = first.uids;
    all.insert(second.uids.begin(), second.uids.end());
    const auto allShown = [&] {
        return std::all_of(second.uids.begin(), second.uids.end(),
                           [&](int32_t uid) { return list.ContactIndex(uid).isValid(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(allShown, kEventWaitMs));
    EXPECT_EQ(list.Count(), static_cast<int>(all.size()));
    const double afterSecond = requestAnswered(kHostileFirstUid + kHostileEntries + 196);
    EXPECT_GE(afterSecond, 0);
    EXPECT_LT(afterSecond, 1000);
}

} // namespace

#include "core/session/OwnPresence.h"

#include "core/protocol/ObjTransExec.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Op { Report, Set, IdleBegan, IdleEnded, CallBegan, CallBeganNoChange, Talking, CallEnded, Echo };

struct Step {
    Op op;
    Presence status = Presence::Offline;
};

struct Case {
    const char *name;
    // The server answers every request at once, as a live server does; without it the
    // test says when (Echo), so reports can cross requests.
    bool echo;
    std::vector<Step> steps;
    std::vector<int> sent;
    Presence current;
    bool refuses;
};

// The status a TYPE 6 request carries; -1 for any other request.
int sentStatus(const std::string &line)
{
    const std::string prefix = "<TRANS TYPE=\"6\"><STATUS>";
    if (line.rfind(prefix, 0) != 0)
        return -1;
    return std::stoi(line.substr(prefix.size()));
}

class OwnPresenceRun {
public:
    explicit OwnPresenceRun(bool echo) : m_echo(echo)
    {
        QObject::connect(&presence, &TOwnPresence::OnChanged,
                         [this](Presence status) { shown.push_back(ToWire(status)); });
    }

    void run(const Step &step)
    {
        const size_t before = sender.sent.size();
        switch (step.op) {
        case Op::Report: presence.ServerReported(step.status); break;
        case Op::Set: presence.Set(step.status); break;
        case Op::IdleBegan: presence.IdleBegan(); break;
        case Op::IdleEnded: presence.IdleEnded(); break;
        case Op::CallBegan: presence.CallBegan(true); break;
        case Op::CallBeganNoChange: presence.CallBegan(false); break;
        case Op::Talking: presence.CallTalking(); break;
        case Op::CallEnded: presence.CallEnded(); break;
        case Op::Echo: echoLast(); break;
        }
        for (size_t i = before; i < sender.sent.size(); ++i)
            sent.push_back(sentStatus(sender.sent[i]));
        if (m_echo && sender.sent.size() > before)
            echoLast();
    }

    FakeTransSender sender;
    TObjTransExec trans{sender};
    TOwnPresence presence{trans};
    std::vector<int> sent;
    std::vector<int> shown;

private:
    void echoLast()
    {
        if (!sent.empty())
            presence.ServerReported(static_cast<Presence>(sent.back()));
    }

    bool m_echo;
};

const std::vector<Case> kCases = {
    {"IdleAwayAndBack",
     true,
     {{Op::Report, Presence::Online}, {Op::IdleBegan}, {Op::IdleEnded}},
     {2, 1},
     Presence::Online,
     false},
    {"IdleLeavesBusyAlone",
     true,
     {{Op::Report, Presence::Busy}, {Op::IdleBegan}, {Op::IdleEnded}},
     {},
     Presence::Busy,
     true},
    {"IdleDuringCallChangesNothing",
     true,
     {{Op::Report, Presence::Online}, {Op::CallBegan}, {Op::IdleBegan}, {Op::IdleEnded}},
     {},
     Presence::Online,
     false},
    {"CallTalksOnThePhoneThenRestores",
     true,
     {{Op::Report, Presence::Away}, {Op::CallBegan}, {Op::Talking}, {Op::Talking}, {Op::CallEnded}, {Op::CallEnded}},
     {4, 2},
     Presence::Away,
     false},
    {"CallThatNeverTalkedSendsNothing",
     true,
     {{Op::Report, Presence::Online}, {Op::CallBegan}, {Op::CallEnded}},
     {},
     Presence::Online,
     false},
    {"SettingOffKeepsStatus",
     true,
     {{Op::Report, Presence::Online}, {Op::CallBeganNoChange}, {Op::Talking}, {Op::CallEnded}},
     {},
     Presence::Online,
     false},
    {"OfflineIsNotChangedByCalls",
     true,
     {{Op::Report, Presence::Offline}, {Op::CallBegan}, {Op::Talking}, {Op::CallEnded}},
     {},
     Presence::Offline,
     false},
    // Away by idle, a call comes and talks, the user comes back during it: the status
    // stays "on the phone" until the end and then is the one before the idle time.
    {"CallDuringIdleRestoresOnlineAfterTheCall",
     true,
     {{Op::Report, Presence::Online},
      {Op::IdleBegan},
      {Op::CallBegan},
      {Op::Talking},
      {Op::IdleEnded},
      {Op::CallEnded}},
     {2, 4, 1},
     Presence::Online,
     false},
    // The user comes back while it still rings: online at once, and after the call.
    {"IdleEndsWhileRinging",
     true,
     {{Op::Report, Presence::Online},
      {Op::IdleBegan},
      {Op::CallBegan},
      {Op::IdleEnded},
      {Op::Talking},
      {Op::CallEnded}},
     {2, 1, 4, 1},
     Presence::Online,
     false},
    // A status the user picks during the call stays after it.
    {"UserChoiceDuringCallStays",
     true,
     {{Op::Report, Presence::Online}, {Op::CallBegan}, {Op::Talking}, {Op::Set, Presence::Busy}, {Op::CallEnded}},
     {4, 3},
     Presence::Busy,
     true},
    // A change reported from elsewhere while "on the phone" is not overwritten.
    {"ServerReportDuringCallOverlayWins",
     true,
     {{Op::Report, Presence::Online}, {Op::CallBegan}, {Op::Talking}, {Op::Report, Presence::Busy}, {Op::CallEnded}},
     {4},
     Presence::Busy,
     true},
    {"ServerReportDuringIdleOverlayWins",
     true,
     {{Op::Report, Presence::Online}, {Op::IdleBegan}, {Op::Report, Presence::Busy}, {Op::IdleEnded}},
     {2},
     Presence::Busy,
     true},
    {"UserChoiceWhileAwayByIdleStays",
     true,
     {{Op::Report, Presence::Online}, {Op::IdleBegan}, {Op::Set, Presence::Busy}, {Op::IdleEnded}},
     {2, 3},
     Presence::Busy,
     true},
    // The next call starts before the server reported the last restore: the restore,
    // not the old "on the phone", is what the next call returns to.
    {"NextCallBeforeTheRestoreIsReported",
     false,
     {{Op::Report, Presence::Online},
      {Op::CallBegan},
      {Op::Talking},
      {Op::Echo},
      {Op::CallEnded},
      {Op::CallBegan},
      {Op::Echo},
      {Op::Talking},
      {Op::CallEnded}},
     {4, 1, 4, 1},
     Presence::Online,
     false},
    // The user's own "on the phone" is not restored over, and refuses calls only
    // while no call is in progress.
    {"ChosenOnThePhoneRefusesWhenIdle",
     true,
     {{Op::Report, Presence::Online}, {Op::Set, Presence::OnThePhone}, {Op::CallBegan}, {Op::Talking}, {Op::CallEnded}},
     {4},
     Presence::OnThePhone,
     true},
};

class OwnPresenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(OwnPresenceTable, SendsAndShows)
{
    const Case &c = GetParam();
    OwnPresenceRun run(c.echo);
    for (const Step &step : c.steps)
        run.run(step);
    EXPECT_EQ(run.sent, c.sent);
    EXPECT_EQ(run.presence.Current(), c.current);
    EXPECT_EQ(run.presence.RefusesCalls(), c.refuses);
    // Every view follows the reports: the last one shown is the current status.
    ASSERT_FALSE(run.shown.empty());
    EXPECT_EQ(run.shown.back(), ToWire(c.current));
}

INSTANTIATE_TEST_SUITE_P(Transitions, OwnPresenceTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OwnPresence, BusyRuleDuringACall)
{
    OwnPresenceRun run(true);
    run.run({Op::Report, Presence::OnThePhone});
    EXPECT_TRUE(run.presence.RefusesCalls());
    run.run({Op::CallBegan});
    // During a call a second call is answered busy by the call rules, not by the status.
    EXPECT_FALSE(run.presence.RefusesCalls());
    run.run({Op::Report, Presence::Busy});
    EXPECT_TRUE(run.presence.RefusesCalls());
}

TEST(OwnPresence, WireValues)
{
    EXPECT_EQ(PresenceFromWire(4), Presence::OnThePhone);
    EXPECT_EQ(PresenceFromWire(0), Presence::Offline);
    EXPECT_FALSE(PresenceFromWire(5));
    EXPECT_FALSE(PresenceFromWire(-1));
}

} // namespace

// The call record: state changes as event 38, reset, call references, and the call log
// with its file (what each end state logs, trimming, escaping, damaged lines, public
// computers and write failures).
#include "voice/call/ObjPhoneCall.h"

#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/text/DateTimeText.h"
#include "platform/FileIo.h"

#include "tests/support/EventDump.h"
#include "tests/support/FakeCallLogSettings.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace {

// Each posted event is kept as its dumpEvent text, so the tests compare events as strings such as
// "38: STATE=1".
class PhoneCallPoster : public EventPoster {
public:
    void PostEvent(std::unique_ptr<TObjEvent> event) override { posted.push_back(dumpEvent(*event)); }
    std::vector<std::string> posted;
};

// BeginUpdate raises updates and EndUpdate lowers it, so 0 after a fill shows the two calls came
// in pairs.
class RecordingLogSink : public PhoneLogSink {
public:
    void BeginUpdate() override { ++updates; }
    void ClearRows() override { rows.clear(); }
    void AddRow(const PhoneLogRow &row) override { rows.push_back(row); }
    void EndUpdate() override { --updates; }
    int updates = 0;
    std::vector<PhoneLogRow> rows;
};

// 2024-03-05 14:07:09 as days since 30 December 1899.
constexpr PhoneLogTime kCallTime = 45356 + (14 * 3600 + 7 * 60 + 9) / 86400.0;
// The UID in the file name that logPath builds, log_77.dat.
constexpr int32_t kOwnUid = 77;

class ObjPhoneCallTest : public TempHomeTest {
protected:
    // The call log folder sits under the temporary home's data/History.
    ObjPhoneCallTest() { settings.folder = m_home.path() + "data/History/"; }

    std::unique_ptr<TObjPhoneCall> makeCall(bool saveLog = true)
    {
        // The clock lambda pins every logged time to kCallTime, so each line carries one known
        // timestamp. onLogChanged counts each change the call reports.
        auto call = std::make_unique<TObjPhoneCall>(internal, kOwnUid, saveLog, settings, [] { return kCallTime; });
        call->onLogChanged = [this] { ++logChanges; };
        return call;
    }
    std::string logPath() const { return settings.folder + "log_77.dat"; }
    // A missing or unreadable file reads as "<missing>", which tells no file apart from an empty
    // one.
    std::string readLog() const { return platform::readFile(logPath()).value_or("<missing>"); }
    void writeLog(const std::string &text) const
    {
        ASSERT_TRUE(platform::makeFolders(settings.folder));
        // Seeds the log file directly, without the call's own writer.
        ASSERT_TRUE(platform::writeFileAtomically(logPath(), text));
    }
    // Puts a user call into the record and ends it in the given state.
    static void userCall(TObjPhoneCall &call, int32_t state, int32_t duration)
    {
        // The party's name contains a comma, so every user call logged here also exercises
        // escaping. Its UID 501 appears in the written line.
        call.contact = PhoneCallParty{501, 33, 1, "Smith, J", 1};
        call.SetState(state);
        call.duration = duration;
    }

    PhoneCallPoster poster;
    TObjEventInternal internal{poster};
    FakeCallLogSettings settings;
    int logChanges = 0;
};

TEST_F(ObjPhoneCallTest, StateChangesArePostedOnceAndResetClearsTheCall)
{
    auto call = makeCall();
    EXPECT_EQ(call->GetState(), kCallIdle);
    EXPECT_EQ(call->duration, -1);
    // SetState posts event 38 only when the state changes. Idle to idle posts nothing, and a
    // repeated ringing posts once, so three changes give two events.
    call->SetState(kCallIdle);
    EXPECT_TRUE(poster.posted.empty());
    call->SetState(kCallRinging);
    call->SetState(kCallRinging);
    call->SetState(kCallOffHook);
    EXPECT_EQ(poster.posted, (std::vector<std::string>{"38: STATE=1", "38: STATE=-1"}));

    call->SetState(kCallIncomingTalk);
    call->isNumberCall = true;
    call->remoteNumber = "4670123";
    call->remoteName = "Anna";
    call->displayName = "ANNA B";
    call->selectedNumber = "4686000";
    call->contact = PhoneCallParty{9, 20, 0, "anna", 1};
    call->mediaHost = "10.0.0.1";
    call->mediaPort = "5000";
    call->mediaId = "12";
    call->mediaKey = "345";
    call->udpMedia = true;
    call->duration = 61;
    call->Reset();
    // Reset posts the idle state and clears the fields set above, apart from remoteName.
    EXPECT_EQ(poster.posted.back(), "38: STATE=0");
    EXPECT_EQ(call->GetState(), kCallIdle);
    EXPECT_FALSE(call->isNumberCall);
    EXPECT_FALSE(call->contact.has_value());
    EXPECT_EQ(call->remoteNumber + call->displayName + call->selectedNumber + call->mediaHost + call->mediaPort, "");
    // The media set-up's key would go out with the next call's hang-up.
    EXPECT_EQ(call->mediaId + call->mediaKey, "");
    EXPECT_EQ(call->duration, -1);
    EXPECT_FALSE(call->udpMedia); // else a later number call would be forced onto UDP
    // The phonebook name is not part of the reset.
    EXPECT_EQ(call->remoteName, "Anna");
}

TEST_F(ObjPhoneCallTest, DurationTextAndCallReferences)
{
    auto call = makeCall();
    const std::pair<int32_t, const char *> durations[] = {
        {-1, "00:00:00"}, {0, "00:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto &[seconds, text] : durations) {
        call->duration = seconds;
        EXPECT_EQ(call->GetDurationText(), text) << seconds;
    }
    call->duration = 59;
    // Tick adds one second, so 59 becomes 60 and shows as 00:01:00.
    call->Tick();
    EXPECT_EQ(call->GetDurationText(), "00:01:00");

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // NewCallRef returns the new reference and also stores it in callRef. Values stay within 0
        // to 9998.
        const std::string ref = call->NewCallRef();
        EXPECT_EQ(ref, call->callRef);
        const int value = std::stoi(ref);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 9998);
        seen.insert(ref);
    }
    // One generator seeded once: calls in quick succession do not repeat one value.
    EXPECT_GT(seen.size(), 150u);
}

TEST_F(ObjPhoneCallTest, MissedCounters)
{
    auto call = makeCall();
    call->AddMissedCall();
    call->AddMissedCall();
    // The two AddMissedCall calls raise no log change, and ClearUnseenMissed resets only the
    // unseen count.
    EXPECT_EQ(call->GetUnseenMissed(), 2);
    call->ClearUnseenMissed();
    EXPECT_EQ(call->GetUnseenMissed(), 0);
    EXPECT_EQ(call->GetMissedTotal(), 2);
    call->ClearLog();
    // ClearLog also zeroes the missed total, and it is the one log change counted.
    EXPECT_EQ(call->GetMissedTotal(), 0);
    EXPECT_EQ(logChanges, 1);
}

TEST_F(ObjPhoneCallTest, LogCallOverEveryState)
{
    struct Case {
        int32_t state;
        int32_t kind; // 0: nothing logged
    };
    // Of these 16 states, five produce a line. Ringing and declined log as missed, incoming talk
    // as incoming, and outgoing talk and an ended outgoing call as outgoing; every other state,
    // including the unnamed 5, logs nothing.
    const Case cases[] = {{kCallOffHook, 0},
                          {kCallIdle, 0},
                          {kCallRinging, kLogMissed},
                          {kCallAnswering, 0},
                          {kCallDeclined, kLogMissed},
                          {kCallIncomingTalk, kLogIncoming},
                          {5, 0},
                          {kCallOutRinging, 0},
                          {kCallOutMedia, 0},
                          {kCallOutCancelled, 0},
                          {kCallOutgoingTalk, kLogOutgoing},
                          {kCallBusy, 0},
                          {kCallOutEnded, kLogOutgoing},
                          {kCallNumberMedia, 0},
                          {kCallNumberDialling, 0},
                          {kCallSearching, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Each state starts without a file, so the expected text is exactly the one line this call
        // writes.
        std::remove(logPath().c_str());
        logChanges = 0;
        auto call = makeCall();
        userCall(*call, c.state, 42);
        // LogCall returns true even when the state logs nothing.
        EXPECT_TRUE(call->LogCall());
        if (c.kind == 0) {
            EXPECT_EQ(call->LogCount(), 0);
            EXPECT_EQ(logChanges, 0);
            EXPECT_EQ(readLog(), "<missing>");
        } else {
            ASSERT_EQ(call->LogCount(), 1);
            EXPECT_EQ(logChanges, 1);
            // A line holds kind, time, number, remote name, escaped user name, UID and duration,
            // separated by commas and ended by CR LF. A user call leaves both number fields empty.
            EXPECT_EQ(readLog(), std::to_string(c.kind) + ",2024-03-05 14:07:09,,,Smith%2C J,501,42\r\n");
        }
    }
}

TEST_F(ObjPhoneCallTest, WhatANumberCallStores)
{
    struct Case {
        const char *remoteName;
        const char *displayName;
        int32_t duration;
        const char *line;
    };
    // A number call logs UID 0 and an empty user name whatever the contact holds. A remote name
    // equal to the number is dropped, a non-empty displayName is logged in that case, and -1
    // seconds is written as 0.
    const Case cases[] = {
        {"Anna", "", 5, "2,2024-03-05 14:07:09,4670123,Anna,,0,5"},
        {"4670123", "", 5, "2,2024-03-05 14:07:09,4670123,,,0,5"}, // name equal to the number
        {"4670123", "ANNA B", 5, "2,2024-03-05 14:07:09,4670123,ANNA B,,0,5"},
        {"", "", -1, "2,2024-03-05 14:07:09,4670123,,,0,0"}, // never connected: 0 s
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // With saveLog false the entry stays in memory and no file is written, so the line is
        // checked through FormatLogLine.
        auto call = makeCall(false);
        call->isNumberCall = true;
        call->remoteNumber = "4670123";
        call->remoteName = c.remoteName;
        call->displayName = c.displayName;
        // A stale party from an earlier user call is not what a number call logs.
        call->contact = PhoneCallParty{501, 33, 1, "someone", 1};
        call->SetState(kCallOutgoingTalk);
        call->duration = c.duration;
        call->LogCall();
        ASSERT_EQ(call->LogCount(), 1);
        EXPECT_EQ(TObjPhoneCall::FormatLogLine(call->Log()[0]), c.line);
        // Parsing the formatted line gives back an entry marked as a number call.
        const auto back = TObjPhoneCall::ParseLogLine(c.line);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->isNumberCall);
    }
}

TEST_F(ObjPhoneCallTest, TextWithSeparatorsAndLineBreaksRoundTrips)
{
    {
        auto call = makeCall();
        userCall(*call, kCallIncomingTalk, 3);
        // The escaping rules: '%', ',', CR and LF become %25, %2C, %0D and %0A. A literal "%41" in
        // a name is therefore written as "%2541" and reads back unchanged.
        call->contact->Username = "Smith, J\r\n100%";
        call->LogCall();
        call->Reset();
        call->isNumberCall = true;
        call->remoteNumber = "+46,70";
        call->remoteName = "Dr. %41 Jones,\nSr";
        call->SetState(kCallOutEnded);
        call->LogCall();
    }
    EXPECT_EQ(readLog(), "1,2024-03-05 14:07:09,,,Smith%2C J%0D%0A100%25,501,3\r\n"
                         "2,2024-03-05 14:07:09,+46%2C70,Dr. %2541 Jones%2C%0ASr,,0,0\r\n");
    // A new call object loads the file written inside the block above, so the round trip goes
    // through disk and restores the exact time.
    auto again = makeCall();
    ASSERT_EQ(again->LogCount(), 2);
    EXPECT_EQ(again->Log()[0].userName, "Smith, J\r\n100%");
    EXPECT_EQ(again->Log()[0].uid, 501);
    EXPECT_FALSE(again->Log()[0].isNumberCall);
    EXPECT_EQ(again->Log()[1].remoteNumber, "+46,70");
    EXPECT_EQ(again->Log()[1].remoteName, "Dr. %41 Jones,\nSr");
    EXPECT_TRUE(again->Log()[1].isNumberCall);
    EXPECT_DOUBLE_EQ(again->Log()[1].time, kCallTime);
}

TEST_F(ObjPhoneCallTest, ALongLogLosesItsOldestLineAtEachLoad)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "3,2024-01-01 10:00:00,46" + std::to_string(1000 + i) + ",,,0," + std::to_string(i) + "\r\n";
    // Loading 150 lines drops the oldest, duration 0, and keeps 149 with durations 1 to 149. The
    // next logged call writes 150 lines again, the first being the old second line.
    writeLog(text);
    auto call = makeCall();
    ASSERT_EQ(call->LogCount(), 149);
    EXPECT_EQ(call->Log().front().duration, 1);
    EXPECT_EQ(call->Log().back().duration, 149);
    userCall(*call, kCallIncomingTalk, 7);
    call->LogCall();
    const std::string written = readLog();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 150);
    EXPECT_EQ(written.substr(0, written.find('\n')), "3,2024-01-01 10:00:00,461001,,,0,1\r");

    // Below 100 lines nothing is dropped.
    std::string shorter;
    for (int i = 0; i < 99; ++i)
        shorter += "1,2024-01-01 10:00:00,,,anna,12," + std::to_string(i) + "\r\n";
    writeLog(shorter);
    // 99 lines load with none dropped.
    EXPECT_EQ(makeCall()->LogCount(), 99);
}

TEST_F(ObjPhoneCallTest, ALogKilledWhileBeingWrittenStaysWholeAndItsTemporariesGo)
{
    auto call = makeCall();
    const auto lines = [&] {
        const std::string text = readLog();
        return std::count(text.begin(), text.end(), '\n');
    };
    // Below the length at which a load drops the oldest line.
    for (int kill = 0; kill < 3; ++kill)
        ASSERT_TRUE(killWriterWhen(
            [&] {
                userCall(*call, kCallIncomingTalk, 1);
                call->LogCall();
            },
            [&] { return lines() >= 20 * (kill + 1); }));
    // One more as a killed write would leave it, and a link and a name that are not its own.
    const std::string outside = m_home.path() + "outside.dat";
    std::ofstream(outside) << "not ours";
    std::ofstream(logPath() + ".tmp-Kil1ed") << "torn";
    std::filesystem::create_symlink(outside, logPath() + ".tmp-Link01");
    std::ofstream(settings.folder + "log_78.dat.tmp-abc123") << "another user's";

    const std::string whole = readLog();
    // Loading removes the torn temporary of log_77.dat and any temporaries the killed writes left.
    // The symlink with a temporary's name and log_78's temporary stay, and the link's target keeps
    // its text.
    auto restarted = makeCall();
    ASSERT_LT(lines(), 100);
    EXPECT_EQ(restarted->LogCount(), std::count(whole.begin(), whole.end(), '\n'));
    EXPECT_GE(restarted->LogCount(), 60);
    std::set<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(settings.folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"log_77.dat", "log_77.dat.tmp-Link01", "log_78.dat.tmp-abc123"}));
    EXPECT_EQ(platform::readFile(outside).value_or(""), "not ours");
}

TEST_F(ObjPhoneCallTest, DamagedLinesAreSkipped)
{
    // A line loads only if it has seven fields, a known kind, a valid date and time in this
    // layout, a numeric UID and a duration that is non-negative and in range. Blank lines are
    // skipped, and a bare LF or the end of the text also ends a line, so 3 entries survive.
    writeLog("1,2024-03-05 14:07:09,,,anna,12,30\r\n"
             "1,2024-03-05 14:07:09,,,anna,12\r\n"             // six fields
             "1,2024-03-05 14:07:09,,,anna,12,30,9\r\n"        // eight fields
             "x,2024-03-05 14:07:09,,,anna,12,30\r\n"          // kind not a number
             "4,2024-03-05 14:07:09,,,anna,12,30\r\n"          // no such kind
             "2,05.03.2024 14:07,,,anna,12,30\r\n"             // a locale's date
             "2,2024-02-30 14:07:09,,,anna,12,30\r\n"          // no such day
             "2,2024-03-05 24:07:09,,,anna,12,30\r\n"          // no such hour
             "2,2024-03-05 14:07:09,,,anna,twelve,30\r\n"      // UID not a number
             "2,2024-03-05 14:07:09,,,anna,12,-3\r\n"          // negative duration
             "2,2024-03-05 14:07:09,,,anna,12,99999999999\r\n" // duration out of range
             "\r\n"
             "3,2024-03-06 08:00:00,4670,,,0,0\n" // a bare LF ends a line too
             "2,2024-03-06 09:00:00,,,bob,13,1"); // last line without a break
    auto call = makeCall();
    ASSERT_EQ(call->LogCount(), 3);
    EXPECT_EQ(call->Log()[0].userName, "anna");
    EXPECT_EQ(call->Log()[1].remoteNumber, "4670");
    EXPECT_EQ(call->Log()[2].userName, "bob");
}

TEST_F(ObjPhoneCallTest, NothingIsWrittenOnAPublicComputerOrWithoutSaveLog)
{
    settings.publicComputer = true;
    // On a public computer the entry is still kept in memory and counted as a log change, but no
    // file is written. With saveLog false nothing is written either.
    auto call = makeCall();
    userCall(*call, kCallIncomingTalk, 3);
    EXPECT_TRUE(call->LogCall());
    EXPECT_EQ(call->LogCount(), 1);
    EXPECT_EQ(logChanges, 1);
    EXPECT_EQ(readLog(), "<missing>");

    settings.publicComputer = false;
    auto quiet = makeCall(false);
    userCall(*quiet, kCallIncomingTalk, 3);
    quiet->LogCall();
    EXPECT_EQ(readLog(), "<missing>");
}

TEST_F(ObjPhoneCallTest, ABusyCallLeavesTheFileAsItWas)
{
    // Text that this code would write differently (an unescaped "%", a bare LF).
    const std::string original = "1,2024-03-05 14:07:09,,,a%b,12,30\n2,2024-03-05 14:07:09,,,bob,13,1\r\n";
    // A busy end logs nothing, so the file is neither rewritten nor normalized. Its unescaped '%'
    // and bare LF stay byte for byte.
    writeLog(original);
    auto call = makeCall();
    userCall(*call, kCallBusy, 0);
    call->LogCall();
    EXPECT_EQ(readLog(), original);
}

TEST_F(ObjPhoneCallTest, AWriteFailureIsReportedAndTheEntryKept)
{
    auto call = makeCall();
    // A folder at the log's path makes the write fail. LogCall returns false and LastError names
    // the file, while the entry is still kept and counted as a change.
    ASSERT_TRUE(platform::makeFolders(logPath())); // a folder where the file should be
    userCall(*call, kCallIncomingTalk, 3);
    EXPECT_FALSE(call->LogCall());
    EXPECT_NE(call->LastError().find("log_77.dat"), std::string::npos);
    EXPECT_EQ(call->LogCount(), 1);
    EXPECT_EQ(logChanges, 1);

    // Without a history folder the log lives in memory.
    settings.folder = m_home.path() + "file-in-the-way/History/";
    // A regular file where a parent of the History folder should be leaves no folder to use.
    // LogFileName is then empty, and LogCall returns false but keeps the entry.
    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "file-in-the-way", "x"));
    auto homeless = makeCall();
    EXPECT_TRUE(homeless->LogFileName().empty());
    userCall(*homeless, kCallIncomingTalk, 3);
    EXPECT_FALSE(homeless->LogCall());
    EXPECT_EQ(homeless->LogCount(), 1);
}

// A log that cannot be read is an empty log, and its file is never written over: it is
// kept aside whole and the next call starts a new file. Where it cannot be moved (every
// name beside it taken) or nothing is written (a public computer), it stays as it was.
TEST_F(ObjPhoneCallTest, AnUnreadableLogIsNeverWrittenOver)
{
    const std::string good = "1,2024-03-05 14:07:09,,,anna,12,30\r\n";
    for (const UnreadableFileCase &c : unreadableFileCases()) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(settings.folder);
        // For each way unreadableFileCases makes a file unreadable, loading gives an empty log and
        // reports the path, the reason and the .unreadable name the file was moved to. The next
        // call then writes a fresh file holding only its own line.
        const std::string before = makeUnreadableFile(c, logPath(), good);
        auto call = makeCall();
        EXPECT_EQ(call->LogCount(), 0);
        ASSERT_TRUE(call->UnreadableLog());
        EXPECT_EQ(call->UnreadableLog()->path, logPath());
        EXPECT_EQ(call->UnreadableLog()->reason, c.reason);
        EXPECT_EQ(call->UnreadableLog()->keptAs, logPath() + ".unreadable");
        userCall(*call, kCallIncomingTalk, 3);
        EXPECT_TRUE(call->LogCall());
        EXPECT_EQ(readLog(), "1,2024-03-05 14:07:09,,,Smith%2C J,501,3\r\n");
        EXPECT_TRUE(unreadableFileBytes(c, logPath() + ".unreadable") == before) << "the original bytes";
        // The next start reads the new file and says nothing.
        EXPECT_FALSE(makeCall()->UnreadableLog());
    }

    // No name beside it is free: the file stays and no call is written to it.
    std::filesystem::remove_all(settings.folder);
    const UnreadableFileCase large = unreadableFileCases()[0];
    const std::string before = makeUnreadableFile(large, logPath(), good);
    ASSERT_TRUE(platform::writeFileAtomically(logPath() + ".unreadable", "x"));
    // With .unreadable and .unreadable-2 to .unreadable-99 all taken, no name is left. The file
    // stays in place, LogCall fails with an error saying it could not be read, and the entry is
    // kept in memory.
    for (int n = 2; n <= 99; ++n)
        ASSERT_TRUE(platform::writeFileAtomically(logPath() + ".unreadable-" + std::to_string(n), "x"));
    auto stuck = makeCall();
    ASSERT_TRUE(stuck->UnreadableLog());
    EXPECT_TRUE(stuck->UnreadableLog()->leftInPlace());
    userCall(*stuck, kCallIncomingTalk, 3);
    EXPECT_FALSE(stuck->LogCall());
    EXPECT_NE(stuck->LastError().find("could not be read"), std::string::npos) << stuck->LastError();
    EXPECT_EQ(stuck->LogCount(), 1);
    EXPECT_TRUE(unreadableFileBytes(large, logPath()) == before) << "the original bytes";

    // A public computer writes no log, so the file is not even moved.
    std::filesystem::remove(logPath() + ".unreadable");
    // Removing .unreadable frees a name, so only the public-computer setting keeps the file in
    // place.
    settings.publicComputer = true;
    auto visitor = makeCall();
    ASSERT_TRUE(visitor->UnreadableLog());
    EXPECT_TRUE(visitor->UnreadableLog()->leftInPlace());
    EXPECT_FALSE(std::filesystem::exists(logPath() + ".unreadable"));
    EXPECT_TRUE(unreadableFileBytes(large, logPath()) == before) << "the original bytes";
}

TEST_F(ObjPhoneCallTest, FillLogViewGivesTheRowsOfOneKind)
{
    writeLog("1,2024-03-05 14:07:09,,,anna,12,30\r\n"
             "3,2024-03-05 15:00:00,4670123,Bo Ek,,0,0\r\n"
             "2,2024-03-05 16:00:00,4670123,,,0,3725\r\n"
             "3,2024-03-05 17:00:00,,,,0,0\r\n"
             "3,2024-03-05 18:00:00,4670999,,,0,0\r\n");
    auto call = makeCall();
    RecordingLogSink sink;
    // The four stale rows must go, because FillLogView clears the sink before adding rows.
    sink.rows.resize(4); // what an earlier fill left
    struct Expected {
        std::string when, party;
        bool unknown;
        std::string duration;
        int image;
    };
    // Rows come in file order for one kind. The party is the user name, else the remote name, else
    // the number; an entry with none of these is an unknown caller with an empty party. Each kind
    // has its own image index: 4, 3 or 21.
    const std::pair<int32_t, std::vector<Expected>> cases[] = {
        {kLogIncoming, {{"2024-03-05 14:07:09", "anna", false, "00:00:30", 4}}},
        {kLogOutgoing, {{"2024-03-05 16:00:00", "4670123", false, "01:02:05", 3}}},
        {kLogMissed,
         {{"2024-03-05 15:00:00", "Bo Ek", false, "00:00:00", 21},
          {"2024-03-05 17:00:00", "", true, "00:00:00", 21},
          {"2024-03-05 18:00:00", "4670999", false, "00:00:00", 21}}},
    };
    for (const auto &[kind, rows] : cases) {
        SCOPED_TRACE(kind);
        call->FillLogView(sink, kind);
        EXPECT_EQ(sink.updates, 0);
        ASSERT_EQ(sink.rows.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(DayDateTimeToText(sink.rows[i].when), rows[i].when);
            EXPECT_EQ(sink.rows[i].party, rows[i].party);
            EXPECT_EQ(sink.rows[i].unknownCaller, rows[i].unknown);
            EXPECT_EQ(sink.rows[i].duration, rows[i].duration);
            EXPECT_EQ(sink.rows[i].imageIndex, rows[i].image);
            EXPECT_EQ(sink.rows[i].entry.kind, kind);
        }
    }
}

} // namespace

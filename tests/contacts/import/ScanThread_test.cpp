// The import's scan thread: records from both sources with their id offsets and field
// mapping, an unreadable source next to a readable one, and a stop in mid-scan.
#include "contacts/import/ScanThread.h"

#include "platform/FileIo.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ScanThread : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The vCard book holds two cards. Ann has a formatted name, a structured name, an email
        // and a mobile number. Ben has only a name and a home number. ASSERT_TRUE inside SetUp
        // ends the test here if a write fails.
        vcf = m_home.path() + "book.vcf";
        adr = m_home.path() + "contacts.adr";
        ASSERT_TRUE(platform::writeFileAtomically(
            vcf, "BEGIN:VCARD\nFN:Ann\nN:A;Ann;;;\nEMAIL:ann@example.org\nTEL;CELL:0701\nEND:VCARD\n"
                 "BEGIN:VCARD\nFN:Ben\nTEL;HOME:0802\nEND:VCARD\n"));
        // The address book holds one top-level contact with phone, fax and postal address, then a
        // folder holding a second contact. The tests below expect only the top-level one to be
        // counted and sent.
        ASSERT_TRUE(platform::writeFileAtomically(
            adr, "#CONTACT\n\tNAME=Opera One\n\tPHONE=111\n\tFAX=112\n\tPOSTALADDRESS=Road 1\n\n"
                 "#FOLDER\n\tNAME=f\n\n#CONTACT\n\tNAME=in folder\n\n-\n"));
    }

    // Runs the scan to its end (or its stop) and collects what reached this thread.
    struct Result {
        // Both counters start at -1 so the wait below can tell "no scanEnded yet" from a scan that
        // ended with zero records.
        int counted = -1;
        int ended = -1;
        std::vector<WCntRec> records;
        std::vector<QString> failures;
    };
    Result scan(TScanThread::Sources sources)
    {
        Result result;
        // A pause of 0ms lets the scan run through without waiting between records;
        // StopsBetweenRecords uses 60s instead.
        TScanThread thread(std::move(sources), 0ms);
        // The receiver lives in the test thread, so Qt queues the worker's signals and the lambdas
        // run here while qWaitFor processes events. The vectors in result are therefore only
        // touched from one thread.
        QObject receiver;
        QObject::connect(&thread, &TScanThread::scanCounted, &receiver, [&](int n) { result.counted = n; });
        QObject::connect(&thread, &TScanThread::recordFound, &receiver,
                         [&](const WCntRec &r) { result.records.push_back(r); });
        QObject::connect(&thread, &TScanThread::sourceFailed, &receiver,
                         [&](const QString &m) { result.failures.push_back(m); });
        QObject::connect(&thread, &TScanThread::scanEnded, &receiver, [&](int n) { result.ended = n; });
        thread.start();
        // If scanEnded does not arrive within kEventWaitMs the expectation fails, but whatever
        // arrived is still returned for the later checks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.ended >= 0; }, kEventWaitMs));
        return result;
    }

    std::string vcf;
    std::string adr;
};

TEST_F(ScanThread, BothSourcesWithOffsetsAndMapping)
{
    // The sources are given as an enable flag and a path for the vCard book, then the same for the
    // address book.
    const Result r = scan({true, vcf, true, adr});
    EXPECT_EQ(r.counted, 3); // contacts inside Opera folders are not imported
    EXPECT_EQ(r.ended, 3);
    ASSERT_EQ(r.records.size(), 3u);
    // vCard records are numbered from 100000 and address-book records from 200000, one up per
    // record, so records[2] (the first address-book contact) gets 200000. UID stays -1.
    EXPECT_EQ(r.records[0].ID, 100000);
    EXPECT_EQ(r.records[0].UID, -1);
    EXPECT_EQ(r.records[0].FileAs, "Ann");
    EXPECT_EQ(r.records[0].FirstName, "Ann");
    EXPECT_EQ(r.records[0].Email1Address, "ann@example.org");
    EXPECT_EQ(r.records[0].MobileTelephoneNumber, "0701");
    EXPECT_EQ(r.records[1].ID, 100001);
    EXPECT_EQ(r.records[1].HomeTelephoneNumber, "0802");
    EXPECT_EQ(r.records[2].ID, 200000);
    EXPECT_EQ(r.records[2].FileAs, "Opera One");
    EXPECT_EQ(r.records[2].PrimaryTelephoneNumber, "111");
    EXPECT_EQ(r.records[2].HomeFaxNumber, "112");
    EXPECT_EQ(r.records[2].HomeAddressStreet, "Road 1");
    EXPECT_TRUE(r.failures.empty());
}

TEST_F(ScanThread, AnUnreadableSourceIsReportedAndTheOtherRead)
{
    // The missing vCard gives exactly one failure message naming the file. The address book is
    // still scanned, so scanEnded reports 1.
    const Result r = scan({true, m_home.path() + "missing.vcf", true, adr});
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(r.failures[0].contains("missing.vcf"));
    EXPECT_EQ(r.ended, 1);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].ID, 200000);

    // With the vCard source disabled and the home directory given as the address book, the result
    // is one failure and an end count of 0.
    const Result none = scan({false, {}, true, m_home.path()}); // a folder is no address book
    EXPECT_EQ(none.failures.size(), 1u);
    EXPECT_EQ(none.ended, 0);
}

TEST_F(ScanThread, StopsBetweenRecords)
{
    std::vector<WCntRec> records;
    // The 60s pause between records would outlast kEventWaitMs, so the wait below only succeeds if
    // the stop request cuts the pause short.
    auto thread = std::make_unique<TScanThread>(TScanThread::Sources{true, vcf, true, adr}, 60s);
    bool ended = false;
    QObject receiver;
    QObject::connect(thread.get(), &TScanThread::recordFound, &receiver, [&](const WCntRec &r) {
        records.push_back(r);
        thread->requestStop(); // wakes the long pause at once
    });
    QObject::connect(thread.get(), &TScanThread::scanEnded, &receiver, [&](int) { ended = true; });
    thread->start();
    // Both conditions are needed. A finished thread alone could mean nothing was found, and one
    // record alone could mean the thread is still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->isFinished() && !records.empty(); }, kEventWaitMs));
    EXPECT_EQ(records.size(), 1u);
    // Exactly one record and no scanEnded show that the stop took effect before the second record
    // and that a stopped scan does not report an end.
    EXPECT_FALSE(ended);
}

} // namespace

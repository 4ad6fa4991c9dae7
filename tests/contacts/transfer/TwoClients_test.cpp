// Two transfer managers over real kelvarin instances in one process: the signalling
// goes through a relay standing in for the service (it puts the sender's id in UID),
// the data over 127.0.0.1.

#include "contacts/transfer/ObjFileTransfers.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransSender.h"
#include "tests/contacts/transfer/FakeKvLibrary.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace {

// Hands one manager's outgoing signalling straight to the other manager. The first UID element is
// rewritten to this side's own uid before the peer parses and handles the text, so the receiver
// sees who sent it. The peer is held as a reference to a pointer, so when the fixture sets that
// pointer to null, delivery stops and one manager can be dropped while the other still sends.
class ServiceRelay : public TransSender {
public:
    ServiceRelay(int32_t ownUid, TObjFileTransfers *&peer) : m_ownUid(ownUid), m_peer(peer) {}
    void SendTrans(const std::string &text) override
    {
        // The optional minus sign means a UID of -1 is matched too; format_first_only leaves any
        // later UID elements untouched.
        static const std::regex uid("<UID>-?[0-9]+</UID>");
        TObjEvent event(70);
        event.LoadXml(std::regex_replace(text, uid, "<UID>" + std::to_string(m_ownUid) + "</UID>",
                                         std::regex_constants::format_first_only));
        if (m_peer)
            m_peer->Kelvarin().KV_HandleCommEvent(event);
    }
    int32_t NewTransId() override { return 0; }

private:
    int32_t m_ownUid;
    // A reference to the fixture's raw pointer rather than a copy, so it follows every later
    // change made by make, TearDown or a test.
    TObjFileTransfers *&m_peer;
};

// The real library, except that its sends stop being taken after a given count: a
// sender that goes silent in the middle of a file.
class StallingLibrary : public KvLibrary {
public:
    // stallAfter is one byte budget shared by every wrapper this library sends on.
    StallingLibrary(std::unique_ptr<KvLibrary> real, int64_t stallAfter) : m_real(std::move(real)), m_left(stallAfter)
    {}
    void setHandlers(kelvarin::Handlers h) override { m_real->setHandlers(std::move(h)); }
    void init(const std::string &uid) override { m_real->init(uid); }
    bool start(const std::string &a, uint16_t p) override { return m_real->start(a, p); }
    void stop() override { m_real->stop(); }
    kv_handle createSession(const std::string &k, const std::string &i) override { return m_real->createSession(k, i); }
    std::string sessionId(kv_handle s) override { return m_real->sessionId(s); }
    std::string sessionInitiator(kv_handle s) override { return m_real->sessionInitiator(s); }
    const kv_description *sessionDescription(kv_handle s) override { return m_real->sessionDescription(s); }
    const kv_description *sessionRemoteDescription(kv_handle s) override { return m_real->sessionRemoteDescription(s); }
    void sessionInitiate(kv_handle s, const std::string &u, kv_description *d) override
    {
        m_real->sessionInitiate(s, u, d);
    }
    void acceptSession(kv_handle s, kv_description *d) override { m_real->acceptSession(s, d); }
    void rejectSession(kv_handle s) override { m_real->rejectSession(s); }
    void sessionTerminate(kv_handle s) override { m_real->sessionTerminate(s); }
    void handleIncomingMessage(kv_message *m) override { m_real->handleIncomingMessage(m); }
    void handleIncomingResponse(kv_handle s, kv_response *r) override { m_real->handleIncomingResponse(s, r); }
    kv_handle createSocket(kv_handle s, const std::string &n) override { return m_real->createSocket(s, n); }
    kv_handle createTcpWrapper(kv_handle s, uint32_t b, int32_t i) override
    {
        return m_real->createTcpWrapper(s, b, i);
    }
    void destroyTcpWrapper(kv_handle w) override { m_real->destroyTcpWrapper(w); }
    // Once the budget is spent, every send fails with -1. Before that, each send is clipped to
    // what remains, and only bytes the real library accepted are subtracted. For example, with
    // 100000 left, a first send of 65536 taken whole leaves 34464, and the next send of 65536 is
    // cut to 34464.
    int32_t tcpSend(kv_handle w, const void *data, int32_t count) override
    {
        if (m_left <= 0)
            return -1;
        const int32_t sent = m_real->tcpSend(w, data, static_cast<int32_t>(std::min<int64_t>(count, m_left)));
        if (sent > 0)
            m_left -= sent;
        return sent;
    }
    int32_t tcpRecv(kv_handle w, void *b, int32_t c) override { return m_real->tcpRecv(w, b, c); }
    void tcpClose(kv_handle w) override { m_real->tcpClose(w); }

private:
    std::unique_ptr<KvLibrary> m_real;
    int64_t m_left;
};

class TwoClients : public TempHomeTest {
protected:
    void SetUp() override { make(MakeKelvarinLibrary(), MakeKelvarinLibrary()); }
    // Tests may call this again to swap in other libraries. The raw pointers are cleared before
    // the old managers are destroyed, so neither relay delivers into a manager that is going away.
    // They are set again only after both new managers exist.
    void make(std::unique_ptr<KvLibrary> libraryA, std::unique_ptr<KvLibrary> libraryB)
    {
        ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
        rawA = rawB = nullptr;
        a.reset();
        b.reset();
        a = std::make_unique<TObjFileTransfers>(std::move(libraryA), &receiver, hostA, "-1", "", 0);
        b = std::make_unique<TObjFileTransfers>(std::move(libraryB), &receiver, hostB, "-1", "", 0);
        rawA = a.get();
        rawB = b.get();
        // Each manager signals through its own relay, and that relay forwards to the other
        // manager.
        a->Kelvarin().SetSignallingComm(&relayA);
        b->Kelvarin().SetSignallingComm(&relayB);
    }
    void TearDown() override
    {
        // Same order as in make: the pointers go first, so a late signal from one manager finds no
        // peer.
        rawA = rawB = nullptr;
        a.reset();
        b.reset();
    }

    ThreadEventReceiver receiver;
    RecordingTransferHost hostA;
    RecordingTransferHost hostB;
    TObjFileTransfers *rawA = nullptr;
    TObjFileTransfers *rawB = nullptr;
    // A's messages carry uid 100 and B's carry 200, which is the uid A addresses in SendFile.
    ServiceRelay relayA{100, rawB};
    ServiceRelay relayB{200, rawA};
    // Declared last, so the managers are destroyed before the relays, hosts and receiver they
    // point to.
    std::unique_ptr<TObjFileTransfers> a;
    std::unique_ptr<TObjFileTransfers> b;
};

TEST_F(TwoClients, AFileArrivesWhole)
{
    // Three MiB and 17 bytes of seeded pseudo-random data; the fixed seed gives every run the same
    // content.
    std::string data(3 * 1048576 + 17, '\0');
    std::mt19937 random(7);
    for (char &c : data)
        c = static_cast<char>(random());
    const std::string source = m_home.path() + "source.bin";
    std::ofstream(source, std::ios::binary) << data;
    const std::string target = m_home.path() + "target.bin";
    // B accepts from inside the offer callback, saving to a target path in the home.
    hostB.onOffer = [&](int32_t id, const std::string &name) {
        EXPECT_EQ(name, "source.bin");
        b->AcceptFile(id, target);
    };

    ASSERT_TRUE(a->SendFile("alice", 200, source, "bob"));
    // The first transfer has id 1 on both managers, and the test waits until both sides have ended
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1) && hostB.ended(1); }, kEventWaitMs));
    EXPECT_EQ(hostA.log.back(), "done 1");
    EXPECT_EQ(hostB.log.back(), "done 1");
    std::ifstream in(target, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared with == rather than EXPECT_EQ, so a mismatch does not print both multi-megabyte
    // strings.
    EXPECT_TRUE(received == data);
}

TEST_F(TwoClients, ARejectedOfferEndsCancelled)
{
    const std::string source = m_home.path() + "abc.txt";
    std::ofstream(source) << "abc";
    hostB.onOffer = [&](int32_t id, const std::string &) { b->RejectFile(id); };
    ASSERT_TRUE(a->SendFile("alice", 200, source, "bob"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1); }, kEventWaitMs));
    EXPECT_EQ(hostA.log.back(), "cancelled 1");
}

TEST_F(TwoClients, AManagerThatGoesMidTransferStopsItsLibraryFirst)
{
    // The sender may have handed every byte to the kernel before b goes; then it waits
    // the idle time for a terminate that never comes.
    kelvarin::Timeouts quick;
    // Only A's library idles out after three seconds; B keeps the default timeouts.
    quick.idle = std::chrono::milliseconds(3000);
    make(MakeKelvarinLibrary(quick), MakeKelvarinLibrary());
    std::ofstream(m_home.path() + "source.bin", std::ios::binary) << std::string(8 * 1048576, 'x');
    hostB.onOffer = [&](int32_t id, const std::string &) { b->AcceptFile(id, m_home.path() + "target.bin"); };
    ASSERT_TRUE(a->SendFile("alice", 200, m_home.path() + "source.bin", "bob"));
    // Waiting for the first progress on B makes sure B goes away in the middle of the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostB.progress[1] > 0; }, kEventWaitMs));
    // The library thread is still moving data into b's records while b goes.
    rawB = nullptr;
    b.reset();
    // Done when every byte was already on its way, cancelled otherwise: the sender
    // cannot know which, but it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1); }, kEventWaitMs));
}

TEST_F(TwoClients, WithoutALibraryEveryCallIsTakenAndNothingHappens)
{
    RecordingTransferHost host;
    // With a null library, the manager exists but has nothing to drive.
    TObjFileTransfers lone(nullptr, &receiver, host, "-1", "", 0);
    TObjEvent offer(70);
    // A complete incoming offer in the form the relay delivers; with no library it must lead to
    // nothing.
    offer.LoadXml("<TRANS TYPE=\"150\"><ITYPE>10</ITYPE><UID>7</UID><SIZE>3</SIZE><FILENAME>a.txt</FILENAME>"
                  "<MSG_IS_RESPONSE>0</MSG_IS_RESPONSE><MSG_SESSION_ID>s9</MSG_SESSION_ID>"
                  "<MSG_SESSION_INITIATOR>carol</MSG_SESSION_INITIATOR><MSG_TYPE>1</MSG_TYPE></TRANS>");
    lone.Kelvarin().KV_HandleCommEvent(offer);
    lone.AcceptFile(1, m_home.path() + "a.txt");
    lone.RejectFile(1);
    lone.CancelTransfer(1);
    // Flushes anything the calls posted, so an empty log means nothing was posted, not merely that
    // nothing was delivered yet.
    QCoreApplication::sendPostedEvents(&receiver, 0);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(TwoClients, ASenderThatGoesSilentEndsTheTransferAndLeavesNoPartialFile)
{
    kelvarin::Timeouts quick;
    // Both sides idle out after one second, so the stalled transfer ends by timeout.
    quick.idle = std::chrono::milliseconds(1000);
    // A passes on only the first 100000 of the 300000 bytes; after that, every send fails.
    make(std::make_unique<StallingLibrary>(MakeKelvarinLibrary(quick), 100000), MakeKelvarinLibrary(quick));
    const std::string source = m_home.path() + "source.bin";
    std::ofstream(source, std::ios::binary) << std::string(300000, 'x');
    const std::string folder = m_home.path() + "in/";
    std::filesystem::create_directory(folder);
    hostB.onOffer = [&](int32_t id, const std::string &) { b->AcceptFile(id, folder + "target.bin"); };

    ASSERT_TRUE(a->SendFile("alice", 200, source, "bob"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1) && hostB.ended(1); }, kEventWaitMs));
    EXPECT_EQ(hostA.log.back(), "cancelled 1");
    EXPECT_EQ(hostB.log.back(), "cancelled 1");
    // Progress stops exactly at the budget: B got all 100000 bytes that were sent and no more.
    EXPECT_EQ(hostB.progress[1], 100000);
    // The folder held only the target, so an empty folder means the partial file was removed.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace

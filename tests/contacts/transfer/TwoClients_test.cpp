// Two transfer managers over real kelvarin instances in one process: the signalling
// goes through a relay standing in for the service (it puts the sender's id in UID),
// the data over 127.0.0.1.

#include "contacts/transfer/ObjFileTransfers.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransSender.h"
#include "tests/contacts/transfer/FakeKvLibrary.h"
#include "tests/support/TempHome.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

namespace {

class ServiceRelay : public TransSender {
public:
    ServiceRelay(int32_t ownUid, TObjFileTransfers *&peer) : m_ownUid(ownUid), m_peer(peer) {}
    void SendTrans(const std::string &text) override
    {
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
    TObjFileTransfers *&m_peer;
};

class TwoClients : public TempHomeTest {
protected:
    void SetUp() override
    {
        ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
        a = std::make_unique<TObjFileTransfers>(MakeKelvarinLibrary(), &receiver, hostA, "-1", "", 0);
        b = std::make_unique<TObjFileTransfers>(MakeKelvarinLibrary(), &receiver, hostB, "-1", "", 0);
        rawA = a.get();
        rawB = b.get();
        a->Kelvarin().SetSignallingComm(&relayA);
        b->Kelvarin().SetSignallingComm(&relayB);
    }
    void TearDown() override
    {
        rawA = rawB = nullptr;
        a.reset();
        b.reset();
    }

    ThreadEventReceiver receiver;
    RecordingTransferHost hostA;
    RecordingTransferHost hostB;
    TObjFileTransfers *rawA = nullptr;
    TObjFileTransfers *rawB = nullptr;
    ServiceRelay relayA{100, rawB};
    ServiceRelay relayB{200, rawA};
    std::unique_ptr<TObjFileTransfers> a;
    std::unique_ptr<TObjFileTransfers> b;
};

TEST_F(TwoClients, AFileArrivesWhole)
{
    std::string data(3 * 1048576 + 17, '\0');
    std::mt19937 random(7);
    for (char &c : data)
        c = static_cast<char>(random());
    const std::string source = m_home.path() + "source.bin";
    std::ofstream(source, std::ios::binary) << data;
    const std::string target = m_home.path() + "target.bin";
    hostB.onOffer = [&](int32_t id, const std::string &name) {
        EXPECT_EQ(name, "source.bin");
        b->AcceptFile(id, target);
    };

    ASSERT_TRUE(a->SendFile("alice", 200, source, "bob"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1) && hostB.ended(1); }, 30000));
    EXPECT_EQ(hostA.log.back(), "done 1");
    EXPECT_EQ(hostB.log.back(), "done 1");
    std::ifstream in(target, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(received == data);
}

TEST_F(TwoClients, ARejectedOfferEndsCancelled)
{
    const std::string source = m_home.path() + "abc.txt";
    std::ofstream(source) << "abc";
    hostB.onOffer = [&](int32_t id, const std::string &) { b->RejectFile(id); };
    ASSERT_TRUE(a->SendFile("alice", 200, source, "bob"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostA.ended(1); }, 30000));
    EXPECT_EQ(hostA.log.back(), "cancelled 1");
}

} // namespace

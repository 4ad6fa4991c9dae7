// The UDP reachability probe: datagram bytes, answers and resends against a scripted peer.
#include "core/net/ObjUdpHandler.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedUdpPeer.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(UdpProbe, DatagramBytes)
{
    // The probe is the same eight text bytes followed by the first argument and then the second,
    // each as four big-endian bytes: 0x01020304 gives 01 02 03 04 and 258 gives 00 00 01 02. The
    // explicit length of 16 is needed because the expected bytes contain NULs.
    EXPECT_EQ(BuildUdpProbe(0x01020304, 258), std::string("ZelvoMgc\x01\x02\x03\x04\x00\x00\x01\x02", 16));
    // Negative arguments go out in two's complement, so -1 becomes FF FF FF FF and -2 ends in FE.
    EXPECT_EQ(BuildUdpProbe(-1, -2), std::string("ZelvoMgc\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 16));
}

TEST(UdpProbe, AnswerKeyOnlyFromEightBytes)
{
    struct Case {
        std::string datagram;
        std::optional<int32_t> key;
    };
    // Only an answer of exactly eight bytes carries a key: its last four bytes are read as a
    // signed big-endian number, whatever the first four hold, so 80 00 00 01 gives -2147483647.
    // Seven, nine or zero bytes give none.
    const Case cases[] = {
        {std::string("abcd\x80\x00\x00\x01", 8), -2147483647},
        {std::string("\0\0\0\0\x00\x00\x01\x02", 8), 258},
        {std::string("abcd\xFF\xFF\xFF\xFF", 8), -1},
        {std::string("abcd\x00\x00\x01", 7), std::nullopt},
        {std::string("abcd\x00\x00\x01\x02\x03", 9), std::nullopt},
        {std::string(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UdpAnswerKey(c.datagram), c.key) << c.datagram.size();
}

class UdpHandlerTest : public ::testing::Test {
protected:
    // The sockets are real and need the event loop that QTest::qWaitFor spins. The resend timer
    // runs on the manual scheduler, so a resend happens only when a test advances it.
    UdpHandlerTest() : m_handler(m_scheduler, 0, m_peer.port())
    {
        // The 200 here matches the advance(200) steps the tests use to trigger exactly one resend.
        m_handler.SetResendInterval(200);
        m_handler.OnReady = [this](int32_t key) { m_keys.push_back(key); };
    }

    platform::SocketAddress server() const { return *platform::SocketAddress::fromText(m_peer.host()); }
    bool waitForKeys(size_t count)
    {
        return QTest::qWaitFor([&] { return m_keys.size() >= count; }, kEventWaitMs);
    }

    ManualScheduler m_scheduler;
    ScriptedUdpPeer m_peer;
    TObjUdpHandler m_handler;
    std::vector<int32_t> m_keys;
};

TEST_F(UdpHandlerTest, EachStartReportsOneAnswer)
{
    m_peer.answerWith(std::string("KEY!\x00\x00\x00\x2A", 8));
    m_handler.Start(server(), 258, 7);
    EXPECT_TRUE(m_handler.IsRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_keys.empty(); }, kEventWaitMs));
    EXPECT_EQ(m_keys, std::vector<int32_t>{42});
    // One answer both reports its key (00 00 00 2A gives 42) and stops the handler.
    EXPECT_FALSE(m_handler.IsRunning());
    // Start's third argument fills the first field of the probe and its second argument fills the
    // second, as BuildUdpProbe(7, 258) shows.
    EXPECT_EQ(m_peer.datagrams().front().data, BuildUdpProbe(7, 258));

    // The next login probes again with its own cookie.
    m_peer.answerWith(std::string("KEY!\x00\x00\x00\x2B", 8));
    m_handler.Start(server(), 258, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(m_keys.back(), 43);
    EXPECT_EQ(m_peer.datagrams().back().data, BuildUdpProbe(8, 258));
}

TEST_F(UdpHandlerTest, UnansweredProbeIsSentAgainUntilStopped)
{
    m_handler.Start(server(), 1, 2);
    ASSERT_TRUE(m_peer.waitForDatagrams(1));
    m_scheduler.advance(200);
    ASSERT_TRUE(m_peer.waitForDatagrams(2));
    m_handler.Stop();
    EXPECT_FALSE(m_handler.IsRunning());
    EXPECT_TRUE(m_keys.empty());
    for (const auto &datagram : m_peer.datagrams())
        EXPECT_EQ(datagram.data, BuildUdpProbe(2, 1));
}

TEST_F(UdpHandlerTest, AnswerFromAnotherPortOfTheServerCounts)
{
    m_peer.answerFromSecondSocket();
    m_peer.answerWith(std::string("KEY!\x00\x00\x01\x00", 8));
    m_handler.Start(server(), 258, 7);
    ASSERT_TRUE(waitForKeys(1));
    // The answer comes from a port other than the one probed but from the server's address, and it
    // is still accepted; 00 00 01 00 gives 256.
    EXPECT_EQ(m_keys, std::vector<int32_t>{256});
    EXPECT_NE(m_peer.replyPort(), m_peer.port());
    EXPECT_FALSE(m_handler.IsRunning());
}

TEST_F(UdpHandlerTest, AnswersFromAnotherAddressAreIgnored)
{
    m_handler.Start(server(), 258, 7);
    ASSERT_TRUE(m_peer.waitForDatagrams(1));
    // Queued at the probe's socket before the server's own answer to the next probe.
    ScriptedUdpPeer stranger(QHostAddress(QStringLiteral("127.0.0.2")));
    // The stranger sends to the port the probe left from, so the handler's own socket receives a
    // well-formed answer with key 7 from the wrong address.
    stranger.sendTo(m_peer.datagrams()[0].senderPort, std::string("KEY!\x00\x00\x00\x07", 8));
    // The answer is set only after the first probe arrived, so that probe stays unanswered and
    // only the resend after advance(200) draws 43.
    m_peer.answerWith(std::string("KEY!\x00\x00\x00\x2B", 8));
    m_scheduler.advance(200);
    ASSERT_TRUE(waitForKeys(1));
    EXPECT_EQ(m_keys, std::vector<int32_t>{43});
    // The accepted answer stopped the handler, so no third probe went out.
    EXPECT_EQ(m_peer.datagrams().size(), 2u);
}

TEST_F(UdpHandlerTest, NoProbeWithoutAServerPort)
{
    // A negative server port makes Start return without sending anything or starting to run.
    m_handler.SetServerPort(-1);
    m_handler.Start(server(), 1, 2);
    EXPECT_FALSE(m_handler.IsRunning());
}

} // namespace

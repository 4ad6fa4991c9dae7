// The client stream against the scripted media server, over UDP and TCP: caller id,
// hello and format exchange with the codec choice, audio both ways, DTMF, the mute
// keep-alive and bye, with the timers driven by hand.
#include "voice/net/IpStream.h"

#include "voice/codecs/MsAcmCodec.h"
#include "voice/pipes/WavePipe.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedMediaServer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Receives the stream's audio and the events the test waits on.
class IpStreamConsumer : public unavclInOutPipe {
public:
    // destroyPipe runs here while the overrides below and m_open still exist; once this destructor
    // has finished, a base destructor could no longer reach them.
    ~IpStreamConsumer() override { destroyPipe(); }
    // The stream calls this with each block of received audio. The copy is taken under lock
    // because the test thread reads blocks while the receive side writes them, and the notify
    // wakes any until() loop at once. Returning len reports that the whole block was taken.
    uint32_t DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *) override
    {
        std::lock_guard<std::mutex> guard(lock);
        blocks.emplace_back(data, data + len);
        changed.notify_all();
        return len;
    }
    uint32_t DoRead(uint8_t *, uint32_t) override { return 0; }
    uint32_t GetAvailableDataLen(int) override { return 0; }
    // Wakes waiters without adding data. It is used for events whose effect the predicate reads
    // from the stream itself, such as an acknowledgement or a lost link.
    void kick()
    {
        std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> blocks;
    // Each pair is what the codec-selected callback reported, in order; the tests check the last
    // one.
    std::vector<std::pair<bool, bool>> codecChoices;

protected:
    bool DoOpen() override
    {
        m_open = true;
        return true;
    }
    void DoClose() override { m_open = false; }
    bool IsActive() override { return m_open; }
    bool EnterDevice(int) override { return true; }
    void LeaveDevice() override {}

private:
    // Atomic because IsActive may be asked from the stream's threads while Open and Close run on
    // the test thread.
    std::atomic<bool> m_open{false};
};

// The scheduler, pool, server and consumer are declared before the stream, so they are built
// before it gets them. The destructor still drops the stream explicitly, so its callbacks, which
// capture this, end before those members go.
struct IpStreamRig {
    ManualScheduler scheduler;
    std::shared_ptr<unaVcIdeSocks> pool = std::make_shared<unaVcIdeSocks>();
    ScriptedMediaServer server;
    IpStreamConsumer consumer;
    std::unique_ptr<TunavclIPOutStream> stream;
    // How often the link told that it went down without a close or a bye of ours.
    std::atomic<int> lost{0};

    explicit IpStreamRig(ScriptedMediaServer::Transport transport) : server(transport)
    {
        stream = std::make_unique<TunavclIPOutStream>(&scheduler, pool);
        stream->setHost("127.0.0.1");
        stream->setPort(server.portText());
        // One rig serves both transports: the server's transport decides the stream's protocol, so
        // each parameterised test runs the same script over UDP and over TCP.
        stream->setProto(transport == ScriptedMediaServer::Udp ? unapt_UDP : unapt_TCP);
        stream->CallID = 1234;
        stream->CallKEY = 5678;
        stream->SendRPData = true;
        // Records each codec decision under the consumer's lock and wakes until(), which polls
        // codecChoices.
        stream->setCodecSelected([this](bool low, bool speex) {
            std::lock_guard<std::mutex> guard(consumer.lock);
            consumer.codecChoices.emplace_back(low, speex);
            consumer.changed.notify_all();
        });
        // Socket and packet events only kick: the tests read their effect from the stream's state,
        // so a wake-up is all they need.
        stream->setOnSocketEvent(
            [this](unavclInOutPipe *, uint32_t, unaSocketEvent, const uint8_t *, uint32_t) { consumer.kick(); });
        stream->setOnPacketEvent(
            [this](unavclInOutPipe *, uint32_t, const unavclReceivedPacket &) { consumer.kick(); });
        // Only counted. The tests expect zero after a bye or an own close, and one after the
        // server drops TCP.
        stream->setOnConnectionLost([this] {
            ++lost;
            consumer.kick();
        });
        stream->AddConsumer(&consumer);
    }
    ~IpStreamRig()
    {
        // Close before reset, so the link's threads end while the consumer and server still exist;
        // the 1000 ms bound keeps a stuck call from hanging teardown.
        stream->Close(1000);
        stream.reset();
    }
    // Runs what the stream posted until pred holds; bounded.
    bool until(const std::function<bool()> &pred)
    {
        // The bound is kEventWaitMs of real time; the manual scheduler's clock is never advanced
        // here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        for (;;) {
            // Posted work runs on the test thread, which acts as the stream's owner thread, so
            // work queued from socket threads, such as the close after a bye, only takes effect
            // inside this loop.
            scheduler.runPosted();
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The 5 ms wait is a fallback for changes that arrive without a notify; a kick ends it
            // early.
            std::unique_lock<std::mutex> guard(consumer.lock);
            consumer.changed.wait_for(guard, std::chrono::milliseconds(5));
        }
    }
    // An encoder-like codec record: tag, 8000/16/1, list 01 02 03 after the connect.
    static std::vector<uint8_t> ownRecord()
    {
        // 154 zero bytes with three fields set. Byte 0 is left at 0 so a test can change it
        // (ServerLeadingWithIlbcAndOwnClose sets 6) and find the new value in the next format
        // packet.
        std::vector<uint8_t> r(154, 0);
        r[4] = 0x40;
        // 0x1F40, low byte first, is 8000.
        r[5] = 0x1F; // 8000
        r[8] = 16;
        r[10] = 1;
        return r;
    }
};

// Parameterised by transport; the instantiation below runs each TEST_P once for UDP and once for
// TCP.
class IpStreamTest : public ::testing::TestWithParam<ScriptedMediaServer::Transport> {};

} // namespace

TEST_P(IpStreamTest, CallRunsFromCallerIdToBye)
{
    IpStreamRig rig(GetParam());
    // With the caller id left unanswered, the stream must resend it on its timer, which the test
    // drives by advancing the scheduler.
    rig.server.setAnswerCallerId(false);
    rig.server.setFormatReply(6, 255, {2, 0, 0});
    rig.server.setEchoAudio(true);
    const auto own = IpStreamRig::ownRecord();
    // Applied before Open, so the record is kept and only goes out once the format exchange
    // starts.
    rig.stream->ApplyFormat(own.data(), static_cast<uint32_t>(own.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.stream->Open());
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_callerId, 1));
    ASSERT_TRUE(rig.until([&] { return rig.stream->helloTimerActive(); }));

    // The check word goes out low byte first, at bytes 1 and 2 of each packet.
    const uint8_t cw0 = kMediaCheckWord & 0xFF, cw1 = kMediaCheckWord >> 8;
    const std::vector<uint8_t> first = {0x04, cw0,  cw1,  0x01, 0x00, 0x80, 0x08, 0x00,
                                        0xd2, 0x04, 0x00, 0x00, 0x2e, 0x16, 0x00, 0x00};
    EXPECT_EQ(rig.server.packets()[0].raw, first);

    // Unanswered, the caller id is repeated with rising numbers; a hello before 69 is
    // not answered with a format.
    rig.server.sendPacket(cmd_inOutIPPacket_hello);
    // Waiting until the stream has counted the hello ensures it was handled before the timer
    // moves, so the later check that no format was sent means something.
    ASSERT_TRUE(rig.until([&] { return rig.stream->packetsReceived() >= 1; }));
    // 400 ms of scheduler time fires the caller-id resend; no real time passes.
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_callerId, 2));
    const auto ids = rig.server.packetsWithCommand(cmd_inOutIPPacket_callerId);
    // Index 1 is the resend, which carries sequence 2.
    EXPECT_EQ(ids[1].header.sequence, 2);
    EXPECT_TRUE(rig.server.packetsWithCommand(cmd_inOutIPPacket_formatAudio).empty());

    // 69, then hellos; the server's hello gets our format; its format picks A-law.
    rig.server.sendPacket(cmd_inOutIPPacket_rpack);
    ASSERT_TRUE(rig.until([&] { return rig.stream->callerIdAcknowledged(); }));
    // A 17 is a format that acknowledges nothing: the hello timer keeps running.
    rig.server.sendPacket(cmd_inOutIPPacket_formatAudio2, std::vector<uint8_t>(154, 0));
    // The 17 still leads to a codec choice; only the hello timer must stay on.
    ASSERT_TRUE(rig.until([&] {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        return !rig.consumer.codecChoices.empty();
    }));
    EXPECT_TRUE(rig.stream->helloTimerActive());
    // With the caller id acknowledged, the next tick sends our hello; the server answers with a
    // hello, and the stream replies with its format.
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_hello, 1));
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 1));
    // Both must hold together, because the format acknowledgement is what stops the hellos.
    ASSERT_TRUE(rig.until([&] { return rig.stream->formatAcknowledged() && !rig.stream->helloTimerActive(); }));
    {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        EXPECT_EQ(rig.consumer.codecChoices.back(), std::make_pair(false, false));
    }
    // The first format packet as sent; its size must equal that of the applied record.
    const auto sentFormat = rig.server.packetsWithCommand(cmd_inOutIPPacket_formatAudio)[0].payload;
    ASSERT_EQ(sentFormat.size(), 154u);
    EXPECT_EQ(sentFormat[16], 0); // priority not yet written when it went out
    EXPECT_EQ(std::vector<uint8_t>(sentFormat.begin() + 17, sentFormat.begin() + 20), (std::vector<uint8_t>{1, 2, 3}));

    // Audio both ways.
    const std::vector<uint8_t> block(38, 0x5A);
    // Echo is on, so this one write produces an audio packet at the server and, once sent back, a
    // block at the consumer equal to what went out.
    EXPECT_GT(rig.stream->DoWrite(block.data(), 38, &rig.consumer), 0u);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_audio, 1));
    ASSERT_TRUE(rig.until([&] {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        return !rig.consumer.blocks.empty();
    }));
    EXPECT_EQ(rig.consumer.blocks[0], block);

    // DTMF; mute: no audio, a keep-alive every 10 s.
    rig.stream->SendDtmf(11);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_dtmfHash, 1));
    rig.stream->SetIdle(true);
    // While idle, writes are swallowed and return 0.
    EXPECT_EQ(rig.stream->DoWrite(block.data(), 38, &rig.consumer), 0u);
    // Each 10000 ms of scheduler time yields one keep-alive; two advances give two, which shows
    // that the timer rearms.
    rig.scheduler.advance(10000);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_idle, 1));
    rig.scheduler.advance(10000);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_idle, 2));
    rig.stream->SetIdle(false);
    EXPECT_FALSE(rig.stream->keepAliveTimerActive());
    // Still one audio packet: the write made while muted sent nothing.
    EXPECT_EQ(rig.server.packetsWithCommand(cmd_inOutIPPacket_audio).size(), 1u);

    // The server's bye ends the link from the owner's thread.
    rig.server.sendBye();
    // The bye is handled through posted work, which until() runs. Both the active flag and the
    // connection must have gone down.
    ASSERT_TRUE(rig.until([&] { return !rig.stream->active() && !rig.stream->isConnected(); }));
    // No thread of the link is left behind.
    EXPECT_TRUE(rig.until([&] { return !rig.pool->thread(1)->isRunning() && !rig.stream->receiver().isRunning(); }));
    // Once the link is down, a DTMF produces no packet; cmd_inOutIPPacket_dtmf0 + 1 is the command
    // that digit 1 would use.
    rig.stream->SendDtmf(1);
    EXPECT_TRUE(rig.server.packetsWithCommand(cmd_inOutIPPacket_dtmf0 + 1).empty());
    // A bye is the server's word, not a lost link.
    EXPECT_EQ(rig.lost.load(), 0);
}

TEST_P(IpStreamTest, ServerLeadingWithIlbcAndOwnClose)
{
    IpStreamRig rig(GetParam());
    // This reply leads to the (true, false) codec choice checked below, instead of the first
    // test's A-law choice.
    rig.server.setFormatReply(0, 9, {1, 2, 0});
    auto own = IpStreamRig::ownRecord();
    rig.stream->ApplyFormat(own.data(), static_cast<uint32_t>(own.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.stream->Open());
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_callerId, 1));
    ASSERT_TRUE(rig.until([&] { return rig.stream->callerIdAcknowledged(); }));
    // Runs the work posted by the acknowledgement before the timer moves, so the 400 ms advance
    // fires the hello rather than racing it.
    rig.scheduler.runPosted();
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.until([&] { return rig.stream->formatAcknowledged(); }));
    {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        ASSERT_FALSE(rig.consumer.codecChoices.empty());
        EXPECT_EQ(rig.consumer.codecChoices.back(), std::make_pair(true, false));
    }
    // A new own record while connected goes out at once.
    own[0] = 6;
    rig.stream->ApplyFormat(own.data(), static_cast<uint32_t>(own.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 2));
    EXPECT_EQ(rig.server.packetsWithCommand(cmd_inOutIPPacket_formatAudio)[1].payload[0], 6);

    // The close ends the link's thread rather than waiting out its time-out.
    const auto start = std::chrono::steady_clock::now();
    // Close gets the whole wait as its bound; returning before it shows that the link's thread was
    // stopped rather than left to time out.
    rig.stream->Close(kEventWaitMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kEventWaitMs));
    EXPECT_FALSE(rig.stream->active());
    // The bye goes out as part of the own close.
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_bye, 1));
    EXPECT_EQ(rig.lost.load(), 0) << "the own close is no lost link";
}

// The name generator gives readable suffixes, Udp and Tcp, instead of numeric indices.
INSTANTIATE_TEST_SUITE_P(Transports, IpStreamTest,
                         ::testing::Values(ScriptedMediaServer::Udp, ScriptedMediaServer::Tcp),
                         [](const auto &info) { return info.param == ScriptedMediaServer::Udp ? "Udp" : "Tcp"; });

// TCP only: here the server dropping its side shows up at the client as a disconnect.
TEST(IpStream, TcpServerClosingMidCallBringsTheLinkDown)
{
    IpStreamRig rig(ScriptedMediaServer::Tcp);
    ASSERT_TRUE(rig.stream->Open());
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_callerId, 1));
    ASSERT_TRUE(rig.until([&] { return rig.stream->isConnected(); }));
    // The server drops its side without a bye, which the stream must report as a lost link.
    rig.server.closeClient();
    ASSERT_TRUE(rig.until([&] { return !rig.stream->active() && !rig.stream->isConnected(); }));
    // A thread id of 0 after the drop means the stream no longer refers to a socket thread.
    EXPECT_EQ(rig.stream->socketThreadId(), 0u);
    EXPECT_TRUE(rig.until([&] { return !rig.pool->thread(1)->isRunning() && !rig.stream->receiver().isRunning(); }));
    // The owner hears it once: the link went down under it.
    EXPECT_EQ(rig.lost.load(), 1);
}

TEST(IpStream, CloseDuringAConnectThatNeverCompletes)
{
    // A loopback listener whose backlog is full: further connects hang in the handshake.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 from value-initialisation lets the kernel choose a port; getsockname reads it back
    // into addr for the connects below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
    // A backlog of 0 plus four filler connects fills the queue, so the stream's own connect gets
    // no completed handshake and its thread stays in the connect.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so each filler's connect returns at once instead of waiting on the full
        // queue; their results are not checked.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        fillers.push_back(fd);
    }

    ManualScheduler scheduler;
    auto pool = std::make_shared<unaVcIdeSocks>();
    TunavclIPOutStream stream(&scheduler, pool);
    std::atomic<int> connects{0}, startupErrors{0};
    // Counts each event kind; both counts must stay 0 because the close comes while the connect is
    // still pending.
    stream.setOnSocketEvent([&](unavclInOutPipe *, uint32_t, unaSocketEvent e, const uint8_t *, uint32_t) {
        connects += e == unaseClientConnect;
        startupErrors += e == unaseThreadStartupError;
    });
    stream.setHost("127.0.0.1");
    stream.setPort(std::to_string(ntohs(addr.sin_port)));
    stream.setProto(unapt_TCP);
    ASSERT_TRUE(stream.Open());
    // The connecting thread is already running before Close, so the close must actually stop it.
    EXPECT_TRUE(pool->thread(1)->isRunning());
    // The close ends the connecting thread rather than waiting out its time-out.
    const auto start = std::chrono::steady_clock::now();
    stream.Close(kEventWaitMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kEventWaitMs));
    EXPECT_FALSE(stream.active());
    EXPECT_FALSE(pool->thread(1)->isRunning());
    EXPECT_EQ(connects.load(), 0); // it was still connecting when the close came
    EXPECT_EQ(startupErrors.load(), 0);
    // The fillers and the listener are closed last, after the stream has let go of its connect.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(IpStream, TcpFramingFragmentsAndMalformedBytesFromTheServer)
{
    IpStreamRig rig(ScriptedMediaServer::Tcp);
    const auto own = IpStreamRig::ownRecord();
    rig.stream->ApplyFormat(own.data(), static_cast<uint32_t>(own.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.stream->Open());
    // The server's default answer acknowledges the caller id without any test step.
    ASSERT_TRUE(rig.until([&] { return rig.stream->callerIdAcknowledged(); }));
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.until([&] { return rig.stream->formatAcknowledged(); }));

    // Distinct sizes and fill bytes, so a block merged, split or swapped between packets shows up
    // as a mismatch.
    const std::vector<uint8_t> a(20, 1), b(30, 2), c(50, 3);
    std::vector<uint8_t> big(20000);
    // Byte i holds i mod 256, so lost or reordered bytes inside the 20000 are caught, not only a
    // wrong length.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i);
    // Two packets in one TCP write, one packet cut across writes, and one large packet sent in
    // pieces: the receiver must rebuild exactly four blocks, in order.
    ASSERT_TRUE(rig.server.sendJoined({{cmd_inOutIPPacket_audio, a}, {cmd_inOutIPPacket_audio, b}}));
    ASSERT_TRUE(rig.server.sendSplit(cmd_inOutIPPacket_audio, c, 5));
    ASSERT_TRUE(rig.server.sendInFragments(cmd_inOutIPPacket_audio, big, 7992));
    ASSERT_TRUE(rig.until([&] {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        return rig.consumer.blocks.size() >= 4;
    }));
    {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        EXPECT_EQ(rig.consumer.blocks[0], a);
        EXPECT_EQ(rig.consumer.blocks[1], b);
        EXPECT_EQ(rig.consumer.blocks[2], c);
        EXPECT_EQ(rig.consumer.blocks[3], big);
    }
    // A packet whose check word is not ours is dropped and counted; the link goes on.
    auto bad = BuildMediaDatagrams(cmd_inOutIPPacket_audio, 0, a.data(), a.size())[0];
    // Byte 1 holds the low byte of the check word, so the packet fails the check while its framing
    // stays intact.
    bad[1] ^= 0x33;
    ASSERT_TRUE(rig.server.sendRaw(bad));
    // Exactly one check error, and the next audio still arrives: the bad packet is skipped without
    // losing the frame boundary.
    ASSERT_TRUE(rig.until([&] { return rig.stream->receiver().checkErrors() == 1; }));
    ASSERT_TRUE(rig.server.sendAudio(a));
    ASSERT_TRUE(rig.until([&] {
        std::lock_guard<std::mutex> guard(rig.consumer.lock);
        return rig.consumer.blocks.size() >= 5;
    }));
    EXPECT_TRUE(rig.stream->isConnected());

    // Text and user data reach their handlers on the receive thread.
    std::mutex seenLock;
    std::vector<std::string> seen;
    rig.stream->setOnTextData([&](unavclInOutPipe *, uint32_t id, const std::string &text) {
        std::lock_guard<std::mutex> guard(seenLock);
        // Prefixing the id lets the check below see that text is reported with connection id 4000.
        seen.push_back(std::to_string(id) + ":" + text);
        rig.consumer.kick();
    });
    rig.stream->setOnUserData([&](unavclInOutPipe *, uint32_t, const uint8_t *data, uint32_t len) {
        std::lock_guard<std::mutex> guard(seenLock);
        seen.push_back("user:" + std::string(data, data + len));
        rig.consumer.kick();
    });
    ASSERT_TRUE(rig.server.sendText("hello there"));
    ASSERT_TRUE(rig.server.sendPacket(cmd_inOutIPPacket_userData, {'x', 'y'}));
    ASSERT_TRUE(rig.until([&] {
        std::lock_guard<std::mutex> guard(seenLock);
        return seen.size() >= 2;
    }));
    // The order also shows that text and user data are delivered in the order the server sent
    // them.
    EXPECT_EQ(seen, (std::vector<std::string>{"4000:hello there", "user:xy"}));
}

TEST(IpStream, EncoderRecordsGoOutByteForByte)
{
    IpStreamRig rig(ScriptedMediaServer::Udp);
    // The same reply as in the first test, the one that picks A-law.
    rig.server.setFormatReply(6, 255, {2, 0, 0});
    // The records the iLBC and A-law encoders hand on.
    const auto ilbc = BuildCodecFormatRecord(0, 8000, 16, 1, unacdm_openH323plugin, "ilbccodec_pwplugin.dll");
    const auto alaw = BuildCodecFormatRecord(6, 8000, 16, 1, unacdm_acm, "");
    rig.stream->ApplyFormat(ilbc.data(), static_cast<uint32_t>(ilbc.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.stream->Open());
    ASSERT_TRUE(rig.until([&] { return rig.stream->callerIdAcknowledged(); }));
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.until([&] { return rig.stream->formatAcknowledged(); }));

    std::vector<uint8_t> expected(154, 0);
    // Tag 0, 8000 low byte first at bytes 4 and 5, 16 at byte 8, 1 at byte 12, then 1, 2, 3, 3 at
    // bytes 17 to 20.
    const uint8_t head[] = {0, 0, 0, 0, 0x40, 0x1F, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 3};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const std::string name = "ilbccodec_pwplugin.dll";
    // The plugin name starts at byte 24 and takes two bytes per character: the character in the
    // low byte and 0 in the high byte.
    for (size_t i = 0; i < name.size(); ++i)
        expected[24 + 2 * i] = static_cast<uint8_t>(name[i]);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 1));
    const auto formats = rig.server.packetsWithCommand(cmd_inOutIPPacket_formatAudio);
    EXPECT_EQ(formats[0].payload, expected);

    // The switch to A-law sends the A-law record at once.
    rig.stream->ApplyFormat(alaw.data(), static_cast<uint32_t>(alaw.size()), false, &rig.consumer);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 2));
    std::vector<uint8_t> expectedAlaw(154, 0);
    // The A-law record has no name and nothing past byte 15, so everything after this head stays
    // zero.
    const uint8_t alawHead[] = {6, 0, 0, 0, 0x40, 0x1F, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(alawHead), std::end(alawHead), expectedAlaw.begin());
    EXPECT_EQ(rig.server.packetsWithCommand(cmd_inOutIPPacket_formatAudio)[1].payload, expectedAlaw);
}

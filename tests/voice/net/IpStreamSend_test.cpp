// The sending side of the client stream against the scripted media server: audio held
// back until a format went out on the connection, the send gate that drops a packet
// which waits longer than 50 ms, and the report of every packet sent.
#include "voice/net/IpStream.h"

#include "voice/base/Sync.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedMediaServer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The stream with its command path open to the test.
class SendTestStream : public TunavclIPOutStream {
public:
    using TunavclIPOutStream::SendCommand;
    using TunavclIPOutStream::TunavclIPOutStream;
};

struct SentReport {
    unavclInOutPipe *sender;
    uint32_t connectionId;
    const uint8_t *data;
    uint32_t len;
};

struct SendRig {
    ManualScheduler scheduler;
    std::shared_ptr<unaVcIdeSocks> pool = std::make_shared<unaVcIdeSocks>();
    ScriptedMediaServer server{ScriptedMediaServer::Udp};
    std::unique_ptr<SendTestStream> stream;
    std::mutex lock;
    std::vector<SentReport> reports;
    // While set, the report of the next packet waits for `release` (the sender keeps the gate).
    bool holdNextReport = false;
    AutoResetEvent held, release;

    SendRig()
    {
        stream = std::make_unique<SendTestStream>(&scheduler, pool);
        stream->setHost("127.0.0.1");
        stream->setPort(server.portText());
        stream->setProto(unapt_UDP);
        stream->setOnDataSent([this](unavclInOutPipe *sender, uint32_t connection, const uint8_t *data, uint32_t len) {
            bool hold;
            {
                std::lock_guard<std::mutex> guard(lock);
                reports.push_back({sender, connection, data, len});
                hold = holdNextReport;
                holdNextReport = false;
            }
            if (hold) {
                held.set();
                release.wait(5000);
            }
        });
    }
    ~SendRig()
    {
        release.set();
        stream->Close(1000);
        stream.reset();
    }
    bool until(const std::function<bool()> &pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            scheduler.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    size_t reportCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return reports.size();
    }
    bool openConnected()
    {
        return stream->Open() && until([this] {
                   return stream->isConnected() && stream->callerIdAcknowledged() && stream->helloTimerActive();
               });
    }
    static std::vector<uint8_t> record()
    {
        std::vector<uint8_t> r(154, 0);
        r[0] = 6;
        r[4] = 0x40;
        r[5] = 0x1F;
        r[8] = 16;
        r[10] = 1;
        return r;
    }
};

} // namespace

TEST(IpStreamSend, AudioWaitsForAFormatOnEachConnection)
{
    SendRig rig;
    const std::vector<uint8_t> block(38, 0x5A);
    ASSERT_TRUE(rig.openConnected());
    // Nothing to send yet: audio counts as sent and goes nowhere.
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio, 38, block.data()), 38u);
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio2, 38, block.data()), 38u);
    EXPECT_EQ(rig.reportCount(), 0u);
    EXPECT_EQ(rig.stream->packetsSent(), 0u);

    // The hello exchange without an own record sends no format, so audio stays back.
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_hello, 1));
    ASSERT_TRUE(rig.until([&] { return rig.stream->packetsReceived() >= 2; }));
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio, 38, block.data()), 38u);

    // The encoder's record goes out at once; from then on audio follows.
    const auto own = SendRig::record();
    rig.stream->ApplyFormat(own.data(), static_cast<uint32_t>(own.size()), false, nullptr);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 1));
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio, 38, block.data()), 46u);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_audio, 1));

    // A new connection starts without a format sent, though the record is kept.
    rig.stream->Close(1000);
    ASSERT_TRUE(rig.openConnected());
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio, 38, block.data()), 38u);
    rig.scheduler.advance(400);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_formatAudio, 2));
    // The receive thread sent it in answer to the server's hello; it notes the send just after.
    ASSERT_TRUE(rig.until([&] { return rig.stream->receiver().formatSent.load(); }));
    EXPECT_EQ(rig.stream->SendCommand(0, cmd_inOutIPPacket_audio, 38, block.data()), 46u);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_audio, 2));
    for (const auto &packet : rig.server.packetsWithCommand(cmd_inOutIPPacket_audio2))
        ADD_FAILURE() << "audio 33 went out with sequence " << packet.header.sequence;
    EXPECT_EQ(rig.server.packetsWithCommand(cmd_inOutIPPacket_audio).size(), 2u);
}

TEST(IpStreamSend, APacketWaitingLongerThan50msAtTheGateIsDropped)
{
    SendRig rig;
    ASSERT_TRUE(rig.openConnected());
    const uint32_t connection = rig.stream->connectionId();
    const uint64_t sentBefore = rig.stream->packetsSent();

    // The first sender holds the gate while its packet is being reported.
    rig.holdNextReport = true;
    std::thread first([&] { rig.stream->SendPacket(connection, 100, 0, nullptr, cmd_inOutIPPacket_dtmf0 + 1); });
    ASSERT_TRUE(rig.held.wait(5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.stream->SendPacket(connection, 101, 0, nullptr, cmd_inOutIPPacket_dtmf0 + 2), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    rig.release.set();
    first.join();

    // Once the gate is free again packets pass; the dropped one was never sent or counted.
    EXPECT_EQ(rig.stream->SendPacket(connection, 102, 0, nullptr, cmd_inOutIPPacket_dtmf0 + 3), 8u);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_dtmf0 + 3, 1));
    EXPECT_EQ(rig.server.packetsWithCommand(cmd_inOutIPPacket_dtmf0 + 1).size(), 1u);
    EXPECT_TRUE(rig.server.packetsWithCommand(cmd_inOutIPPacket_dtmf0 + 2).empty());
    EXPECT_EQ(rig.stream->packetsSent(), sentBefore + 2);
    EXPECT_EQ(rig.reportCount(), 2u);
}

TEST(IpStreamSend, EveryPacketIsReportedOnceWithItsWholePayload)
{
    SendRig rig;
    ASSERT_TRUE(rig.openConnected());
    const uint32_t connection = rig.stream->connectionId();
    ASSERT_NE(connection, 0u);
    std::vector<uint8_t> payload(20000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    const uint64_t bytesBefore = rig.stream->payloadBytesSent();
    EXPECT_EQ(rig.stream->SendPacket(connection, 7, 20000, payload.data(), cmd_inOutIPPacket_userData), 20024u);
    rig.stream->SendDtmf(4);
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_userData, 3));
    ASSERT_TRUE(rig.server.waitForCommand(cmd_inOutIPPacket_dtmf0 + 4, 1));

    std::lock_guard<std::mutex> guard(rig.lock);
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[0].sender, rig.stream.get());
    EXPECT_EQ(rig.reports[0].connectionId, connection);
    EXPECT_EQ(rig.reports[0].data, payload.data());
    EXPECT_EQ(rig.reports[0].len, 20000u);
    EXPECT_EQ(rig.reports[1].connectionId, connection);
    EXPECT_EQ(rig.reports[1].len, 0u);
    EXPECT_EQ(rig.stream->payloadBytesSent(), bytesBefore + 20000);
}

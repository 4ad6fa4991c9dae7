// A whole call chain on the fake audio backend: capture, a real encoder, the client
// stream, the scripted media server echoing the audio, the matching decoder and
// playback. A 1 kHz tone from the capture side comes back out of the playback side, also
// when the server loses some of the iLBC frames on the way back.
#include "voice/net/IpStream.h"

#include "platform/audio/FakeAudio.h"
#include "voice/codecs/CodecPluginLoader.h"
#include "voice/codecs/MsAcmCodec.h"
#include "voice/pipes/WaveComponents.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedMediaServer.h"
#include "tests/support/ToneEnergy.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace {

struct ChainCodec {
    const char *name;
    int driverMode;
    int formatTag;
    const char *library;
    uint8_t serverCodec;                 // what the server's list leads with
    size_t frameBytes;                   // one encoded block on the wire
    size_t frameMs;                      // audio time of one block
    std::vector<size_t> lostEchoes = {}; // echoes the server loses on the way back
    uint64_t concealed = 0;              // empty frames the link hands the decoder for them
};

size_t lostBefore(const ChainCodec &kind, size_t blocks)
{
    return static_cast<size_t>(
        std::count_if(kind.lostEchoes.begin(), kind.lostEchoes.end(), [&](size_t i) { return i < blocks; }));
}

class CallChainTest : public ::testing::TestWithParam<ChainCodec> {
protected:
    void SetUp() override
    {
        m_savedPolicy = codecPluginPolicy();
        setCodecPluginPolicy({ZELVO_PLUGIN_DIR, {"ilbccodec_pwplugin.so"}});
    }
    void TearDown() override { setCodecPluginPolicy(m_savedPolicy); }

    template <typename F>
    bool until(F pred)
    {
        return untilWithin(std::chrono::milliseconds(kEventWaitMs), pred);
    }
    template <typename F>
    bool untilWithin(std::chrono::milliseconds limit, F pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_scheduler.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    ManualScheduler m_scheduler;
    CodecPluginPolicy m_savedPolicy;
};

void configureChainCodec(TunavclWaveCodecDevice &codec, const ChainCodec &kind, bool encoder)
{
    codec.setInputIsPcm(encoder);
    if (kind.driverMode != unacdm_acm) {
        codec.setDriverMode(kind.driverMode);
        codec.setDriverLibrary(kind.library);
    }
    codec.setFormatTag(kind.formatTag);
    codec.setPcm_samplesPerSec(8000);
    codec.setPcm_bitsPerSample(16);
    codec.setPcm_numChannels(1);
}

} // namespace

TEST_P(CallChainTest, AToneTravelsToTheServerAndBack)
{
    const ChainCodec &kind = GetParam();
    auto audio = std::make_shared<FakeAudio>();
    auto pool = std::make_shared<unaVcIdeSocks>();
    ScriptedMediaServer server(ScriptedMediaServer::Udp);
    server.setAnswerCallerId(true);
    server.setFormatReply(static_cast<uint16_t>(kind.formatTag), 255, {kind.serverCodec, 0, 0});
    server.setEchoAudio(true);
    server.setLostEchoes(kind.lostEchoes);

    TunavclWaveInDevice capture(nullptr, audio);
    capture.setPcm_samplesPerSec(8000);
    capture.setPcm_numChannels(1);
    TunavclWaveCodecDevice encoder;
    configureChainCodec(encoder, kind, true);
    TunavclIPOutStream link(&m_scheduler, pool);
    link.setHost("127.0.0.1");
    link.setPort(server.portText());
    link.setProto(unapt_UDP);
    link.CallID = 1234;
    link.CallKEY = 5678;
    link.SendRPData = true;
    std::atomic<size_t> audioBack{0};
    link.setOnPacketEvent([&](unavclInOutPipe *, uint32_t, const unavclReceivedPacket &packet) {
        if (packet.header.command == cmd_inOutIPPacket_audio)
            ++audioBack;
    });
    TunavclWaveCodecDevice decoder;
    configureChainCodec(decoder, kind, false);
    TunavclWaveOutDevice playback(nullptr, audio);
    playback.setPcm_samplesPerSec(8000);
    playback.setPcm_numChannels(1);

    ASSERT_TRUE(capture.AddConsumer(&encoder));
    ASSERT_TRUE(encoder.AddConsumer(&link));
    ASSERT_TRUE(link.AddConsumer(&decoder));
    ASSERT_TRUE(decoder.AddConsumer(&playback));
    ASSERT_FALSE(link.ownFormat().empty()) << "the encoder hands its record to the link";

    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(link.active());
    ASSERT_TRUE(playback.active());
    ASSERT_TRUE(until([&] { return link.callerIdAcknowledged() && link.helloTimerActive(); }));
    m_scheduler.advance(400);
    ASSERT_TRUE(until([&] { return link.formatAcknowledged(); }));
    // The server may answer a packet before its own record of it is written.
    ASSERT_TRUE(until([&] { return !server.packetsWithCommand(cmd_inOutIPPacket_formatAudio).empty(); }));
    const auto sentFormat = server.packetsWithCommand(cmd_inOutIPPacket_formatAudio);
    EXPECT_EQ(sentFormat[0].payload[0], kind.formatTag);

    FakeWaveStream *mic = audio->stream(WaveDirection::Capture);
    FakeWaveStream *speaker = audio->stream(WaveDirection::Playback);
    ASSERT_NE(mic, nullptr);
    ASSERT_NE(speaker, nullptr);
    // One second of capture, 40 ms at a time: each chunk goes to the server and back
    // before the next, and the speaker plays 40 ms for each, as the sound cards' pace
    // would have it.
    for (int c = 0; c < 25; ++c) {
        // The encoder has taken all it can: less than one of its frames waits (or its full
        // input queue dropped some, as a loaded machine can make it do).
        ASSERT_TRUE(until([&] {
            return mic->queued() == 5
                   && encoder.device()->inBytes() + encoder.device()->droppedInBytes() + encoder.device()->chunkSize()
                          > 640u * c;
        })) << "chunk "
            << c << ": mic queued " << mic->queued() << ", encoder in " << encoder.device()->inBytes() << ", dropped "
            << encoder.device()->droppedInBytes() << ", chunk " << encoder.device()->chunkSize();
        ASSERT_EQ(mic->advanceClock(40), 1u) << "chunk " << c;
        // A block that waits too long for the socket is dropped by design (the link's send
        // gate), which a loaded test machine can make happen: wait a while for each
        // chunk's blocks, and count at the end.
        const size_t sent = (c + 1) * 40 / kind.frameMs;
        const size_t blocks = sent - lostBefore(kind, sent);
        (void)untilWithin(std::chrono::seconds(2), [&] { return audioBack.load() >= blocks; });
        speaker->advanceClock(40);
    }
    const size_t expected = 1000 / kind.frameMs;
    const size_t lost = lostBefore(kind, expected);
    EXPECT_GE(audioBack.load() * 10, (expected - lost) * 9) << audioBack.load() << " of " << expected << " blocks back";
    EXPECT_EQ(link.concealedFrames(), kind.concealed);
    // Every block that came back, and every empty frame in place of a lost one, becomes one
    // decoded frame (16 bytes of PCM per millisecond), unless the decoder's full input queue
    // dropped it (by design, when a loaded machine lets the decoder fall behind).
    const auto framesAccountedFor = [&] {
        return decoder.device()->outBytes() / (kind.frameMs * 16)
               + decoder.device()->droppedInBytes() / kind.frameBytes;
    };
    EXPECT_TRUE(until([&] { return framesAccountedFor() == audioBack.load() + kind.concealed; }))
        << framesAccountedFor() << " frames decoded or dropped for " << audioBack.load() << " blocks back";
    EXPECT_LE(server.packetsWithCommand(cmd_inOutIPPacket_audio).size(), expected);
    EXPECT_GE(server.packetsWithCommand(cmd_inOutIPPacket_audio).size() * 10, expected * 9);
    for (const auto &packet : server.packetsWithCommand(cmd_inOutIPPacket_audio)) {
        EXPECT_EQ(packet.payload.size(), kind.frameBytes);
        EXPECT_TRUE(packet.header.isLastFragment());
    }
    // What comes back plays: drive the speaker until most of what was decoded has played
    // (a loaded machine may have let the decoder drop blocks, which is counted above), and
    // at least half a second of it.
    const size_t decodedBytes = decoder.device()->outBytes();
    EXPECT_GE(decodedBytes, 8000u);
    ASSERT_TRUE(until([&] {
        speaker->advanceClock(40);
        return speaker->played().size() >= std::min<size_t>(2u * 8000 * 8 / 10, decodedBytes * 9 / 10);
    })) << speaker->played().size()
        << " bytes played of " << decodedBytes << " decoded";
    const std::vector<uint8_t> played = speaker->played();
    // Skip the codec's start-up and measure the steady part.
    const std::vector<uint8_t> steady(played.begin() + 1600, played.end());
    EXPECT_GT(toneEnergyShareAt(steady, 1000), 0.8);
    EXPECT_LT(toneEnergyShareAt(steady, 400), 0.05);
    double energy = 0;
    for (size_t i = 0; i + 1 < steady.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &steady[i], 2);
        energy += double(v) * v;
    }
    EXPECT_GT(std::sqrt(energy / double(steady.size() / 2)), 1000.0) << "the decoder's output is faint";

    capture.Close();
    link.Close(1000);
    EXPECT_TRUE(server.waitForCommand(cmd_inOutIPPacket_bye, 1));
    EXPECT_FALSE(link.active());
}

INSTANTIATE_TEST_SUITE_P(Codecs, CallChainTest,
                         ::testing::Values(ChainCodec{"ALaw", unacdm_acm, 6, "", 2, 320, 40},
                                           // A-law has no concealment: a lost block is just missing.
                                           ChainCodec{"ALawWithLosses", unacdm_acm, 6, "", 2, 320, 40, {3, 4}, 0},
                                           ChainCodec{"Ilbc", unacdm_openH323plugin, 0, "ilbccodec_pwplugin.dll", 1, 50,
                                                      30},
                                           // Two lost, then five lost in a row: three of those bridged.
                                           ChainCodec{"IlbcWithLosses",
                                                      unacdm_openH323plugin,
                                                      0,
                                                      "ilbccodec_pwplugin.dll",
                                                      1,
                                                      50,
                                                      30,
                                                      {5, 6, 12, 13, 14, 15, 16},
                                                      5}),
                         [](const auto &info) { return std::string(info.param.name); });

// The codec device in registry and plug-in modes, the plug-in loader, and the iLBC
// plug-in's round trip.
#include "voice/codecs/MsAcmCodec.h"

#include "voice/base/G711.h"

#include "tests/support/ToneEnergy.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Gathers each chunk a device emits through its new-data callback. The callback and the test may
// run on different threads, so every access to chunks goes through the mutex, and cond wakes
// waitFor after each append.
struct Collector {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<uint8_t>> chunks;

    void attach(unaMsAcmStreamDevice &device)
    {
        // The lambda captures this, so the collector must outlive the device's last callback. That
        // is why each test closes its devices before a Collector leaves scope.
        device.setOnNewData([this](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            chunks.emplace_back(d, d + n);
            cond.notify_all();
        });
    }
    // Returns false on timeout. A test can therefore also prove that no further chunk arrives by
    // expecting false from a short wait.
    bool waitFor(size_t count, int ms = kEventWaitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return chunks.size() >= count; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return chunks.size();
    }
    // Concatenates the chunks in arrival order under the lock, giving one contiguous byte stream.
    std::vector<uint8_t> joined()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t> all;
        for (const auto &c : chunks)
            all.insert(all.end(), c.begin(), c.end());
        return all;
    }
};

// Each sample is round(amplitude·sin(2π·hz·i/8000)), stored as two bytes in host order. For
// example, 320 samples give 640 bytes, which is 40 ms of 16-bit mono audio at 8000 Hz.
std::vector<uint8_t> tone(double hz, uint32_t samples, double amplitude = 8000.0)
{
    std::vector<uint8_t> out(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 8000.0)));
        std::memcpy(&out[2 * i], &s, 2);
    }
    return out;
}

// Share of the signal's energy at one frequency (Goertzel over the whole block).
class PluginFolder : public ::testing::Test {
protected:
    // The plug-in policy is global. Saving it here and restoring it in TearDown keeps each test's
    // useBuiltPlugIn or useTestPlugins choice from reaching later tests.
    void SetUp() override { m_saved = codecPluginPolicy(); }
    void TearDown() override { setCodecPluginPolicy(m_saved); }
    void useBuiltPlugIn() { setCodecPluginPolicy({ZELVO_PLUGIN_DIR, {"ilbccodec_pwplugin.so"}}); }
    // Only names on this list, relative to the folder, load. The loader test below shows that a
    // path outside the folder or an unlisted library is refused.
    void useTestPlugins() { setCodecPluginPolicy({ZELVO_TEST_PLUGIN_DIR, {"NoApiVersion.so", "FailingCodec.so"}}); }

    CodecPluginPolicy m_saved;
};

} // namespace

// For each G.711 law, a 1 kHz tone is encoded through the registry driver and every byte is
// checked against the reference g711 functions. Those bytes are then decoded and one sample is
// compared.
TEST(MsAcmCodec, RegistryG711EncodersAndDecoders)
{
    for (uint16_t tag : {kWaveFormatALaw, kWaveFormatMuLaw}) {
        auto *driver = sharedAcm().findDriverByTag(tag);
        ASSERT_NE(driver, nullptr);
        const auto pcm = tone(1000, 320);
        std::vector<uint8_t> coded(320);
        {
            unaMsAcmCodec encoder(driver, unacdm_acm, false, 0);
            ASSERT_TRUE(encoder.setPcmSideOf(true, 8000, tag, 1, 16));
            Collector out;
            out.attach(encoder);
            ASSERT_EQ(encoder.open(), 0);
            // Each chunk is 640 PCM bytes in (320 samples, 40 ms), and the output is one coded
            // byte per sample, 320 bytes.
            EXPECT_EQ(encoder.chunkSize(), 640u);
            EXPECT_EQ(encoder.secondaryChunkSize(), 320u);
            // Two halves make one chunk: the queue is read across write boundaries.
            encoder.write(pcm.data(), 300);
            encoder.write(pcm.data() + 300, 340);
            ASSERT_TRUE(out.waitFor(1));
            // The bytes are copied out before the encoder and its collector go away, so the
            // decoder run below starts from these 320 coded bytes.
            coded = out.chunks[0];
            ASSERT_EQ(coded.size(), 320u);
            for (int i = 0; i < 320; ++i) {
                int16_t s;
                std::memcpy(&s, &pcm[2 * i], 2);
                ASSERT_EQ(coded[i], tag == kWaveFormatALaw ? g711::linearToALaw(s) : g711::linearToMuLaw(s));
            }
            EXPECT_EQ(encoder.close(), 0);
        }
        unaMsAcmCodec decoder(driver, unacdm_acm, false, 0);
        // The decoder keeps its own source format and overwrites only the fields of an 8-bit mono
        // 8000 Hz stream with one-byte blocks and 8000 bytes a second. Its chunk is then 320 coded
        // bytes in and 640 PCM bytes out.
        WaveFormat compressed = decoder.srcFormat();
        compressed.formatTag = tag;
        compressed.samplesPerSec = 8000;
        compressed.channels = 1;
        compressed.bitsPerSample = 8;
        compressed.blockAlign = 1;
        compressed.avgBytesPerSec = 8000;
        ASSERT_TRUE(decoder.setCompressedFormat(false, compressed));
        Collector out;
        out.attach(decoder);
        ASSERT_EQ(decoder.open(), 0);
        EXPECT_EQ(decoder.chunkSize(), 320u);
        EXPECT_EQ(decoder.secondaryChunkSize(), 640u);
        decoder.write(coded.data(), 320);
        ASSERT_TRUE(out.waitFor(1));
        ASSERT_EQ(out.chunks[0].size(), 640u);
        int16_t first;
        // Bytes 2 and 3 hold the second decoded sample. Each coded byte expands to two PCM bytes,
        // so this sample is compared with the decode of coded[1].
        std::memcpy(&first, &out.chunks[0][2], 2);
        EXPECT_EQ(first, tag == kWaveFormatALaw ? g711::aLawToLinear(coded[1]) : g711::muLawToLinear(coded[1]));
        decoder.close(); // before the collector goes
    }
}

// With no driver, each mode fails open with the code listed for it, the device stays closed, and
// streamSize reports that same code.
TEST(MsAcmCodec, ModesWithoutACodec)
{
    struct Case {
        int mode;
        int openResult;
    };
    for (const Case c :
         {Case{unacdm_internal, 8}, Case{7, 11}, Case{unacdm_openH323plugin, 6}, Case{unacdm_installable, 6}}) {
        unaMsAcmCodec codec(nullptr, c.mode, false, 0);
        codec.setPcmFormat(8000, 16, 1);
        EXPECT_EQ(codec.open(), c.openResult) << "mode " << c.mode;
        EXPECT_FALSE(codec.isOpen());
        uint32_t other = 0;
        EXPECT_EQ(codec.streamSize(640, other, 0), c.openResult == 6 && c.mode == 1 ? 6 : c.openResult);
    }
}

TEST_F(PluginFolder, LoaderTakesOnlyAllowedLibrariesWithBothEntryPoints)
{
    useTestPlugins();
    CodecPluginRecord record;
    // NoApiVersion.so exports only the codec-list function, so it is rejected and record.module
    // stays empty.
    EXPECT_EQ(LoadCodecPlugin(record, "NoApiVersion.so"), kPluginMissingEntryPoint);
    EXPECT_EQ(record.module, nullptr);
    EXPECT_EQ(LoadCodecPlugin(record, "../test_plugins/FailingCodec.so"), kPluginNameRefused);
    EXPECT_EQ(LoadCodecPlugin(record, "libc.so.6"), kPluginNameRefused);
    EXPECT_EQ(LoadCodecPlugin(record, " FailingCodec.so\n"), 0) << "blanks and control characters are trimmed";
    // Loading the same record twice counts references to 2. The first unload only drops the count
    // and keeps the module, and the second unload releases it.
    EXPECT_EQ(LoadCodecPlugin(record, "FailingCodec.so"), 0);
    EXPECT_EQ(record.refCount, 2);
    UnloadCodecPlugin(record);
    EXPECT_NE(record.module, nullptr);
    UnloadCodecPlugin(record);
    EXPECT_EQ(record.module, nullptr);

    useBuiltPlugIn();
    // A .dll name maps to the .so of the same stem in the plug-in folder, so the iLBC tests below
    // can use the .dll name.
    EXPECT_EQ(resolveCodecPluginName("ilbccodec_pwplugin.dll"),
              std::string(ZELVO_PLUGIN_DIR) + "/ilbccodec_pwplugin.so");
    unaMsAcmCodec codec(nullptr, unacdm_openH323plugin, false, 0);
    // A library that fails to load leaves no plug-in. Open then fails with the same code this mode
    // gives without a codec in ModesWithoutACodec.
    codec.setDriverLibrary("NoApiVersion.so");
    EXPECT_EQ(codec.plugin(), nullptr);
    EXPECT_EQ(codec.open(), 6);
}

// Of the plug-in's four definitions, the tag and direction choose one, and that choice fixes the
// chunk sizes. For tag 1, an encoder takes 320 bytes (160 samples) into 38-byte frames, so 1920
// bytes give 6 frames. For tag 0, it takes 480 bytes into 50-byte frames, so 1920 bytes give 4
// frames, and 640 bytes give 1 frame with 160 bytes left queued.
TEST_F(PluginFolder, PluginChunksAndSelection)
{
    useBuiltPlugIn();
    struct Case {
        uint16_t tag;
        bool encoder;
        int definition;
        uint32_t chunk, secondary, written, frames, leftInQueue;
    };
    // In the decoder rows, 38 bytes of tag 1 yield one 320-byte frame. For tag 0, 120 bytes yield
    // two 480-byte frames and leave 20 bytes queued.
    const Case cases[] = {
        {1, true, 2, 320, 38, 1920, 6, 0}, {0, true, 0, 480, 50, 1920, 4, 0},  {0, true, 0, 480, 50, 640, 1, 160},
        {1, false, 3, 38, 320, 38, 1, 0},  {0, false, 1, 50, 480, 120, 2, 20},
    };
    for (const auto &c : cases) {
        unaMsAcmCodec codec(nullptr, unacdm_openH323plugin, false, 0);
        codec.setDriverLibrary("ilbccodec_pwplugin.dll");
        ASSERT_NE(codec.plugin(), nullptr);
        ASSERT_EQ(codec.plugin()->definitionCount(), 4u);
        WaveFormat record;
        record.formatTag = c.tag;
        ASSERT_TRUE(codec.setCompressedFormat(c.encoder, record));
        EXPECT_EQ(codec.plugin()->selectedIndex(), c.definition);
        Collector out;
        out.attach(codec);
        ASSERT_EQ(codec.open(), 0);
        EXPECT_EQ(codec.chunkSize(), c.chunk);
        EXPECT_EQ(codec.secondaryChunkSize(), c.secondary);
        std::vector<uint8_t> data(c.written, 0);
        // Writes go in pieces of at most 640 bytes, so chunks must be assembled across write
        // boundaries.
        for (uint32_t done = 0; done < c.written; done += 640)
            codec.write(data.data() + done, std::min<uint32_t>(640, c.written - done));
        ASSERT_TRUE(out.waitFor(c.frames));
        // This short wait proves the leftover bytes stay queued instead of being emitted as an
        // extra frame.
        EXPECT_FALSE(out.waitFor(c.frames + 1, 100));
        for (const auto &frame : out.chunks)
            EXPECT_EQ(frame.size(), c.secondary);
        EXPECT_EQ(codec.getAvailableSize(true), c.leftInQueue);
        // Closing and opening again keeps the same definition.
        EXPECT_EQ(codec.close(), 0);
        ASSERT_EQ(codec.open(), 0);
        EXPECT_EQ(codec.plugin()->selectedIndex(), c.definition);
        EXPECT_EQ(codec.chunkSize(), c.chunk);
        codec.close(); // before the collector goes
    }
}

// FailingCodec fails on every odd call. Of four 320-byte writes, the first and third are dropped
// and counted. The second and fourth emit frames whose first byte is the running call count, 2 and
// 4.
TEST_F(PluginFolder, FailedConversionsAreDroppedAndCountedAndTheCodecGoesOn)
{
    useTestPlugins();
    unaMsAcmCodec codec(nullptr, unacdm_openH323plugin, false, 0);
    codec.setDriverLibrary("FailingCodec.so");
    ASSERT_NE(codec.plugin(), nullptr);
    WaveFormat record;
    record.formatTag = 1; // definitions 2 and 3 are both decoders: no encoder for tag 1
    EXPECT_FALSE(codec.setCompressedFormat(true, record));
    record.formatTag = 0;
    ASSERT_TRUE(codec.setCompressedFormat(true, record));
    Collector out;
    out.attach(codec);
    ASSERT_EQ(codec.open(), 0);
    // Each 320-byte write is exactly one chunk, because tag 0 selects a 160-sample definition and
    // 160 × 2 = 320 bytes.
    std::vector<uint8_t> frame(320, 1);
    for (int i = 0; i < 4; ++i)
        codec.write(frame.data(), 320);
    ASSERT_TRUE(out.waitFor(2));
    EXPECT_EQ(codec.failedConversions(), 2u);
    EXPECT_EQ(out.chunks[0][0], 2);
    EXPECT_EQ(out.chunks[1][0], 4);
    codec.close(); // before the collector goes
}

// One second of a 400 Hz tone goes through an iLBC encoder chained straight into a decoder. The
// decoded PCM must keep most of its energy at 400 Hz and little at 1 kHz.
TEST_F(PluginFolder, FourHundredHertzSurvivesTheIlbcPlugIn)
{
    useBuiltPlugIn();
    unaMsAcmCodec encoder(nullptr, unacdm_openH323plugin, false, 0);
    unaMsAcmCodec decoder(nullptr, unacdm_openH323plugin, false, 0);
    encoder.setDriverLibrary("ilbccodec_pwplugin.dll");
    decoder.setDriverLibrary("ilbccodec_pwplugin.dll");
    WaveFormat record;
    record.formatTag = 0;
    ASSERT_TRUE(encoder.setCompressedFormat(true, record));
    ASSERT_TRUE(decoder.setCompressedFormat(false, record));
    // This replaces the encoder's callback so that each coded frame is written straight into the
    // decoder. The decoder must therefore stay open until the encoder closes, which the close
    // order at the end keeps.
    encoder.setOnNewData([&](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) { decoder.write(d, n); });
    Collector out;
    out.attach(decoder);
    ASSERT_EQ(encoder.open(), 0);
    ASSERT_EQ(decoder.open(), 0);
    const auto pcm = tone(400, 8000);
    // The 16000 bytes split into exactly 25 writes of 640 bytes, with no partial write.
    for (size_t at = 0; at < pcm.size(); at += 640)
        encoder.write(pcm.data() + at, 640);
    ASSERT_TRUE(out.waitFor(33)); // 8000 samples hold 33 whole 240-sample frames
    const auto decoded = out.joined();
    // 33 frames × 240 samples × 2 bytes = 15840 bytes. The last 80 of the 8000 samples stay queued
    // in the encoder.
    EXPECT_EQ(decoded.size(), 33u * 480);
    EXPECT_GT(toneEnergyShareAt(decoded, 400), 0.8);
    EXPECT_LT(toneEnergyShareAt(decoded, 1000), 0.05);
    encoder.close();
    decoder.close(); // before the collector goes
}

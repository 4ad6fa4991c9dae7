// WAV files: the chunk walk over malformed files, the reader and writer devices, and the
// resampler feeding playback.
#include "voice/devices/SoftwareDevices.h"

#include "platform/audio/FakeAudio.h"
#include "tests/support/Waits.h"
#include "tests/voice/devices/WaveBytes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace {

// Works like Collector but also counts end-of-stream callbacks in ends. waitUntil accepts any
// predicate, which is evaluated while holding the same mutex the callbacks take.
struct RiffCollector {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<uint8_t>> chunks;
    int ends = 0;

    void attach(unaMsAcmStreamDevice &device)
    {
        device.setOnNewData([this](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            chunks.emplace_back(d, d + n);
            cond.notify_all();
        });
    }
    void attachEnd(unaRiffStream &riff)
    {
        riff.setOnStreamIsDone([this](unaRiffStream *) {
            std::lock_guard<std::mutex> lock(mutex);
            ++ends;
            cond.notify_all();
        });
    }
    template <typename F>
    bool waitUntil(F f, int ms = kEventWaitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), f);
    }
};

// Holds a uniquely named file under /tmp, created with the given bytes and removed in the
// destructor. If the bytes cannot all be written, the path is cleared.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t> &bytes = {})
    {
        char name[] = "/tmp/zelvo-wav-XXXXXX";
        // On success mkstemp rewrites the X's in name in place, so m_path becomes the created
        // file's name.
        const int fd = mkstemp(name);
        m_path = name;
        if (fd >= 0) {
            if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                m_path.clear();
            ::close(fd);
        }
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string &path() const { return m_path; }
    // Reads the whole file back, so a test can check what a writer produced.
    std::vector<uint8_t> read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::string m_path;
};

} // namespace

// Runs ParseRiffWave on hand-built files. The cases expect -1 when no RIFF header can be read and
// -2 when the fmt chunk is missing or unusable. dataTotal counts the data bytes actually found,
// and no data chunk range may reach past the buffer.
TEST(RiffWave, MalformedFiles)
{
    const auto pcm = wavebytes::pcmFormatChunk(8000, 16, 1);
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int status;
        uint64_t dataTotal;
    };
    // Bytes 16 and 17 of the body hold the little-endian extra-byte count cbSize, and present sets
    // how many extra bytes really follow. So cbSize 0xFFFF with 2 present claims more than the
    // chunk holds, while cbSize 2 with 2 present fits.
    auto alawFmt = [](uint16_t cbSize, size_t present) {
        auto body = wavebytes::formatBody(6, 8000, 8, 1);
        body.resize(18 + present, 0);
        body[16] = static_cast<uint8_t>(cbSize);
        body[17] = static_cast<uint8_t>(cbSize >> 8);
        return wavebytes::chunk("fmt ", body);
    };
    auto data = [](size_t n) { return wavebytes::chunk("data", std::vector<uint8_t>(n, 1)); };
    // Dropping the last 40 bytes of the 100-byte data chunk leaves 60. The parser must report
    // those 60, not the declared 100.
    auto cutData = wavebytes::riff({pcm, data(100)});
    cutData.erase(cutData.end() - 40, cutData.end()); // the data chunk runs past the file's end
    auto longRiff = wavebytes::riff({pcm, data(10)});
    // Only the low bytes of the RIFF size are raised. Parsing still yields the 10 data bytes that
    // are really there.
    longRiff[4] = 0xFF; // RIFF size far past the file
    longRiff[5] = 0xFF;
    auto rate0 = wavebytes::chunk("fmt ", wavebytes::formatBody(1, 0, 16, 1));
    auto pcm16NonPcm = wavebytes::chunk("fmt ", wavebytes::formatBody(6, 8000, 8, 1));
    // In the padded case, the 3-byte junk chunk and the 7-byte data chunk are each followed by a
    // pad byte, and the data adds up to 7 + 5 = 12. In the nested case, a fmt chunk inside a LIST
    // is still found.
    const Case cases[] = {
        {"not RIFF", wavebytes::chunk("RIFX", std::vector<uint8_t>(20)), -1, 0},
        {"too short", {'R', 'I', 'F', 'F'}, -1, 0},
        {"plain", wavebytes::riff({pcm, data(10)}), 0, 10},
        {"RIFF size past the file", longRiff, 0, 10},
        {"no fmt", wavebytes::riff({data(10)}), -2, 10},
        {"16-byte non-PCM fmt", wavebytes::riff({pcm16NonPcm, data(10)}), -2, 10},
        {"extra count 0xFFFF", wavebytes::riff({alawFmt(0xFFFF, 2), data(10)}), -2, 10},
        {"extra bytes that fit", wavebytes::riff({alawFmt(2, 2), data(10)}), 0, 10},
        {"rate 0", wavebytes::riff({rate0, data(10)}), -2, 10},
        {"odd sizes padded", wavebytes::riff({wavebytes::chunk("junk", {1, 2, 3}), pcm, data(7), data(5)}), 0, 12},
        {"cut data", cutData, 0, 60},
        {"nested LIST", wavebytes::riff({wavebytes::list({pcm}), data(4)}), 0, 4},
    };
    for (const auto &c : cases) {
        const auto info = ParseRiffWave(c.file.data(), c.file.size());
        EXPECT_EQ(info.status, c.status) << c.what;
        EXPECT_EQ(info.dataTotal, c.dataTotal) << c.what;
        // Every data chunk range must lie inside the buffer, even when a header claims more than
        // the file holds.
        for (const auto &d : info.dataChunks)
            EXPECT_LE(d.offset + d.size, c.file.size()) << c.what;
    }
}

TEST(RiffWave, NotRiffFailsToOpenWith11)
{
    TempFile file(wavebytes::chunk("RIFX", std::vector<uint8_t>(20)));
    // The reader's status reports the parse result, -1 as in the first malformed case, and open
    // refuses with 11.
    unaRiffStream reader(file.path(), &sharedAcm());
    EXPECT_EQ(reader.status(), -1);
    EXPECT_EQ(reader.open(), 11);
    EXPECT_FALSE(reader.isOpen());
}

// The file holds 1300 data bytes in two data chunks, read in 640-byte chunks. That makes 640 + 640
// + 20, so the third chunk carries 20 data bytes and 620 zero bytes. The position counts data
// only, 1300.
TEST(RiffWave, ReaderPadsTheLastChunkAndReportsTheEnd)
{
    std::vector<uint8_t> first(1000), second(300);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i % 251 + 1);
    std::fill(second.begin(), second.end(), 0x77);
    TempFile file(wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", first), wavebytes::chunk("data", second)}));
    unaRiffStream reader(file.path(), &sharedAcm());
    ASSERT_EQ(reader.status(), 0);
    RiffCollector out;
    out.attach(reader);
    out.attachEnd(reader);
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.chunkSize(), 640u);
    ASSERT_TRUE(out.waitUntil([&] { return out.ends > 0; }));
    reader.close();
    ASSERT_EQ(out.chunks.size(), 3u) << "1300 bytes: two full chunks and one padded";
    std::vector<uint8_t> all;
    for (const auto &c : out.chunks)
        all.insert(all.end(), c.begin(), c.end());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin())) << "the data chunks play in file order";
    EXPECT_TRUE(std::equal(second.begin(), second.end(), all.begin() + 1000));
    EXPECT_TRUE(std::all_of(all.begin() + 1300, all.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(reader.getPosition(), 1300);
}

// With looping on (the third argument), 100 data bytes repeat and no end callback fires. A looping
// file whose data chunks are all empty must still end.
TEST(RiffWave, LoopRestartsWithoutAnEndAndEmptyDataEnds)
{
    TempFile file(wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", std::vector<uint8_t>(100, 5))}));
    unaRiffStream reader(file.path(), &sharedAcm(), true);
    RiffCollector out;
    out.attach(reader);
    out.attachEnd(reader);
    ASSERT_EQ(reader.open(), 0);
    ASSERT_TRUE(out.waitUntil([&] { return out.chunks.size() >= 4; }));
    reader.close();
    EXPECT_EQ(out.ends, 0);
    EXPECT_TRUE(std::all_of(out.chunks[0].begin(), out.chunks[0].end(), [](uint8_t b) { return b == 5; }));

    TempFile empty(wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", {}), wavebytes::chunk("data", {})}));
    unaRiffStream looping(empty.path(), &sharedAcm(), true);
    RiffCollector quiet;
    quiet.attachEnd(looping);
    ASSERT_EQ(looping.open(), 0);
    EXPECT_TRUE(quiet.waitUntil([&] { return quiet.ends > 0; })) << "a loop over empty data ends";
    looping.close(); // before the collector goes
}

// A PCM file gets a 44-byte header: 12 for RIFF, 8 + 16 for fmt and 8 for data. The data size sits
// at offset 40. An A-law fmt is 18 bytes long, which moves the data size to 42, and 2560 PCM bytes
// become 1280 coded bytes. Read back, the file gets a codec and yields at least 2560 bytes of
// 16-bit PCM.
TEST(RiffWave, WriterPatchesBothSizesAndALawReadsBack)
{
    TempFile pcmFile;
    {
        unaRiffStream writer(pcmFile.path(), &sharedAcm(), kWaveFormatPcm, MakePcmFormat(8000, 16, 1));
        ASSERT_EQ(writer.status(), 1);
        ASSERT_EQ(writer.open(), 0);
        std::vector<uint8_t> chunk(640, 9);
        writer.write(chunk.data(), 640);
        writer.write(chunk.data(), 640);
        writer.flush(true);
        EXPECT_EQ(writer.close(), 0);
    }
    const auto bytes = pcmFile.read();
    ASSERT_EQ(bytes.size(), 44u + 1280);
    // The RIFF size at offset 4 counts everything after its own 8-byte header.
    EXPECT_EQ(ReadLe32(&bytes[4]), bytes.size() - 8);
    EXPECT_EQ(ReadLe32(&bytes[16]), 16u);
    EXPECT_EQ(ReadLe32(&bytes[40]), 1280u);

    TempFile alawFile;
    {
        unaRiffStream writer(alawFile.path(), &sharedAcm(), kWaveFormatALaw, MakePcmFormat(8000, 16, 1));
        ASSERT_EQ(writer.status(), 1);
        ASSERT_EQ(writer.open(), 0);
        std::vector<uint8_t> chunk(640, 0);
        for (int i = 0; i < 4; ++i)
            writer.write(chunk.data(), 640);
        writer.flush(true);
        EXPECT_EQ(writer.close(), 0);
    }
    const auto coded = alawFile.read();
    ASSERT_GE(coded.size(), 46u);
    EXPECT_EQ(ReadLe32(&coded[16]), 18u);
    EXPECT_EQ(ReadLe32(&coded[42]), 1280u) << "four 640-byte chunks become 1280 bytes of A-law";
    unaRiffStream reader(alawFile.path(), &sharedAcm());
    ASSERT_EQ(reader.status(), 0);
    ASSERT_NE(reader.codec(), nullptr);
    EXPECT_TRUE(FormatsEqual(reader.dstFormat(), MakePcmFormat(8000, 16, 1)));
    RiffCollector out;
    out.attach(reader);
    out.attachEnd(reader);
    ASSERT_EQ(reader.open(), 0);
    ASSERT_TRUE(out.waitUntil([&] { return out.ends > 0; }));
    reader.close();
    size_t total = 0;
    for (const auto &c : out.chunks)
        total += c.size();
    EXPECT_GE(total, 2560u);
}

// 640 bytes are 40 ms of mono 16-bit audio at 8000 Hz. At 44100 Hz stereo, 40 ms is 1764 frames ×
// 4 bytes = 7056 bytes, which matches the playback chunk, so each resampler output fills one
// playback buffer.
TEST(RiffWave, ResamplerFeedsPlaybackSevenThousandFiftySixByteChunks)
{
    unaWaveResampler resampler(false, 5);
    ASSERT_FALSE(resampler.setResampleFormat(true, 8000, 16, 1)) << "one side is still missing";
    ASSERT_TRUE(resampler.setResampleFormat(false, 44100, 16, 2));
    EXPECT_EQ(resampler.chunkSize(), 640u);
    EXPECT_EQ(resampler.secondaryChunkSize(), 7056u);
    auto fake = std::make_shared<FakeAudio>();
    unaWaveOutDevice out(-1, 5, false, false, fake);
    out.setPcmFormat(44100, 16, 2);
    ASSERT_EQ(out.chunkSize(), 7056u);
    resampler.setOnNewData([&](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) { out.write(d, n); });
    ASSERT_EQ(out.open(), 0);
    ASSERT_EQ(resampler.open(), 0);
    std::vector<uint8_t> chunk(640, 3);
    for (int i = 0; i < 3; ++i)
        resampler.write(chunk.data(), 640);
    auto *stream = fake->stream(WaveDirection::Playback);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    // The resampler writes from its own thread, so the test polls until three buffers are queued
    // or the wait expires.
    while (stream->queued() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(stream->queued(), 3u);
    // Completing the first buffer shows exactly one 7056-byte chunk played.
    ASSERT_TRUE(stream->completeAt(0));
    EXPECT_EQ(stream->played().size(), 7056u);
    resampler.close(); // its thread writes into the playback device, which goes first
}

namespace {
// A timer that ticks only when the test says so.
class HandTimer : public unaMMTimer {
public:
    void start(std::function<void()> onTick) override { m_onTick = std::move(onTick); }
    void stop() override { m_onTick = nullptr; }
    void tick()
    {
        if (m_onTick)
            m_onTick();
    }

private:
    std::function<void()> m_onTick;
};
} // namespace

// A real-time reader (the fourth argument) paces output by its timer. One 640-byte chunk of 16000
// bytes a second lasts 40 ms, which gives the interval. Nothing arrives before the first tick,
// then one chunk arrives per tick.
TEST(RiffWave, RealTimeReaderGivesOneChunkPerTick)
{
    TempFile file(wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", std::vector<uint8_t>(640 * 10, 2))}));
    RiffCollector out;
    unaRiffStream reader(file.path(), &sharedAcm(), false, true);
    auto timer = std::make_unique<HandTimer>();
    HandTimer *hand = timer.get();
    // The timer is installed before open, so open uses the hand timer and sets its interval.
    reader.setTimer(std::move(timer));
    out.attach(reader);
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(hand->interval(), 40u);
    EXPECT_FALSE(out.waitUntil([&] { return !out.chunks.empty(); }, 100)) << "nothing before the first tick";
    for (size_t n = 1; n <= 3; ++n) {
        hand->tick();
        ASSERT_TRUE(out.waitUntil([&] { return out.chunks.size() >= n; }));
    }
    EXPECT_FALSE(out.waitUntil([&] { return out.chunks.size() > 3; }, 100));
    reader.close();
}

// A header's rate or byte rate never sizes a buffer by itself: the reader's chunk is at
// most the data the file holds, every chunk has a ceiling, and the resampler does not
// take a format whose chunk would pass it.
TEST(RiffWave, ClaimedRatesDoNotSizeBuffers)
{
    // 12 bytes are three 16-bit stereo frames.
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Neither rate, one of them the largest 32-bit value, may size the chunk. The reader's chunk
    // is the 12 bytes the file holds.
    for (const uint32_t rate : {0x00f72156u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rate);
        TempFile file(wavebytes::riff({wavebytes::pcmFormatChunk(rate, 16, 2), wavebytes::chunk("data", samples)}));
        unaRiffStream reader(file.path(), &sharedAcm());
        ASSERT_EQ(reader.status(), 0);
        RiffCollector out;
        out.attach(reader);
        out.attachEnd(reader);
        ASSERT_EQ(reader.open(), 0);
        EXPECT_EQ(reader.chunkSize(), samples.size());
        ASSERT_TRUE(out.waitUntil([&] { return out.ends > 0; }));
        reader.close();
        ASSERT_FALSE(out.chunks.empty());
        EXPECT_EQ(out.chunks[0], samples);

        unaWaveResampler resampler(false, 5);
        resampler.setResampleFormat(false, 44100, 16, 2); // false: the source is still missing
        // The resampler refuses such a source rate, and its chunk stays under the ceiling.
        EXPECT_FALSE(resampler.setResampleFormat(true, rate, 16, 2));
        EXPECT_LE(resampler.chunkSize(), unaMsAcmStreamDevice::kMaxChunkBytes);
    }
    WaveFormat alaw;
    alaw.formatTag = kWaveFormatALaw;
    alaw.channels = 1;
    alaw.samplesPerSec = 8000;
    alaw.bitsPerSample = 8;
    alaw.blockAlign = 1;
    alaw.avgBytesPerSec = 0xFFFFFFFF;
    uint32_t chunksPerSecond = 0;
    // A byte rate of 0xFFFFFFFF is clamped, so chunkBytesOf returns exactly the ceiling.
    EXPECT_EQ(unaMsAcmStreamDevice::chunkBytesOf(alaw, true, chunksPerSecond), unaMsAcmStreamDevice::kMaxChunkBytes);
}

// Files written as a stream give no lengths; their data runs to the end of the file.
TEST(RiffWave, StreamedDataRunsToTheEndOfTheFile)
{
    const std::vector<uint8_t> samples(100, 9);
    // The placeholder, 0 or all ones, goes into both the RIFF size (bytes 4–7) and the data size
    // (bytes 40–43).
    for (const uint32_t placeholder : {0u, 0xFFFFFFFFu}) {
        auto bytes = wavebytes::riff({wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", samples)});
        for (int i = 0; i < 4; ++i) {
            // This stores the placeholder little-endian, with byte i taking bits 8i to 8i+7.
            bytes[4 + i] = static_cast<uint8_t>(placeholder >> (8 * i));
            bytes[40 + i] = static_cast<uint8_t>(placeholder >> (8 * i));
        }
        const auto info = ParseRiffWave(bytes.data(), bytes.size());
        ASSERT_EQ(info.status, 0) << placeholder;
        ASSERT_EQ(info.dataChunks.size(), 1u);
        EXPECT_TRUE(info.dataChunks[0].streamed);
        EXPECT_EQ(info.dataTotal, samples.size()) << placeholder;
    }
    // An empty data chunk inside a RIFF that counts what follows stays empty.
    const auto file = wavebytes::riff({wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", {}),
                                       wavebytes::chunk("junk", std::vector<uint8_t>(20, 1))});
    // The RIFF size here is real, so the 20 junk bytes after the empty data chunk are not counted
    // as data.
    const auto info = ParseRiffWave(file.data(), file.size());
    ASSERT_EQ(info.dataChunks.size(), 1u);
    EXPECT_EQ(info.dataTotal, 0u);
}

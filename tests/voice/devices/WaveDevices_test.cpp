// Chunk sizes and the capture and playback devices on the fake backend.
#include "voice/devices/WaveDevices.h"

#include "platform/audio/AlsaAudio.h"
#include "platform/audio/FakeAudio.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Collects delivered chunks; waits are bounded.
struct Sink {
    // Guards chunks and is paired with cond, because add runs on the device's delivery thread
    // while waitFor runs on the test thread.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<uint8_t>> chunks;

    void add(const uint8_t *data, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.emplace_back(data, data + size);
        cond.notify_all();
    }
    // Returns false if count chunks have not arrived within ms, so a stalled device fails the test
    // instead of hanging it.
    bool waitFor(size_t count, int ms = kEventWaitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return chunks.size() >= count; });
    }
};

// Waits until a condition holds, polling the device state a bounded number of times.
template <typename F>
bool eventually(F f, int ms = kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Spins with a yield instead of sleeping, so f is checked as often as the scheduler allows
    // until the deadline passes.
    while (!f()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Lets avgBytesPerSec and blockAlign be set apart from rate and bits, for formats whose sizes are
// not derived from them.
WaveFormat tagged(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t avg, uint16_t block)
{
    WaveFormat f;
    f.formatTag = tag;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.channels = channels;
    f.avgBytesPerSec = avg;
    f.blockAlign = block;
    return f;
}

} // namespace

TEST(StreamDevice, ChunkSizes)
{
    struct Case {
        WaveFormat format;
        bool primary;
        uint32_t chunk, rate;
    };
    // With blockAlign cleared, the expected size is 1024 instead of the 640 that the same PCM
    // format otherwise gets.
    auto noBlock = MakePcmFormat(8000, 16, 1);
    noBlock.blockAlign = 0;
    // The expected sizes follow the byte rate divided by the chunks per second: 16000 / 25 = 640,
    // 11025 * 2 / 25 = 882, 44100 * 4 / 25 = 7056 and 12345 / 5 = 2469. 12346 / 25 = 493.84 is
    // expected as 494, and the non-primary tag 6 case gives 8000 / 25 = 320.
    const Case cases[] = {
        {MakePcmFormat(8000, 16, 1), true, 640, 25},      {noBlock, true, 1024, 25},
        {tagged(6, 8000, 8, 1, 8000, 1), false, 320, 25}, {MakePcmFormat(11025, 16, 1), true, 882, 25},
        {MakePcmFormat(44100, 16, 2), true, 7056, 25},    {MakePcmFormat(12345, 8, 1), true, 2469, 5},
        {MakePcmFormat(12346, 8, 1), true, 494, 25},      {tagged(17, 8000, 4, 1, 4055, 256), true, 256, 25},
    };
    for (const auto &c : cases) {
        uint32_t rate = 0;
        EXPECT_EQ(unaMsAcmStreamDevice::chunkBytesOf(c.format, c.primary, rate), c.chunk)
            << FormatDescription(c.format);
        // The rate is only checked for primary formats; the other case leaves whatever
        // chunkBytesOf wrote unchecked.
        if (c.primary) {
            EXPECT_EQ(rate, c.rate);
        }
    }
    auto fake = std::make_shared<FakeAudio>();
    unaWaveOutDevice out(-1, 5, false, false, fake);
    ASSERT_TRUE(out.setPcmFormat(8000, 16, 1));
    // 640 bytes at 16000 bytes per second last 40 ms, which matches waitPeriod. maxInBytes is 5 *
    // 640, where 5 is the constructor's second argument.
    EXPECT_EQ(out.chunkSize(), 640u);
    EXPECT_EQ(out.waitPeriod(), 40);
    EXPECT_EQ(out.maxInBytes(), 3200u);
    EXPECT_EQ(out.srcFormatText(), "PCM: 8,000 Hz; 16 Bit; Mono");
}

TEST(WaveInDevice, DeliversInSequenceWhenHeadersReturnOutOfOrder)
{
    auto fake = std::make_shared<FakeAudio>();
    unaWaveInDevice in(-1, 5, false, false, fake);
    in.setPcmFormat(8000, 16, 1);
    Sink sink;
    in.setOnNewData([&](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) { sink.add(d, n); });
    ASSERT_EQ(in.open(), 0);
    // Opening an already open device must return 0 without queueing a second set of buffers.
    EXPECT_EQ(in.open(), 0) << "a second open is a no-op";
    auto *stream = fake->stream(WaveDirection::Capture);
    ASSERT_NE(stream, nullptr);
    // Five buffers must be queued before any are completed, because completeAt addresses buffers
    // by their position in the queue.
    ASSERT_TRUE(eventually([&] { return stream->queued() == 5; }));
    const std::vector<uint8_t> a(640, 0xAA), b(640, 0xBB), c(640, 0xCC);
    // Each completion shifts the queue, so index 1 first returns the second buffer and then the
    // third, and index 0 returns the first buffer last. The sink still expects a, b, c, so
    // delivery follows the order in which buffers were queued.
    ASSERT_TRUE(stream->completeAt(1, b)); // the second buffer comes back first
    ASSERT_TRUE(stream->completeAt(1, c));
    ASSERT_TRUE(stream->completeAt(0, a));
    ASSERT_TRUE(sink.waitFor(3));
    EXPECT_EQ(sink.chunks[0][0], 0xAA);
    EXPECT_EQ(sink.chunks[1][0], 0xBB);
    EXPECT_EQ(sink.chunks[2][0], 0xCC);
    // Delivered buffers go back to the device: five stay queued.
    EXPECT_TRUE(eventually([&] { return stream->queued() == 5; }));
    // Three delivered chunks of 640 bytes give 1920 bytes.
    EXPECT_EQ(in.outBytes(), 3u * 640);
    EXPECT_EQ(in.close(), 0);
    EXPECT_EQ(in.close(), 0) << "closing a closed device is a no-op";
    // Close must release every buffer header.
    EXPECT_EQ(in.headerCount(), 0u);
}

TEST(WaveInDevice, MissingOpenConfirmationGives12)
{
    FakeAudio::Options options;
    options.confirmOpen = false;
    auto fake = std::make_shared<FakeAudio>(options);
    unaWaveInDevice in(-1, 5, false, false, fake);
    in.setPcmFormat(8000, 16, 1);
    // When the backend never confirms the open, open returns 12 and leaves the device closed.
    EXPECT_EQ(in.open(false, 50), 12);
    EXPECT_FALSE(in.isOpen());
    options.openResult = 2;
    fake->setOptions(options);
    // A failing open result from the backend is passed through as the return value.
    EXPECT_EQ(in.open(false, 50), 2);
    EXPECT_FALSE(in.isOpen());
}

TEST(WaveInDevice, CloseReturnsWhenTheBackendKeepsItsHeaders)
{
    FakeAudio::Options options;
    options.returnOnReset = false;
    auto fake = std::make_shared<FakeAudio>(options);
    unaWaveInDevice in(-1, 5, false, false, fake);
    in.setPcmFormat(8000, 16, 1);
    ASSERT_EQ(in.open(), 0);
    const long long start = steadyMs();
    // The backend keeps its buffers on reset here, so close must still return well within 5
    // seconds and drop all headers itself.
    EXPECT_EQ(in.close(300), 0);
    EXPECT_LT(steadyMs() - start, 5000);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.headerCount(), 0u);
}

TEST(WaveInDevice, SilenceDetectorOnAnInjectedClock)
{
    auto fake = std::make_shared<FakeAudio>();
    unaWaveInDevice in(-1, 5, false, false, fake);
    in.setPcmFormat(8000, 16, 1);
    long long now = 1000;
    // Time comes only from now, so the silence timer moves only when the test moves it.
    in.setClock([&] { return now; });
    in.setMinActiveTime(0);
    in.setMinVolumeLevel(500);
    // Setting a minimum level turns volume metering on.
    EXPECT_TRUE(in.calcVolume()) << "a level forces metering on";
    std::vector<bool> reports;
    in.setOnThreshold([&](unaWaveInDevice *, bool &pass) { reports.push_back(pass); });
    Sink sink;
    in.setOnNewData([&](unaMsAcmStreamDevice *, const uint8_t *d, uint32_t n) { sink.add(d, n); });
    ASSERT_EQ(in.open(), 0);
    auto *stream = fake->stream(WaveDirection::Capture);
    ASSERT_TRUE(eventually([&] { return stream->queued() == 5; }));
    const std::vector<uint8_t> quiet(640, 0);
    std::vector<uint8_t> loud(640);
    for (size_t i = 0; i < loud.size(); i += 2)
        loud[i + 1] = (i / 2) % 2 ? 0x10 : 0xF0; // +-4096
    // quiet: timer starts, chunk passes; quiet again 1 ms later: silence, chunk refused;
    // loud: silence ends at once.
    ASSERT_TRUE(stream->completeAt(0, quiet));
    ASSERT_TRUE(sink.waitFor(1));
    // With a minimum active time of 0, a single millisecond of quiet is enough to declare silence.
    now += 1;
    ASSERT_TRUE(stream->completeAt(0, quiet));
    ASSERT_TRUE(eventually([&] { return in.isSilent(); }));
    ASSERT_TRUE(stream->completeAt(0, loud));
    ASSERT_TRUE(sink.waitFor(2));
    EXPECT_FALSE(in.isSilent());
    // Only the refused quiet chunk counts as skipped: 640 bytes.
    EXPECT_EQ(in.skippedBytes(), 640u);
    // There is one threshold report per chunk: passed, refused, passed.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));
    in.close();
    in.setMinVolumeLevel(0);
    // Clearing the level returns metering to off.
    EXPECT_FALSE(in.calcVolume()) << "clearing the level restores metering";
}

TEST(WaveOutDevice, FeedsTwoChunksFirstAndDropsOverTheLimit)
{
    auto fake = std::make_shared<FakeAudio>();
    unaWaveOutDevice out(-1, 5, false, false, fake);
    out.setPcmFormat(8000, 16, 1);
    ASSERT_EQ(out.open(), 0);
    auto *stream = fake->stream(WaveDirection::Playback);
    const std::vector<uint8_t> chunk(640, 7);
    EXPECT_EQ(out.write(chunk.data(), 640), 640u);
    // One chunk waiting does not start playback.
    EXPECT_FALSE(eventually([&] { return stream->queued() > 0; }, 200));
    out.write(chunk.data(), 640);
    ASSERT_TRUE(eventually([&] { return stream->queued() == 2; }));
    for (int i = 0; i < 10; ++i)
        out.write(chunk.data(), 640);
    // After 10 more writes the backend holds three or four buffers, and the excess input is
    // dropped instead of growing the buffer without bound.
    ASSERT_TRUE(eventually([&] { return stream->queued() >= 3; }));
    EXPECT_LE(stream->queued(), 4u);
    EXPECT_GT(out.droppedInBytes(), 0u);
    // Waiting input stays within maxInBytes (3200) plus one chunk.
    EXPECT_LE(out.getAvailableSize(true), 3200u + 640u);
    ASSERT_TRUE(stream->completeAt(0));
    ASSERT_TRUE(eventually([&] { return stream->playedHeaders() == 1; }));
    EXPECT_EQ(stream->played(), chunk);
    EXPECT_EQ(out.close(), 0);
}

TEST(WaveOutDevice, PlaysThroughAlsaOnItsNullDevice)
{
    // The test is skipped where ALSA cannot open its null device.
    if (!AlsaAudio::canOpen("null"))
        GTEST_SKIP() << "no ALSA null device here";
    auto alsa = std::make_shared<AlsaAudio>("null");
    std::atomic<int> done{0};
    unaWaveOutDevice out(-1, 5, false, false, alsa);
    out.setOnFeedDone([&](unaWaveOutDevice *, const uint8_t *, uint32_t) { ++done; });
    out.setPcmFormat(8000, 16, 1);
    ASSERT_EQ(out.open(), 0);
    const std::vector<uint8_t> chunk(640, 0);
    for (int i = 0; i < 3; ++i)
        out.write(chunk.data(), 640);
    // Only two of the three chunks need to report done, which leaves room for the last one still
    // playing.
    EXPECT_TRUE(eventually([&] { return done.load() >= 2; }));
    EXPECT_EQ(out.close(), 0);
}

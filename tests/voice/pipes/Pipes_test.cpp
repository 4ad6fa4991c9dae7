// Pipe linking, format hand-over, activation order and bounds, the proxy ring, and a
// capture -> A-law -> sink chain on the fake backend.
#include "voice/pipes/WaveComponents.h"

#include "platform/audio/FakeAudio.h"
#include "tests/support/Waits.h"
#include "voice/base/G711.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// A pipe without a device: it records what reaches it and when it opens and closes.
class RecordingPipe : public unavclInOutPipe {
public:
    // The log is optional; when given, every DoOpen and DoClose attempt appends "open <name>" or
    // "close <name>", which the order and retry tests count.
    RecordingPipe(std::string name, std::vector<std::string> *log = nullptr) : m_name(std::move(name)), m_log(log) {}
    ~RecordingPipe() override { destroyPipe(); }

    // When block is set, this signals entered and waits up to five seconds on release before
    // storing anything. The wait comes before the mutex is taken, so waitFor can still run
    // meanwhile. Every block is copied into blocks, and its whole length is reported as written.
    uint32_t DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *) override
    {
        if (block) {
            entered.set();
            release.wait(5000);
        }
        std::lock_guard<std::mutex> lock(mutex);
        blocks.emplace_back(data, data + len);
        cond.notify_all();
        return len;
    }
    uint32_t DoRead(uint8_t *, uint32_t) override { return 0; }
    uint32_t GetAvailableDataLen(int) override { return 0; }
    // Keeps a copy of every format record handed in, so a test can count the hand-overs, then lets
    // the base class apply it.
    bool ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *provider) override
    {
        records.emplace_back(record, record + len);
        return unavclInOutPipe::ApplyFormat(record, len, restoreActive, provider);
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false if fewer than count blocks have arrived within kEventWaitMs.
        return cond.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return blocks.size() >= count; });
    }
    // Copies the bytes first because OnNewData takes a non-const pointer, then pushes them to this
    // pipe's consumers with this pipe as the provider.
    void produce(const std::vector<uint8_t> &data)
    {
        auto copy = data;
        OnNewData(copy.data(), static_cast<uint32_t>(copy.size()), this);
    }
    std::vector<uint8_t> GetFormatRecord() override { return format; }

    // refuseOpen fails every open. refuseOpens fails only that many further opens, counting down,
    // so the open after them succeeds.
    bool refuseOpen = false;
    // Opens refused before the device comes up.
    std::atomic<int> refuseOpens{0};
    // With block set, the thread writing to this pipe stalls inside DoWrite until release is set,
    // which lets the proxy test hold the first block in flight.
    bool block = false;
    AutoResetEvent entered, release;
    std::vector<uint8_t> format;
    std::vector<std::vector<uint8_t>> records;
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::vector<uint8_t>> blocks;

protected:
    // Logs before checking refusals, so refused attempts are counted too. For example, refuseOpens
    // = 2 gives two refused opens and then a third that succeeds.
    bool DoOpen() override
    {
        if (m_log)
            m_log->push_back("open " + m_name);
        if (refuseOpen)
            return false;
        if (refuseOpens > 0) {
            --refuseOpens;
            return false;
        }
        unavclInOutPipe::DoOpen();
        m_active = true;
        return true;
    }
    void DoClose() override
    {
        if (m_log)
            m_log->push_back("close " + m_name);
        m_active = false;
        unavclInOutPipe::DoClose();
    }
    bool IsActive() override { return m_active; }
    bool EnterDevice(int) override { return true; }
    void LeaveDevice() override {}

private:
    std::string m_name;
    std::vector<std::string> *m_log;
    std::atomic<bool> m_active{false};
};

// A network-side pipe: its records never choose the codec driver.
class RemotePipe : public RecordingPipe {
public:
    RemotePipe() : RecordingPipe("remote") {}
    bool isLocalFormatSource() const override { return false; }
};

class LocalPipe : public RecordingPipe {
public:
    LocalPipe() : RecordingPipe("local") {}
    bool isLocalFormatSource() const override { return true; }
};

// Polls f, yielding between tries, until it holds or ms has passed. f is checked before the clock,
// so a condition that is already true returns at once. With a short ms it also shows that
// something does not happen.
template <typename F>
bool eventually(F f, int ms = kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(Pipes, LinkingIsSymmetricAndHandsTheFormatOnce)
{
    RecordingPipe head("head"), tail("tail");
    head.setIsFormatProvider(true);
    head.format = BuildPipeFormatRecord(1, 8000, 16, 1);
    // The second AddConsumer, and the AddProvider from the other end, add no second link: the test
    // expects one consumer, index 0 and a single format record.
    head.AddConsumer(&tail);
    head.AddConsumer(&tail);
    tail.AddProvider(&head);
    EXPECT_EQ(head.consumerCount(), 1);
    EXPECT_EQ(tail.providerIndex(&head), 0);
    EXPECT_EQ(tail.records.size(), 1u);
    EXPECT_EQ(head.consumer(), &tail);
    // Unlinking from the consumer side also removes the consumer from the head.
    tail.RemoveProvider(&head);
    EXPECT_EQ(head.consumerCount(), 0);
    EXPECT_EQ(tail.providerIndex(&head), -1);
}

TEST(Pipes, OpeningAndClosingTheHeadWalksTheChainInOrder)
{
    std::vector<std::string> log;
    RecordingPipe a("a", &log), b("b", &log), c("c", &log);
    a.AddConsumer(&b);
    b.AddConsumer(&c);
    // Opening the head opens its consumers down the chain, and closing it closes them in the same
    // order, as the log shows.
    EXPECT_TRUE(a.Open());
    EXPECT_TRUE(c.active());
    EXPECT_EQ(log, (std::vector<std::string>{"open a", "open b", "open c"}));
    log.clear();
    a.Close();
    EXPECT_FALSE(c.active());
    EXPECT_EQ(log, (std::vector<std::string>{"close a", "close b", "close c"}));
    // Data reaches active consumers only, and is counted either way.
    a.produce({1, 2, 3});
    // Three bytes are counted as sent even though b is closed and receives nothing.
    EXPECT_EQ(a.outBytes(), 3u);
    EXPECT_TRUE(b.blocks.empty());
}

TEST(Pipes, AConsumerThatNeverOpensReturnsWithinTheBound)
{
    RecordingPipe head("head"), stuck("stuck");
    stuck.refuseOpen = true;
    ASSERT_TRUE(head.Open());
    const long long start = steadyMs();
    // AddConsumer on an open head tries to open the new consumer. With refuseOpen set, it gives up
    // and returns false in under two pipe time-outs.
    EXPECT_FALSE(head.AddConsumer(&stuck));
    EXPECT_LT(steadyMs() - start, 2 * kPipeTimeout);
    EXPECT_FALSE(stuck.active());
}

// A device that comes up late is waited for; a pipe that must not wait (the main loop
// opens it) tries once and fails at once, whole chain included.
TEST(Pipes, AFailedOpenIsRetriedOnlyWhereThePipeMayWait)
{
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retried" : "not retried");
        std::vector<std::string> log;
        RecordingPipe head("head", &log), late("late", &log);
        head.setRetryFailedOpen(retry);
        late.setRetryFailedOpen(retry);
        // Two opens are refused before a third succeeds. With retries the log shows three attempts
        // and late ends active; without them there is one attempt, late stays closed, and
        // head.Open still reports success.
        late.refuseOpens = 2;
        head.AddConsumer(&late);
        EXPECT_TRUE(head.Open());
        EXPECT_EQ(late.active(), retry);
        const auto tries = std::count(log.begin(), log.end(), "open late");
        if (retry)
            EXPECT_EQ(tries, 3);
        else
            EXPECT_EQ(tries, 1);
    }
}

TEST(Pipes, ProxyRingHoldsThirtyNineBlocks)
{
    RecordingPipe head("head"), slow("slow");
    // The proxy puts a ring and a thread between slow and the pipe feeding it, so head.produce
    // returns even while slow's DoWrite is blocked.
    slow.setEnableDataProxy(true);
    slow.block = true;
    head.AddConsumer(&slow);
    ASSERT_TRUE(head.Open());
    // Block 0 is taken by the proxy thread, which then stalls in DoWrite. Clearing block
    // afterwards lets later writes pass at once.
    head.produce({0});
    ASSERT_TRUE(slow.entered.wait(5000)); // the proxy thread holds the first block
    slow.block = false;
    // Blocks 1 to 40 arrive while the ring fills after 39, so block 40 is dropped. Slow ends with
    // blocks 0 to 39: forty one-byte blocks, hence 40 bytes in.
    for (int i = 1; i <= 40; ++i)
        head.produce({static_cast<uint8_t>(i)});
    slow.release.set();
    ASSERT_TRUE(slow.waitFor(40));
    // Waits 100 ms to show that no forty-first block turns up.
    EXPECT_FALSE(eventually([&] { return slow.blocks.size() > 40; }, 100));
    EXPECT_EQ(slow.blocks.back()[0], 39) << "the fortieth waiting block was dropped";
    EXPECT_EQ(slow.inBytes(), 40u);
}

TEST(Pipes, CodecRecordsAndDriverChoice)
{
    TunavclWaveCodecDevice codec;
    // Format tag 6 is the tag the encoder announces in the capture test's A-law record.
    codec.setFormatTag(6);
    LocalPipe local;
    RemotePipe remote;
    const auto record = BuildCodecFormatRecord(7, 8000, 16, 1, unacdm_openH323plugin, "ilbccodec_pwplugin.dll");
    // The full record is 154 bytes. A 19-byte prefix is refused, while 20 bytes are accepted
    // without any driver fields.
    ASSERT_EQ(record.size(), 154u);
    EXPECT_FALSE(codec.ApplyFormat(record.data(), 19, false, &local));
    codec.ApplyFormat(record.data(), 20, false, &local);
    EXPECT_EQ(codec.driverMode(), unacdm_acm) << "a 20-byte record carries no driver";
    // Only a provider whose isLocalFormatSource is true can switch the driver; the same record
    // from RemotePipe leaves the ACM mode in place.
    codec.ApplyFormat(record.data(), 154, false, &remote);
    EXPECT_EQ(codec.driverMode(), unacdm_acm) << "a record from the network never picks the driver";
    codec.ApplyFormat(record.data(), 154, false, &local);
    EXPECT_EQ(codec.driverMode(), unacdm_openH323plugin);
    EXPECT_EQ(codec.driverLibrary(), "ilbccodec_pwplugin.dll");
    EXPECT_EQ(codec.formatTag(), 6) << "formatTagImmunable keeps the codec's own tag";
}

TEST(Pipes, ChangingTheRateOfAnOpenPipeReopensIt)
{
    auto fake = std::make_shared<FakeAudio>();
    TunavclWaveOutDevice out(nullptr, fake);
    out.setPcm_samplesPerSec(8000);
    out.setPcm_numChannels(1);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(fake->opened(), 1);
    // Setting the rate the pipe already has does not reopen the device. A new rate on an open pipe
    // closes and reopens it, leaving it active.
    out.setPcm_samplesPerSec(8000);
    EXPECT_EQ(fake->opened(), 1);
    out.setPcm_samplesPerSec(16000);
    EXPECT_TRUE(out.active());
    EXPECT_EQ(fake->opened(), 2);
    // The chunk size follows the rate: 1280 bytes here against 640 at 8000 Hz in the capture test.
    EXPECT_EQ(out.device()->chunkSize(), 1280u);
}

TEST(Pipes, OneSecondOfToneThroughCaptureALawAndASink)
{
    auto fake = std::make_shared<FakeAudio>();
    TunavclWaveInDevice capture(nullptr, fake);
    capture.setPcm_samplesPerSec(8000);
    capture.setPcm_numChannels(1);
    TunavclWaveCodecDevice encoder;
    encoder.setFormatTag(6);
    RecordingPipe sink("sink");
    // The chain is linked before Open, so opening capture then opens the encoder and the sink down
    // the chain.
    ASSERT_TRUE(capture.AddConsumer(&encoder));
    ASSERT_TRUE(encoder.AddConsumer(&sink));
    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(encoder.active());
    ASSERT_TRUE(sink.active());
    // 640 bytes is one 40 ms chunk: 320 samples of 16-bit mono at 8000 Hz.
    ASSERT_EQ(encoder.device()->chunkSize(), 640u);
    // What the encoder names to its consumer is A-law's tag on the PCM side it takes.
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.records.back(), BuildCodecFormatRecord(6, 8000, 16, 1, unacdm_acm, ""));
    auto *stream = fake->stream(WaveDirection::Capture);
    ASSERT_NE(stream, nullptr);
    std::vector<std::vector<uint8_t>> chunks;
    // 25 chunks of 320 samples make 8000 samples, which is one second at 8000 Hz of a 400 Hz sine
    // at amplitude 8000.
    for (int c = 0; c < 25; ++c) {
        std::vector<uint8_t> chunk(640);
        for (int i = 0; i < 320; ++i) {
            const auto s = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 400 * (c * 320 + i) / 8000.0)));
            std::memcpy(&chunk[2 * i], &s, 2);
        }
        // One chunk per period, as a sound card would: the encoder keeps up, nothing drops.
        ASSERT_TRUE(eventually([&] { return stream->queued() == 5 && encoder.device()->getAvailableSize(true) == 0; }));
        // Completes the oldest queued capture buffer with this chunk's samples. The wait before it
        // needs five buffers queued again and the encoder's input empty, so each chunk is taken in
        // before the next.
        ASSERT_TRUE(stream->completeAt(0, chunk));
        chunks.push_back(chunk);
    }
    ASSERT_TRUE(sink.waitFor(25)) << sink.blocks.size() << " blocks; encoder in " << encoder.device()->inBytes()
                                  << " out " << encoder.outBytes() << "; capture out " << capture.outBytes();
    ASSERT_EQ(sink.blocks.size(), 25u);
    // A-law gives one byte per 16-bit sample, so each 640-byte chunk becomes 320 bytes. Comparing
    // sample 100 of each block with its own chunk shows the blocks arrive in order.
    for (int c = 0; c < 25; ++c) {
        ASSERT_EQ(sink.blocks[c].size(), 320u);
        int16_t s;
        std::memcpy(&s, &chunks[c][2 * 100], 2);
        EXPECT_EQ(sink.blocks[c][100], g711::linearToALaw(s)) << "block " << c << " out of order";
    }
    // The counters move just after the hand-over.
    EXPECT_TRUE(eventually([&] { return encoder.outBytes() == 8000u; })) << encoder.outBytes();
    EXPECT_TRUE(eventually([&] { return capture.outBytes() == 16000u; })) << capture.outBytes();
    // Closing the head closes the sink at the far end of the chain.
    capture.Close();
    EXPECT_FALSE(sink.active());
}

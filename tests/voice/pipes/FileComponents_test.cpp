// The WAV file component: its end of stream closes it once, through the main thread.
#include "voice/pipes/FileComponents.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"
#include "tests/voice/devices/WaveBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

TEST(FileComponents, EndOfStreamPostsOneCloseAndTheFileFormatGoesDown)
{
    // mkstemp fills in the X's with a unique name and opens the file; std::remove deletes it at
    // the end.
    char name[] = "/tmp/zelvo-riff-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const auto bytes = wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 16, 1), wavebytes::chunk("data", std::vector<uint8_t>(2000, 1))});
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);

    ManualScheduler scheduler;
    TunavclWaveRiff riff(&scheduler);
    TunavclWaveResampler resampler(&scheduler);
    riff.setFileName(name);
    // As format provider, the reader hands the file's format to its consumer on Open, which the
    // check on the resampler confirms.
    riff.setIsFormatProvider(true);
    std::atomic<int> ends{0};
    // Called from the reader's thread, hence the atomic counter.
    riff.setOnStreamIsDone([&](unavclInOutPipe *) { ++ends; });
    ASSERT_TRUE(riff.AddConsumer(&resampler));
    ASSERT_TRUE(riff.Open());
    EXPECT_EQ(resampler.pcm_samplesPerSec(), 8000u) << "the file's format reached the resampler";
    ASSERT_NE(resampler.resampler(), nullptr);
    EXPECT_EQ(resampler.resampler()->secondaryChunkSize(), 7056u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    // A real-time spin: the reader reports its end again and again, and three reports show the
    // repetition.
    while (ends.load() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_GE(ends.load(), 3) << "the reader keeps reporting its end";
    EXPECT_TRUE(riff.active()) << "the reader's thread never closes itself";
    // The close is posted rather than run on the reader's thread; only runPosted on the test
    // thread performs it, and it closes the consumer as well.
    EXPECT_EQ(scheduler.postedCount(), 1u) << "one close is posted, however often the end is seen";
    EXPECT_EQ(scheduler.runPosted(), 1);
    EXPECT_FALSE(riff.active());
    EXPECT_FALSE(resampler.active());
    std::remove(name);
}

// The inbox links its player chain once and names a file for each message: the reader
// made while linking (without a file) takes each new name's status, and opens or fails
// for that file.
TEST(FileComponents, AFileNamedAfterTheChainWasLinkedIsTheOneThatOpens)
{
    char name[] = "/tmp/zelvo-riff-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const auto bytes = wavebytes::riff(
        {wavebytes::pcmFormatChunk(8000, 24, 1), wavebytes::chunk("data", std::vector<uint8_t>(960, 1))});
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);

    ManualScheduler scheduler;
    TunavclWaveRiff riff(&scheduler);
    TunavclWaveResampler resampler(&scheduler);
    riff.setIsFormatProvider(true);
    // No close is posted at end of stream here; this test closes explicitly.
    riff.setAutoCloseOnDone(false);
    ASSERT_TRUE(riff.AddConsumer(&resampler));
    ASSERT_NE(riff.riff(), nullptr) << "linking made the reader";
    // Without a file name the reader's status is non-zero; naming a file resets it to 0 before
    // Open.
    EXPECT_NE(riff.riff()->status(), 0);

    riff.setFileName(name);
    EXPECT_EQ(riff.riff()->status(), 0);
    ASSERT_TRUE(riff.Open());
    EXPECT_EQ(resampler.pcm_bitsPerSample(), 24u) << "the file's format reached the resampler";
    riff.Close(kPipeTimeout);

    // A name that does not exist: Open fails and the component stays inactive, which shows the
    // reader took the new name.
    riff.setFileName(std::string(name) + ".gone");
    EXPECT_FALSE(riff.Open());
    EXPECT_FALSE(riff.active());
    std::remove(name);
}

// The voice-mail download against a scripted host on 127.0.0.1: the request bytes, whole
// and piecewise answers, and every way a download can fail without leaving a file.
#include "core/runtime/QtScheduler.h"
#include "core/text/StrUtils.h"
#include "core/voicemail/VoiceMailDownload.h"
#include "platform/HostLookup.h"
#include "tests/support/ScriptedVoiceMailHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Holds what the two callbacks report. result stays empty until OnDone fires, and vmRun waits on
// exactly that; size stays 0 if OnSize never fires.
struct VmOutcome {
    std::optional<TVoiceMailDownload::Result> result;
    std::string error;
    uint32_t size = 0;
};

// Sets both callbacks, starts the download and checks that a second Start is refused while the
// first runs. It then keeps processing events for up to ten seconds until OnDone has set a result.
// The callbacks capture the local outcome by reference and are still set on the download when this
// returns.
VmOutcome vmRun(TVoiceMailDownload &download, int port, const std::string &target)
{
    VmOutcome outcome;
    download.OnSize = [&](uint32_t size) { outcome.size = size; };
    download.OnDone = [&](TVoiceMailDownload::Result result, const std::string &error) {
        outcome.result = result;
        outcome.error = error;
    };
    // 305419896 is 0x12345678. Its four bytes and those of 0xddfffbee make up the request that the
    // whole-and-piecewise test expects the host to see.
    EXPECT_TRUE(download.Start("127.0.0.1", port, 0xddfffbee, 305419896, target));
    EXPECT_FALSE(download.Start("127.0.0.1", port, 1, 1, target)); // one at a time
    // qWaitFor processes events while it polls, so work queued for this thread keeps running
    // during the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.result.has_value(); }, 10000));
    return outcome;
}

} // namespace

// The first id is the hash of the number. The request is a 0x01 byte followed by both ids, high
// byte first: 0xdd 0xff 0xfb 0xee, then 0x12 0x34 0x56 0x78.
TEST(VoiceMailDownload, RequestBytesAndIds)
{
    EXPECT_EQ(static_cast<uint32_t>(StringHashCode("+46701234567")), 0xddfffbeeu);
    const std::array<uint8_t, 9> expected{0x01, 0xdd, 0xff, 0xfb, 0xee, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(VoiceMailRequest(static_cast<uint32_t>(StringHashCode("+46701234567")), 305419896), expected);

    struct Case {
        std::string id;
        bool safe;
    };
    // Refused: a slash, a leading dot, a bracket, a line break, an empty id and 129 characters.
    // Accepted: exactly 128 letters and a mix of letters, digits, '-' and '.'.
    const Case cases[] = {{"../x", false},   {"a/b", false},
                          {"]", false},      {"a\nb", false},
                          {".x", false},     {std::string(129, 'a'), false},
                          {"", false},       {std::string(128, 'a'), true},
                          {"msg-01.2", true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsSafeVoiceMailId(c.id), c.safe) << c.id;
}

// The same 254-byte answer arrives once whole and once in three pieces, the first cut inside the
// header. The reader must carry partial header bytes over from one read to the next.
TEST(VoiceMailDownload, WholeAndPiecewiseAnswersGiveThePayload)
{
    QtScheduler scheduler;
    QTemporaryDir folder;
    // "RIFF" plus 250 bytes is 254, the size the header announces and OnSize must report.
    const std::string payload = "RIFF" + std::string(250, 'w');
    const std::vector<std::vector<std::string>> scripts = {
        {VoiceMailHeader(254) + payload},
        {VoiceMailHeader(254).substr(0, 4), VoiceMailHeader(254).substr(4) + payload.substr(0, 100),
         payload.substr(100)},
    };
    // Each script gets a fresh host and download but the same target path. The file is removed at
    // the end of each pass, so the next pass starts with none.
    for (const auto &script : scripts) {
        ScriptedVoiceMailHost host(script, false);
        TVoiceMailDownload download(scheduler);
        const std::string target = (folder.path() + QStringLiteral("/m1.wvf")).toStdString();
        const VmOutcome outcome = vmRun(download, host.port(), target);
        EXPECT_EQ(outcome.result, TVoiceMailDownload::Result::Done);
        EXPECT_EQ(outcome.size, 254u);
        EXPECT_EQ(host.request(), std::string("\x01\xdd\xff\xfb\xee\x12\x34\x56\x78", 9));
        QFile file(QString::fromStdString(target));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), payload);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target + ".part")));
        QFile::remove(QString::fromStdString(target));
    }
}

// Every case must end in Failed with the folder empty, so neither the target nor a partial file
// survives.
TEST(VoiceMailDownload, FailuresLeaveNoFile)
{
    QtScheduler scheduler;
    QTemporaryDir folder;
    const std::string target = (folder.path() + QStringLiteral("/m2.wvf")).toStdString();
    struct Case {
        const char *what;
        std::vector<std::string> pieces;
        bool silent;
        TVoiceMailDownload::Result result;
    };
    // "short then closed" announces 100 bytes and sends 40; "header cut off" sends five header
    // bytes. The silent cases run into the idle time-out. 64 MiB plus one and an announced 0 both
    // fail as well.
    const Case cases[] = {
        {"short then closed", {VoiceMailHeader(100) + std::string(40, 'x')}, false, TVoiceMailDownload::Result::Failed},
        {"header cut off", {VoiceMailHeader(100).substr(0, 5)}, false, TVoiceMailDownload::Result::Failed},
        {"silent", {}, true, TVoiceMailDownload::Result::Failed},
        {"silent mid-download", {VoiceMailHeader(100) + "abc"}, true, TVoiceMailDownload::Result::Failed},
        {"oversize", {VoiceMailHeader(64u * 1024 * 1024 + 1)}, false, TVoiceMailDownload::Result::Failed},
        {"empty", {VoiceMailHeader(0)}, false, TVoiceMailDownload::Result::Failed},
    };
    for (const Case &c : cases) {
        ScriptedVoiceMailHost host(c.pieces, c.silent);
        TVoiceMailDownload::Options options;
        // 300 ms keeps the silent cases short against the ten-second wait in vmRun.
        options.idleTimeoutMs = 300;
        TVoiceMailDownload download(scheduler, options);
        EXPECT_EQ(vmRun(download, host.port(), target).result, c.result) << c.what;
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << c.what;
    }
    // Nothing listens: refused.
    int port = 0;
    {
        // The host is destroyed at the end of the block. Its port then has nothing listening, so
        // the result is ConnectFailed rather than Failed.
        ScriptedVoiceMailHost gone({}, false);
        port = gone.port();
    }
    TVoiceMailDownload refused(scheduler);
    EXPECT_EQ(vmRun(refused, port, target).result, TVoiceMailDownload::Result::ConnectFailed);

    // Aborted while waiting: no callback, no file.
    ScriptedVoiceMailHost silent({VoiceMailHeader(100) + "abc"}, true);
    TVoiceMailDownload aborted(scheduler);
    bool called = false;
    aborted.OnDone = [&](TVoiceMailDownload::Result, const std::string &) { called = true; };
    std::optional<uint32_t> size;
    aborted.OnSize = [&](uint32_t s) { size = s; };
    ASSERT_TRUE(aborted.Start("127.0.0.1", silent.port(), 1, 2, target));
    // Waiting for OnSize puts the Abort after the header, in the middle of the payload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return size.has_value(); }, 10000));
    // Right after Abort, Busy is false and the folder is already empty.
    aborted.Abort();
    EXPECT_FALSE(aborted.Busy());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    // Running pending events once gives a queued OnDone the chance to fire before called is
    // checked.
    QTest::qWait(0);
    EXPECT_FALSE(called);
}

TEST(VoiceMailDownload, AHostThatTricklesOrDragsOnIsCutOffWithNoFileLeft)
{
    QtScheduler scheduler;
    // Each host sends everything in the end, well within the test's wait: only the pace
    // limits can fail these downloads. The idle time-out stays at its default.
    auto pieces = [](uint32_t count, size_t pieceSize) {
        // The header announces count times pieceSize: 150 × 1 = 150 bytes for trickling, 100 × 500
        // = 50000 for dragging on.
        std::vector<std::string> script{VoiceMailHeader(uint32_t(count * pieceSize))};
        for (uint32_t i = 0; i < count; ++i)
            script.emplace_back(pieceSize, 'w');
        return script;
    };
    struct Case {
        const char *what;
        std::vector<std::string> script;
        int gapMs;
        long totalMs;
        std::optional<TVoiceMailDownload::Result> result;
        const char *error;
    };
    const Case cases[] = {
        // Below 50 bytes in 300 ms: a byte every 20 ms, for three seconds.
        {"trickling", pieces(150, 1), 20, 60000, TVoiceMailDownload::Result::Failed, "fewer than 50 bytes in 300 ms"},
        // Fast enough for the low-speed limit, but for longer than the deadline.
        {"dragging on", pieces(100, 500), 25, 800, TVoiceMailDownload::Result::Failed, "not done within 800 ms"},
        // Keeps the pace and ends in time.
        {"steady", pieces(10, 100), 20, 60000, TVoiceMailDownload::Result::Done, ""},
    };
    QTemporaryDir folder;
    const std::string target = (folder.path() + QStringLiteral("/m3.wvf")).toStdString();
    for (const Case &c : cases) {
        ScriptedVoiceMailHost host(c.script, false, c.gapMs);
        TVoiceMailDownload::Options options;
        // The three values are the total deadline, the window and the minimum bytes per window, as
        // the expected errors spell out. Trickling gets about 15 bytes per 300 ms, under 50.
        // Dragging on gets about 6000 bytes per window, but 100 gaps of 25 ms take about 2500 ms,
        // past 800. Steady sends 1000 bytes in about 200 ms.
        options.limits = {c.totalMs, 300, 50};
        TVoiceMailDownload download(scheduler, options);
        const VmOutcome outcome = vmRun(download, host.port(), target);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
        // Whatever the result, no ".part" file is left, and the target exists only when the result
        // is Done.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target + ".part"))) << c.what;
        EXPECT_EQ(QFile::exists(QString::fromStdString(target)), c.result == TVoiceMailDownload::Result::Done)
            << c.what;
        QFile::remove(QString::fromStdString(target));
    }
}

// A resolver that hangs until released (at most ten seconds), then answers 127.0.0.1.
std::atomic<bool> g_entered{false};
// g_entered marks that the resolver has started, g_released lets it finish and g_returned records
// that it has. They are atomic because the resolver runs apart from the test, which keeps polling
// while it hangs.
std::atomic<bool> g_released{false};
std::atomic<bool> g_returned{false};

platform::HostLookupResult hangingResolver(const std::string &)
{
    g_entered = true;
    // Polls every 10 ms for at most 1000 rounds, so without a release it returns after about ten
    // seconds.
    for (int i = 0; i < 1000 && !g_released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::HostLookupResult result;
    result.addresses.push_back(*platform::SocketAddress::fromText("127.0.0.1"));
    g_returned = true;
    return result;
}

TEST(VoiceMailDownload, AbortDoesNotWaitForAHostNameStillBeingResolved)
{
    QtScheduler scheduler;
    QTemporaryDir folder;
    // The resolver applies to host lookups process-wide until it is reset to nullptr below.
    platform::HostLookup::setResolver(&hangingResolver);
    TVoiceMailDownload::Options options;
    // 20 s is longer than the resolver's ten-second cap, so nothing but Abort can end the download
    // before the resolver answers.
    options.connectTimeoutMs = 20000;
    bool called = false;
    {
        TVoiceMailDownload download(scheduler, options);
        download.OnDone = [&](TVoiceMailDownload::Result, const std::string &) { called = true; };
        ASSERT_TRUE(
            download.Start("voicemail.test", 1, 1, 2, (folder.path() + QStringLiteral("/m.wvf")).toStdString()));
        // Abort comes only once the resolver is really inside its loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return g_entered.load(); }, 10000));
        download.Abort();
        // g_returned is still false, so Abort came back while the lookup was still hanging.
        EXPECT_FALSE(g_returned) << "the abort waited for the resolver";
        EXPECT_FALSE(download.Busy());
    }
    // The download is already destroyed, so releasing the resolver produces an answer that no
    // download is waiting for.
    g_released = true;
    // The resolver is reset only after HostLookup reports no lookups running, so the hanging
    // lookup finishes with hangingResolver still set.
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::HostLookup::running() == 0; }, 10000));
    platform::HostLookup::setResolver(nullptr);
    QTest::qWait(20); // the late answer is handed out and dropped
    EXPECT_TRUE(g_returned);
    EXPECT_FALSE(called);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

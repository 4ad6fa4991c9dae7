// The wizard's download component against a loopback server.
#include "updater/HTTPGet.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Tables of cases name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using platform::HttpError;
namespace fs = std::filesystem;

std::string contentOf(const std::string &path)
{
    // Reads the whole file as bytes; a file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream truncates the file, writes the text and closes when the statement ends.
void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Temporary files the component left in a folder.
int leftOverParts(const std::string &folder)
{
    int count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".part-") != std::string::npos;
    return count;
}

// A port on which nothing listens (bound once, then released).
uint16_t deadPort()
{
    // Binding to port 0 lets the kernel choose a free loopback port, getsockname reads the choice
    // back, and closing the socket releases it so connecting there is refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

std::string pattern(size_t size)
{
    std::string text(size, '\0');
    // Since 7 and 26 share no factor, the letters repeat only every 26 bytes: index 0 gives 'a', 1
    // gives 'h' and 2 gives 'o', so a chunk written at the wrong offset changes the content
    // comparison.
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}

struct Progress {
    // The three arguments of one progress report: the announced total, the size of this block and
    // the running count.
    int64_t total, block, soFar;
};

// Everything the component reported, in order.
struct Recorder {
    std::vector<Progress> progress;
    std::vector<std::string> order;
    std::vector<std::string> doneFiles;
    // Stays -1 until a done-file report arrives.
    int64_t doneSize = -1;
    int errors = 0;
    std::thread::id handlerThread;

    // Each handler also appends a tag to order, so a test can check the sequence, for instance
    // that a successful transfer ends with "done" followed by "string:".
    void attach(THTTPGet &get)
    {
        get.SetOnProgress([this](THTTPGet *, int64_t total, int64_t block, int64_t soFar) {
            progress.push_back({total, block, soFar});
            order.push_back("progress");
            handlerThread = std::this_thread::get_id();
        });
        get.SetOnDoneFile([this](THTTPGet *, const std::string &name, int64_t size) {
            doneFiles.push_back(name);
            doneSize = size;
            order.push_back("done");
        });
        get.SetOnDoneString([this](THTTPGet *, const std::string &result) { order.push_back("string:" + result); });
        get.SetOnError([this](THTTPGet *) {
            ++errors;
            order.push_back("error");
        });
    }
    // Every transfer is expected to end in exactly one done-file or one error report, so a test
    // waits for this sum to grow by one.
    int ends() const { return static_cast<int>(doneFiles.size()) + errors; }
};

// Each test gets a fresh temporary home from TempHomeTest, a loopback server and one component
// whose events are recorded from the start.
class HTTPGetTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        m_events.attach(m_get);
        m_get.SetAgent("Tarnwick HTTPGet");
        m_get.SetBinaryData(true);
        m_server.serve("/", {.body = "root page"});
        m_server.redirect("/moved", "/file");
        // /loop-a and /loop-b redirect to each other, so following them never reaches a body.
        m_server.redirect("/loop-a", "/loop-b");
        m_server.redirect("/loop-b", "/loop-a");
    }

    // Joins the name onto the home path by plain concatenation, adding no separator.
    std::string file(const std::string &name) const { return m_home.path() + name; }

    void start(const std::string &url, const std::string &target)
    {
        m_get.SetURL(url);
        m_get.SetFileName(target);
        m_get.GetFile();
    }

    // Starts a transfer and waits for its end; false when none came in time.
    bool fetch(const std::string &url, const std::string &target)
    {
        // Counting ends before starting means an event left over from an earlier transfer cannot
        // satisfy the wait.
        const int before = m_events.ends();
        start(url, target);
        return QTest::qWaitFor([&] { return m_events.ends() > before; }, kEventWaitMs);
    }

    DirectConnection m_direct;
    // Declared before m_get, so as a member it is destroyed after the component.
    LoopbackHttpServer m_server;
    THTTPGet m_get;
    Recorder m_events;
};

struct OutcomeCase {
    const char *name;
    // Each case fills in only the fields that differ from these defaults; the name also becomes
    // the test's name.
    LoopbackHttpResponse response; // served at "/file"
    std::string url = "{base}/file";
    int64_t expectedSize = 0;
    int64_t maxSize = 0;
    std::optional<HttpError> error; // nothing: success
    // A case whose content is not "-" expects that text in the file instead, as when the root page
    // answers a URL without a path.
    std::string content = "-";      // "-": the served body
    bool anyError = false;          // fails, for a reason the platform picks
    std::string target = "got.bin";
};

// Lets googletest print a failing case by its name instead of dumping its bytes.
void PrintTo(const OutcomeCase &c, std::ostream *out) { *out << c.name; }

std::string expand(std::string url, const LoopbackHttpServer &server)
{
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    for (const auto &[key, value] : {std::pair<std::string, std::string>{"{base}", "http://" + hostPort},
                                     {"{hostport}", hostPort},
                                     {"{deadport}", std::to_string(deadPort())}})
        if (const size_t at = url.find(key); at != std::string::npos)
            url.replace(at, key.size(), value);
    return url;
}

class HTTPGetOutcome : public HTTPGetTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(HTTPGetOutcome, EndsOnceWithTheRightResultAndNeverInstallsAFailure)
{
    const OutcomeCase &c = GetParam();
    m_server.serve("/file", c.response);
    const std::string target = file(c.target);
    // The target starts out holding "old" so a failing case can show the installed file was left
    // alone; the write is skipped when the case names a folder that does not exist.
    if (fs::exists(fs::path(target).parent_path()))
        writeText(target, "old");
    m_get.SetExpectedSize(c.expectedSize);
    m_get.SetMaxSize(c.maxSize);

    ASSERT_TRUE(fetch(expand(c.url, m_server), target));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events.ends(), 1);
    EXPECT_FALSE(m_get.Busy());

    const bool shouldFail = c.error.has_value() || c.anyError;
    EXPECT_EQ(m_get.Success(), !shouldFail) << m_get.LastErrorText();
    if (!shouldFail) {
        const std::string expected = c.content == "-" ? c.response.body : c.content;
        ASSERT_EQ(m_events.doneFiles, std::vector<std::string>{target});
        EXPECT_EQ(m_events.doneSize, static_cast<int64_t>(expected.size()));
        // The done-string report comes after the done-file one, with an empty result when the body
        // went to a file.
        EXPECT_EQ(m_events.order.back(), "string:");
        EXPECT_EQ(contentOf(target), expected);
        // An installed file ends up with mode 0644, owner read and write, others read only.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    } else {
        EXPECT_EQ(m_events.errors, 1);
        if (c.error) {
            EXPECT_EQ(m_get.LastError(), *c.error) << platform::httpErrorName(m_get.LastError());
        }
        if (fs::exists(fs::path(target).parent_path())) {
            EXPECT_EQ(contentOf(target), "old");
        }
    }
    // Neither success nor failure may leave a ".part-" file next to the target.
    if (fs::exists(fs::path(target).parent_path())) {
        EXPECT_EQ(leftOverParts(fs::path(target).parent_path().string()), 0);
    }
}

// Ten bytes; the size cases compare against it, so an expected size of 4 is too large a body and
// 20 a short one.
const std::string kBody = "0123456789";

// ShortBody announces 50 bytes but sends 10, and the MaxSize cases serve 8 << 20 bytes, 8 MiB,
// against a 1 << 20, 1 MiB, limit, with and without a length. The lambda turns each case's name
// into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPGetOutcome,
    ::testing::Values(
        OutcomeCase{.name = "GoodFile", .response = {.body = pattern(70000)}},
        OutcomeCase{.name = "NoContentLength", .response = {.body = kBody, .sendContentLength = false}},
        OutcomeCase{.name = "EmptyWithLengthZero", .response = {.body = ""}},
        OutcomeCase{
            .name = "ShortBody", .response = {.body = kBody, .announcedLength = 50}, .error = HttpError::ShortBody},
        OutcomeCase{.name = "NotFoundPageWithLength",
                    .response = {.status = 404, .body = "<html>missing</html>"},
                    .error = HttpError::Status},
        OutcomeCase{.name = "ServerErrorWithoutLength",
                    .response = {.status = 500, .body = "oops", .sendContentLength = false},
                    .error = HttpError::Status},
        OutcomeCase{.name = "Redirect", .response = {.body = kBody}, .url = "{base}/moved"},
        OutcomeCase{.name = "RedirectLoop",
                    .response = {.body = kBody},
                    .url = "{base}/loop-a",
                    .error = HttpError::TooManyRedirects},
        OutcomeCase{.name = "UrlWithoutScheme", .response = {.body = kBody}, .url = "{hostport}/file"},
        OutcomeCase{.name = "HostWithoutPath", .response = {.body = kBody}, .url = "{base}", .content = "root page"},
        OutcomeCase{.name = "FtpRefused",
                    .response = {.body = kBody},
                    .url = "ftp://{hostport}/file",
                    .error = HttpError::UnsupportedScheme},
        OutcomeCase{.name = "HttpsToPlainServer",
                    .response = {.body = kBody},
                    .url = "https://{hostport}/file",
                    .anyError = true},
        OutcomeCase{.name = "NothingListening",
                    .response = {.body = kBody},
                    .url = "http://127.0.0.1:{deadport}/file",
                    .error = HttpError::Connect},
        OutcomeCase{.name = "ExpectedSizeMatches", .response = {.body = kBody}, .expectedSize = 10},
        OutcomeCase{.name = "ExpectedSizeSmallerThanBody",
                    .response = {.body = kBody},
                    .expectedSize = 4,
                    .error = HttpError::TooLarge},
        OutcomeCase{.name = "ExpectedSizeLargerThanBody",
                    .response = {.body = kBody},
                    .expectedSize = 20,
                    .error = HttpError::ShortBody},
        OutcomeCase{.name = "ExpectedSizeWithoutLengthTooLong",
                    .response = {.body = kBody, .sendContentLength = false},
                    .expectedSize = 4,
                    .error = HttpError::TooLarge},
        OutcomeCase{.name = "MaxSizeReachedExactly", .response = {.body = kBody}, .maxSize = 10},
        OutcomeCase{.name = "MaxSizeBelowAnnouncedLength",
                    .response = {.generatedLength = 8 << 20},
                    .maxSize = 1 << 20,
                    .error = HttpError::TooLarge},
        OutcomeCase{.name = "MaxSizePassedWithoutLength",
                    .response = {.sendContentLength = false, .generatedLength = 8 << 20},
                    .maxSize = 1 << 20,
                    .error = HttpError::TooLarge},
        OutcomeCase{.name = "MaxSizeBelowExpectedSize",
                    .response = {.body = kBody},
                    .expectedSize = 10,
                    .maxSize = 4,
                    .error = HttpError::TooLarge},
        OutcomeCase{.name = "TargetFolderMissing",
                    .response = {.body = kBody},
                    .error = HttpError::Sink,
                    .target = "no-such-folder/got.bin"}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

TEST_F(HTTPGetTest, ProgressAddsUpToTheFileAndComesBeforeTheEnd)
{
    const std::string body = pattern(300000);
    // Chunks of 8192 bytes make the 300000-byte body arrive in many blocks, so several progress
    // reports are checked.
    m_server.serve("/big", {.body = body, .chunkSize = 8192});
    ASSERT_TRUE(fetch(m_server.url("/big"), file("big.bin")));
    ASSERT_TRUE(m_get.Success()) << m_get.LastErrorText();
    ASSERT_FALSE(m_events.progress.empty());
    int64_t sum = 0;
    int64_t previous = 0;
    for (const Progress &p : m_events.progress) {
        EXPECT_EQ(p.total, static_cast<int64_t>(body.size()));
        EXPECT_GT(p.block, 0);
        // Each report's running count must equal the previous count plus its own block, which
        // rules out lost or repeated blocks.
        EXPECT_EQ(p.soFar, previous + p.block);
        previous = p.soFar;
        sum += p.block;
    }
    EXPECT_EQ(sum, static_cast<int64_t>(body.size()));
    EXPECT_EQ(m_events.handlerThread, std::this_thread::get_id());
    // The last tag is "string:", so the done-file report must sit right before it, after every
    // progress report.
    EXPECT_EQ(m_events.order[m_events.order.size() - 2], "done");
    EXPECT_EQ(contentOf(file("big.bin")), body);
}

TEST_F(HTTPGetTest, SlowServerIsAbortedPromptly)
{
    // Sending 1 << 20 bytes in 1000-byte chunks every 20 ms takes about 1049 chunks, over 20
    // seconds, so an end within the wait can only come from the abort.
    m_server.serve("/slow", {.body = pattern(1 << 20), .chunkSize = 1000, .chunkDelayMs = 20});
    start(m_server.url("/slow"), file("slow.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_events.progress.empty(); }, kEventWaitMs));
    m_get.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_events.ends() == 1; }, kEventWaitMs));
    EXPECT_EQ(m_events.errors, 1);
    EXPECT_EQ(m_get.LastError(), HttpError::Aborted);
    EXPECT_FALSE(m_get.Busy());
    // An aborted transfer neither creates the target nor leaves a partial file, and the server
    // must see its connection closed.
    EXPECT_FALSE(fs::exists(file("slow.bin")));
    EXPECT_EQ(leftOverParts(m_home.path()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == 0; }, kEventWaitMs));
}

TEST_F(HTTPGetTest, DestroyingTheComponentStopsAStalledTransferWithoutHandlers)
{
    // The stall setting keeps the response open partway through the body, so only destroying the
    // component can end the transfer.
    m_server.serve("/stall", {.body = pattern(5000), .stallAfter = 100});
    auto get = std::make_unique<THTTPGet>();
    Recorder events;
    events.attach(*get);
    get->SetURL(m_server.url("/stall"));
    get->SetFileName(file("stall.bin"));
    get->GetFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.progress.empty(); }, kEventWaitMs));
    get.reset();
    QCoreApplication::processEvents();
    // A component destroyed mid-transfer calls none of its handlers, so no end is recorded at all.
    EXPECT_EQ(events.ends(), 0);
    EXPECT_FALSE(fs::exists(file("stall.bin")));
    EXPECT_EQ(leftOverParts(m_home.path()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == 0; }, kEventWaitMs));
}

TEST_F(HTTPGetTest, GetFileWhileBusyDoesNothing)
{
    m_server.serve("/stall", {.body = pattern(5000), .stallAfter = 100});
    m_server.serve("/file", {.body = kBody});
    start(m_server.url("/stall"), file("stall.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_events.progress.empty(); }, kEventWaitMs));
    start(m_server.url("/file"), file("file.bin"));
    EXPECT_TRUE(m_get.Busy());
    m_get.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_events.ends() == 1; }, kEventWaitMs));
    // Lets a possible late end from the ignored start arrive before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events.ends(), 1);
    EXPECT_EQ(m_server.requestCount("/file"), 0);
}

TEST_F(HTTPGetTest, CompletionHandlerCanStartTheNextTransfer)
{
    m_server.serve("/first", {.body = "first file"});
    m_server.serve("/second", {.body = "second file"});
    bool idleInHandler = false;
    bool busyAfterRestart = false;
    // This handler replaces the recorder's done-file handler, so it has to push the name itself
    // for ends() to count both transfers.
    m_get.SetOnDoneFile([&](THTTPGet *sender, const std::string &name, int64_t) {
        m_events.doneFiles.push_back(name);
        if (m_events.doneFiles.size() == 1) {
            // By the time the done handler runs the component already counts as idle, so a new
            // GetFile from inside the handler is accepted.
            idleInHandler = !sender->Busy();
            sender->SetURL(m_server.url("/second"));
            sender->SetFileName(file("second.bin"));
            sender->GetFile();
            busyAfterRestart = sender->Busy();
        }
    });
    start(m_server.url("/first"), file("first.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_events.ends() == 2; }, kEventWaitMs));
    EXPECT_TRUE(idleInHandler);
    EXPECT_TRUE(busyAfterRestart);
    EXPECT_EQ(m_events.doneFiles, (std::vector<std::string>{file("first.bin"), file("second.bin")}));
    EXPECT_EQ(contentOf(file("first.bin")), "first file");
    EXPECT_EQ(contentOf(file("second.bin")), "second file");
}

TEST_F(HTTPGetTest, WaitThreadReturnsAfterTheEndHandlerRan)
{
    m_server.serve("/file", {.body = pattern(50000), .chunkSize = 4096});
    // With the wait setting, start returns only after the end handler has run, so the checks below
    // need no waiting.
    m_get.SetWaitThread(true);
    start(m_server.url("/file"), file("file.bin"));
    EXPECT_EQ(m_events.doneFiles.size(), 1u);
    EXPECT_FALSE(m_get.Busy());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events.ends(), 1);
    EXPECT_TRUE(m_events.progress.empty()); // nothing from the finished transfer arrives late
    EXPECT_EQ(contentOf(file("file.bin")), pattern(50000));
}

TEST_F(HTTPGetTest, RequestCarriesTheComponentSettings)
{
    m_server.serve("/post", {.body = "posted"});
    m_server.serve("/file", {.body = kBody});
    m_get.SetPostQuery("a=1&b=two");
    m_get.SetReferer("http://referrer.example/page");
    ASSERT_TRUE(fetch(m_server.url("/post"), file("post.bin")));
    // Empty strings turn the POST body and the referrer off again for the second request.
    m_get.SetPostQuery("");
    m_get.SetReferer("");
    m_get.SetUseCache(true);
    m_get.SetAcceptTypes("text/plain");
    ASSERT_TRUE(fetch(m_server.url("/file"), file("file.bin")));

    const std::vector<LoopbackHttpRequest> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const LoopbackHttpRequest &post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.version, "HTTP/1.0");
    EXPECT_EQ(post.body, "a=1&b=two");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.header("User-Agent"), "Tarnwick HTTPGet");
    EXPECT_EQ(post.header("Accept"), "*/*");
    EXPECT_EQ(post.header("Referer"), "http://referrer.example/page");
    EXPECT_EQ(post.header("Cache-Control"), "no-cache");
    const LoopbackHttpRequest &get = requests[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("Accept"), "text/plain");
    EXPECT_EQ(get.header("Referer"), "");
    EXPECT_EQ(get.header("Cache-Control"), "");
}

TEST_F(HTTPGetTest, ProxyComesFromTheEnvironment)
{
    m_server.serve("/update.idx", {.body = "[FILES]\n"});
    ::setenv("http_proxy", m_server.url("").c_str(), 1);
    // A name under the reserved .invalid domain never resolves, so success here can only come
    // through the proxy from http_proxy.
    ASSERT_TRUE(fetch("http://updates.zelvo.invalid/update.idx", file("remoteIndex.idx")));
    EXPECT_TRUE(m_get.Success()) << m_get.LastErrorText();
    const std::vector<LoopbackHttpRequest> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Through a proxy the request line carries the whole URL, and the Host header names the remote
    // server, not the proxy.
    EXPECT_EQ(requests[0].target, "http://updates.zelvo.invalid/update.idx");
    EXPECT_EQ(requests[0].header("Host"), "updates.zelvo.invalid");
    EXPECT_EQ(contentOf(file("remoteIndex.idx")), "[FILES]\n");
}

} // namespace

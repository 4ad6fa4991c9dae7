// The HTTP client against a loopback server: limits, aborts, time-outs and progress.
#include "platform/HttpClient.h"
#include "platform/NetAddress.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <tuple>

// Tables of cases name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using platform::HttpClient;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResult;

// One row of the response table: the response the loopback server gives for "/x", the cap to apply
// and the result expected. For contentLength, -1 means the client should report the body's own
// size, and any other value means it should report -1 (no length known); the "no length" row uses
// -2 for that.
struct Case {
    const char *name;
    LoopbackHttpResponse response; // served at "/x"
    int64_t maxBytes = platform::kHttpDefaultMaxBytes;
    HttpError error = HttpError::None;
    long status = 200;
    int64_t contentLength = -1; // -1: the body's size
};

// Each test gets its own loopback server and client, built in the order the members are declared
// and torn down in reverse.
class HttpClientTest : public ::testing::Test {
protected:
    // Builds a request for a path on this fixture's server; every other field keeps its default,
    // so a test changes only what it checks.
    HttpRequest request(const std::string &path) const
    {
        HttpRequest r;
        r.url = m_server.url(path);
        return r;
    }

    DirectConnection m_direct;
    LoopbackHttpServer m_server;
    HttpClient m_client;
};

// The body reaches the sink only for a 2xx answer within maxBytes. A cap breach is caught both
// from the announced length and from the bytes received when no length is sent. A 404, a redirect
// to ftp and a body shorter than its announced length each end with their own error.
TEST_F(HttpClientTest, OnlyA2xxBodyWithinTheCapReachesTheSink)
{
    const Case cases[] = {
        {.name = "ok", .response = {.body = "hello"}},
        {.name = "no length", .response = {.body = "hello", .sendContentLength = false}, .contentLength = -2},
        {.name = "announced over cap", .response = {.body = "0123456789"}, .maxBytes = 4, .error = HttpError::TooLarge},
        {.name = "received over cap",
         .response = {.body = "0123456789", .sendContentLength = false},
         .maxBytes = 4,
         .error = HttpError::TooLarge},
        {.name = "not found",
         .response = {.status = 404, .body = "missing"},
         .error = HttpError::Status,
         .status = 404},
        {.name = "redirect to ftp",
         .response = {.status = 302, .body = "x", .headers = {{"Location", "ftp://127.0.0.1/x"}}},
         .error = HttpError::UnsupportedScheme,
         .status = 302},
        {.name = "short", .response = {.body = "abc", .announcedLength = 9}, .error = HttpError::ShortBody},
    };
    // Every row serves the same path again, so each request sees only that row's response.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.serve("/x", c.response);
        HttpRequest r = request("/x");
        r.maxBytes = c.maxBytes;
        std::string body;
        const HttpResult result = m_client.get(r, body);
        EXPECT_EQ(result.error, c.error) << result.message;
        // A result with no error has an empty message, and any failure carries some message.
        EXPECT_EQ(result.ok(), result.message.empty());
        if (c.error == HttpError::None) {
            EXPECT_EQ(body, c.response.body);
            EXPECT_EQ(result.bytes, static_cast<int64_t>(body.size()));
            // For example, "ok" serves "hello" with its length and expects contentLength 5, while
            // "no length" expects -1 though 5 bytes arrive.
            const int64_t length = c.contentLength == -1 ? static_cast<int64_t>(body.size()) : -1;
            EXPECT_EQ(result.contentLength, length);
        } else {
            // Even on failure the sink never receives more than the cap; for "received over cap"
            // that is at most 4 of the 10 bytes.
            EXPECT_LE(static_cast<int64_t>(body.size()), c.maxBytes);
        }
        // An error status or a refused redirect hands the sink none of that response's body, yet
        // the status code is still reported.
        if (c.error == HttpError::Status || c.error == HttpError::UnsupportedScheme) {
            EXPECT_EQ(body, "");
            EXPECT_EQ(result.status, c.status);
        }
    }
}

TEST_F(HttpClientTest, RefusingSinkStopsTheTransfer)
{
    // The body comes in many pieces, so there are more than two sink calls to refuse.
    m_server.serve("/x", {.body = std::string(100000, 'z'), .chunkSize = 1000});
    int calls = 0;
    // The first call returns true (1 < 2) and the second returns false (2 < 2), so the client must
    // stop right after the second call with a Sink error.
    const HttpResult result = m_client.perform(request("/x"), [&](std::string_view) { return ++calls < 2; });
    EXPECT_EQ(result.error, HttpError::Sink);
    EXPECT_EQ(calls, 2);
}

TEST_F(HttpClientTest, AbortFromAnotherThreadEndsAStalledTransferAndStays)
{
    // The server sends a few bytes and then goes quiet. The default limits would keep the transfer
    // open far longer than the test waits, so only the abort can end it in time.
    m_server.serve("/stall", {.body = std::string(1000, 's'), .stallAfter = 10});
    std::promise<void> firstBytes;
    std::future<void> received = firstBytes.get_future();
    bool signalled = false;
    // The other thread waits for the first bytes, but at most kEventWaitMs, and then aborts either
    // way. A missed signal therefore cannot hang the test; the signalled check below reports it
    // instead.
    std::thread aborter([&] {
        received.wait_for(std::chrono::milliseconds(kEventWaitMs));
        m_client.abort();
    });
    const HttpResult result = m_client.perform(request("/stall"), [&](std::string_view) {
        if (!signalled) {
            signalled = true;
            firstBytes.set_value();
        }
        return true;
    });
    aborter.join();
    EXPECT_TRUE(signalled);
    EXPECT_EQ(result.error, HttpError::Aborted);
    EXPECT_TRUE(m_client.isAborted());

    // The abort sticks: a later request on the same client fails at once, and the server counts no
    // request for "/x".
    m_server.serve("/x", {.body = "x"});
    std::string body;
    EXPECT_EQ(m_client.get(request("/x"), body).error, HttpError::Aborted);
    EXPECT_EQ(m_server.requestCount("/x"), 0);
}

TEST_F(HttpClientTest, SlowOrEndlessTransfersEndAtTheirLimits)
{
    // The defaults are loose (a 30 s window and one byte), so in each row only the limit that row
    // sets can end the transfer.
    struct Limits {
        const char *name;
        LoopbackHttpResponse response;
        long lowSpeedWindowMs = 30000;
        int64_t lowSpeedBytes = 1;
        long totalTimeoutMs = platform::kHttpDefaultTotalTimeoutMs;
        HttpError error = HttpError::Timeout;
    };
    const Limits cases[] = {
        {.name = "stalls after the headers", .response = {.body = "abc", .stallAfter = 0}, .lowSpeedWindowMs = 200},
        // A byte now and then keeps libcurl's own one-byte-per-second rule from firing;
        // the low-speed limit counts bytes over the whole span.
        {.name = "trickles a byte at a time",
         .response = {.body = std::string(1000, 't'), .chunkSize = 1, .chunkDelayMs = 40},
         .lowSpeedWindowMs = 300,
         .lowSpeedBytes = 100},
        {.name = "fast enough but endless",
         .response = {.body = std::string(200000, 'e'), .chunkSize = 1000, .chunkDelayMs = 20},
         .totalTimeoutMs = 300},
        {.name = "steady trickle within the limits",
         .response = {.body = std::string(40, 'o'), .chunkSize = 4, .chunkDelayMs = 20},
         .lowSpeedWindowMs = 300,
         .lowSpeedBytes = 4,
         .error = HttpError::None},
    };
    // At one byte per 40 ms, about 7 bytes arrive in a 300 ms window, short of 100, so that row
    // times out. At 4 bytes per 20 ms, about 60 arrive, so the 40-byte body finishes in roughly
    // 200 ms. The 200 000-byte body needs about 4 s and runs past the 300 ms total limit.
    for (const Limits &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.serve("/slow", c.response);
        HttpRequest r = request("/slow");
        r.lowSpeedWindowMs = c.lowSpeedWindowMs;
        r.lowSpeedBytes = c.lowSpeedBytes;
        r.totalTimeoutMs = c.totalTimeoutMs;
        std::string body;
        const HttpResult result = m_client.get(r, body);
        EXPECT_EQ(result.error, c.error) << result.message;
    }
}

TEST_F(HttpClientTest, RedirectBodiesCountAgainstTheCap)
{
    // The redirect's own 100 000-byte body is counted against the cap even though the final body
    // is 10 bytes. A 1000-byte cap fails with TooLarge and leaves the sink empty.
    m_server.serve("/big-redirect", {.status = 302, .headers = {{"Location", "/small"}}, .generatedLength = 100000});
    m_server.serve("/small", {.body = "0123456789"});
    HttpRequest r = request("/big-redirect");
    r.maxBytes = 1000;
    std::string body;
    EXPECT_EQ(m_client.get(r, body).error, HttpError::TooLarge);
    EXPECT_EQ(body, "");

    // The same chain within the cap arrives whole.
    r.maxBytes = 200000;
    // With a 200 000-byte cap the 100 000 redirect bytes and the 10 final bytes fit. Only the
    // final body lands in the sink.
    const HttpResult result = m_client.get(r, body);
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(body, "0123456789");
}

// Both ends of a redirect are loopback servers in a test; the classifier names one of
// them public by its port.
TEST_F(HttpClientTest, APublicServerCannotRedirectIntoTheInternalNetwork)
{
    LoopbackHttpServer internal;
    internal.serve("/secret", {.body = "internal"});
    const int publicPort = m_server.port();
    // Any port other than the main server's counts as internal, which makes the second server
    // "internal".
    const auto isInternal = [publicPort](const std::string &, int port) { return port != publicPort; };

    m_server.redirect("/in", internal.url("/secret"));
    m_server.serve("/page", {.body = "public"});
    m_server.redirect("/stay", "/page");
    internal.redirect("/out", m_server.url("/page"));

    struct Hop {
        std::string url;
        HttpError error;
        std::string body;
    };
    // Only the hop from public to internal is refused. A request that starts at an internal URL is
    // allowed, and so is a redirect from internal to public.
    const Hop cases[] = {
        {m_server.url("/in"), HttpError::InternalTarget, ""},
        {m_server.url("/stay"), HttpError::None, "public"},
        {internal.url("/secret"), HttpError::None, "internal"},
        // From the internal network outwards is no escalation.
        {internal.url("/out"), HttpError::None, "public"},
    };
    for (const Hop &c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest r;
        r.url = c.url;
        r.isInternal = isInternal;
        std::string body;
        const HttpResult result = m_client.get(r, body);
        EXPECT_EQ(result.error, c.error) << result.message;
        EXPECT_EQ(body, c.body);
    }
    // The refused redirect never reaches the internal server; the one request counted there is the
    // direct one.
    EXPECT_EQ(internal.requestCount("/secret"), 1);
}

// The loopback server speaks plain http only, so the refusal itself is checked on the
// rule every hop goes through; the transfers show that plain http redirects still work
// and that an upgrade to https is tried, not refused.
TEST(HttpClient, OnlyLeavingHttpsCountsAsADowngrade)
{
    // Each tuple is (from, to, downgrade). Schemes compare without regard to case, and any move
    // away from https counts, ftp included. A source without a scheme, or one like "httpsx", is
    // not https, so nothing is left.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"https://a.example/x", "http://b.example/x", true},   {"HTTPS://a.example/x", "http://a.example/x", true},
        {"https://a.example/x", "HtTp://a.example/x", true},   {"https://a.example/x", "ftp://a.example/x", true},
        {"https://a.example/x", "https://b.example/y", false}, {"https://a.example/x", "HTTPS://b.example/y", false},
        {"http://a.example/x", "https://a.example/x", false},  {"http://a.example/x", "http://b.example/x", false},
        {"a.example/x", "http://a.example/x", false},          {"httpsx://a.example/", "http://a.example/", false},
    };
    for (const auto &[from, to, downgrade] : cases)
        EXPECT_EQ(platform::isSchemeDowngrade(from, to), downgrade) << from << " -> " << to;
}

TEST_F(HttpClientTest, ARequestThatRefusesDowngradesStillFollowsPlainHttpAndTriesHttps)
{
    m_server.serve("/page", {.body = "plain"});
    m_server.redirect("/moved", "/page");
    // This redirect points to https on the same plain-http port, so the client follows it and then
    // fails at the handshake.
    m_server.redirect("/up", "https://127.0.0.1:" + std::to_string(m_server.port()) + "/page");

    HttpRequest r = request("/moved");
    r.refuseDowngrade = true;
    std::string body;
    HttpResult result = m_client.get(r, body);
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(body, "plain");

    // The plain server cannot answer the TLS handshake, but the redirect was followed.
    r = request("/up");
    r.refuseDowngrade = true;
    result = m_client.get(r, body);
    // The request fails for a reason other than Downgrade, and "/up" was requested once: going up
    // to https is not refused.
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error, HttpError::Downgrade) << result.message;
    EXPECT_EQ(m_server.requestCount("/up"), 1);
}

// Loopback, private, link-local, shared (100.64/10), unspecified, multicast and broadcast IPv4
// ranges all count as internal. For IPv6 this covers loopback, unspecified, link-local with or
// without a zone, unique-local, multicast and the NAT64 prefix. An IPv4-mapped IPv6 address is
// judged by its IPv4 part. A name, an empty text or a malformed address such as "1.2.3" also
// counts as internal.
TEST(NetAddress, InternalAddressesInEveryForm)
{
    const std::pair<const char *, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"0.0.0.0", true},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fe80::1%2", true},
        {"fd00::1", true},
        {"fc12::1", true},
        {"ff02::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"64:ff9b::a00:1", true},
        {"2001:db8::1", false},
        {"2a00:1450::1", false},
        {"localhost", true},
        {"", true},
        {"1.2.3", true},
    };
    for (const auto &[address, internal] : cases)
        EXPECT_EQ(platform::isInternalAddress(address), internal) << address;
}

// The 20 000-byte body comes in 5000-byte pieces. The last report must give the full length and
// the full count, and every report must show more bytes than the one before, so a repeated report
// fails the test.
TEST_F(HttpClientTest, ProgressFollowsTheBody)
{
    m_server.serve("/x", {.body = std::string(20000, 'p'), .chunkSize = 5000});
    std::vector<std::pair<int64_t, int64_t>> reports;
    const HttpResult result = m_client.perform(
        request("/x"), [](std::string_view) { return true; },
        [&](int64_t length, int64_t soFar) { reports.emplace_back(length, soFar); });
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(int64_t(20000), int64_t(20000)));
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].second, reports[i - 1].second);
}

// Each of these URLs fails without a server: an empty URL or one with no host gives BadUrl, and
// file or gopher gives UnsupportedScheme.
TEST(HttpClient, ErrorsBeforeAnyConnection)
{
    HttpClient client;
    const std::pair<const char *, HttpError> cases[] = {
        {"", HttpError::BadUrl},
        {"http://", HttpError::BadUrl},
        {"file:///etc/passwd", HttpError::UnsupportedScheme},
        {"gopher://127.0.0.1/x", HttpError::UnsupportedScheme},
    };
    for (const auto &[url, error] : cases) {
        HttpRequest r;
        r.url = url;
        std::string body;
        EXPECT_EQ(client.get(r, body).error, error) << url;
    }
}

} // namespace

#pragma once
// The program's one HTTP client, over libcurl: a blocking transfer meant for worker
// threads, with the rules every download shares: http and https only, certificate checks
// on, the proxy from the environment (http_proxy, https_proxy, all_proxy, no_proxy),
// an overall deadline and a low-speed limit, a size cap over every body received, a
// redirect limit, no redirect from a public server into the internal network, and only a
// 2xx body counts.
// Threads, files and progress display are the caller's.

#include "platform/TransferPace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int64_t kHttpDefaultMaxBytes = int64_t(64) << 20;
constexpr long kHttpDefaultTotalTimeoutMs = kTransferDefaultTotalTimeoutMs;
// Response headers are capped on their own, over all answers of one transfer.
constexpr int64_t kHttpMaxHeaderBytes = 256 * 1024;

enum class HttpError {
    None,
    BadUrl,            // not a URL, or no host
    UnsupportedScheme, // anything but http and https, also as a redirect target
    Resolve,           // host or proxy name not found
    Connect,           // refused, unreachable, or no connection within the time-out
    Tls,               // handshake failed or the certificate did not check out
    Timeout,           // the transfer stalled or took longer than allowed
    TooManyRedirects,
    InternalTarget, // a redirect from a public server to a loopback, private or link-local one
    Downgrade,      // a redirect from https to plain http, where the request refused it
    Status,         // the final answer was not 2xx
    TooLarge,       // more bytes than the cap, announced or received
    ShortBody,      // the connection ended before the announced length
    Sink,           // the receiver of the body refused it (a full disk, say)
    Aborted,
    Network, // any other transfer failure
};

struct HttpRequest {
    std::string url;      // "http://" may be left out; a port in it is honoured
    std::string postBody; // not empty: the request is a POST with this body
    std::string postContentType = "application/x-www-form-urlencoded";
    std::string userAgent; // empty: no User-Agent header
    std::string referer;
    std::string accept = "*/*";
    std::string userName; // with password: HTTP authentication, never sent to a redirect's other host
    std::string password;
    bool bypassCache = false; // asks proxies and caches for a fresh copy
    bool http10 = false;
    long connectTimeoutMs = 20000;
    // A transfer that receives fewer than lowSpeedBytes (headers and bodies, redirects
    // included) in any span of lowSpeedWindowMs has stalled (TransferPace).
    long lowSpeedWindowMs = kTransferLowSpeedWindowMs;
    int64_t lowSpeedBytes = kTransferLowSpeedBytes;
    // The whole transfer, redirects included; 0 or less gives the default, never no limit.
    long totalTimeoutMs = kHttpDefaultTotalTimeoutMs;
    // The bodies of every answer, those of redirects and errors too, count against it.
    int64_t maxBytes = kHttpDefaultMaxBytes;
    int maxRedirects = 5;
    // No redirect from an https URL to a plain http one: what was asked for over https
    // (program files, say) never arrives unprotected. A plain http start may still go on
    // to https, and from there not back.
    bool refuseDowngrade = false;
    // Whether a numeric peer address (and its port) lies in the internal network. Once a
    // transfer has talked to a public address it refuses to connect to an internal one.
    // Empty: platform::isInternalAddress.
    std::function<bool(const std::string &address, int port)> isInternal;
};

struct HttpResult {
    HttpError error = HttpError::None;
    long status = 0;            // of the last answer; 0 when none came
    int64_t contentLength = -1; // announced by the last answer; -1 when it named none
    int64_t bytes = 0;          // body bytes handed to the sink
    std::string message;        // readable reason for logs; empty on success

    bool ok() const { return error == HttpError::None; }
};

class HttpClient {
public:
    // Takes the body of a 2xx answer block by block; false stops the transfer (Sink).
    using DataSink = std::function<bool(std::string_view block)>;
    // After each block: the announced length (-1 when unknown) and the bytes so far.
    using ProgressSink = std::function<void(int64_t contentLength, int64_t bytesSoFar)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Runs one transfer to its end on the calling thread. Bodies of answers that are
    // not 2xx never reach the sink.
    HttpResult perform(const HttpRequest &request, const DataSink &sink, const ProgressSink &progress = {});
    // The body of a successful transfer into a string (up to request.maxBytes).
    HttpResult get(const HttpRequest &request, std::string &body);

    // Safe from any thread: the running transfer ends at once with Aborted, and so does
    // every later one on this client (an abort that races the start is not lost).
    void abort();
    bool isAborted() const { return m_aborted.load(); }

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    std::atomic<bool> m_aborted{false};
};

// Whether going on from URL from to URL to leaves https for anything else (schemes
// compared without regard to case; a URL without a scheme counts as http).
bool isSchemeDowngrade(std::string_view from, std::string_view to);

// A short English name of the error for logs ("status", "timeout", ...).
const char *httpErrorName(HttpError error);

} // namespace platform

#pragma once
// The program's one HTTP client, over libcurl: a blocking transfer meant for worker
// threads, with the rules every download shares: http and https only, certificate checks
// on, the proxy from the environment (http_proxy, https_proxy, all_proxy, no_proxy),
// time-outs, a size cap, a redirect limit, and only a 2xx body counts.
// Threads, files and progress display are the caller's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int64_t kHttpDefaultMaxBytes = int64_t(64) << 20;

enum class HttpError {
    None,
    BadUrl,            // not a URL, or no host
    UnsupportedScheme, // anything but http and https, also as a redirect target
    Resolve,           // host or proxy name not found
    Connect,           // refused, unreachable, or no connection within the time-out
    Tls,               // handshake failed or the certificate did not check out
    Timeout,           // the transfer stalled or took longer than allowed
    TooManyRedirects,
    Status,    // the final answer was not 2xx
    TooLarge,  // more bytes than the cap, announced or received
    ShortBody, // the connection ended before the announced length
    Sink,      // the receiver of the body refused it (a full disk, say)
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
    // A transfer that moves less than one byte per second for this long has stalled.
    long stallTimeoutSec = 60;
    long totalTimeoutMs = 0; // 0: no limit on the whole transfer
    int64_t maxBytes = kHttpDefaultMaxBytes;
    int maxRedirects = 5;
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

// A short English name of the error for logs ("status", "timeout", ...).
const char *httpErrorName(HttpError error);

} // namespace platform

// One HTTP transfer over libcurl's multi interface; see HttpClient.h. The multi interface
// is used for a single transfer so that abort() can wake the waiting thread at once
// instead of when libcurl next looks at a progress callback.
#include "platform/HttpClient.h"

#include "platform/NetAddress.h"

#include "platform/SharedLibrary.h"

// The type-checking macros of curl.h would take the place of the calls made through the
// function table below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {
namespace {

#define ZELVO_CURLAPI_FUNCTIONS(X)                                                                                     \
    X(curl_easy_cleanup)                                                                                               \
    X(curl_easy_getinfo)                                                                                               \
    X(curl_easy_init)                                                                                                  \
    X(curl_easy_reset)                                                                                                 \
    X(curl_easy_setopt)                                                                                                \
    X(curl_easy_strerror)                                                                                              \
    X(curl_free)                                                                                                       \
    X(curl_global_init)                                                                                                \
    X(curl_multi_add_handle)                                                                                           \
    X(curl_multi_cleanup)                                                                                              \
    X(curl_multi_info_read)                                                                                            \
    X(curl_multi_init)                                                                                                 \
    X(curl_multi_perform)                                                                                              \
    X(curl_multi_poll)                                                                                                 \
    X(curl_multi_remove_handle)                                                                                        \
    X(curl_multi_wakeup)                                                                                               \
    X(curl_slist_append)                                                                                               \
    X(curl_slist_free_all)                                                                                             \
    X(curl_url)                                                                                                        \
    X(curl_url_cleanup)                                                                                                \
    X(curl_url_get)                                                                                                    \
    X(curl_url_set)

// libcurl and its many dependencies (TLS, Kerberos, LDAP, ...) are opened for the first
// transfer, not at start; without it every transfer fails as one that could not be set up.
ZELVO_LIBRARY_TABLE(CurlApi, curl, ZELVO_CURLAPI_FUNCTIONS, "libcurl.so.4", "libcurl-gnutls.so.4")

constexpr int kPollMs = 1000;

// Runs curl_global_init at most once per process through std::call_once, however many clients and
// threads reach it. It is called only from Handles::ready, after the library has been opened.
void initialiseCurl()
{
    // Shared by every HttpClient, so clients on different worker threads cannot run global setup
    // twice or side by side.
    static std::once_flag once;
    std::call_once(once, [] { curl().curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Why the transfer was stopped from inside one of our callbacks, if it was.
enum class Stop { None, Status, TooLarge, Sink, Aborted, InternalTarget, Downgrade, Stalled };

// State for one perform() call, shared with the libcurl callbacks through their user-data
// pointers. It lives on perform's stack, so its pointers are valid only while that call runs.
struct Transfer {
    CURL *easy = nullptr;
    const HttpRequest *request = nullptr;
    const HttpClient::DataSink *sink = nullptr;
    const HttpClient::ProgressSink *progress = nullptr;
    const std::atomic<bool> *aborted = nullptr;
    int64_t bytes = 0;     // handed to the sink
    int64_t bodyBytes = 0; // every body, redirects and error pages included
    int64_t headerBytes = 0;
    bool seenPublic = false; // a connection of this transfer went to a public address
    std::string lastUrl;     // the URL of the latest request, for refuseDowngrade
    Stop stop = Stop::None;

    // Headers plus every body, redirects and error pages included. This is the figure TransferPace
    // judges for stalls, so a slow redirect chain counts as progress too.
    int64_t received() const { return bodyBytes + headerBytes; }
};

// Both forms of a peer's address end here: a new socket about to connect, and a
// connection (new or reused) about to carry a request.
bool peerAllowed(Transfer &t, const std::string &address, int port)
{
    // A caller-supplied predicate, when set, replaces platform::isInternalAddress.
    const bool internal =
        t.request->isInternal ? t.request->isInternal(address, port) : platform::isInternalAddress(address);
    // The first public peer latches seenPublic for the rest of the transfer. For example, a first
    // hop to a public server sets it, and a later redirect to a loopback or private address then
    // fails with InternalTarget.
    if (!internal) {
        t.seenPublic = true;
        return true;
    }
    // A transfer that starts on the internal network may stay there; only the step from public to
    // internal is refused.
    if (!t.seenPublic)
        return true;
    t.stop = Stop::InternalTarget;
    return false;
}

// Each new URL the transfer reaches (the first, then every redirect's) against the one
// before it; libcurl has already set it as the effective URL when it connects for it.
bool hopAllowed(Transfer &t)
{
    // With refuseDowngrade off, the URL is not even tracked, so lastUrl stays empty.
    if (!t.request->refuseDowngrade)
        return true;
    char *url = nullptr;
    // If the effective URL cannot be read, the hop is refused as a downgrade rather than let
    // through unchecked.
    if (curl().curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) {
        t.stop = Stop::Downgrade;
        return false;
    }
    // The same URL is checked from both callbacks, and possibly from several sockets, so a repeat
    // returns early without being compared again.
    if (url == t.lastUrl)
        return true;
    if (!t.lastUrl.empty() && isSchemeDowngrade(t.lastUrl, url)) {
        t.stop = Stop::Downgrade;
        return false;
    }
    t.lastUrl = url;
    return true;
}

// Called by libcurl for each new socket. Returning CURL_SOCKET_BAD makes that connection attempt
// fail, which is how both checks veto a connection before any byte is sent.
curl_socket_t onOpenSocket(void *user, curlsocktype, curl_sockaddr *address)
{
    auto &t = *static_cast<Transfer *>(user);
    if (!hopAllowed(t))
        return CURL_SOCKET_BAD;
    // For a family other than IPv4 or IPv6, text stays empty and port stays 0, and those are what
    // peerAllowed judges.
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address->family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address->addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address->family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&address->addr);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    if (!peerAllowed(t, text, port))
        return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process later executes.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Runs before every request, also on a reused connection where onOpenSocket never fires. Without
// it, a redirect over an already open connection would skip both checks.
int onRequestReady(void *user, char *address, char * /*localAddress*/, int port, int /*localPort*/)
{
    auto &t = *static_cast<Transfer *>(user);
    // A null peer address is judged as the empty string.
    return hopAllowed(t) && peerAllowed(t, address ? address : "", port) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Counts header bytes across every answer of the transfer, not just the last. Each call adds its
// length, so the cap covers redirects and error pages alike.
size_t onHeader(char *, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t length = size * count;
    t.headerBytes += static_cast<int64_t>(length);
    // Once the running total passes kHttpMaxHeaderBytes, for example with a line that takes it
    // from 262100 to 262150, the transfer stops with TooLarge.
    if (t.headerBytes > kHttpMaxHeaderBytes) {
        t.stop = Stop::TooLarge;
        // libcurl stops a transfer whose callback returns anything but the length it passed. A
        // zero-length call therefore gets 1, so the return still differs.
        return length == 0 ? 1 : 0;
    }
    return length;
}

long responseCode(CURL *easy)
{
    long code = 0;
    curl().curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

int64_t announcedLength(CURL *easy)
{
    // Stays -1 when the answer named no length or the query fails, matching
    // HttpResult::contentLength's meaning.
    curl_off_t length = -1;
    if (curl().curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

// Every body block passes these checks in order: abort, then status, then the size cap, then
// redirect skipping, then the sink. A refusal records its reason in t.stop, for perform to report
// instead of libcurl's generic write error.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t length = size * count;
    // Same rule as in onHeader: a zero-length block gets 1, so refusing always differs from
    // accepting.
    const size_t refuse = length == 0 ? 1 : 0; // anything but length stops the transfer
    if (t.aborted->load()) {
        t.stop = Stop::Aborted;
        return refuse;
    }
    const long code = responseCode(t.easy);
    // Bodies of 1xx and of 400-and-above answers stop the transfer at once, so error pages are
    // never downloaded or handed on.
    if (code < 200 || code >= 400) {
        t.stop = Stop::Status;
        return refuse;
    }
    // The cap is checked before the sink, so the sink never sees bytes past it. For example, with
    // maxBytes 100, a 60-byte redirect body followed by a 50-byte final block reaches 110 and is
    // refused, though the sink had received nothing yet.
    t.bodyBytes += static_cast<int64_t>(length);
    if (t.bodyBytes > t.request->maxBytes) {
        t.stop = Stop::TooLarge;
        return refuse;
    }
    // A 3xx body counts against maxBytes and the pace, but only the 2xx body reaches the sink and
    // bytes.
    if (code >= 300)
        return length; // the body of a redirect being followed
    if (!(*t.sink)(std::string_view(data, length))) {
        t.stop = Stop::Sink;
        return refuse;
    }
    t.bytes += static_cast<int64_t>(length);
    // progress defaults to an empty std::function, so it is tested before being called.
    if (*t.progress)
        (*t.progress)(announcedLength(t.easy), t.bytes);
    return length;
}

// Maps libcurl result codes onto HttpError. Any code not listed here, including every write error
// caused by our own callbacks, becomes Network. perform reads t.stop before this mapping for
// exactly that reason.
HttpError errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return HttpError::None;
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::UnsupportedScheme;
    case CURLE_URL_MALFORMAT: return HttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::Resolve;
    case CURLE_COULDNT_CONNECT: return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::Timeout;
    case CURLE_TOO_MANY_REDIRECTS: return HttpError::TooManyRedirects;
    // libcurl reports this when an announced or received size exceeds CURLOPT_MAXFILESIZE_LARGE,
    // which applyOptions sets to maxBytes.
    case CURLE_FILESIZE_EXCEEDED: return HttpError::TooLarge;
    case CURLE_PARTIAL_FILE: return HttpError::ShortBody;
    case CURLE_ABORTED_BY_CALLBACK: return HttpError::Aborted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return HttpError::Tls;
    default: return HttpError::Network;
    }
}

// Checks the URL the way the transfer will read it and returns it with its scheme, or
// sets the error. libcurl is told the same rules again, also for redirects.
std::string checkedUrl(const std::string &url, HttpResult &result)
{
    // Parses with libcurl's own URL parser, so the check and the transfer agree on what the URL
    // means. A null handle is reported as out of memory.
    CURLU *parsed = curl().curl_url();
    if (!parsed) {
        result.error = HttpError::Network;
        result.message = "out of memory";
        return {};
    }
    // A URL without a scheme is taken as http (libcurl's own default would be https).
    const std::string withScheme = url.find("://") == std::string::npos ? "http://" + url : url;
    std::string normalised;
    char *scheme = nullptr;
    char *host = nullptr;
    char *full = nullptr;
    if (url.empty() || curl().curl_url_set(parsed, CURLUPART_URL, withScheme.c_str(), 0) != CURLUE_OK
        || curl().curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        result.error = HttpError::BadUrl;
        result.message = "not a valid URL: " + url;
    } else if (std::string_view(scheme) != "http" && std::string_view(scheme) != "https") {
        result.error = HttpError::UnsupportedScheme;
        result.message = std::string("only http and https are fetched, not ") + scheme;
    } else if (curl().curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host
               || curl().curl_url_get(parsed, CURLUPART_URL, &full, 0) != CURLUE_OK) {
        result.error = HttpError::BadUrl;
        result.message = "no host in URL: " + url;
    } else {
        // The URL returned is libcurl's re-serialised form, and this is what the transfer is
        // given. On every failure path the return value is empty and result.error is set.
        normalised = full;
    }
    // All three pointers start as null, and curl_free accepts null, so each branch can fall
    // through to the same cleanup.
    curl().curl_free(scheme);
    curl().curl_free(host);
    curl().curl_free(full);
    curl().curl_url_cleanup(parsed);
    return normalised;
}

// Configures the reused easy handle for one transfer. libcurl copies string options such as the
// URL, but not the header list, the POST body or the error buffer. request.postBody, headers and
// errorBuffer must therefore outlive the transfer, which perform's frame guarantees.
void applyOptions(CURL *easy, const HttpRequest &request, const std::string &url, curl_slist *headers,
                  Transfer &transfer, char *errorBuffer)
{
    curl().curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Stops libcurl from using signals, which a library running transfers on worker threads must
    // not do.
    curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // A maxRedirects of 0 or less turns following off. A 3xx answer is then the final one, and
    // perform reports it as Status.
    curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(request.maxRedirects));
    curl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // The low-speed limit is kept by perform()'s own loop, in milliseconds and over
    // every byte; libcurl's counts whole seconds and only the current body.
    curl().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                            request.totalTimeoutMs > 0 ? request.totalTimeoutMs : kHttpDefaultTotalTimeoutMs);
    // This catches only a single announced or received body. onBody enforces the running sum over
    // all bodies.
    curl().curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 requires the certificate's name to match the host, in addition to the chain
    // check above.
    curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                            request.http10 ? long(CURL_HTTP_VERSION_1_0) : long(CURL_HTTP_VERSION_NONE));
    if (!request.userAgent.empty())
        curl().curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.referer.empty())
        curl().curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.c_str());
    if (!request.userName.empty()) {
        // Credentials go out only when the server asks for them, and never to another
        // host after a redirect (libcurl's default, kept).
        curl().curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
        curl().curl_easy_setopt(easy, CURLOPT_USERNAME, request.userName.c_str());
        curl().curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (!request.postBody.empty()) {
        curl().curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postBody.size()));
        curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.postBody.data());
    }
    curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    curl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    curl().curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onRequestReady);
    curl().curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
}

} // namespace

// Made on the first transfer, so that libcurl is opened then and not with the client.
struct HttpClient::Handles {
    // Also guards multi, so abort() never reads it while ready() is still creating it.
    std::mutex lock; // abort() may come from another thread while the first transfer sets up
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    bool made = false;

    // Creates the handles on the first call only; made is set before the attempt, so a failure is
    // not retried. Every later call returns the same answer, and false whenever the library could
    // not be opened or either init failed.
    bool ready()
    {
        std::lock_guard guard(lock);
        if (!made) {
            made = true;
            if (curl().ok) {
                initialiseCurl();
                multi = curl().curl_multi_init();
                easy = curl().curl_easy_init();
            }
        }
        return multi && easy;
    }
};

// Touches no libcurl, so building a client never opens the library.
HttpClient::HttpClient() : m_handles(std::make_unique<Handles>()) {}

HttpClient::~HttpClient()
{
    // The handles are non-null only after ready() succeeded, so a client that never transferred
    // never calls into libcurl here.
    if (m_handles->easy)
        curl().curl_easy_cleanup(m_handles->easy);
    if (m_handles->multi)
        curl().curl_multi_cleanup(m_handles->multi);
}

// The flag is stored before the lock, so a perform() that has not reached its own checks still
// sees it. The wakeup makes a waiting curl_multi_poll return at once, instead of after up to
// kPollMs.
void HttpClient::abort()
{
    m_aborted.store(true);
    std::lock_guard guard(m_handles->lock);
    // Before the first transfer there is no multi handle to wake. The flag alone then stops the
    // transfer, at the check after ready().
    if (m_handles->multi)
        curl().curl_multi_wakeup(m_handles->multi);
}

// Runs in this order: setup, URL check, abort check, per-transfer options, the poll loop, draining
// libcurl's messages, and detaching the handle. Then comes classification, where our own stop
// reasons win over libcurl's code.
HttpResult HttpClient::perform(const HttpRequest &request, const DataSink &sink, const ProgressSink &progress)
{
    HttpResult result;
    if (!m_handles->ready()) {
        result.error = HttpError::Network;
        result.message = "cannot set up an HTTP transfer";
        return result;
    }
    const std::string url = checkedUrl(request.url, result);
    if (!result.ok())
        return result;
    if (m_aborted.load()) {
        result.error = HttpError::Aborted;
        result.message = "aborted";
        return result;
    }

    CURL *easy = m_handles->easy;
    // Clears the previous transfer's options while keeping the handle, so callbacks and limits
    // from an earlier request cannot leak into this one.
    curl().curl_easy_reset(easy);
    curl_slist *headers = nullptr;
    headers = curl().curl_slist_append(headers, ("Accept: " + request.accept).c_str());
    if (request.bypassCache) {
        headers = curl().curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl().curl_slist_append(headers, "Pragma: no-cache");
    }
    if (!request.postBody.empty()) {
        headers = curl().curl_slist_append(headers, ("Content-Type: " + request.postContentType).c_str());
        // An empty "Expect:" stops libcurl from sending Expect: 100-continue and waiting for the
        // server before the POST body.
        headers = curl().curl_slist_append(headers, "Expect:");
    }
    Transfer transfer;
    transfer.easy = easy;
    transfer.request = &request;
    transfer.sink = &sink;
    transfer.progress = &progress;
    transfer.aborted = &m_aborted;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    applyOptions(easy, request, url, headers, transfer, errorBuffer);

    // TransferPace uses the request's own totalTimeoutMs alongside libcurl's timeout. Its verdicts
    // are read in the loop below.
    TransferPace pace({request.totalTimeoutMs, request.lowSpeedWindowMs, request.lowSpeedBytes});

    CURLcode code = CURLE_OK;
    bool finished = false;
    bool aborted = false;
    std::string stalledWhy;
    // If the handle cannot be attached, the loop never runs; finished stays false and the result
    // is Network.
    bool multiFailed = curl().curl_multi_add_handle(m_handles->multi, easy) != CURLM_OK;
    while (!multiFailed) {
        // Checked at the top of each round. Together with the wakeup in abort(), the transfer ends
        // within one poll.
        if (m_aborted.load()) {
            aborted = true;
            break;
        }
        int running = 0;
        if (curl().curl_multi_perform(m_handles->multi, &running) != CURLM_OK) {
            multiFailed = true;
            break;
        }
        // Zero running handles means libcurl has finished; the outcome is fetched from
        // curl_multi_info_read below.
        if (running == 0)
            break;
        // Judges the bytes received so far against the pace. Any verdict other than Moving ends
        // the loop as Stalled, with the pace's own wording as the message.
        if (const TransferPace::Verdict verdict = pace.check(transfer.received());
            verdict != TransferPace::Verdict::Moving) {
            transfer.stop = Stop::Stalled;
            stalledWhy = pace.describe(verdict);
            break;
        }
        // Waits the shorter of the time to the next pace check and kPollMs. A next check due in
        // 250 ms waits 250; one due in 5000 waits 1000.
        const int pollMs = static_cast<int>(std::min<long>(pace.msToNextCheck(), kPollMs));
        if (curl().curl_multi_poll(m_handles->multi, nullptr, 0, pollMs, nullptr) != CURLM_OK) {
            multiFailed = true;
            break;
        }
    }
    int queued = 0;
    // Drains every queued message, but only a DONE message for this easy handle supplies the
    // result code.
    while (CURLMsg *message = curl().curl_multi_info_read(m_handles->multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
            finished = true;
        }
    }
    // The handle must be detached before the header list is freed and before the next perform
    // resets it.
    curl().curl_multi_remove_handle(m_handles->multi, easy);
    curl().curl_slist_free_all(headers);

    // These are read after detaching; they describe the last answer libcurl saw, even on failure.
    result.status = responseCode(easy);
    result.contentLength = announcedLength(easy);
    result.bytes = transfer.bytes;

    // A refusal from our callbacks reaches libcurl only as a generic failure. The recorded stop
    // reason is therefore consulted before libcurl's code, and an abort outranks everything.
    if (aborted || transfer.stop == Stop::Aborted) {
        result.error = HttpError::Aborted;
        result.message = "aborted";
    } else if (transfer.stop == Stop::Status) {
        result.error = HttpError::Status;
    } else if (transfer.stop == Stop::TooLarge) {
        result.error = HttpError::TooLarge;
        // The header total tells which cap was hit, since both set Stop::TooLarge.
        result.message = transfer.headerBytes > kHttpMaxHeaderBytes
                             ? "more than " + std::to_string(kHttpMaxHeaderBytes) + " bytes of headers"
                             : "more than " + std::to_string(request.maxBytes) + " bytes";
    } else if (transfer.stop == Stop::InternalTarget) {
        result.error = HttpError::InternalTarget;
        result.message = "refused to follow a public server into the internal network";
    } else if (transfer.stop == Stop::Downgrade) {
        result.error = HttpError::Downgrade;
        result.message = "refused to follow an https server to plain http";
    } else if (transfer.stop == Stop::Stalled) {
        result.error = HttpError::Timeout;
        result.message = stalledWhy;
    } else if (transfer.stop == Stop::Sink) {
        result.error = HttpError::Sink;
        result.message = "the received data could not be stored";
    } else if (multiFailed || !finished) {
        result.error = HttpError::Network;
        result.message = "the HTTP transfer could not run";
    } else if (code != CURLE_OK) {
        result.error = errorOf(code);
        // An oversized error page is still an error page.
        if (result.error == HttpError::TooLarge && result.status >= 400)
            result.error = HttpError::Status;
        // libcurl's detailed error buffer is preferred; its generic text for the code is the
        // fallback.
        result.message = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl().curl_easy_strerror(code));
    } else if (result.status < 200 || result.status >= 300) {
        result.error = HttpError::Status;
    } else if (result.contentLength >= 0 && result.bytes != result.contentLength) {
        result.error = HttpError::ShortBody;
        result.message =
            "received " + std::to_string(result.bytes) + " of " + std::to_string(result.contentLength) + " bytes";
    }
    // Fills the message for every Status outcome that lacks one, from whichever branch set it.
    if (result.error == HttpError::Status && result.message.empty())
        result.message = "HTTP status " + std::to_string(result.status);
    return result;
}

// The body is cleared first, and the sink never refuses, so only maxBytes limits its growth. On
// failure it may hold part of a 2xx body.
HttpResult HttpClient::get(const HttpRequest &request, std::string &body)
{
    body.clear();
    return perform(request, [&body](std::string_view block) {
        body.append(block);
        return true;
    });
}

bool isSchemeDowngrade(std::string_view from, std::string_view to)
{
    const auto isHttps = [](std::string_view url) {
        const size_t end = url.find("://");
        if (end == std::string_view::npos || end != 5)
            return false;
        constexpr std::string_view kHttps = "https";
        for (size_t i = 0; i < kHttps.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i])
                return false;
        return true;
    };
    // Any step from https to a non-https URL is a downgrade, whatever the target scheme; from http
    // nothing is.
    return isHttps(from) && !isHttps(to);
}

const char *httpErrorName(HttpError error)
{
    switch (error) {
    case HttpError::None: return "none";
    case HttpError::BadUrl: return "bad URL";
    case HttpError::UnsupportedScheme: return "unsupported scheme";
    case HttpError::Resolve: return "name not resolved";
    case HttpError::Connect: return "cannot connect";
    case HttpError::Tls: return "TLS failure";
    case HttpError::Timeout: return "timeout";
    case HttpError::TooManyRedirects: return "too many redirects";
    case HttpError::InternalTarget: return "internal target";
    case HttpError::Downgrade: return "https downgrade";
    case HttpError::Status: return "status";
    case HttpError::TooLarge: return "too large";
    case HttpError::ShortBody: return "short body";
    case HttpError::Sink: return "not stored";
    case HttpError::Aborted: return "aborted";
    case HttpError::Network: return "network";
    }
    // Reached only for a value outside the enumerators, since every HttpError case returns above.
    return "unknown";
}

} // namespace platform

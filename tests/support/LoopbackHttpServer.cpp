// Loopback HTTP server for tests; see LoopbackHttpServer.h. Plain POSIX sockets with one
// thread per connection: a stalled answer must not hold up the next request.
#include "tests/support/LoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// readRequest gives up once the collected head is larger than this; the check comes before each
// read, so a head can overrun it by up to one 4096-byte read.
constexpr size_t kMaxHead = 64 * 1024;
// A Content-Length above 16 MiB is refused without reading the body.
constexpr size_t kMaxBody = 16 * 1024 * 1024;
// Limits each wait for request bytes, and each wait for the socket to take more output.
constexpr int kReadTimeoutMs = 10000;
// A stalled answer waits for the client to leave, but not for ever.
constexpr int kStallLimitMs = 60000;

// Compares header names case-insensitively; the unsigned char cast keeps tolower defined for bytes
// above 127.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs from both ends, and also a trailing CR.
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Any status not listed gets the phrase "Status"; the number in the status line is unaffected.
const char *reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The path of a request target: "/a?b" gives "/a", "http://host:1/a" gives "/a".
std::string pathOf(const std::string &target)
{
    std::string path = target;
    if (const size_t scheme = path.find("://"); scheme != std::string::npos && path.front() != '/') {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string("/") : path.substr(slash);
    }
    // Cuts at the first '?' or '#': "/a?b#c" gives "/a".
    if (const size_t query = path.find_first_of("?#"); query != std::string::npos)
        path.resize(query);
    return path;
}

} // namespace

// The first header whose name matches case-insensitively wins; a missing header and an empty value
// both give "".
std::string LoopbackHttpRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers)
        if (sameText(key, name))
            return value;
    return {};
}

LoopbackHttpServer::LoopbackHttpServer()
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_wake < 0 || m_listener < 0)
        throw std::runtime_error("loopback HTTP server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error(std::string("loopback HTTP server: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, after m_port is known.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// Nothing reads the eventfd after the write, so it stays readable and wakes every current and
// later poll. The accept thread is joined first so no new connection threads appear.
LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stopping.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_connectionThreads);
    }
    for (std::thread &thread : threads)
        thread.join();
    ::close(m_listener);
    ::close(m_wake);
}

std::string LoopbackHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

// Replaces any earlier response for the same path; it is matched exactly against the request path,
// with the query already cut off.
void LoopbackHttpServer::serve(const std::string &path, LoopbackHttpResponse response)
{
    std::lock_guard lock(m_mutex);
    m_responses[path] = std::move(response);
}

void LoopbackHttpServer::redirect(const std::string &path, const std::string &target, int status)
{
    LoopbackHttpResponse response;
    response.status = status;
    response.headers.emplace_back("Location", target);
    response.body = "moved";
    serve(path, std::move(response));
}

void LoopbackHttpServer::remove(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    m_responses.erase(path);
}

// Returns a copy, so the caller can read it while connection threads keep appending.
std::vector<LoopbackHttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Counts by path, so requests differing only in their query count together.
int LoopbackHttpServer::requestCount(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                          [&](const LoopbackHttpRequest &r) { return r.path == path; }));
}

void LoopbackHttpServer::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // There is no timeout, so only a connection or the wake ends the wait.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake wins over a waiting connection, which is then never accepted.
        if (fds[1].revents || m_stopping.load())
            return;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Counted before the thread starts and uncounted only after the thread closes the socket.
        ++m_openConnections;
        std::lock_guard lock(m_mutex);
        // The thread owns the socket and closes it after handling.
        m_connectionThreads.emplace_back([this, socket] {
            handleConnection(socket);
            ::close(socket);
            --m_openConnections;
        });
    }
}

void LoopbackHttpServer::handleConnection(int socket)
{
    LoopbackHttpRequest request;
    const bool complete = readRequest(socket, request);
    LoopbackHttpResponse response;
    {
        std::lock_guard lock(m_mutex);
        // method is set only once the request line parses, so a request cut off in its body, or
        // with an oversized body, is still recorded; a bad head is not.
        if (!request.method.empty())
            m_requests.push_back(request);
        // An incomplete request gets no answer; the thread just closes the socket.
        if (!complete)
            return;
        if (const auto found = m_responses.find(request.path); found != m_responses.end()) {
            // Copied under the lock, so a serve or remove while the answer is being sent does not
            // affect it.
            response = found->second;
        } else {
            response.status = 404;
            response.body = "<html><body>404 Not Found</body></html>";
        }
    }
    // HEAD gets the headers only, including the Content-Length of the full body.
    answer(socket, response, request.method == "HEAD");
    // Let the client read everything before the close; a reset could cut the tail off.
    ::shutdown(socket, SHUT_WR);
    // After the write side closes, this waits up to 1 s for the client to close its side.
    pause(socket, 1000, true);
}

bool LoopbackHttpServer::readRequest(int socket, LoopbackHttpRequest &request)
{
    std::string data;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    while (headEnd == std::string::npos) {
        if (data.size() > kMaxHead || !pause(socket, kReadTimeoutMs, false))
            return false;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        // Not HTTP (a TLS handshake, say): close at once, as a plain server would answer.
        if (!std::isupper(static_cast<unsigned char>(data.front())))
            return false;
        headEnd = data.find("\r\n\r\n");
    }
    const std::string head = data.substr(0, headEnd);
    // rest may already hold the start of the body.
    std::string rest = data.substr(headEnd + 4);

    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t first = requestLine.find(' ');
    // If there is no first space, find(' ', npos) also gives npos, and the request is refused.
    const size_t second = requestLine.find(' ', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    request.method = requestLine.substr(0, first);
    request.target = requestLine.substr(first + 1, second - first - 1);
    request.version = requestLine.substr(second + 1);
    request.path = pathOf(request.target);
    // Lines without a colon are skipped.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if (const size_t colon = line.find(':'); colon != std::string::npos)
            request.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    const std::string lengthText = request.header("Content-Length");
    // The body length comes only from Content-Length: a missing or non-numeric value gives an
    // empty body.
    const size_t length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
    if (length > kMaxBody)
        return false;
    while (rest.size() < length) {
        if (!pause(socket, kReadTimeoutMs, false))
            return false;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        rest.append(buffer, static_cast<size_t>(n));
    }
    // Bytes beyond Content-Length are dropped.
    request.body = rest.substr(0, length);
    return true;
}

void LoopbackHttpServer::answer(int socket, const LoopbackHttpResponse &response, bool headOnly)
{
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // A generatedLength of 0 or more means the body is produced by repeating response.body instead
    // of sending it once.
    const int64_t bodyLength =
        response.generatedLength >= 0 ? response.generatedLength : static_cast<int64_t>(response.body.size());
    if (response.sendContentLength) {
        // announcedLength can make the header claim a length other than what is actually sent.
        const int64_t length = response.announcedLength >= 0 ? response.announcedLength : bodyLength;
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    // Every answer closes the connection, so each connection carries one request.
    head += "Connection: close\r\n\r\n";
    if (!sendAll(socket, head) || headOnly)
        return;
    if (response.generatedLength >= 0) {
        // Repeats the unit until the block holds at least 65536 bytes: body "abc" gives 21846
        // copies, 65538 bytes. With generatedLength 100000, the loop then sends 65538 bytes and
        // then 34462.
        const std::string unit = response.body.empty() ? std::string("x") : response.body;
        std::string block;
        while (block.size() < 65536)
            block += unit;
        for (int64_t sent = 0; sent < response.generatedLength;) {
            // Each block starts where the repetition left off.
            const size_t offset = static_cast<size_t>(sent % static_cast<int64_t>(unit.size()));
            const size_t size = static_cast<size_t>(
                std::min<int64_t>(response.generatedLength - sent, static_cast<int64_t>(block.size() - offset)));
            if (!sendAll(socket, std::string_view(block).substr(offset, size)))
                return;
            sent += static_cast<int64_t>(size);
            // m_bodyBytesSent adds up the body bytes sent over all connections.
            m_bodyBytesSent += static_cast<int64_t>(size);
        }
        return;
    }

    std::string_view body = response.body;
    bool stalls = false;
    // Only a stallAfter shorter than the body cuts it; Content-Length still announces the whole
    // body, and the connection is then held open.
    if (response.stallAfter && *response.stallAfter < body.size()) {
        body = body.substr(0, *response.stallAfter);
        stalls = true;
    }
    // A chunkSize of 0 sends the body in one piece. For example, a 10-byte body with chunkSize 4
    // goes out as 4, 4 and 2 bytes, with the delay before the second and third pieces.
    const size_t piece = response.chunkSize > 0 ? response.chunkSize : std::max<size_t>(body.size(), 1);
    for (size_t sent = 0; sent < body.size(); sent += piece) {
        // The delay ends the answer early if the client leaves.
        if (sent > 0 && response.chunkDelayMs > 0 && !pause(socket, response.chunkDelayMs, true))
            return;
        if (!sendAll(socket, body.substr(sent, piece)))
            return;
        // The last piece may be shorter than piece, so its real size is counted.
        m_bodyBytesSent += static_cast<int64_t>(body.substr(sent, piece).size());
    }
    if (stalls)
        pause(socket, kStallLimitMs, true);
}

bool LoopbackHttpServer::sendAll(int socket, std::string_view data)
{
    while (!data.empty()) {
        pollfd fds[2] = {{socket, POLLOUT, 0}, {m_wake, POLLIN, 0}};
        // Waits up to kReadTimeoutMs for room to write; a timeout, the wake or stopping gives
        // false.
        if (::poll(fds, 2, kReadTimeoutMs) <= 0 || fds[1].revents || m_stopping.load())
            return false;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps a partial
        // write from blocking.
        const ssize_t n = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Waits up to milliseconds. With untilClientLeaves the wait ends early when the client
// closes its side (answer: false); otherwise it ends as soon as there is something to
// read (answer: true). The server stopping always ends it with false.
bool LoopbackHttpServer::pause(int socket, int milliseconds, bool untilClientLeaves)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // When time runs out, a wait for the client to leave counts as a success, while a wait for
        // data counts as a failure.
        if (left.count() <= 0)
            return untilClientLeaves;
        pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents || m_stopping.load())
            return false;
        // Nothing was ready, so the loop goes round again and checks the deadline.
        if (ready == 0)
            continue;
        if (!untilClientLeaves)
            return true;
        // Drain what the client still sends; end of stream or an error means it left.
        char buffer[1024];
        // Reads without blocking; EAGAIN means nothing is there yet, so the wait goes on.
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
    }
}

// For its lifetime, removes every proxy variable, in both cases, so HTTP clients reach the
// loopback server directly. It saves each value, or the fact that it was unset.
DirectConnection::DirectConnection()
{
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        const char *value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
}

// Puts back each saved value, and unsets the variables that had none.
DirectConnection::~DirectConnection()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

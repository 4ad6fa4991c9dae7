// POSIX socket class of the media link.
#include "voice/net/Socket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Translates a POSIX errno into the library's error codes. ECONNREFUSED on a UDP socket is
// reported as a reset rather than a refusal, and any errno not listed here becomes unaErrOther.
int unaSocketErrorFromErrno(int err, bool connectedUdp)
{
    switch (err) {
    case ECONNABORTED: return unaErrConnAborted;
    case ECONNRESET: return unaErrConnReset;
    case ECONNREFUSED: return connectedUdp ? unaErrConnReset : unaErrConnRefused;
    case EHOSTDOWN: return unaErrHostDown;
    case EFAULT: return unaErrBadAddress;
    case ENOTSOCK:
    case EBADF: return unaErrNotSocket;
    case ENETDOWN: return unaErrNetDown;
    case ENETUNREACH: return unaErrNetUnreachable;
    case ENETRESET: return unaErrNetReset;
    case EPIPE:
    case ESHUTDOWN: return unaErrShutdown;
    case ETIMEDOUT: return unaErrTimedOut;
    default: return unaErrOther;
    }
}

std::optional<timeval> unaReadinessTimeval(int ms)
{
    // A negative wait means "no limit" and gives no timeval; socketPollMs turns that into -1,
    // which poll takes as an unbounded wait.
    if (ms < 0)
        return std::nullopt;
    timeval tv{};
    tv.tv_sec = ms / 1024;
    tv.tv_usec = std::min<long>(static_cast<long>(ms % 1024) * 1024, 999999);
    return tv;
}

namespace {
// The function-local static is built on first use, so acquire, release and users can run from any
// thread at any time.
std::mutex &unaWsaCountLock()
{
    static std::mutex lock; // exists for the whole run of the program
    return lock;
}
// The number of outstanding acquire calls; release never takes it below zero, so an extra release
// is ignored.
int g_unaWsaUsers = 0;

int socketPollMs(int ms)
{
    const auto tv = unaReadinessTimeval(ms);
    if (!tv)
        return -1;
    return static_cast<int>(tv->tv_sec * 1000 + tv->tv_usec / 1000);
}
} // namespace

void unaWSA::acquire()
{
    std::lock_guard<std::mutex> guard(unaWsaCountLock());
    ++g_unaWsaUsers;
}

void unaWSA::release()
{
    std::lock_guard<std::mutex> guard(unaWsaCountLock());
    if (g_unaWsaUsers > 0)
        --g_unaWsaUsers;
}

int unaWSA::users()
{
    std::lock_guard<std::mutex> guard(unaWsaCountLock());
    return g_unaWsaUsers;
}

// Reports success only while at least one user holds an acquire; with none it gives
// unaErrSysNotReady.
int unaWSA::startupResult() { return users() > 0 ? 0 : unaErrSysNotReady; }

uint32_t unaWSA::iMaxUdpDg() { return users() > 0 ? kMaxUdpDg : 0; }

// A single process-wide lock; resolve waits up to 5000 ms for it, so only one name lookup runs at
// a time.
TimedLock &unaWSA::lookupLock()
{
    static TimedLock lock;
    return lock;
}

unaResolver unaDefaultResolver()
{
    // Looks up IPv4 addresses only and returns the first one in the list; a failed lookup or an
    // empty list gives no address.
    return [](const std::string &host) -> std::optional<in_addr_t> {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo *list = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
            return std::nullopt;
        const in_addr_t addr = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(list);
        return addr;
    };
}

unaSocket::unaSocket(int type, int protocol) : m_type(type), m_protocol(protocol) {}

unaSocket::~unaSocket() { close(); }

unaTcpSocket::unaTcpSocket() : unaSocket(SOCK_STREAM, 6) {}

unaUdpSocket::unaUdpSocket() : unaSocket(SOCK_DGRAM, 17) {}

bool unaSocket::setPort(const std::string &text)
{
    // Accepts 1 to 5 ASCII digits, so "80" and "0" pass while " 80", "+80" and "" fail; the length
    // check keeps stoi inside int range, and "65536" is then rejected by the bound below.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    const int value = std::stoi(text);
    if (value > 65535)
        return false;
    m_port = static_cast<uint16_t>(value);
    return true;
}

// Reads the descriptor under the lock that close uses; after a close it returns -1, which every
// caller treats as "no socket".
int unaSocket::handle() const
{
    std::lock_guard<std::mutex> guard(m_fdLock);
    return m_fd;
}

int unaSocket::resolve(sockaddr_in &out)
{
    std::string host = m_host;
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    host.erase(host.begin(), std::find_if(host.begin(), host.end(), notSpace));
    host.erase(std::find_if(host.rbegin(), host.rend(), notSpace).base(), host.end());
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(m_port);
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1 && parsed.s_addr != 0) {
        out.sin_addr = parsed;
        return 0;
    }
    TimedLockGuard lock(unaWSA::lookupLock(), 5000);
    if (!lock)
        return unaErrHostNotFound;
    // An injected resolver takes precedence; without one the getaddrinfo-based default is used.
    const unaResolver resolver = m_resolver ? m_resolver : unaDefaultResolver();
    const auto addr = resolver(host);
    if (!addr)
        return unaErrHostNotFound;
    out.sin_addr.s_addr = *addr;
    return 0;
}

int unaSocket::connect(int timeoutMs, const std::function<bool()> &stopRequested)
{
    sockaddr_in remote{};
    // The name is resolved before any socket is made, so an unknown host leaves the current handle
    // untouched.
    if (const int rc = resolve(remote))
        return rc;
    const int fd = ::socket(AF_INET, m_type | SOCK_CLOEXEC | SOCK_NONBLOCK, m_protocol);
    if (fd < 0)
        return unaSocketErrorFromErrno(errno, false);
    {
        std::lock_guard<std::mutex> guard(m_fdLock);
        // A new connect replaces any earlier descriptor, closing the old one under the same lock.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Binding to the local address is a wish: its failure does not stop the connect.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // A bind address that is not dotted IPv4 falls back to any local address; the zeroed port lets
    // the system choose one.
    if (inet_pton(AF_INET, m_bindTo.c_str(), &local.sin_addr) != 1)
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    (void)::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    // Protocol 6 is the one unaTcpSocket passes; Nagle is turned off so short media packets are
    // not held back.
    if (m_protocol == 6) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        if (errno != EINPROGRESS)
            return unaSocketErrorFromErrno(errno, false);
        // Wait in short slices so that a close is never held up by a hanging connect.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Each pass polls for at most 20 ms, so stopRequested is checked roughly every 20 ms and
        // the deadline is overshot by no more than that.
        for (;;) {
            if (stopRequested && stopRequested())
                return unaErrConnAborted;
            if (std::chrono::steady_clock::now() >= deadline)
                return unaErrTimedOut;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready < 0 && errno != EINTR)
                return unaSocketErrorFromErrno(errno, false);
            if (ready > 0)
                break;
        }
        // Writability alone does not mean success; SO_ERROR tells whether the handshake completed.
        // A reset at this stage is reported as a refusal.
        const int err = pendingError();
        if (err)
            return err == unaErrConnReset ? unaErrConnRefused : err;
    }
    return 0;
}

int unaSocket::pendingError()
{
    const int fd = handle();
    if (fd < 0)
        return unaErrNotSocket;
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call returns 0 until a new error arrives.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return unaSocketErrorFromErrno(errno, isUdp());
    return err ? unaSocketErrorFromErrno(err, isUdp()) : 0;
}

int unaSocket::send(const uint8_t *data, size_t len)
{
    const int fd = handle();
    if (fd < 0)
        return unaErrNotSocket;
    size_t done = 0;
    // The loop runs until all len bytes are out. A zero-length send still makes exactly one call,
    // which for UDP sends an empty datagram.
    while (done < len || (len == 0 && done == 0)) {
        const ssize_t n = ::send(fd, data + done, len - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A stream packet goes out whole or the link is broken. A packet none of
                // which went out is dropped after a short stall and the stream stays
                // intact; once part of it is out, the rest waits longer, and a peer that
                // still takes nothing gets the link shut rather than a torn packet.
                pollfd p{fd, POLLOUT, 0};
                const int stallMs = done == 0 ? kSendStallMs : kPartSendStallMs;
                if (::poll(&p, 1, stallMs) <= 0) {
                    if (done > 0 && !isUdp())
                        ::shutdown(fd, SHUT_RDWR);
                    return unaErrTimedOut;
                }
                continue;
            }
            return unaSocketErrorFromErrno(errno, isUdp());
        }
        done += static_cast<size_t>(n);
        if (len == 0)
            break;
    }
    return 0;
}

// Returns the byte count (0 on TCP means the peer closed), -2 when nothing can be read right now,
// or -1 with *error set.
int unaSocket::receive(uint8_t *buffer, size_t len, int *error)
{
    const int fd = handle();
    if (fd < 0) {
        *error = unaErrNotSocket;
        return -1;
    }
    const ssize_t n = ::recv(fd, buffer, len, MSG_DONTWAIT);
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return -2;
    *error = unaSocketErrorFromErrno(errno, isUdp());
    // A reset TCP link is closed here, so later calls on it report unaErrNotSocket instead of
    // retrying on a dead descriptor.
    if (*error == unaErrConnReset && !isUdp())
        close();
    return -1;
}

// Returns 1 when readable, 0 on timeout or an interrupted wait, and -1 when there is no socket or
// poll failed.
int unaSocket::waitReadable(int ms)
{
    const int fd = handle();
    if (fd < 0)
        return -1;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, socketPollMs(ms));
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    return rc > 0 ? 1 : 0;
}

int unaSocket::setOption(int level, int name, int value)
{
    const int fd = handle();
    return fd >= 0 && ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

// Returns -1 both on failure and when the option's value really is -1; callers cannot tell these
// apart.
int unaSocket::getOption(int level, int name)
{
    const int fd = handle();
    int value = -1;
    socklen_t len = sizeof value;
    if (fd < 0 || ::getsockopt(fd, level, name, &value, &len) != 0)
        return -1;
    return value;
}

void unaSocket::close()
{
    // The handle is cleared under the lock, so the descriptor is closed exactly once.
    int fd;
    {
        std::lock_guard<std::mutex> guard(m_fdLock);
        fd = m_fd;
        m_fd = -1;
    }
    // A handle that is already -1 is skipped, so repeated calls and the destructor's call do
    // nothing.
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

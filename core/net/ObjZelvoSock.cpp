// Server connection and its worker thread; see ObjZelvoSock.h.
#include "core/net/ObjZelvoSock.h"

#include "core/runtime/ThreadEventData.h"
#include "platform/HostLookup.h"

#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Lines the main thread has not handled yet; beyond this the worker stops reading and
// TCP slows the server down, as a reader that waited for each line would.
constexpr size_t kMaxPendingBytes = size_t(8) << 20;
// The longest the main thread handles received lines in one go, and the pause after
// which it starts a new slice.
constexpr auto kDrainSlice = std::chrono::milliseconds(TObjZelvoSock::kDrainSliceMs);
constexpr auto kDrainPause = std::chrono::milliseconds(5);
// The main thread's slice: notices handed over back to back (one round of posted events)
// share it, whichever socket they are for.
Clock::time_point g_sliceStart;
Clock::time_point g_lastDrainEnd;
// What we wrote and the kernel would not take yet; more means the server stopped reading.
constexpr size_t kMaxPendingOutput = size_t(16) << 20;

struct Target {
    sockaddr_storage address{};
    socklen_t length = 0;
};

std::vector<Target> targetsOf(const platform::HostLookupResult &result, int port)
{
    std::vector<Target> targets;
    for (platform::SocketAddress address : result.addresses) {
        address.setPort(static_cast<uint16_t>(port));
        Target target;
        std::memcpy(&target.address, &address.storage, address.length);
        target.length = address.length;
        targets.push_back(target);
    }
    return targets;
}

} // namespace

SockError SockErrorFromErrno(int error)
{
    switch (error) {
    case 0: return SockError::None;
    case ECONNREFUSED: return SockError::Refused;
    case ETIMEDOUT: return SockError::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL: return SockError::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return SockError::Reset;
    default: return SockError::Other;
    }
}

// One connection attempt and, once it succeeded, the connection. The main thread makes
// it and destroys it after joining the worker; in between the two threads share it.
struct TObjZelvoSock::Link {
    uint64_t generation = 0;
    std::vector<Target> targets;
    Clock::time_point deadline;

    std::mutex mutex;
    std::condition_variable room;           // pendingBytes fell, or the worker's stop was asked (under mutex)
    int fd = -1;                            // under mutex; set by the worker once connected
    std::string out;                        // under mutex
    size_t pendingBytes = 0;                // under mutex
    SockError writeError = SockError::None; // under mutex

    ~Link()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct TObjZelvoSock::Notice {
    enum class Kind { Connected, Failed, Line, Ended };
    Kind kind;
    uint64_t generation;
    SockError error = SockError::None;
    std::string line;
};

TObjZelvoSock::TObjZelvoSock(Scheduler &scheduler)
    : m_receiver(std::make_unique<ThreadEventReceiver>()),
      m_resolveTimeout(scheduler.singleShotTimer([this] { OnResolveTimeout(); }))
{}

TObjZelvoSock::~TObjZelvoSock()
{
    CloseLink();
    m_receiver.reset();
}

void TObjZelvoSock::Connect(const std::string &host, int port, int fallbackPort)
{
    CloseLink();
    m_host = host;
    m_port = port;
    m_fallbackPort = fallbackPort;
    m_lastError = SockError::None;
    const uint64_t generation = ++m_generation;
    m_phase = Phase::Resolving;
    if (!PostState(TCommState::csResolving))
        return;
    if (host.empty() || port < 1 || port > 65535) {
        AttemptFailed(SockError::HostNotFound);
        return;
    }
    // One time-out covers resolving and connecting, so a slow name server cannot stretch it.
    m_resolveTimeout->start(m_connectTimeoutMs);
    m_lookupId = platform::HostLookup::lookup(host, m_receiver.get(), [this, generation](const auto &result) {
        OnResolved(generation, result);
    });
}

void TObjZelvoSock::OnResolved(uint64_t generation, const platform::HostLookupResult &result)
{
    if (generation != m_generation || m_phase != Phase::Resolving)
        return;
    m_lookupId = -1;
    m_resolveTimeout->stop();
    std::vector<Target> targets = targetsOf(result, m_port);
    if (targets.empty()) {
        AttemptFailed(SockError::HostNotFound);
        return;
    }
    m_phase = Phase::Connecting;
    if (!PostState(TCommState::csConnecting))
        return;

    auto link = std::make_unique<Link>();
    link->generation = generation;
    link->targets = std::move(targets);
    // What is left of the attempt's time after resolving.
    link->deadline = Clock::now() + std::chrono::milliseconds(m_connectTimeoutMs);
    Link &shared = *link;
    m_link = std::move(link);
    if (!m_worker.start([this, &shared] { RunWorker(shared); })) {
        m_link.reset();
        AttemptFailed(SockError::Other);
    }
}

void TObjZelvoSock::OnResolveTimeout()
{
    if (m_phase != Phase::Resolving)
        return;
    if (m_lookupId >= 0)
        platform::HostLookup::abort(m_lookupId);
    m_lookupId = -1;
    AttemptFailed(SockError::TimedOut);
}

bool TObjZelvoSock::Disconnect(bool stop)
{
    // Each connection has its own worker, so a redirect (stop false) has nothing to keep.
    (void)stop;
    if (m_phase == Phase::Idle)
        return false;
    if (!PostState(TCommState::csDisconnecting))
        return true;
    CloseLink();
    PostState(TCommState::csClosed);
    return true;
}

void TObjZelvoSock::WriteLine(const std::string &text)
{
    if (m_phase != Phase::Connected || !m_link)
        return;
    Link &link = *m_link;
    std::string data = text + "\r\n";
    {
        std::lock_guard lock(link.mutex);
        if (link.fd < 0 || link.writeError != SockError::None)
            return;
        // Straight to the kernel when nothing waits before it; what it will not take now
        // goes to the worker, which writes it when the socket has room.
        if (link.out.empty()) {
            size_t sent = 0;
            while (sent < data.size()) {
                const ssize_t n = ::send(link.fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    break;
                } else {
                    // The worker sees the shutdown, ends, and "csClosed" follows.
                    link.writeError = SockErrorFromErrno(n < 0 ? errno : EPIPE);
                    ::shutdown(link.fd, SHUT_RDWR);
                    return;
                }
            }
            data.erase(0, sent);
            if (data.empty())
                return;
        }
        if (link.out.size() + data.size() > kMaxPendingOutput) {
            // Dropping part of a line would garble the stream: end the connection instead.
            link.writeError = SockError::SendBufferFull;
            ::shutdown(link.fd, SHUT_RDWR);
            return;
        }
        link.out += data;
    }
    m_worker.wake();
}

void TObjZelvoSock::RunWorker(Link &link)
{
    const auto post = [&](Notice::Kind kind, SockError error = SockError::None, std::string line = {}) {
        m_worker.post([this, notice = Notice{kind, link.generation, error, std::move(line)}]() mutable {
            Receive(std::move(notice));
        });
    };

    // Connect: each address in turn until one answers or the time is up; the wake
    // descriptor lets Disconnect abort the wait at once.
    int fd = -1;
    SockError error = SockError::HostNotFound;
    for (const Target &target : link.targets) {
        const int s = ::socket(target.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            error = SockErrorFromErrno(errno);
            continue;
        }
        if (::connect(s, reinterpret_cast<const sockaddr *>(&target.address), target.length) != 0) {
            if (errno != EINPROGRESS) {
                error = SockErrorFromErrno(errno);
                ::close(s);
                continue;
            }
            bool writable = false;
            SockError waitError = SockError::TimedOut;
            while (!writable) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(link.deadline - Clock::now()).count();
                if (left <= 0)
                    break;
                pollfd connected{s, POLLOUT, 0};
                const int ready = m_worker.waitFor(&connected, 1, static_cast<int>(std::min<long long>(left, 60000)));
                if (m_worker.stopRequested()) {
                    ::close(s);
                    return;
                }
                if (ready < 0) {
                    waitError = SockErrorFromErrno(errno);
                    break;
                }
                writable = ready > 0 && connected.revents != 0;
            }
            if (!writable) {
                error = waitError;
                ::close(s);
                break;
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
                soError = errno;
            if (soError != 0) {
                error = SockErrorFromErrno(soError);
                ::close(s);
                continue;
            }
        }
        fd = s;
        break;
    }
    if (fd < 0) {
        if (!m_worker.stopRequested())
            post(Notice::Kind::Failed, error);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        std::lock_guard lock(link.mutex);
        link.fd = fd;
    }
    post(Notice::Kind::Connected);

    // Read: cut the stream at line feeds. A lone LF is no line of its own: it stays in
    // front of the next one, whose parser skips it. Bytes after the last LF when the
    // connection ends are an unfinished line (a cut-off contact list, say) and are dropped.
    std::string line;
    std::vector<char> buffer(65536);
    const auto deliver = [&]() -> bool {
        {
            std::unique_lock lock(link.mutex);
            link.room.wait(lock, [&] { return m_worker.stopRequested() || link.pendingBytes < kMaxPendingBytes; });
            if (m_worker.stopRequested())
                return false;
            link.pendingBytes += line.size();
        }
        post(Notice::Kind::Line, SockError::None, std::move(line));
        line.clear();
        return true;
    };
    const auto end = [&](SockError why) {
        {
            std::lock_guard lock(link.mutex);
            if (link.writeError != SockError::None)
                why = link.writeError;
        }
        if (!m_worker.stopRequested())
            post(Notice::Kind::Ended, why);
    };

    for (;;) {
        bool wantOut;
        {
            std::lock_guard lock(link.mutex);
            wantOut = !link.out.empty();
        }
        // Nothing to read or write for a while is no reason to end: the wait is bounded
        // only so that it never depends on one wake-up.
        pollfd fds[1] = {{fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0}};
        const int ready = m_worker.waitFor(fds, 1, -1);
        if (m_worker.stopRequested())
            return;
        if (ready < 0)
            return end(SockErrorFromErrno(errno));
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(link.mutex);
            while (!link.out.empty()) {
                const ssize_t n = ::send(fd, link.out.data(), link.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    link.out.erase(0, static_cast<size_t>(n));
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                        link.writeError = SockErrorFromErrno(errno);
                        ::shutdown(fd, SHUT_RDWR);
                    }
                    break;
                }
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n == 0)
            return end(SockError::ClosedByPeer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return end(SockErrorFromErrno(errno));
        }
        const char *p = buffer.data();
        const char *const stop = p + n;
        while (p < stop) {
            const auto *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
            const char *const until = lf ? lf + 1 : stop;
            if (line.size() + static_cast<size_t>(until - p) > kMaxLineLength)
                return end(SockError::LineTooLong);
            line.append(p, until);
            p = until;
            if (lf && line != "\n" && !deliver())
                return;
        }
    }
}

void TObjZelvoSock::Receive(Notice notice)
{
    // Handled strictly one after the other, also if a line handler should spin the event
    // loop: notices arriving meanwhile wait their turn here.
    m_inbox.push_back(std::move(notice));
    if (m_draining || m_drainQueued)
        return;
    Drain();
}

void TObjZelvoSock::Drain()
{
    m_drainQueued = false;
    if (m_draining)
        return;
    m_draining = true;
    // A handler that raises must not leave the inbox blocked for good; what is left is
    // handled with the next notice.
    struct DrainEnd {
        bool &draining;
        ~DrainEnd() { draining = false; }
    } drainEnd{m_draining};
    // A flood of lines is handled in slices with a turn of the event loop between them,
    // so that the window keeps answering however much the server sends.
    if (const Clock::time_point now = Clock::now(); now - g_lastDrainEnd > kDrainPause)
        g_sliceStart = now;
    struct SliceEnd {
        ~SliceEnd() { g_lastDrainEnd = Clock::now(); }
    } sliceEnd;
    while (!m_inbox.empty()) {
        if (Clock::now() - g_sliceStart >= kDrainSlice) {
            m_drainQueued = true;
            // A timer, not a zero-delay call: that would run in the same round of posted
            // events as the notices still waiting, before any timer of the window.
            QTimer::singleShot(1, m_receiver.get(), [this] {
                g_lastDrainEnd = Clock::time_point(); // the event loop had its turn: a new slice
                Drain();
            });
            return;
        }
        Notice next = std::move(m_inbox.front());
        m_inbox.pop_front();
        Handle(next);
    }
}

void TObjZelvoSock::Handle(Notice &notice)
{
    if (notice.generation != m_generation || !m_link)
        return;
    switch (notice.kind) {
    case Notice::Kind::Connected:
        if (m_phase == Phase::Connecting) {
            m_phase = Phase::Connected;
            PostState(TCommState::csConnected);
        }
        break;
    case Notice::Kind::Failed:
        CloseLink();
        AttemptFailed(notice.error);
        break;
    case Notice::Kind::Line: {
        std::lock_guard lock(m_link->mutex);
        m_link->pendingBytes -= std::min(m_link->pendingBytes, notice.line.size());
    }
        m_link->room.notify_one();
        if (OnLine)
            OnLine(notice.line);
        break;
    case Notice::Kind::Ended:
        CloseLink();
        m_lastError = notice.error;
        PostState(TCommState::csClosed);
        break;
    }
}

void TObjZelvoSock::AttemptFailed(SockError error)
{
    m_lastError = error;
    m_phase = Phase::Idle;
    if (m_fallbackPort >= 0 && m_fallbackPort != m_port)
        Connect(m_host, m_fallbackPort, -1);
    else
        PostState(TCommState::csClosed);
}

void TObjZelvoSock::CloseLink()
{
    if (m_lookupId >= 0)
        platform::HostLookup::abort(m_lookupId);
    m_lookupId = -1;
    m_resolveTimeout->stop();
    if (m_link) {
        {
            // Under the mutex, so a worker about to wait for room sees it.
            std::lock_guard lock(m_link->mutex);
            m_worker.requestStop();
        }
        m_link->room.notify_all();
        m_worker.stop();
        m_link.reset();
    }
    m_phase = Phase::Idle;
    // Whatever the old worker posted and is still queued now belongs to no connection.
    ++m_generation;
}

bool TObjZelvoSock::PostState(TCommState state)
{
    const uint64_t generation = m_generation;
    if (m_comm)
        m_comm->PostNewState(state);
    return generation == m_generation;
}

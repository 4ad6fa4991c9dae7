// The voice-mail download client; see VoiceMailDownload.h.
#include "core/voicemail/VoiceMailDownload.h"

#include "core/runtime/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using VmClock = std::chrono::steady_clock;

class VmFd {
public:
    explicit VmFd(int fd = -1) : m_fd(fd) {}
    ~VmFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    VmFd(const VmFd &) = delete;
    VmFd &operator=(const VmFd &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

struct VmFailure {
    TVoiceMailDownload::Result result;
    std::string error;
};

// The pace of one download and every byte it has received so far.
struct VmPace {
    platform::TransferPace pace;
    int64_t received = 0;
};

// Waits for events on fd within timeoutMs, in the worker's stoppable slices, and, with a
// pace, never past its deadline nor through a stalled low-speed window.
bool vmWait(WorkerThread &worker, int fd, short events, int timeoutMs, std::string &error, VmPace *pace = nullptr)
{
    const auto deadline = VmClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (worker.stopRequested()) {
            error = "aborted";
            return false;
        }
        if (pace) {
            const platform::TransferPace::Verdict verdict = pace->pace.check(pace->received);
            if (verdict != platform::TransferPace::Verdict::Moving) {
                error = pace->pace.describe(verdict);
                return false;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - VmClock::now()).count();
        if (left <= 0) {
            error = "timed out";
            return false;
        }
        if (pace)
            left = std::min<decltype(left)>(left, pace->pace.msToNextCheck());
        pollfd pfd{fd, events, 0};
        const int ready = worker.waitFor(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        if (ready > 0)
            return true;
    }
}

// Reads exactly size bytes into buffer, each wait bounded by the idle time-out and the pace.
bool vmReadExact(WorkerThread &worker, int fd, uint8_t *buffer, size_t size, int idleMs, VmPace &pace,
                 std::string &error)
{
    size_t done = 0;
    while (done < size) {
        if (!vmWait(worker, fd, POLLIN, idleMs, error, &pace))
            return false;
        const ssize_t n = ::recv(fd, buffer + done, size - done, 0);
        if (n == 0) {
            error = "closed by the host";
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            error = std::string("recv: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
        pace.received += n;
    }
    return true;
}

// One host-name look-up on a thread of its own. The resolver cannot be interrupted, so a
// stopped download does not wait for it: the look-up thread owns a share of this record
// and frees a late answer itself.
struct VmLookup {
    decltype(TVoiceMailDownload::Options::resolve) resolve;
    std::string host;
    std::string service;
    int pipe[2] = {-1, -1}; // the look-up writes one byte when it is done
    std::atomic<bool> done{false};
    int rc = EAI_SYSTEM;
    addrinfo *result = nullptr;

    ~VmLookup()
    {
        if (result)
            ::freeaddrinfo(result);
        for (const int fd : pipe)
            if (fd >= 0)
                ::close(fd);
    }
};

// The addresses of host, or null with error set; waits in the worker's stoppable slices.
std::shared_ptr<VmLookup> vmResolve(WorkerThread &worker, const TVoiceMailDownload::Options &options,
                                    const std::string &host, int port, std::string &error)
{
    auto lookup = std::make_shared<VmLookup>();
    lookup->resolve = options.resolve ? options.resolve : &::getaddrinfo;
    lookup->host = host;
    lookup->service = std::to_string(port);
    if (::pipe2(lookup->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    try {
        std::thread([lookup] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            lookup->rc = lookup->resolve(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->result);
            lookup->done.store(true, std::memory_order_release);
            [[maybe_unused]] const ssize_t n = ::write(lookup->pipe[1], "x", 1);
        }).detach();
    } catch (const std::system_error &failure) {
        error = std::string("resolve: ") + failure.what();
        return nullptr;
    }
    const auto deadline = VmClock::now() + std::chrono::milliseconds(options.connectTimeoutMs);
    while (!lookup->done.load(std::memory_order_acquire)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - VmClock::now()).count();
        if (left <= 0 || !vmWait(worker, lookup->pipe[0], POLLIN, static_cast<int>(left), error))
            return nullptr;
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(lookup->pipe[0], &byte, 1);
    }
    if (lookup->rc != 0) {
        error = std::string("resolve: ") + ::gai_strerror(lookup->rc);
        return nullptr;
    }
    return lookup;
}

int vmConnect(WorkerThread &worker, const TVoiceMailDownload::Options &options, const std::string &host, int port,
              VmPace &pace, std::string &error)
{
    const int timeoutMs = options.connectTimeoutMs;
    const std::shared_ptr<VmLookup> lookup = vmResolve(worker, options, host, port, error);
    if (!lookup)
        return -1;
    addrinfo *found = lookup->result;
    error = "no address";
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        VmFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
        if (fd.get() < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                error = std::string("connect: ") + std::strerror(errno);
                continue;
            }
            if (!vmWait(worker, fd.get(), POLLOUT, timeoutMs, error, &pace))
                continue;
            int soError = 0;
            socklen_t length = sizeof soError;
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
                error = std::string("connect: ") + std::strerror(soError ? soError : errno);
                continue;
            }
        }
        return fd.release();
    }
    return -1;
}

} // namespace

std::array<uint8_t, 9> VoiceMailRequest(uint32_t numberHash, uint32_t secret)
{
    std::array<uint8_t, 9> request{};
    request[0] = 1;
    for (int i = 0; i < 4; ++i) {
        request[1 + i] = static_cast<uint8_t>(numberHash >> (24 - 8 * i));
        request[5 + i] = static_cast<uint8_t>(secret >> (24 - 8 * i));
    }
    return request;
}

bool IsSafeVoiceMailId(std::string_view id)
{
    if (id.empty() || id.size() > 128 || id.front() == '.')
        return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

TVoiceMailDownload::TVoiceMailDownload(Options options) : m_options(options), m_worker(std::make_unique<WorkerThread>())
{}

TVoiceMailDownload::~TVoiceMailDownload() { Abort(); }

bool TVoiceMailDownload::Start(const std::string &host, int port, uint32_t numberHash, uint32_t secret,
                               const std::string &target)
{
    if (m_busy || target.empty())
        return false;
    m_worker->join(); // the previous run has posted its end already
    const std::array<uint8_t, 9> request = VoiceMailRequest(numberHash, secret);
    if (!m_worker->start([this, host, port, request, target] { run(host, port, request, target); }))
        return false;
    m_busy = true;
    return true;
}

void TVoiceMailDownload::Abort()
{
    // Stopping joins the run, which removes its part file on the way out.
    m_worker->stop();
    m_busy = false;
}

void TVoiceMailDownload::run(std::string host, int port, std::array<uint8_t, 9> request, std::string target)
{
    WorkerThread &worker = *m_worker;
    const Options options = m_options;
    auto finish = [this, &worker](Result result, std::string error) {
        worker.post([this, result, error] {
            m_busy = false;
            if (OnDone)
                OnDone(result, error);
        });
    };
    VmPace pace{platform::TransferPace(options.limits)};
    std::string error;
    VmFd socket(vmConnect(worker, options, host, port, pace, error));
    if (socket.get() < 0) {
        finish(worker.stopRequested() ? Result::Aborted : Result::ConnectFailed, error);
        return;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        if (!vmWait(worker, socket.get(), POLLOUT, options.idleTimeoutMs, error, &pace)) {
            finish(Result::Failed, error);
            return;
        }
        const ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            finish(Result::Failed, std::string("send: ") + std::strerror(errno));
            return;
        }
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    std::array<uint8_t, 9> header{};
    if (!vmReadExact(worker, socket.get(), header.data(), header.size(), options.idleTimeoutMs, pace, error)) {
        finish(Result::Failed, error);
        return;
    }
    const uint32_t size =
        (uint32_t(header[5]) << 24) | (uint32_t(header[6]) << 16) | (uint32_t(header[7]) << 8) | uint32_t(header[8]);
    if (size == 0 || size > options.maxSize) {
        finish(Result::Failed, "announced size " + std::to_string(size) + " refused");
        return;
    }
    worker.post([this, size] {
        if (OnSize)
            OnSize(size);
    });
    const std::string part = target + ".part";
    VmFd file(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        finish(Result::Failed, std::string("open: ") + std::strerror(errno));
        return;
    }
    uint32_t received = 0;
    std::array<uint8_t, 16384> buffer{};
    bool ok = true;
    while (received < size) {
        const size_t want = std::min<size_t>(buffer.size(), size - received);
        if (!vmWait(worker, socket.get(), POLLIN, options.idleTimeoutMs, error, &pace)) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(socket.get(), buffer.data(), want, 0);
        if (n == 0) {
            error = "closed after " + std::to_string(received) + " of " + std::to_string(size) + " bytes";
            ok = false;
            break;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            error = std::string("recv: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (::write(file.get(), buffer.data(), static_cast<size_t>(n)) != n) {
            error = std::string("write: ") + std::strerror(errno);
            ok = false;
            break;
        }
        received += static_cast<uint32_t>(n);
        pace.received += n;
        worker.post([this, received] {
            if (OnProgress)
                OnProgress(received);
        });
    }
    if (ok && ::fsync(file.get()) != 0) {
        error = std::string("fsync: ") + std::strerror(errno);
        ok = false;
    }
    if (::close(file.release()) != 0 && ok) {
        error = std::string("close: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(part.c_str(), target.c_str()) != 0) {
        error = std::string("rename: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(part.c_str());
        finish(worker.stopRequested() ? Result::Aborted : Result::Failed, error);
        return;
    }
    finish(Result::Done, {});
}

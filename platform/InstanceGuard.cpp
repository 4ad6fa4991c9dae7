// Instance lock, hand-over message and its sending side; see InstanceGuard.h.
#include "platform/InstanceGuard.h"

#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes value as four bytes, lowest first: 0x01020304 becomes the bytes 04 03 02 01.
void appendU32(std::string &out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The inverse of appendU32. It reads the first four bytes and does no size check, so callers first
// make sure at least four are there.
uint32_t readU32(std::string_view bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return value;
}

// Fixes its end time when built, so every wait made with one Deadline shares a single time budget.
class Deadline {
public:
    explicit Deadline(int timeoutMs) : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    int remainingMs() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        // Clamped to 0 because poll takes a negative timeout as "wait forever"; once the time is
        // up, each later poll returns at once.
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

// Waits for events on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, const Deadline &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, deadline.remainingMs());
        // A signal breaks poll early. The loop asks again with the time that is left, not with the
        // full timeout.
        if (n < 0 && errno == EINTR)
            continue;
        // poll counts an fd whose revents holds POLLERR or POLLHUP, so true can also mean "error
        // ready". The send or recv that follows then reports it.
        return n > 0;
    }
}

// Closes the socket on each return path of sendHandOver, which has many early exits.
class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

} // namespace

// append(c_str()) stops at a text's first NUL, matching what the receiver can split. Example:
// {"a", "bc"} gives 02 00 00 00 'a' 00 'b' 'c' 00, nine bytes.
std::string encodeHandOverBlock(const std::vector<std::string> &arguments)
{
    std::string block;
    appendU32(block, static_cast<uint32_t>(arguments.size()));
    for (const std::string &argument : arguments) {
        block.append(argument.c_str());
        block.push_back('\0');
    }
    return block;
}

std::string encodeHandOverMessage(const std::vector<std::string> &arguments)
{
    const std::string block = encodeHandOverBlock(arguments);
    std::string message;
    // The header is always eight bytes, so one reserve covers the whole message.
    message.reserve(kHandOverHeaderSize + block.size());
    appendU32(message, kHandOverTag);
    appendU32(message, static_cast<uint32_t>(block.size()));
    message += block;
    return message;
}

std::optional<uint32_t> decodeHandOverHeader(std::string_view header)
{
    // Only the first eight bytes are read, so the header can be checked on a prefix before the
    // rest arrives.
    if (header.size() < kHandOverHeaderSize || readU32(header) != kHandOverTag)
        return std::nullopt;
    const uint32_t size = readU32(header.substr(4));
    // A block below four bytes cannot hold even the argument count.
    if (size < 4 || size > kMaxHandOverBlock)
        return std::nullopt;
    return size;
}

std::optional<std::vector<std::string>> decodeHandOverBlock(std::string_view block)
{
    if (block.size() < 4)
        return std::nullopt;
    const uint32_t count = readU32(block);
    block.remove_prefix(4);
    // Every text takes at least its NUL: a count larger than the bytes left is a lie,
    // found before anything is reserved for it.
    if (count > block.size())
        return std::nullopt;
    std::vector<std::string> arguments;
    arguments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t end = block.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        arguments.emplace_back(block.substr(0, end));
        block.remove_prefix(end + 1);
    }
    // Bytes after the last counted text make the block invalid. Only exactly what
    // encodeHandOverBlock produces is accepted.
    if (!block.empty())
        return std::nullopt;
    return arguments;
}

std::optional<std::vector<std::string>> decodeHandOverMessage(std::string_view message)
{
    const auto size = decodeHandOverHeader(message);
    // The subtraction cannot wrap, because a header was found only if the message has at least
    // eight bytes. Example: a 17-byte message is valid only when its header says 9.
    if (!size || message.size() - kHandOverHeaderSize != *size)
        return std::nullopt;
    return decodeHandOverBlock(message.substr(kHandOverHeaderSize));
}

std::string instanceLockPath()
{
    const std::string folder = runtimeDir();
    // runtimeDir() ends in "/", so appending the file name is enough.
    return folder.empty() ? std::string() : folder + "instance.lock";
}

std::string handOverSocketPath()
{
    const std::string folder = runtimeDir();
    return folder.empty() ? std::string() : folder + "instance.sock";
}

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock() { release(); }

// Calling it again while held is a no-op that reports Acquired. O_CLOEXEC keeps the lock from
// passing to programs this process starts; such a program could otherwise hold it after this
// process ends.
LockState InstanceLock::acquire()
{
    if (m_fd >= 0)
        return LockState::Acquired;
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return LockState::Failed;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return LockState::Acquired;
        }
        if (errno != EINTR)
            break;
    }
    // errno is saved first because close() may overwrite it.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? LockState::HeldByOther : LockState::Failed;
}

void InstanceLock::release()
{
    // Closing the descriptor is what drops the flock. Resetting to -1 makes a second release(), or
    // the destructor after it, do nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HandOverResult sendHandOver(const std::string &socketPath, const std::vector<std::string> &arguments, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its NUL, so a path exactly sizeof sun_path long is already
    // too long.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return HandOverResult::Failed;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    // Started before connect, so connecting, sending and waiting for the answer all count against
    // one timeoutMs.
    const Deadline deadline(timeoutMs);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOverResult::Failed;
    FdCloser closer(fd);

    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // ENOENT means no socket file. ECONNREFUSED means a socket file with nobody accepting, as
        // a crashed instance leaves behind. Both tell the caller no instance is listening.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return HandOverResult::NoListener;
        // A full backlog: the listener is there but busy; a Unix socket does not
        // connect in the background, so ask again until the time is up.
        if (errno != EAGAIN)
            return HandOverResult::Failed;
        if (deadline.remainingMs() == 0)
            return HandOverResult::TimedOut;
        // Retries every 10 ms; the deadline check just above ends the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The folder is private, but a listener of another user must not get the command line.
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    // SO_PEERCRED gives the credentials the listener had when it created its socket. The check
    // runs before any argument is sent.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::geteuid())
        return HandOverResult::Refused;

    const std::string message = encodeHandOverMessage(arguments);
    size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error instead of a SIGPIPE
        // that would end this process.
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline))
                return HandOverResult::TimedOut;
            continue;
        }
        // Covers n == 0 and every error other than EINTR and EAGAIN.
        return HandOverResult::Failed;
    }

    for (;;) {
        if (!waitFor(fd, POLLIN, deadline))
            return HandOverResult::TimedOut;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n == 1 && answer == kHandOverAnswer)
            return HandOverResult::Delivered;
        // Closing without a byte, any other byte, or a read error all count as Refused. Only the
        // exact answer byte counts as Delivered.
        return HandOverResult::Refused;
    }
}

} // namespace platform

// The listening end of the hand-over socket; see HandOverListener.h.
#include "platform/HandOverListener.h"

#include "platform/InstanceGuard.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Starts are rare; more peers at once than this are not starts of ours.
constexpr size_t kMaxConnections = 8;

} // namespace

// One accepted peer: it reads a header, then the block the header announces, and reports the
// result to the listener through finish exactly once. Its QObject parent is the listener, and the
// listener also tracks it in m_connections.
class HandOverListener::Connection : public QObject {
public:
    Connection(HandOverListener *listener, int fd, int timeoutMs)
        : QObject(listener), m_listener(listener), m_fd(fd), m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        m_timer.setSingleShot(true);
        // When the peer is still incomplete at the timeout, it is dropped without an answer.
        connect(&m_timer, &QTimer::timeout, this, [this] { m_listener->finish(this, std::nullopt); });
        m_timer.start(timeoutMs);
    }
    ~Connection() override { closeSocket(); }

    // This runs only after the message decoded, so the sender learns its command line was taken.
    // The send result is ignored because the socket closes right after.
    void answerAndClose()
    {
        const char answer = kHandOverAnswer;
        // One byte into an empty socket buffer never blocks.
        [[maybe_unused]] const ssize_t n = ::send(m_fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        closeSocket();
    }

    // This can be called repeatedly. The notifier and timer are stopped so that a connection
    // waiting for deleteLater gets no further signal.
    void closeSocket()
    {
        m_notifier.setEnabled(false);
        m_timer.stop();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    void readAvailable()
    {
        for (;;) {
            // Reads stop at the end of the header until it is decoded, and then at the end of the
            // block, so nothing past the message is consumed. Example: with a 10-byte block and
            // header + 4 bytes buffered, at most 6 bytes are asked for.
            const size_t wanted =
                (m_blockSize ? kHandOverHeaderSize + *m_blockSize : kHandOverHeaderSize) - m_buffer.size();
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, std::min(wanted, sizeof chunk), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            // A zero result means the peer closed; a negative one is any error other than EINTR or
            // EAGAIN.
            if (n <= 0) {
                // Closed or failed before the message was whole.
                m_listener->finish(this, std::nullopt);
                return;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
            // The buffer can be exactly header-sized only at this point, because the read size
            // above stops there.
            if (!m_blockSize && m_buffer.size() == kHandOverHeaderSize) {
                m_blockSize = decodeHandOverHeader(m_buffer);
                // A header that decodeHandOverHeader rejects ends the connection before any block
                // bytes are read.
                if (!m_blockSize) {
                    m_listener->finish(this, std::nullopt);
                    return;
                }
                m_buffer.reserve(kHandOverHeaderSize + *m_blockSize);
            }
            if (m_blockSize && m_buffer.size() == kHandOverHeaderSize + *m_blockSize) {
                m_listener->finish(this, decodeHandOverMessage(m_buffer));
                return;
            }
        }
    }

    HandOverListener *m_listener;
    int m_fd;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    std::string m_buffer;
    std::optional<uint32_t> m_blockSize;
};

HandOverListener::HandOverListener(Callback callback, QObject *parent)
    : QObject(parent), m_callback(std::move(callback))
{}

HandOverListener::~HandOverListener() { close(); }

bool HandOverListener::listen(const std::string &socketPath)
{
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, which the memcpy below copies.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    struct stat st;
    // lstat does not follow a link, so only a real socket at the name is unlinked.
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || ::unlink(socketPath.c_str()) != 0)
            return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(socketPath.c_str(), 0600);
    struct stat bound;
    // The bound socket's device and inode are remembered so that close unlinks only this socket
    // and not one that a later instance put there.
    if (::lstat(socketPath.c_str(), &bound) == 0) {
        m_device = bound.st_dev;
        m_inode = bound.st_ino;
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(socketPath.c_str());
        return false;
    }
    m_fd = fd;
    m_path = socketPath;
    // The notifier has no Qt parent; the unique_ptr owns it, and close resets it before the
    // descriptor goes.
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
    m_notifier = std::move(notifier);
    return true;
}

void HandOverListener::close()
{
    // The notifier goes first so that no activation arrives on a closed descriptor.
    m_notifier.reset();
    for (Connection *connection : m_connections)
        delete connection;
    m_connections.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // Another instance may have taken the name over since; its socket stays.
        struct stat st;
        if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlink(m_path.c_str());
        m_path.clear();
    }
}

void HandOverListener::acceptPending()
{
    for (;;) {
        // The listening socket is non-blocking, so this loop drains every queued peer and stops on
        // EAGAIN.
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // Only a peer whose credentials show this process's effective uid is kept.
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
        if (!sameUser || m_connections.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // The listener parents the connection and also lists it here; finish removes the entry.
        m_connections.push_back(new Connection(this, fd, m_peerTimeoutMs));
    }
}

void HandOverListener::finish(Connection *connection, std::optional<std::vector<std::string>> arguments)
{
    if (arguments)
        connection->answerAndClose();
    else
        connection->closeSocket();
    // The connection is unlisted first, so a later close does not delete it a second time.
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
    // finish runs inside the connection's own notifier or timer signal.
    connection->deleteLater();
    if (arguments && m_callback) {
        // The zero-delay timer runs the callback after this signal handler returns and the answer
        // has been sent. The callback may therefore call close safely.
        QTimer::singleShot(0, this, [this, args = std::move(*arguments)]() mutable { m_callback(std::move(args)); });
    }
}

} // namespace platform

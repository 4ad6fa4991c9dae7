// A listening TCP socket on the main loop; see TcpListener.h.
#include "platform/TcpListener.h"

#include "platform/TcpStream.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's queue of connections that have completed but not been accepted yet; listen() passes
// it on, and the kernel may lower it.
constexpr int kBacklog = 50;
// Out of descriptors or memory, a connection stays in the kernel's queue and the socket
// stays readable: accepting pauses this long instead of spinning.
constexpr int kExhaustedPauseMs = 100;

} // namespace

TcpListener::TcpListener(QObject *parent) : QObject(parent) {}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(const std::string &address, uint16_t port)
{
    // Any earlier socket is closed first, together with the connections it accepted and nobody
    // took, so a second listen() starts clean.
    close();
    m_errorText.clear();
    m_error = 0;
    const auto where = SocketAddress::fromText(address, port);
    if (!where) {
        m_errorText = "Not a numeric address: " + address;
        return false;
    }
    // fail reads errno when it runs, so every path into it must leave errno as the failing system
    // call set it.
    const auto fail = [&](const char *what) {
        m_error = errno;
        m_errorText = std::string(what) + " " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    };
    const int fd = ::socket(where->family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("Cannot open a socket for");
    // A port whose last connections linger in TIME_WAIT can be listened on again at once;
    // a port that another socket listens on still cannot.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where->storage), where->length) != 0
        || ::listen(fd, kBacklog) != 0) {
        // close() may change errno; saving and restoring it keeps the bind or listen error in
        // m_error and the text.
        const int error = errno;
        ::close(fd);
        errno = error;
        return fail("Cannot listen on");
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return fail("Cannot read the port of");
    }
    m_fd = fd;
    // With port 0 the kernel picks one and getsockname reports it; if that address cannot be
    // parsed, the port asked for is kept.
    m_port = SocketAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&bound), length).value_or(*where).port();
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpListener::acceptPending);
    return true;
}

void TcpListener::close()
{
    m_pending.clear();
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    // deleteLater rather than delete: close() may run from a newConnection handler, which is
    // called while this notifier's signal is still being delivered.
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_port = 0;
}

std::unique_ptr<TcpStream> TcpListener::nextPendingConnection()
{
    if (m_pending.empty())
        return nullptr;
    std::unique_ptr<TcpStream> stream = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    // Taking one frees a slot, so accepting from the kernel's queue goes on.
    if (m_notifier)
        m_notifier->setEnabled(true);
    return stream;
}

void TcpListener::acceptPending()
{
    bool accepted = false;
    while (m_fd >= 0 && m_pending.size() < static_cast<size_t>(m_maxPending)) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted, or the peer gave up before acceptance: try the next one.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting();
            // EAGAIN ends the loop too: the queue is empty and the notifier stays on for the next
            // arrival.
            break;
        }
        const auto address = SocketAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&peer), length);
        // A peer address that cannot be parsed: the connection is dropped, not queued.
        if (!address) {
            ::close(fd);
            continue;
        }
        m_pending.push_back(std::make_unique<TcpStream>(fd, *address));
        accepted = true;
    }
    // Full: the kernel's queue holds the rest until one is taken.
    if (m_notifier && m_pending.size() >= static_cast<size_t>(m_maxPending))
        m_notifier->setEnabled(false);
    // One signal per batch, so a handler should take connections until nextPendingConnection
    // returns null.
    if (accepted)
        emit newConnection();
}

void TcpListener::pauseAccepting()
{
    // Already off, because the pending list is full or a pause runs; this avoids stacking timers.
    if (!m_notifier || !m_notifier->isEnabled())
        return;
    m_notifier->setEnabled(false);
    // The notifier is the timer's context, so the callback is dropped once that notifier is
    // deleted. It stays off while the pending list is full; nextPendingConnection turns it back
    // on.
    QTimer::singleShot(kExhaustedPauseMs, m_notifier, [this] {
        if (m_pending.size() < static_cast<size_t>(m_maxPending))
            m_notifier->setEnabled(true);
    });
}

} // namespace platform

// A UDP socket on the main loop; see UdpSocket.h.
#include "platform/UdpSocket.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

UdpSocket::UdpSocket(QObject *parent) : QObject(parent) {}

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::bind(const SocketAddress &local)
{
    close();
    // No SO_REUSEADDR: a port that another socket has must count as taken.
    const int fd = ::socket(local.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local.storage), local.length) != 0) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    return adopt(fd);
}

bool UdpSocket::open(int family)
{
    close();
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    return adopt(fd);
}

bool UdpSocket::adopt(int fd)
{
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdpSocket::readyRead);
    return true;
}

void UdpSocket::close()
{
    if (m_fd < 0)
        return;
    // Off before the descriptor goes, and never deleted inside its own signal.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
}

uint16_t UdpSocket::localPort() const
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return 0;
    const auto address = SocketAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&bound), length);
    return address ? address->port() : 0;
}

bool UdpSocket::sendTo(std::string_view data, const SocketAddress &to)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    for (;;) {
        const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr *>(&to.storage), to.length);
        if (sent >= 0)
            return true;
        if (errno != EINTR) {
            m_error = errno;
            return false;
        }
    }
}

std::optional<UdpSocket::Datagram> UdpSocket::receive(size_t maxBytes)
{
    while (m_fd >= 0) {
        Datagram datagram;
        datagram.data.resize(maxBytes);
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC gives the datagram's real length, so a longer one is not taken for
        // its first bytes.
        const ssize_t n = ::recvfrom(m_fd, datagram.data.data(), maxBytes, MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN: nothing waits. Anything else (a port-unreachable report of an earlier
            // send, say) is taken with the call; a datagram behind it makes the socket
            // readable again.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_error = errno;
            return std::nullopt;
        }
        datagram.truncated = static_cast<size_t>(n) > maxBytes;
        datagram.data.resize(std::min(static_cast<size_t>(n), maxBytes));
        const auto sender = SocketAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&from), fromLength);
        if (!sender)
            continue;
        datagram.sender = *sender;
        return datagram;
    }
    return std::nullopt;
}

} // namespace platform

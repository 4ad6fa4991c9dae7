// A TCP connection on the main loop; see TcpStream.h.
#include "platform/TcpStream.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Read in one turn of the loop at most, so one busy peer cannot hold up the rest.
constexpr size_t kReadPerTurn = size_t(1) << 20;
// Consumed input is dropped from the buffer's front once it is this large.
constexpr size_t kCompactAfter = size_t(64) << 10;

} // namespace

TcpStream::TcpStream(int fd, const SocketAddress &peer, QObject *parent)
    : QObject(parent), m_fd(fd), m_peer(peer), m_readNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TcpStream::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TcpStream::onWritable);
}

TcpStream::~TcpStream() { closeSocket(); }

void TcpStream::setNoDelay(bool on)
{
    const int value = on ? 1 : 0;
    if (m_fd >= 0)
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void TcpStream::setReadBufferSize(size_t bytes)
{
    m_readLimit = bytes;
    resumeReading();
}

void TcpStream::setLineReadAhead(size_t bytes)
{
    m_lineReadAhead = bytes;
    resumeReading();
}

bool TcpStream::readAheadFull() const
{
    const size_t unread = bytesAvailable();
    if (m_readLimit > 0 && unread >= m_readLimit)
        return true;
    return m_lineReadAhead > 0 && unread >= m_lineReadAhead && canReadLine();
}

void TcpStream::resumeReading()
{
    if (m_fd < 0 || m_closeWhenSent || m_readEnded || m_readNotifier->isEnabled())
        return;
    if (!readAheadFull())
        m_readNotifier->setEnabled(true);
}

bool TcpStream::canReadLine() const { return std::memchr(m_in.data() + m_readPos, '\n', bytesAvailable()) != nullptr; }

std::string TcpStream::readLine(size_t maxBytes)
{
    const char *begin = m_in.data() + m_readPos;
    const size_t window = std::min(maxBytes, bytesAvailable());
    const auto *lf = static_cast<const char *>(std::memchr(begin, '\n', window));
    std::string line(begin, lf ? static_cast<size_t>(lf - begin) + 1 : window);
    consume(line.size());
    return line;
}

size_t TcpStream::read(char *data, size_t maxBytes)
{
    const size_t count = std::min(maxBytes, bytesAvailable());
    if (count > 0)
        std::memcpy(data, m_in.data() + m_readPos, count);
    consume(count);
    return count;
}

void TcpStream::consume(size_t count)
{
    m_readPos += count;
    if (m_readPos == m_in.size()) {
        m_in.clear();
        m_readPos = 0;
    } else if (m_readPos >= kCompactAfter && m_readPos >= m_in.size() / 2) {
        m_in.erase(0, m_readPos);
        m_readPos = 0;
    }
    resumeReading();
}

std::string TcpStream::readAll()
{
    std::string data = m_in.substr(m_readPos);
    m_in.clear();
    m_readPos = 0;
    resumeReading();
    return data;
}

bool TcpStream::write(std::string_view data)
{
    if (m_fd < 0 || m_closeWhenSent)
        return false;
    m_out.append(data);
    if (m_writeNotifier->isEnabled())
        return true; // the notifier sends it after what waits already
    if (!flush()) {
        endLater();
        return false;
    }
    return true;
}

void TcpStream::disconnectFromHost()
{
    if (m_fd < 0 || m_closeWhenSent)
        return;
    m_closeWhenSent = true;
    m_readNotifier->setEnabled(false);
    if (m_out.empty())
        endLater();
}

void TcpStream::close()
{
    m_ended = true;
    closeSocket();
    m_out.clear();
}

TcpStream::ReadResult TcpStream::readIn()
{
    ReadResult result;
    const bool lines = m_lineReadAhead > 0;
    size_t budget = lines ? std::min(kReadPerTurn, m_lineReadAhead) : kReadPerTurn;
    size_t room = SIZE_MAX;
    if (m_readLimit > 0)
        room = m_readLimit > bytesAvailable() ? m_readLimit - bytesAvailable() : 0;
    // A line reader goes on past the budget while the line it waits for is still coming.
    bool lineWaits = lines && canReadLine();
    char chunk[65536];
    while (room > 0 && (budget > 0 || (lines && !lineWaits))) {
        const size_t want = std::min({sizeof chunk, room, budget > 0 ? budget : sizeof chunk});
        const ssize_t n = ::recv(m_fd, chunk, want, MSG_DONTWAIT);
        if (n > 0) {
            const auto count = static_cast<size_t>(n);
            m_in.append(chunk, count);
            budget -= std::min(budget, count);
            room -= count;
            lineWaits = lineWaits || (lines && std::memchr(chunk, '\n', count) != nullptr);
            result.got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        result.ended = true; // closed by the peer (0) or broken
        m_error = n < 0 ? errno : 0;
        m_readEnded = true;
        break;
    }
    // Ended: nothing more comes. Full: the kernel holds the rest (and TCP slows the peer
    // down) until input is taken.
    if (m_readEnded || readAheadFull())
        m_readNotifier->setEnabled(false);
    return result;
}

void TcpStream::onReadable()
{
    if (m_fd < 0)
        return;
    const ReadResult result = readIn();
    QPointer<TcpStream> self(this);
    if (result.got)
        emit readyRead(); // the socket is still open, so a handler may still answer
    if (!self || !result.ended || m_ended)
        return;
    m_ended = true;
    closeSocket();
    emit disconnected();
}

bool TcpStream::readMore()
{
    // Not while reading pauses: the input is full, the close was asked for, or the end
    // was seen (its error stays the one reported).
    if (m_fd < 0 || !m_readNotifier->isEnabled())
        return false;
    const ReadResult result = readIn();
    if (result.ended)
        endLater();
    return result.got;
}

void TcpStream::onWritable()
{
    if (m_fd < 0)
        return;
    if (!flush()) {
        endLater();
        return;
    }
    if (m_out.empty() && m_closeWhenSent)
        endLater();
}

bool TcpStream::flush()
{
    size_t sent = 0;
    while (sent < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        m_error = errno;
        return false;
    }
    m_out.erase(0, sent);
    m_writeNotifier->setEnabled(!m_out.empty());
    return true;
}

void TcpStream::closeSocket()
{
    if (m_fd < 0)
        return;
    // Off before the descriptor goes, so the loop never polls a closed or reused one.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
}

void TcpStream::endLater()
{
    closeSocket();
    m_out.clear();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_ended)
                return;
            m_ended = true;
            emit disconnected();
        },
        Qt::QueuedConnection);
}

} // namespace platform

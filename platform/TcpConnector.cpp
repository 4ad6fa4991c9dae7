// Outgoing TCP connections on the main loop; see TcpConnector.h.
#include "platform/TcpConnector.h"

#include "platform/HostLookup.h"
#include "platform/TcpStream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

TcpConnector::TcpConnector(QObject *parent) : QObject(parent) {}

TcpConnector::~TcpConnector() { abort(); }

void TcpConnector::connectToHost(const std::string &host, int port)
{
    // Any earlier lookup, socket or untaken stream is dropped first, so one connector runs one
    // attempt at a time.
    abort();
    m_busy = true;
    m_port = port;
    m_errorText.clear();
    // Queued callbacks compare this captured value with m_generation to tell whether they still
    // belong to this attempt.
    const uint64_t generation = m_generation;
    // A bad port is reported before any lookup starts; error 0 means no system error number
    // applies.
    if (port < 1 || port > 65535) {
        // Reported from the loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this,
            [this, generation, port] {
                if (generation == m_generation)
                    fail(0, "No port " + std::to_string(port));
            },
            Qt::QueuedConnection);
        return;
    }
    // The id is kept so abort() can cancel the lookup. The callback also ignores results that
    // arrive after a later abort or connect has bumped the generation.
    m_lookupId = HostLookup::lookup(host, this, [this, generation](const HostLookupResult &result) {
        if (generation != m_generation)
            return;
        m_lookupId = -1;
        onResolved(result.addresses, result.errorText);
    });
}

void TcpConnector::abort()
{
    // Whatever the old attempt still has queued now belongs to no attempt.
    ++m_generation;
    if (m_lookupId >= 0)
        HostLookup::abort(m_lookupId);
    m_lookupId = -1;
    dropPending();
    m_addresses.clear();
    m_next = 0;
    // A stream that was not taken is discarded here too, so a caller keeps it only by calling
    // takeStream() after connected and before the next connect or abort.
    m_stream.reset();
    m_busy = false;
}

// The stream is moved out, so a second call returns null.
std::unique_ptr<TcpStream> TcpConnector::takeStream() { return std::move(m_stream); }

void TcpConnector::onResolved(const std::vector<SocketAddress> &addresses, const std::string &errorText)
{
    // With no addresses, the lookup's own error text is reported.
    if (addresses.empty()) {
        fail(0, errorText);
        return;
    }
    m_addresses = addresses;
    m_next = 0;
    m_lastError = 0;
    const uint64_t generation = m_generation;
    emit resolved();
    // The handler may have aborted or started another attempt.
    if (generation != m_generation)
        return;
    // When every address fails at once, failed carries the last errno and its text.
    if (!tryNext())
        fail(m_lastError, m_errorText);
}

bool TcpConnector::tryNext()
{
    while (m_next < m_addresses.size()) {
        SocketAddress target = m_addresses[m_next++];
        // Each resolved address gets the port that was asked for before it is tried.
        target.setPort(static_cast<uint16_t>(m_port));
        const int fd = ::socket(target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_lastError = errno;
            m_errorText = "Cannot open a socket: " + std::string(std::strerror(errno));
            continue;
        }
        // A non-blocking connect can complete at once; the stream is then made without waiting for
        // the notifier.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&target.storage), target.length) == 0) {
            m_target = target;
            finish(fd);
            return true;
        }
        // EINPROGRESS means the connect is still pending; any other error closes this socket and
        // moves on to the next address.
        if (errno != EINPROGRESS) {
            m_lastError = errno;
            m_errorText = "Cannot connect to " + target.text() + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_target = target;
        // Writability marks the end of the pending connect; onWritable reads the outcome from
        // SO_ERROR.
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TcpConnector::onWritable);
        return true;
    }
    return false;
}

void TcpConnector::onWritable()
{
    if (m_fd < 0)
        return;
    int soError = 0;
    socklen_t length = sizeof soError;
    // When getsockopt itself fails, its errno stands in as the connect error.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
        soError = errno;
    const int fd = m_fd;
    // The descriptor goes to the stream or is closed; this notifier is done either way.
    m_fd = -1;
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    if (soError == 0) {
        finish(fd);
        return;
    }
    ::close(fd);
    m_lastError = soError;
    m_errorText = "Cannot connect to " + m_target.text() + ": " + std::strerror(soError);
    // The remaining addresses are tried in order; failed is emitted only after the last one.
    if (!tryNext())
        fail(m_lastError, m_errorText);
}

void TcpConnector::finish(int fd)
{
    // The descriptor goes to the stream and is not closed here. State is cleared before connected
    // is emitted, so the handler can take the stream or start another attempt.
    m_stream = std::make_unique<TcpStream>(fd, m_target);
    m_addresses.clear();
    m_busy = false;
    emit connected();
}

void TcpConnector::fail(int error, const std::string &text)
{
    // The text is stored before failed is emitted, so the handler can read it.
    m_errorText = text;
    m_addresses.clear();
    m_busy = false;
    emit failed(error);
}

void TcpConnector::dropPending()
{
    if (m_notifier) {
        // Off before the descriptor goes, and never deleted inside its own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    // The pending socket is closed only after its notifier has been turned off.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace platform

// Direct receive on a listening socket of our own, driven by the main loop.

#include "contacts/transfer/ObjFileTransfer.h"

#include "platform/FileIo.h"
#include "platform/OfferedName.h"
#include "platform/SocketAddress.h"
#include "platform/TcpListener.h"
#include "platform/TcpStream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Receives one file over a direct TCP connection. Listen binds the first free port from the search
// base, and onNewConnection takes the first pending connection whose host matches an offered peer
// address. onReadyRead reads the protocol's lines and then exactly ExpectedSize raw bytes into a
// partial file, and finish puts that file over SaveToFile before answering "+OK RCVD". Every
// failure goes through abort, which tears down through CloseServer and emits aborted once. A
// single-shot timer serves as both the connect and the idle limit, and m_ended stops late signals
// from finishing or aborting a second time.
TObjFileTransfer::TObjFileTransfer(Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_timeout(m_scheduler.singleShotTimer([this] { abort(); }))
{}

TObjFileTransfer::~TObjFileTransfer()
{
    m_ended = true;
    CloseServer();
}

bool TObjFileTransfer::Listen()
{
    // A repeat call keeps the existing listener and reports whether it holds a port.
    if (m_server)
        return m_port >= 0;
    m_server = std::make_unique<platform::TcpListener>();
    // One connection at a time is all a transfer takes.
    m_server->setMaxPendingConnections(1);
    // Tries up to kPortsTried ports and stops at 65535: base 17800 tries 17800 through 18799,
    // while base 65000 gets only 536 tries.
    for (int port = m_portBase; port < m_portBase + kPortsTried && port <= 65535; ++port) {
        if (m_server->listen("0.0.0.0", static_cast<uint16_t>(port))) {
            m_port = port;
            break;
        }
    }
    if (m_port < 0) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &platform::TcpListener::newConnection, this, &TObjFileTransfer::onNewConnection);
    // The connect limit starts only once a port is bound; when it runs out, the constructor's
    // timer callback calls abort.
    m_timeout->start(kConnectTimeoutMs);
    return true;
}

void TObjFileTransfer::CloseServer()
{
    m_timeout->stop();
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_client) {
        // The stream's signals are cut before it closes, so closing cannot re-enter
        // onDisconnected, and it is deleted later rather than at once.
        m_client->disconnect(this);
        m_client->close();
        m_client.release()->deleteLater();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A partial file left by an unfinished receive is removed, so only finish ever leaves a file
    // behind.
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool TObjFileTransfer::isOfferedPeer(const platform::SocketAddress &address) const
{
    // Compares hosts only, so any source port is accepted; address texts that do not parse match
    // nothing.
    for (const std::string &text : PeerAddresses) {
        const auto offered = platform::SocketAddress::fromText(text);
        if (offered && offered->sameHost(address))
            return true;
    }
    return false;
}

void TObjFileTransfer::onNewConnection()
{
    std::unique_ptr<platform::TcpStream> socket;
    // Connections from other hosts are dropped one by one until an offered peer's connection turns
    // up or the queue is empty.
    while (m_server && (socket = m_server->nextPendingConnection())) {
        if (isOfferedPeer(socket->peerAddress()))
            break;
        // Anyone else could write what they like into the user's file.
        socket.reset();
    }
    if (!socket)
        return;
    // The sender's connection is the transfer's; the listener closes behind it.
    m_server->close();
    m_client = std::move(socket);
    connect(m_client.get(), &platform::TcpStream::readyRead, this, &TObjFileTransfer::onReadyRead);
    connect(m_client.get(), &platform::TcpStream::disconnected, this, &TObjFileTransfer::onDisconnected);
    // The same timer now measures silence instead of the wait for a connection.
    m_timeout->start(kIdleTimeoutMs);
    emit connected();
    // Bytes that arrived before the signals were connected are read now.
    onReadyRead();
    // It may have ended while it waited to be taken: what it sent is all there is.
    if (m_client && !m_client->isOpen())
        onDisconnected();
}

bool TObjFileTransfer::openTemp()
{
    const size_t slash = SaveToFile.rfind('/');
    // A bare file name with no slash cleans leftovers from the current directory.
    platform::removeLeftoverPartialFiles(slash == std::string::npos ? "." : SaveToFile.substr(0, slash));
    std::string temp;
    m_fd = platform::makePartialFile(SaveToFile, temp);
    if (m_fd < 0)
        return false;
    m_tempPath = temp;
    return true;
}

void TObjFileTransfer::onReadyRead()
{
    if (!m_client || m_ended)
        return;
    m_timeout->start(kIdleTimeoutMs);
    // Header phase: lines end in CRLF and blank lines are skipped. The first non-blank line is
    // ignored, and the second must be the size.
    while (!m_dataPhase) {
        if (!m_client->canReadLine()) {
            // A line longer than the cap is no line of this protocol.
            if (m_client->bytesAvailable() > kMaxLineBytes)
                abort();
            return;
        }
        // Reading at most cap+1 bytes means an over-long line comes back without its CRLF and is
        // rejected below.
        const std::string line = m_client->readLine(kMaxLineBytes + 1);
        if (!line.ends_with("\r\n")) {
            abort();
            return;
        }
        const std::string_view text(line.data(), line.size() - 2);
        if (text.empty())
            continue;
        if (++m_linesRead == 1)
            continue; // the sender's file name; the user chose where the file goes
        int64_t size = -1;
        // The whole line must be the number: "1024" passes, while "1024 " and "+1024" fail. It
        // must also equal ExpectedSize, and the partial file must open.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc() || end != text.data() + text.size() || size != ExpectedSize || SaveToFile.empty()
            || !openTemp()) {
            abort();
            return;
        }
        m_dataPhase = true;
    }
    char buffer[65536];
    // Never asks for more than remains, so bytes past the file stay in the stream for the check
    // below. With 100000 expected and 70000 received, it asks for 30000.
    while (m_received < ExpectedSize && m_client->bytesAvailable() > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buffer, ExpectedSize - m_received));
        const size_t got = m_client->read(buffer, want);
        if (got == 0)
            break;
        if (!platform::writeAll(m_fd, buffer, got)) {
            abort();
            return;
        }
        m_received += static_cast<int64_t>(got);
        emit progressed(m_received);
    }
    if (m_received == ExpectedSize) {
        if (m_client->bytesAvailable() > 0) {
            abort(); // more than was offered
            return;
        }
        finish();
    }
}

void TObjFileTransfer::finish()
{
    m_ended = true;
    m_timeout->stop();
    // Each step runs only if the one before it succeeded, and the rename comes last, so SaveToFile
    // is replaced only by a synced, complete file.
    const bool placed = ::fsync(m_fd) == 0 && ::close(m_fd) == 0 && ::chmod(m_tempPath.c_str(), 0644) == 0
                        && ::rename(m_tempPath.c_str(), SaveToFile.c_str()) == 0;
    m_fd = -1;
    if (!placed) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        CloseServer();
        emit aborted();
        return;
    }
    m_tempPath.clear();
    // Confirms only after the file is in place; a failure above aborts without any answer.
    m_client->write("+OK RCVD\r\n");
    m_client->disconnectFromHost(); // after the confirmation has gone out
    emit fileDone();
}

void TObjFileTransfer::onDisconnected()
{
    // finish sets m_ended, so the disconnect that follows the confirmation is not an abort.
    if (!m_ended)
        abort();
}

void TObjFileTransfer::abort()
{
    // The timer, a disconnect and a protocol error may all arrive, but only the first one tears
    // down and signals.
    if (m_ended)
        return;
    m_ended = true;
    CloseServer();
    emit aborted();
}

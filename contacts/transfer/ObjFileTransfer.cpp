// Direct receive over QTcpServer, driven by the main loop.

#include "contacts/transfer/ObjFileTransfer.h"

#include "platform/FileIo.h"
#include "platform/OfferedName.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (m_server)
        return m_port >= 0;
    m_server = std::make_unique<QTcpServer>();
    // One connection at a time is all a transfer takes.
    m_server->setMaxPendingConnections(1);
    for (int port = m_portBase; port < m_portBase + kPortsTried && port <= 65535; ++port) {
        if (m_server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
            m_port = port;
            break;
        }
    }
    if (m_port < 0) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &TObjFileTransfer::onNewConnection);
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
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool TObjFileTransfer::isOfferedPeer(const QHostAddress &address) const
{
    for (const std::string &text : PeerAddresses) {
        const QHostAddress offered(QString::fromLatin1(text));
        if (!offered.isNull() && offered.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void TObjFileTransfer::onNewConnection()
{
    QTcpSocket *socket = nullptr;
    while (m_server && (socket = m_server->nextPendingConnection())) {
        if (isOfferedPeer(socket->peerAddress()))
            break;
        // Anyone else could write what they like into the user's file.
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
    if (!socket)
        return;
    // The sender's connection is the transfer's; the listener closes behind it.
    m_server->close();
    m_client = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TObjFileTransfer::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &TObjFileTransfer::onDisconnected);
    m_timeout->start(kIdleTimeoutMs);
    emit connected();
    onReadyRead();
}

bool TObjFileTransfer::openTemp()
{
    const size_t slash = SaveToFile.rfind('/');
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
    while (!m_dataPhase) {
        if (!m_client->canReadLine()) {
            // A line longer than the cap is no line of this protocol.
            if (m_client->bytesAvailable() > kMaxLineBytes)
                abort();
            return;
        }
        const QByteArray line = m_client->readLine(kMaxLineBytes + 1);
        if (!line.endsWith("\r\n")) {
            abort();
            return;
        }
        const QByteArray text = line.left(line.size() - 2);
        if (text.isEmpty())
            continue;
        if (++m_linesRead == 1)
            continue; // the sender's file name; the user chose where the file goes
        int64_t size = -1;
        const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), size);
        if (error != std::errc() || end != text.constData() + text.size() || size != ExpectedSize || SaveToFile.empty()
            || !openTemp()) {
            abort();
            return;
        }
        m_dataPhase = true;
    }
    char buffer[65536];
    while (m_received < ExpectedSize && m_client->bytesAvailable() > 0) {
        const qint64 want = std::min<qint64>(sizeof buffer, ExpectedSize - m_received);
        const qint64 got = m_client->read(buffer, want);
        if (got <= 0)
            break;
        if (!platform::writeAll(m_fd, buffer, static_cast<size_t>(got))) {
            abort();
            return;
        }
        m_received += got;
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
    m_client->write("+OK RCVD\r\n");
    m_client->disconnectFromHost(); // after the confirmation has gone out
    emit fileDone();
}

void TObjFileTransfer::onDisconnected()
{
    if (!m_ended)
        abort();
}

void TObjFileTransfer::abort()
{
    if (m_ended)
        return;
    m_ended = true;
    CloseServer();
    emit aborted();
}

// Scripted UDP peer for tests; see ScriptedUdpPeer.h.
#include "tests/support/ScriptedUdpPeer.h"

#include <QNetworkDatagram>
#include <QTest>

#include <stdexcept>

ScriptedUdpPeer::ScriptedUdpPeer(const QHostAddress &address)
{
    // Port 0 lets the system pick a free port, read back by port(); a failed bind throws.
    if (!m_socket.bind(address, 0))
        throw std::runtime_error("scripted UDP peer cannot bind: " + m_socket.errorString().toStdString());
    QObject::connect(&m_socket, &QUdpSocket::readyRead, this, [this] { onReadyRead(); });
}

void ScriptedUdpPeer::answerFromSecondSocket()
{
    auto socket = std::make_unique<QUdpSocket>();
    // Same address as the main socket but port 0, so answers leave from another port, which
    // replyPort() reports.
    if (!socket->bind(m_socket.localAddress(), 0))
        throw std::runtime_error("scripted UDP peer cannot bind its second socket: "
                                 + socket->errorString().toStdString());
    m_replySocket = std::move(socket);
}

void ScriptedUdpPeer::sendTo(quint16 port, const std::string &bytes, const QHostAddress &host)
{
    m_socket.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), host, port);
}

bool ScriptedUdpPeer::waitForDatagrams(size_t count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_datagrams.size() >= count; }, timeoutMs);
}

void ScriptedUdpPeer::onReadyRead()
{
    // Drains every pending datagram, since one readyRead can stand for several.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        const QByteArray data = datagram.data();
        // Recorded before the skip and answer checks, so skipped and unanswered datagrams still
        // appear in datagrams().
        m_datagrams.push_back(Datagram{std::string(data.constData(), static_cast<size_t>(data.size())),
                                       datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())});
        // With skipAnswers(1) and two datagrams, the first is only recorded and the second is
        // answered.
        if (m_skip > 0) {
            --m_skip;
            continue;
        }
        if (!m_answer)
            continue;
        // The answer goes back to the sender's address and port, from the second socket when one
        // was made.
        if (m_replySocket)
            m_replySocket->writeDatagram(m_answer->data(), static_cast<qint64>(m_answer->size()),
                                         datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        else
            sendTo(static_cast<quint16>(datagram.senderPort()), *m_answer, datagram.senderAddress());
    }
}

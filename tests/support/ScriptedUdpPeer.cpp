// Scripted UDP peer for tests; see ScriptedUdpPeer.h.
#include "tests/support/ScriptedUdpPeer.h"

#include <QNetworkDatagram>
#include <QTest>

#include <stdexcept>

ScriptedUdpPeer::ScriptedUdpPeer()
{
    if (!m_socket.bind(QHostAddress::LocalHost, 0))
        throw std::runtime_error("scripted UDP peer cannot bind: " + m_socket.errorString().toStdString());
    QObject::connect(&m_socket, &QUdpSocket::readyRead, this, [this] { onReadyRead(); });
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
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        const QByteArray data = datagram.data();
        m_datagrams.push_back(Datagram {std::string(data.constData(), static_cast<size_t>(data.size())),
                                        datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())});
        if (m_skip > 0) {
            --m_skip;
            continue;
        }
        if (m_answer)
            sendTo(static_cast<quint16>(datagram.senderPort()), *m_answer, datagram.senderAddress());
    }
}

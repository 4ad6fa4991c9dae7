#pragma once
// A scripted UDP peer for tests, on the test's main thread (Qt Network): bound to
// 127.0.0.1 (or another loopback address), port 0; records every datagram with its
// sender and can answer each one, from its own socket or from a second one.
//
//   ScriptedUdpPeer server;
//   server.answerWith(std::string("KEY\0\x00\x00\x01\x02", 8));   // to each sender
//   server.skipAnswers(1);                              // the first probe goes unanswered
//   server.answerFromSecondSocket();                    // same address, another port
//   ASSERT_TRUE(server.waitForDatagrams(2));
//   EXPECT_EQ(server.datagrams()[0].data.size(), 16u);
//   ScriptedUdpPeer stranger(QHostAddress("127.0.0.2"));
//   stranger.sendTo(clientPort, "12345678");

#include "tests/support/Waits.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedUdpPeer : public QObject {
public:
    static constexpr int kWaitMs = kEventWaitMs;

    struct Datagram {
        std::string data;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    explicit ScriptedUdpPeer(const QHostAddress &address = QHostAddress::LocalHost);

    std::string host() const { return m_socket.localAddress().toString().toStdString(); }
    quint16 port() const { return m_socket.localPort(); }
    // Answers go out from a second socket on the same address (as a server that answers
    // from another port does); replyPort() is that socket's port.
    void answerFromSecondSocket();
    quint16 replyPort() const { return m_replySocket ? m_replySocket->localPort() : port(); }

    // Every datagram from now on is answered with these bytes, sent back to its sender.
    void answerWith(std::string bytes) { m_answer = std::move(bytes); }
    void stopAnswering() { m_answer.reset(); }
    // The next count datagrams get no answer (they are still recorded).
    void skipAnswers(int count) { m_skip = count; }
    void sendTo(quint16 port, const std::string &bytes, const QHostAddress &host = QHostAddress::LocalHost);

    const std::vector<Datagram> &datagrams() const { return m_datagrams; }
    bool waitForDatagrams(size_t count, int timeoutMs = kWaitMs);

private:
    void onReadyRead();

    QUdpSocket m_socket;
    std::unique_ptr<QUdpSocket> m_replySocket;
    std::vector<Datagram> m_datagrams;
    std::optional<std::string> m_answer;
    int m_skip = 0;
};

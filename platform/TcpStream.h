#pragma once
// One accepted TCP connection driven by the main loop: what arrives is read into a
// buffer (readyRead), what is written goes out as the peer takes it, and the end of the
// connection, by the peer or by a fault, is reported once (disconnected). What was read
// before the end stays readable.

#include "platform/SocketAddress.h"

#include <QObject>

#include <cstddef>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace platform {

class TcpStream : public QObject {
    Q_OBJECT
public:
    // Takes over fd, a connected non-blocking stream socket.
    TcpStream(int fd, const SocketAddress &peer, QObject *parent = nullptr);
    ~TcpStream() override;

    bool isOpen() const { return m_fd >= 0; }
    const SocketAddress &peerAddress() const { return m_peer; }

    size_t bytesAvailable() const { return m_in.size() - m_readPos; }
    // Whether a whole line (up to a line feed) is waiting.
    bool canReadLine() const;
    // Up to and including the next line feed, at most maxBytes; without one, up to
    // maxBytes of what is there.
    std::string readLine(size_t maxBytes);
    size_t read(char *data, size_t maxBytes);
    std::string readAll();

    // Queues data and sends what the kernel takes now; the rest follows as the peer
    // reads. False when the connection is closed (the data is dropped).
    bool write(std::string_view data);
    size_t bytesToWrite() const { return m_out.size(); }
    // Closes once everything written has gone out; disconnected follows then.
    void disconnectFromHost();
    // Closes at once; what was not sent is dropped and no signal follows.
    void close();

signals:
    void readyRead();
    // The peer closed the connection, it broke, or disconnectFromHost finished.
    void disconnected();

private:
    // Drops count read bytes from the input's front, compacting the buffer now and then.
    void consume(size_t count);
    void onReadable();
    void onWritable();
    // Sends what the kernel takes; false after a fault (the connection is then ending).
    bool flush();
    void closeSocket();
    // Ends the connection from inside the loop's call: the signal goes out afterwards.
    void endLater();

    int m_fd = -1;
    SocketAddress m_peer;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    std::string m_in;
    size_t m_readPos = 0;
    std::string m_out;
    bool m_closeWhenSent = false;
    bool m_ended = false;
};

} // namespace platform

#pragma once
// One TCP connection driven by the main loop, accepted (TcpListener) or made
// (TcpConnector): what arrives is read into a buffer (readyRead), what is written goes out
// as the peer takes it, and the end of the connection, by the peer or by a fault, is
// reported once (disconnected). What was read before the end stays readable.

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
    // Why the connection ended: the errno of the fault, 0 while it is open and when the
    // peer closed it in order.
    int error() const { return m_error; }
    // Small writes go out at once instead of waiting to be joined with the next.
    void setNoDelay(bool on);
    // Reading pauses while this many bytes wait unread, and goes on as they are taken;
    // 0 (the default): no limit. A reader that takes its input in slices thus slows a fast
    // peer down through TCP instead of buffering without end.
    void setReadBufferSize(size_t bytes);
    // For a reader that takes its input a line at a time: once a whole line and this many
    // bytes wait unread, reading pauses until the reader takes some; a turn of the loop
    // reads about this much, and more only while no whole line waits, so a long line
    // still comes in at once (up to the read buffer size). Reading ahead of the reader
    // thus stays small however fast the peer sends. 0 (the default): off.
    void setLineReadAhead(size_t bytes);

    size_t bytesAvailable() const { return m_in.size() - m_readPos; }
    // What waits unread, left in place; valid until the next read or turn of the loop.
    std::string_view peek() const { return std::string_view(m_in).substr(m_readPos); }
    // Whether a whole line (up to a line feed) is waiting.
    bool canReadLine() const;
    // Up to and including the next line feed, at most maxBytes; without one, up to
    // maxBytes of what is there.
    std::string readLine(size_t maxBytes);
    size_t read(char *data, size_t maxBytes);
    std::string readAll();
    // Reads what the kernel holds now, as a turn of the loop would, without a readyRead:
    // for a reader that took all it could and has time left in its turn. False when
    // nothing came; an end found here is reported from the loop, as any other.
    bool readMore();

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
    // Reading goes on when the input has room again.
    void resumeReading();
    // Enough waits unread: the read buffer is full, or a line reader has its read-ahead.
    bool readAheadFull() const;
    struct ReadResult {
        bool got = false;   // bytes came
        bool ended = false; // the peer closed the connection or it broke (m_error)
    };
    // One turn's reading into the input; pauses reading when enough waits.
    ReadResult readIn();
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
    size_t m_readLimit = 0;
    size_t m_lineReadAhead = 0;
    std::string m_out;
    int m_error = 0;
    bool m_readEnded = false; // the peer closed the connection or it broke: nothing to read
    bool m_closeWhenSent = false;
    bool m_ended = false;
};

} // namespace platform

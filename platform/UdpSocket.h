#pragma once
// A UDP socket driven by the main loop: bound to a local address and port, or opened
// unbound so that the system picks the source port at the first send. It sends datagrams
// to any address and reports when some have arrived (readyRead); each is read with its
// sender.

#include "platform/SocketAddress.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace platform {

class UdpSocket : public QObject {
    Q_OBJECT
public:
    struct Datagram {
        // At most the bytes asked for; truncated when the datagram was longer.
        std::string data;
        bool truncated = false;
        SocketAddress sender;
    };

    explicit UdpSocket(QObject *parent = nullptr);
    ~UdpSocket() override;

    // Opens a socket of local's family bound to its address and port (0 picks one). False,
    // with error() set (EADDRINUSE when another socket has the port), otherwise.
    bool bind(const SocketAddress &local);
    // Opens an unbound socket of the family (AF_INET or AF_INET6).
    bool open(int family);
    // Closes the socket; may be called from a readyRead handler.
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The errno of the last failed call.
    int error() const { return m_error; }
    // The port bound to; 0 before the first send of an unbound socket.
    uint16_t localPort() const;

    // Sends one datagram without blocking; false when it did not go out (no route, a full
    // send buffer, a closed socket).
    bool sendTo(std::string_view data, const SocketAddress &to);
    // The next datagram waiting, with at most maxBytes of it; nothing when none waits.
    std::optional<Datagram> receive(size_t maxBytes);

signals:
    void readyRead();

private:
    bool adopt(int fd);

    int m_fd = -1;
    int m_error = 0;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform

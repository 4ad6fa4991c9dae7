#pragma once
// A listening TCP socket driven by the main loop: binds a numeric address and port (0
// picks one), accepts connections without blocking and hands each out as a TcpStream.

#include "platform/SocketAddress.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

class TcpStream;

class TcpListener : public QObject {
    Q_OBJECT
public:
    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    // Connections accepted and not taken yet; beyond this the kernel's queue holds them.
    void setMaxPendingConnections(int count) { m_maxPending = count < 1 ? 1 : count; }

    // Listens on address ("127.0.0.1", "0.0.0.0", "::1") at port. False, with the
    // reason in errorText, when the address is not numeric or the port cannot be had.
    bool listen(const std::string &address, uint16_t port);
    // Stops listening; connections accepted and not taken are closed.
    void close();
    bool isListening() const { return m_fd >= 0; }
    // The port listened on (the one picked for 0); 0 while not listening.
    uint16_t port() const { return m_port; }
    const std::string &errorText() const { return m_errorText; }
    // The errno of the last failed listen (EADDRINUSE when another socket listens there);
    // 0 when the address was not numeric.
    int error() const { return m_error; }

    // The next accepted connection, owned by the caller; null when none is waiting.
    std::unique_ptr<TcpStream> nextPendingConnection();

signals:
    void newConnection();

private:
    void acceptPending();
    // Stops accepting for a moment when the process has no descriptor left to accept with.
    void pauseAccepting();

    int m_fd = -1;
    uint16_t m_port = 0;
    int m_maxPending = 30;
    std::string m_errorText;
    int m_error = 0;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::unique_ptr<TcpStream>> m_pending;
};

} // namespace platform

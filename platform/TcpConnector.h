#pragma once
// Opens an outgoing TCP connection on the main loop: looks the host up (HostLookup), then
// connects to its addresses in turn without blocking until one answers, and hands the
// connection out as a TcpStream. It has no time-out of its own: the caller's timer
// decides how long an attempt may take and aborts it.

#include "platform/SocketAddress.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

class TcpStream;

class TcpConnector : public QObject {
    Q_OBJECT
public:
    explicit TcpConnector(QObject *parent = nullptr);
    ~TcpConnector() override;

    // Starts connecting to host (a name or a numeric address) at port and returns at once;
    // resolved() and then connected() or failed() follow, never inside this call. An
    // attempt in progress is abandoned first.
    void connectToHost(const std::string &host, int port);
    // Ends the attempt in whatever phase it is; no signal follows.
    void abort();
    bool isBusy() const { return m_busy; }

    // The connection, once connected() came; the caller owns it.
    std::unique_ptr<TcpStream> takeStream();
    // Why the last attempt failed, for a log line.
    const std::string &errorText() const { return m_errorText; }

signals:
    // The name gave addresses; connecting to them starts now.
    void resolved();
    void connected();
    // error: the errno of the last address tried, or 0 when the name gave no address or
    // the port is not one.
    void failed(int error);

private:
    void onResolved(const std::vector<SocketAddress> &addresses, const std::string &errorText);
    // Connects to the next address; false when none is left.
    bool tryNext();
    void onWritable();
    void finish(int fd);
    void fail(int error, const std::string &text);
    void dropPending();

    bool m_busy = false;
    uint64_t m_generation = 0;
    int m_lookupId = -1;
    int m_port = 0;
    std::vector<SocketAddress> m_addresses;
    size_t m_next = 0;
    int m_fd = -1; // the connect in progress
    SocketAddress m_target;
    QSocketNotifier *m_notifier = nullptr;
    int m_lastError = 0;
    std::string m_errorText;
    std::unique_ptr<TcpStream> m_stream;
};

} // namespace platform

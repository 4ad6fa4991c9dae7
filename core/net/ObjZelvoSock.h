#pragma once
// The hub's TCP connection to the front-end server: connects with a time-out (one
// optional fall-back port), writes TRANS lines, reports its progress as connection
// states, and cuts what the server sends into lines that it hands on one at a time and in
// order. The TRANS parsing is left to the line handler. It runs on the main loop over
// platform/'s TcpConnector and TcpStream; the host lookup runs on a thread of its own.
//
// Each connection attempt has its own generation number; whatever was queued for a
// connection that has since been dropped or replaced (a redirect) is discarded when it
// comes due, so no stray line or "csClosed" leaks into the next session.

#include "core/protocol/CommState.h"
#include "core/runtime/Scheduler.h"
#include "platform/SocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
namespace platform {
class TcpConnector;
class TcpStream;
} // namespace platform

// What the socket needs of the hub: a place for connection states ("csResolving",
// "csConnecting", "csConnected", "csDisconnecting", "csClosed"). Called on the main
// thread; the hub posts each as event 1000.
class ZelvoSockHost {
public:
    virtual ~ZelvoSockHost() = default;
    virtual void PostNewState(TCommState state) = 0;
};

// Why the last connection attempt or connection ended.
enum class SockError {
    None,
    HostNotFound,   // the name did not resolve, or no host or port was given
    Refused,        // nobody listens there
    TimedOut,       // no answer within the connect time-out
    Unreachable,    // no route to the network or host
    Reset,          // the connection broke (reset, broken pipe)
    ClosedByPeer,   // the server closed the connection
    LineTooLong,    // the server sent more than kMaxLineLength bytes without a line feed
    SendBufferFull, // the server stopped reading what we write
    Other,
};

// The error code for an errno value of a socket call.
SockError SockErrorFromErrno(int error);

class TObjZelvoSock {
public:
    // A line longer than this (16 MiB) ends the connection. It is also the most that is
    // read ahead of the line handler, while a line is still coming: beyond it TCP slows
    // the server down, as a reader that waited for each line would.
    static constexpr size_t kMaxLineLength = size_t(16) << 20;
    // What is read ahead of the line handler once a whole line waits: enough for a few
    // hundred ordinary lines per turn of the loop, while the input buffer stays small (a
    // burst read far ahead would be copied and paged in as the buffer grows).
    static constexpr size_t kReadAhead = size_t(64) << 10;
    static constexpr int kDefaultConnectTimeoutMs = 15000;
    // The longest the main thread handles received lines in one go before it lets the
    // rest of the program (painting, timers, other sockets) have a turn.
    static constexpr int kDrainSliceMs = 8;

    // Lives on, and must be used from, the thread that makes it (the main thread). The
    // connect time-out comes from scheduler, which must outlive the socket.
    explicit TObjZelvoSock(Scheduler &scheduler);
    // Ends any connection without reporting states.
    ~TObjZelvoSock();
    TObjZelvoSock(const TObjZelvoSock &) = delete;
    TObjZelvoSock &operator=(const TObjZelvoSock &) = delete;

    void SetComm(ZelvoSockHost *comm) { m_comm = comm; }
    // Applies to each attempt: resolving the name and connecting together.
    void SetConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    // Starts connecting to host:port and returns at once; "csResolving", "csConnecting"
    // and "csConnected" follow, or, on failure, one more attempt on fallbackPort (when it
    // is 0 or more and differs from port) and otherwise "csClosed". A connection that
    // still exists is dropped first without reporting states. A missing host or a port
    // that is none gives "csResolving" and "csClosed" at once.
    void Connect(const std::string &host, int port, int fallbackPort = -1);
    // Ends the connection in whatever phase it is (also a connect in progress) and
    // reports "csDisconnecting" and "csClosed"; false, with nothing reported, when there
    // is no connection. The hub passes stop for its own disconnect and not for a
    // redirect; either way this connection ends and the next Connect makes a new one.
    bool Disconnect(bool stop);
    // Writes text followed by CR LF. Dropped without notice while not connected; a
    // connection that cannot take it any more is ended ("csClosed" follows).
    void WriteLine(const std::string &text);

    // The line handler: each line as the server sent it, line end included (LF, and
    // the CR before it when there was one). It is not expected to raise: a fault in it is
    // logged and dropped at the socket's guard, and later lines still come.
    std::function<void(const std::string &line)> OnLine;

    // Target of the last connection attempt.
    const std::string &Host() const { return m_host; }
    // The address the connection reached (one of those the name gave); nothing while
    // there is no connection.
    std::optional<platform::SocketAddress> PeerAddress() const;
    int Port() const { return m_port; }
    SockError LastError() const { return m_lastError; }

private:
    enum class Phase { Idle, Resolving, Connecting, Connected };

    void OnResolved();
    void OnConnected();
    void OnConnectFailed(int error);
    void OnTimeout();
    void OnStreamEnded();
    // Hands on the lines that wait, for one slice of the main thread at most; the rest
    // goes on in a later turn of the event loop.
    void Drain();
    // Ends the connection, after the lines before it were handed on.
    void End(SockError error);
    void AttemptFailed(SockError error);
    void CloseLink();
    // Reports a state; false when the report led to a new or dropped connection, so the
    // caller must not go on with the old one.
    bool PostState(TCommState state);

    ZelvoSockHost *m_comm = nullptr;
    // The context of the connection's signals and deferred calls: none runs after the
    // socket is gone.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<platform::TcpConnector> m_connector;
    std::unique_ptr<platform::TcpStream> m_stream;
    std::unique_ptr<Scheduler::Timer> m_connectTimeout;
    bool m_streamEnded = false; // the server closed it or it broke; lines may still wait
    bool m_loneLf = false;      // a lone LF was read; it goes in front of the next line
    SockError m_endError = SockError::None;
    SockError m_writeError = SockError::None;
    bool m_draining = false;
    bool m_drainQueued = false; // a Drain is queued for a later turn of the loop
    Phase m_phase = Phase::Idle;
    uint64_t m_generation = 0;
    std::string m_host;
    int m_port = -1;
    int m_fallbackPort = -1;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    SockError m_lastError = SockError::None;
};

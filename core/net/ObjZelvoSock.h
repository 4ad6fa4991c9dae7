#pragma once
// The hub's TCP connection to the front-end server: connects in the background with a
// time-out (one optional fall-back port), writes TRANS lines, reports its progress as
// connection states, and cuts what the server sends into lines that it hands to the
// main thread one at a time and in order. The TRANS parsing is left to the line handler.
//
// Each connection attempt is one run of the socket's worker thread (connect, then read)
// with its own generation number; whatever a run posts after its connection was dropped
// or replaced (a redirect) is discarded on arrival, so no stray line or "csClosed" leaks
// into the next session.

#include "core/protocol/CommState.h"
#include "core/runtime/Scheduler.h"
#include "core/runtime/WorkerThread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace platform {
struct HostLookupResult;
}
class ThreadEventReceiver;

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
    // A line longer than this (16 MiB) ends the connection.
    static constexpr size_t kMaxLineLength = size_t(16) << 20;
    static constexpr int kDefaultConnectTimeoutMs = 15000;
    // The longest the main thread handles received lines in one go before it lets the
    // rest of the program (painting, timers, other sockets) have a turn.
    static constexpr int kDrainSliceMs = 8;

    // Lives on, and must be used from, the thread that makes it (the main thread). The
    // connect time-out comes from scheduler, which must outlive the socket.
    explicit TObjZelvoSock(Scheduler &scheduler);
    // Ends any connection without reporting states; waits for the worker, which by then
    // has been woken, so this never blocks for long.
    ~TObjZelvoSock();
    TObjZelvoSock(const TObjZelvoSock &) = delete;
    TObjZelvoSock &operator=(const TObjZelvoSock &) = delete;

    void SetComm(ZelvoSockHost *comm) { m_comm = comm; }
    // Applies to each attempt: resolving the name and connecting together.
    void SetConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    // Starts connecting to host:port and returns at once; "csResolving", "csConnecting"
    // and "csConnected" follow, or, on failure, one more attempt on fallbackPort (when it
    // is 0 or more and differs from port) and otherwise "csClosed". A connection that
    // still exists is dropped first without reporting states.
    void Connect(const std::string &host, int port, int fallbackPort = -1);
    // Ends the connection in whatever phase it is (also a connect in progress) and
    // reports "csDisconnecting" and "csClosed"; false, with nothing reported, when there
    // is no connection. The hub passes stop for its own disconnect and not for a
    // redirect; either way this connection's worker ends and the next Connect starts a
    // new one.
    bool Disconnect(bool stop);
    // Writes text followed by CR LF. Dropped without notice while not connected; a
    // connection that cannot take it any more is ended ("csClosed" follows).
    void WriteLine(const std::string &text);

    // The line handler: each line as the server sent it, line end included (LF, and
    // the CR before it when there was one). It is not expected to raise: a fault in it
    // ends at the thread hand-over's guard, and later lines still come.
    std::function<void(const std::string &line)> OnLine;

    // Target of the last connection attempt.
    const std::string &Host() const { return m_host; }
    int Port() const { return m_port; }
    SockError LastError() const { return m_lastError; }

private:
    struct Link;
    struct Notice;
    enum class Phase { Idle, Resolving, Connecting, Connected };

    void RunWorker(Link &link);

    void OnResolved(uint64_t generation, const platform::HostLookupResult &result);
    void OnResolveTimeout();
    void Receive(Notice notice);
    // Handles what waits in the inbox, for one slice of the main thread at most; the rest
    // goes on in a later turn of the event loop.
    void Drain();
    void Handle(Notice &notice);
    void AttemptFailed(SockError error);
    void CloseLink();
    // Reports a state; false when the report led to a new or dropped connection, so the
    // caller must not go on with the old one.
    bool PostState(TCommState state);

    ZelvoSockHost *m_comm = nullptr;
    // The context of host lookups, so none reports after the socket is gone.
    std::unique_ptr<ThreadEventReceiver> m_receiver;
    std::unique_ptr<Scheduler::Timer> m_resolveTimeout;
    std::unique_ptr<Link> m_link;
    std::list<Notice> m_inbox;
    bool m_draining = false;
    bool m_drainQueued = false; // a Drain is posted for a later turn of the loop
    Phase m_phase = Phase::Idle;
    uint64_t m_generation = 0;
    int m_lookupId = -1;
    std::string m_host;
    int m_port = -1;
    int m_fallbackPort = -1;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    SockError m_lastError = SockError::None;
    // Declared last, so it is destroyed (stopped and joined) before anything its run uses.
    WorkerThread m_worker;
};

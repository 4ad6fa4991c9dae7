#pragma once
// The socket class of the media link over POSIX sockets: the counted start-up object,
// TCP and UDP sockets with a connect that has a time-out and watches a stop flag, and the
// mapping of errno to the error numbers the socket threads report.

#include "voice/base/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <netinet/in.h>
#include <sys/time.h>

// Error numbers the socket layer reports (the connection's error rule acts on these).
enum : int {
    unaErrBadAddress = 10014,
    unaErrNotSocket = 10038,
    unaErrNetDown = 10050,
    unaErrNetUnreachable = 10051,
    unaErrNetReset = 10052,
    unaErrConnAborted = 10053,
    unaErrConnReset = 10054,
    unaErrShutdown = 10058,
    unaErrTimedOut = 10060,
    unaErrConnRefused = 10061,
    unaErrHostDown = 10064,
    unaErrSysNotReady = 10091,
    unaErrHostNotFound = 11001,
    unaErrOther = 10022,
};

// errno -> the reported number; a refused datagram on a connected UDP socket is a reset.
int unaSocketErrorFromErrno(int err, bool connectedUdp);
// The readiness wait's time-out: -1 has no limit (nullopt), otherwise seconds = ms / 1024
// and microseconds = (ms mod 1024) * 1024, at most 999 999.
std::optional<timeval> unaReadinessTimeval(int ms);

// Process-wide start-up object: counted, made by the first pool and freed with the last.
// On Linux there is nothing to start; it keeps the look-up lock and the datagram size.
class unaWSA {
public:
    static constexpr uint32_t kMaxUdpDg = 65507;
    static void acquire();
    static void release();
    static int users();
    // 0 once started, 10091 before.
    static int startupResult();
    static uint32_t iMaxUdpDg();
    static TimedLock &lookupLock();
};

// Host look-up: host text -> IPv4 address in network order, or nullopt. Tests inject one.
using unaResolver = std::function<std::optional<in_addr_t>(const std::string &host)>;
unaResolver unaDefaultResolver();

class unaSocket {
public:
    unaSocket(int type, int protocol);
    virtual ~unaSocket();
    unaSocket(const unaSocket &) = delete;
    unaSocket &operator=(const unaSocket &) = delete;

    void setHost(const std::string &host) { m_host = host; }
    const std::string &host() const { return m_host; }
    void setBindTo(const std::string &bindTo) { m_bindTo = bindTo; }
    // False when the text is not a decimal port 0-65535.
    bool setPort(const std::string &text);
    uint16_t port() const { return m_port; }
    int type() const { return m_type; }
    int protocol() const { return m_protocol; }
    bool isUdp() const { return m_protocol == 17; }
    void setResolver(unaResolver resolver) { m_resolver = std::move(resolver); }

    // Resolves the host: a dotted address other than 0.0.0.0 is used as it is.
    // 0 or an error number.
    int resolve(sockaddr_in &out);
    // Makes, binds and connects the socket without blocking for longer than timeoutMs;
    // gives up early when stop becomes true. 0 or an error number.
    int connect(int timeoutMs, const std::function<bool()> &stopRequested);
    // How long a send waits for room before any byte of the packet went out (then the
    // packet is dropped whole), and once part of it went out (then the link is shut).
    static constexpr int kSendStallMs = 1000;
    static constexpr int kPartSendStallMs = 4000;
    // Sends every byte (looping over partial sends). 0 or an error number; a stream
    // socket never leaves part of a packet on a link that stays open.
    int send(const uint8_t *data, size_t len);
    // >0 bytes read; 0 the peer closed; -1 with *error set; -2 nothing to read now.
    int receive(uint8_t *buffer, size_t len, int *error);
    // Waits up to ms for readability: 1 readable, 0 not, -1 error.
    int waitReadable(int ms);
    int pendingError();
    int setOption(int level, int name, int value);
    int getOption(int level, int name);
    void close();
    int handle() const;

private:
    std::string m_host;
    std::string m_bindTo = "0.0.0.0";
    uint16_t m_port = 0;
    int m_type;
    int m_protocol;
    mutable std::mutex m_fdLock;
    int m_fd = -1;
    unaResolver m_resolver;
};

class unaTcpSocket : public unaSocket {
public:
    unaTcpSocket();
};

class unaUdpSocket : public unaSocket {
public:
    unaUdpSocket();
};

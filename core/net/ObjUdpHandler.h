#pragma once
// The UDP reachability probe of a session: after login it sends a 16-byte datagram to
// the front-end server's UDP port until the server answers with an 8-byte datagram
// carrying a key, which the hub hands back over the TCP session. Everything runs on the
// main loop: the socket reports answers as they arrive, a timer sends the probe again.

#include "core/runtime/Scheduler.h"
#include "platform/SocketAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class UdpSocket;
}

// Wire form of the probe: "ZelvoMgc", the session cookie, the user id (big-endian).
std::string BuildUdpProbe(int32_t cookie, int32_t uid);
// The key of an answer (bytes 4 to 7, big-endian, signed); nothing unless exactly 8 bytes.
std::optional<int32_t> UdpAnswerKey(std::string_view datagram);

class TObjUdpHandler {
public:
    static constexpr int kDefaultResendMs = 5000;

    // localPort is the port the login announced; the system picks the probe's source
    // port, which is what the server learns from the datagram. serverPort is the
    // target. The resend timer comes from scheduler, which must outlive the handler.
    // Main thread only.
    TObjUdpHandler(Scheduler &scheduler, int localPort, int serverPort);
    ~TObjUdpHandler();
    TObjUdpHandler(const TObjUdpHandler &) = delete;
    TObjUdpHandler &operator=(const TObjUdpHandler &) = delete;

    // How long one probe waits for an answer before it is sent again (from the next Start).
    void SetResendInterval(int milliseconds) { m_resendMs = milliseconds; }
    // The target port of the next Start (each hello names the server's UDP port).
    void SetServerPort(int port) { m_serverPort = port; }

    // Probes the server at its address (the one the session's TCP connection reached; a
    // name may have other addresses that lead elsewhere) until it answers once; a running
    // probe is stopped first. Only datagrams from that address count as answers, from
    // whatever port: a server may answer from another socket than the one it was probed
    // on. Nothing runs when the server port is not a valid port.
    void Start(const platform::SocketAddress &server, int32_t uid, int32_t cookie);
    // Ends the probe; no report follows. May be called from OnReady.
    void Stop();
    bool IsRunning() const;

    void DoReady(int32_t key);
    // Called on the main thread with the key of the first answer.
    std::function<void(int32_t key)> OnReady;

    int LocalPort() const { return m_localPort; }
    int ServerPort() const { return m_serverPort; }

private:
    void sendProbe();
    void onDatagrams();

    int m_localPort;
    int m_serverPort;
    int m_resendMs = kDefaultResendMs;
    int32_t m_uid = 0;
    int32_t m_cookie = 0;
    bool m_active = false; // from Start until the answer or Stop
    std::unique_ptr<platform::UdpSocket> m_socket;
    platform::SocketAddress m_target;
    std::unique_ptr<Scheduler::Timer> m_resend; // sends the probe again
};

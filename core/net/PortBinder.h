#pragma once
// Finds a free local TCP port and then a free local UDP port, counting up from a base
// (17800): the hub announces the UDP port in its login request, the direct file
// receive listens on the TCP port. The search runs at once, on the calling thread.

class TPortBinder {
public:
    static constexpr int kDefaultBase = 17800;
    // Ports tried per phase before it gives up.
    static constexpr int kMaxRetries = 1000;

    // The TCP search starts at base; the UDP search one above where it stopped, so
    // with base and base + 1 free the results are base and base + 1.
    explicit TPortBinder(int base = kDefaultBase);

    // -1 when that phase found no free port.
    int TcpPort() const { return m_tcpPort; }
    int UdpPort() const { return m_udpPort; }

private:
    enum class Phase { Tcp, Udp };
    int findPort(Phase phase);

    int m_counter;
    int m_tcpPort = -1;
    int m_udpPort = -1;
};

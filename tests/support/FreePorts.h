#pragma once
// Ports for tests that need a number nobody uses: taken below the range the system hands
// out for port 0 and for outgoing connections. The tests running beside one take their
// ports from that range, so between the asking and the test they cannot take these.
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

// The first of count consecutive ports free for TCP and UDP at the time of asking.
inline int FreePortsBelowEphemeralRange(int count = 1)
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    range >> low;
    // Where the system hands out nearly every port, there is no such room: take the top.
    const int top = (low > 2048 ? std::min(low, 65536) : 65536) - count;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(std::max(1024, top - 10000), top);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = pick(random);
        bool free = true;
        for (int port = base; port < base + count && free; ++port) {
            QTcpServer tcp;
            QUdpSocket udp;
            free = tcp.listen(QHostAddress::Any, static_cast<quint16>(port))
                   && udp.bind(QHostAddress::Any, static_cast<quint16>(port));
        }
        if (free)
            return base;
    }
    throw std::runtime_error("no free ports");
}

// Free-port search; see PortBinder.h.
#include "core/net/PortBinder.h"

#include "platform/SocketAddress.h"
#include "platform/TcpListener.h"
#include "platform/UdpSocket.h"

#include <cerrno>

namespace {

// Free ends the search with this port, InUse moves on to the next port, and Failed ends the whole
// phase with -1.
enum class Probe { Free, InUse, Failed };

// Listens on (TCP) or binds (UDP) the port of every local interface, then lets it go.
Probe tryPort(bool tcp, int port)
{
    bool free = false;
    int error = 0;
    if (tcp) {
        platform::TcpListener listener;
        free = listener.listen("0.0.0.0", static_cast<uint16_t>(port));
        error = listener.error();
    } else {
        platform::UdpSocket socket;
        free = socket.bind(*platform::SocketAddress::fromText("0.0.0.0", static_cast<uint16_t>(port)));
        error = socket.error();
    }
    if (free)
        return Probe::Free;
    return error == EADDRINUSE ? Probe::InUse : Probe::Failed;
}

} // namespace

// The counter starts one below base because findPort raises it before each try, and the UDP phase
// carries on from where the TCP phase stopped: with 17800 and 17801 free, TCP gets 17800 and UDP
// tries 17801 first.
TPortBinder::TPortBinder(int base) : m_counter(base - 1)
{
    m_tcpPort = findPort(Phase::Tcp);
    m_udpPort = findPort(Phase::Udp);
}

int TPortBinder::findPort(Phase phase)
{
    for (int retries = 0; retries < kMaxRetries; ++retries) {
        ++m_counter;
        // Leaving 1..65535 ends the phase: base 65535 gives TCP 65535, then the UDP counter
        // reaches 65536 and UDP gets -1.
        if (m_counter < 1 || m_counter > 65535)
            return -1;
        switch (tryPort(phase == Phase::Tcp, m_counter)) {
        case Probe::Free: return m_counter;
        case Probe::InUse: continue;
        case Probe::Failed: return -1;
        }
    }
    return -1;
}

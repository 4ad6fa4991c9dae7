// Free-port search; see PortBinder.h.
#include "core/net/PortBinder.h"

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Probe { Free, InUse, Failed };

// Binds (and for TCP listens on) the port of every local interface, then lets it go.
Probe tryPort(int type, int port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Probe::Failed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    Probe result = Probe::Free;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || (type == SOCK_STREAM && ::listen(fd, 1) != 0))
        result = errno == EADDRINUSE ? Probe::InUse : Probe::Failed;
    ::close(fd);
    return result;
}

} // namespace

TPortBinder::TPortBinder(int base) : m_counter(base - 1)
{
    m_tcpPort = findPort(Phase::Tcp);
    m_udpPort = findPort(Phase::Udp);
}

int TPortBinder::findPort(Phase phase)
{
    const int type = phase == Phase::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    for (int retries = 0; retries < kMaxRetries; ++retries) {
        ++m_counter;
        if (m_counter < 1 || m_counter > 65535)
            return -1;
        switch (tryPort(type, m_counter)) {
        case Probe::Free: return m_counter;
        case Probe::InUse: continue;
        case Probe::Failed: return -1;
        }
    }
    return -1;
}

// UDP reachability probe and its worker thread; see ObjUdpHandler.h.
#include "core/net/ObjUdpHandler.h"

#include "core/runtime/ThreadEventData.h"
#include "platform/HostLookup.h"

#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kProbeMagic[] = "ZelvoMgc";
constexpr size_t kProbeMagicLength = sizeof kProbeMagic - 1;
constexpr size_t kAnswerLength = 8;

void putBigEndian(std::string &out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// The answer's sender is the server when its address is the target's; the port does not
// matter.
bool sameHost(const sockaddr_storage &from, const sockaddr_storage &target)
{
    if (from.ss_family != target.ss_family)
        return false;
    if (from.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in &>(from).sin_addr.s_addr
               == reinterpret_cast<const sockaddr_in &>(target).sin_addr.s_addr;
    if (from.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6 &>(from).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6 &>(target).sin6_addr, sizeof(in6_addr))
               == 0;
    return false;
}

} // namespace

std::string BuildUdpProbe(int32_t cookie, int32_t uid)
{
    std::string datagram(kProbeMagic, kProbeMagicLength);
    putBigEndian(datagram, cookie);
    putBigEndian(datagram, uid);
    return datagram;
}

std::optional<int32_t> UdpAnswerKey(std::string_view datagram)
{
    if (datagram.size() != kAnswerLength)
        return std::nullopt;
    uint32_t key = 0;
    for (size_t i = 4; i < 8; ++i)
        key = (key << 8) | static_cast<unsigned char>(datagram[i]);
    return static_cast<int32_t>(key);
}

void TObjUdpHandler::runProbe(const sockaddr_storage &target, socklen_t targetLength, const std::string &datagram)
{
    int fd = -1;
    bool sendNow = true;
    while (!m_worker.stopRequested()) {
        if (sendNow || m_resendDue.exchange(false)) {
            sendNow = false;
            // Not connected: the server may answer from any of its ports, and a
            // connected socket would only let the probed one through.
            if (fd < 0)
                fd = ::socket(target.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // A failed send (no route yet, say) is tried again with the next probe.
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t sent =
                    ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr *>(&target), targetLength);
            }
        }
        if (fd < 0) {
            m_worker.waitFor(nullptr, 0, -1);
            continue;
        }
        pollfd socketReady{fd, POLLIN, 0};
        if (m_worker.waitFor(&socketReady, 1, -1) <= 0 || !(socketReady.revents & POLLIN))
            continue;
        char buffer[64];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC gives the datagram's real length, so a longer one is not taken for
        // its first 8 bytes.
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0 || static_cast<size_t>(n) > sizeof buffer || !sameHost(from, target))
            continue;
        const std::optional<int32_t> key = UdpAnswerKey(std::string_view(buffer, static_cast<size_t>(n)));
        if (!key)
            continue;
        ::close(fd);
        m_worker.post([this, key = *key] { onKey(key); });
        return;
    }
    if (fd >= 0)
        ::close(fd);
}

TObjUdpHandler::TObjUdpHandler(Scheduler &scheduler, int localPort, int serverPort)
    : m_localPort(localPort), m_serverPort(serverPort), m_receiver(std::make_unique<ThreadEventReceiver>()),
      m_resend(scheduler.repeatingTimer([this] {
          m_resendDue = true;
          m_worker.wake();
      })),
      m_retryLookup(scheduler.singleShotTimer([this] { resolve(); }))
{}

TObjUdpHandler::~TObjUdpHandler()
{
    Stop();
    m_receiver.reset();
}

void TObjUdpHandler::Start(const std::string &host, int32_t uid, int32_t cookie)
{
    Stop();
    m_host = host;
    m_uid = uid;
    m_cookie = cookie;
    if (m_serverPort < 1 || m_serverPort > 65535)
        return;
    m_active = true;
    resolve();
}

void TObjUdpHandler::resolve()
{
    const uint64_t generation = m_generation;
    m_lookupId = platform::HostLookup::lookup(m_host, m_receiver.get(), [this, generation](const auto &result) {
        if (generation != m_generation)
            return;
        m_lookupId = -1;
        if (result.addresses.empty()) {
            // As with an unanswered probe: try again after the resend interval.
            m_retryLookup->start(m_resendMs);
            return;
        }
        platform::SocketAddress target = result.addresses.front();
        target.setPort(static_cast<uint16_t>(m_serverPort));
        startProbe(target.storage, target.length);
    });
}

void TObjUdpHandler::startProbe(const sockaddr_storage &target, socklen_t targetLength)
{
    m_resendDue = false;
    const bool started = m_worker.start([this, target, targetLength, datagram = BuildUdpProbe(m_cookie, m_uid)] {
        runProbe(target, targetLength, datagram);
    });
    if (started)
        m_resend->start(m_resendMs);
}

void TObjUdpHandler::Stop()
{
    // Whatever the old lookup reports now belongs to no probe; the worker drops what its
    // run posted itself.
    ++m_generation;
    m_active = false;
    if (m_lookupId >= 0)
        platform::HostLookup::abort(m_lookupId);
    m_lookupId = -1;
    m_retryLookup->stop();
    m_resend->stop();
    m_worker.stop();
}

bool TObjUdpHandler::IsRunning() const { return m_active; }

void TObjUdpHandler::onKey(int32_t key)
{
    // The worker ended after posting; each answer is reported once.
    ++m_generation;
    m_active = false;
    m_resend->stop();
    m_worker.join();
    DoReady(key);
}

void TObjUdpHandler::DoReady(int32_t key)
{
    // A copy: the handler may replace OnReady while it runs.
    const auto handler = OnReady;
    if (handler)
        handler(key);
}

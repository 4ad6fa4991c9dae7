// UDP reachability probe and its worker thread; see ObjUdpHandler.h.
#include "core/net/ObjUdpHandler.h"

#include "core/runtime/ThreadEventData.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProbeMagic[] = "ZelvoMgc";
constexpr size_t kProbeMagicLength = sizeof kProbeMagic - 1;
constexpr size_t kAnswerLength = 8;

void putBigEndian(std::string &out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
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

// One running probe: the worker thread and what it shares with the main thread.
struct TObjUdpHandler::Probe {
    sockaddr_storage target {};
    socklen_t targetLength = 0;
    std::string datagram;
    int resendMs = kDefaultResendMs;
    uint64_t generation = 0;
    int wakeFd = -1;
    std::atomic<bool> stop {false};
    std::thread worker;

    ~Probe()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Sleeps until the deadline or a stop; true when stopped.
    bool waitUntil(Clock::time_point deadline) const
    {
        while (!stop) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd wake {wakeFd, POLLIN, 0};
            ::poll(&wake, 1, static_cast<int>(std::min<long long>(left, 60000)));
        }
        return true;
    }

    void run(ThreadEventReceiver *receiver, TObjUdpHandler *handler);
};

class TObjUdpHandler::KeyNotice final : public TThreadEventData {
public:
    KeyNotice(TObjUdpHandler *handler, uint64_t generation, int32_t key)
        : m_handler(handler), m_generation(generation), m_key(key)
    {
    }
    void Handle() override { m_handler->onKey(m_generation, m_key); }

private:
    TObjUdpHandler *m_handler;
    uint64_t m_generation;
    int32_t m_key;
};

void TObjUdpHandler::Probe::run(ThreadEventReceiver *receiver, TObjUdpHandler *handler)
{
    const auto interval = std::chrono::milliseconds(resendMs);
    int fd = -1;
    while (!stop) {
        const Clock::time_point deadline = Clock::now() + interval;
        if (fd < 0) {
            // Connected to the server, so the kernel lets only its datagrams through
            // and reports an unreachable port to us.
            fd = ::socket(target.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&target), targetLength) != 0) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0) {
                if (waitUntil(deadline))
                    break;
                continue;
            }
        }
        // A failed send (no route yet, say) is tried again with the next probe.
        [[maybe_unused]] const ssize_t sent = ::send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
        while (!stop) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60000)));
            if (stop || ready <= 0 || !(fds[0].revents & (POLLIN | POLLERR)))
                continue;
            char buffer[64];
            // MSG_TRUNC gives the datagram's real length, so a longer one is not taken
            // for its first 8 bytes.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_TRUNC);
            if (n < 0)
                continue; // an error report (port unreachable) is consumed by reading it
            const auto length = static_cast<size_t>(n);
            if (length > sizeof buffer)
                continue;
            const std::optional<int32_t> key = UdpAnswerKey(std::string_view(buffer, length));
            if (!key)
                continue;
            ::close(fd);
            PostThreadEvent(receiver, kThreadEventMessage, std::make_unique<KeyNotice>(handler, generation, *key));
            return;
        }
    }
    if (fd >= 0)
        ::close(fd);
}

TObjUdpHandler::TObjUdpHandler(int localPort, int serverPort)
    : m_localPort(localPort), m_serverPort(serverPort), m_receiver(std::make_unique<ThreadEventReceiver>())
{
}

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
    const int id = QHostInfo::lookupHost(
        QString::fromLatin1(m_host), m_receiver.get(), [this, generation](const QHostInfo &info) {
            if (generation != m_generation)
                return;
            m_lookupId = -1;
            const auto addresses = info.addresses();
            const QHostAddress *address = nullptr;
            for (const QHostAddress &candidate : addresses) {
                if (candidate.protocol() == QAbstractSocket::IPv4Protocol
                    || candidate.protocol() == QAbstractSocket::IPv6Protocol) {
                    address = &candidate;
                    break;
                }
            }
            if (!address) {
                // As with an unanswered probe: try again after the resend interval.
                QTimer::singleShot(m_resendMs, m_receiver.get(), [this, generation] {
                    if (generation == m_generation && !m_probe)
                        resolve();
                });
                return;
            }
            auto probe = std::make_unique<Probe>();
            if (address->protocol() == QAbstractSocket::IPv4Protocol) {
                auto *in = reinterpret_cast<sockaddr_in *>(&probe->target);
                in->sin_family = AF_INET;
                in->sin_port = htons(static_cast<uint16_t>(m_serverPort));
                in->sin_addr.s_addr = htonl(address->toIPv4Address());
                probe->targetLength = sizeof(sockaddr_in);
            } else {
                auto *in6 = reinterpret_cast<sockaddr_in6 *>(&probe->target);
                in6->sin6_family = AF_INET6;
                in6->sin6_port = htons(static_cast<uint16_t>(m_serverPort));
                const Q_IPV6ADDR bytes = address->toIPv6Address();
                std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
                in6->sin6_scope_id = address->scopeId().toUInt();
                probe->targetLength = sizeof(sockaddr_in6);
            }
            probe->datagram = BuildUdpProbe(m_cookie, m_uid);
            probe->resendMs = m_resendMs;
            probe->generation = generation;
            probe->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (probe->wakeFd < 0)
                return;
            try {
                probe->worker = std::thread(&Probe::run, probe.get(), m_receiver.get(), this);
            } catch (const std::system_error &) {
                return;
            }
            m_probe = std::move(probe);
        });
    // The result may have been handed over already (and the lookup ended) when the
    // host is an address literal.
    if (generation == m_generation && !m_probe)
        m_lookupId = id;
}

void TObjUdpHandler::Stop()
{
    // Whatever the old probe posted or the old lookup reports now belongs to no probe.
    ++m_generation;
    m_active = false;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    if (m_probe) {
        m_probe->stop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_probe->wakeFd, &one, sizeof one);
        if (m_probe->worker.joinable())
            m_probe->worker.join();
        m_probe.reset();
    }
}

bool TObjUdpHandler::IsRunning() const { return m_active; }

void TObjUdpHandler::onKey(uint64_t generation, int32_t key)
{
    if (generation != m_generation)
        return;
    // The worker ended after posting; each answer is reported once.
    ++m_generation;
    m_active = false;
    if (m_probe && m_probe->worker.joinable())
        m_probe->worker.join();
    m_probe.reset();
    DoReady(key);
}

void TObjUdpHandler::DoReady(int32_t key)
{
    // A copy: the handler may replace OnReady while it runs.
    const auto handler = OnReady;
    if (handler)
        handler(key);
}

// UDP reachability probe; see ObjUdpHandler.h.
#include "core/net/ObjUdpHandler.h"

#include "platform/HostLookup.h"
#include "platform/UdpSocket.h"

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

TObjUdpHandler::TObjUdpHandler(Scheduler &scheduler, int localPort, int serverPort)
    : m_localPort(localPort), m_serverPort(serverPort), m_socket(std::make_unique<platform::UdpSocket>()),
      m_resend(scheduler.repeatingTimer([this] { sendProbe(); })),
      m_retryLookup(scheduler.singleShotTimer([this] { resolve(); }))
{
    QObject::connect(m_socket.get(), &platform::UdpSocket::readyRead, m_socket.get(), [this] { onDatagrams(); });
}

TObjUdpHandler::~TObjUdpHandler() { Stop(); }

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
    m_lookupId = platform::HostLookup::lookup(m_host, m_socket.get(), [this, generation](const auto &result) {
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
        startProbe(target);
    });
}

void TObjUdpHandler::startProbe(const platform::SocketAddress &target)
{
    // Not connected: the server may answer from any of its ports, and a connected socket
    // would only let the probed one through. Unbound: the system picks the source port,
    // which is what the server learns from the datagram.
    if (!m_socket->open(target.family())) {
        m_retryLookup->start(m_resendMs);
        return;
    }
    m_target = target;
    m_resend->start(m_resendMs);
    sendProbe();
}

void TObjUdpHandler::sendProbe()
{
    // A failed send (no route yet, say) is tried again with the next probe.
    m_socket->sendTo(BuildUdpProbe(m_cookie, m_uid), m_target);
}

void TObjUdpHandler::onDatagrams()
{
    while (const std::optional<platform::UdpSocket::Datagram> datagram = m_socket->receive(64)) {
        if (datagram->truncated || !datagram->sender.sameHost(m_target))
            continue;
        const std::optional<int32_t> key = UdpAnswerKey(datagram->data);
        if (!key)
            continue;
        // Each answer is reported once: the probe ends before the report.
        Stop();
        DoReady(*key);
        return;
    }
}

void TObjUdpHandler::Stop()
{
    // Whatever the old lookup reports now belongs to no probe.
    ++m_generation;
    m_active = false;
    if (m_lookupId >= 0)
        platform::HostLookup::abort(m_lookupId);
    m_lookupId = -1;
    m_retryLookup->stop();
    m_resend->stop();
    m_socket->close();
}

bool TObjUdpHandler::IsRunning() const { return m_active; }

void TObjUdpHandler::DoReady(int32_t key)
{
    // A copy: the handler may replace OnReady while it runs.
    const auto handler = OnReady;
    if (handler)
        handler(key);
}

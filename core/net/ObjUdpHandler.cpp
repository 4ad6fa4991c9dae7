// UDP reachability probe; see ObjUdpHandler.h.
#include "core/net/ObjUdpHandler.h"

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
      m_resend(scheduler.repeatingTimer([this] { sendProbe(); }))
{
    QObject::connect(m_socket.get(), &platform::UdpSocket::readyRead, m_socket.get(), [this] { onDatagrams(); });
}

TObjUdpHandler::~TObjUdpHandler() { Stop(); }

void TObjUdpHandler::Start(const platform::SocketAddress &server, int32_t uid, int32_t cookie)
{
    Stop();
    m_uid = uid;
    m_cookie = cookie;
    if (m_serverPort < 1 || m_serverPort > 65535)
        return;
    m_active = true;
    m_target = server;
    m_target.setPort(static_cast<uint16_t>(m_serverPort));
    m_resend->start(m_resendMs);
    sendProbe();
}

void TObjUdpHandler::sendProbe()
{
    // Not connected: the server may answer from any of its ports, and a connected socket
    // would only let the probed one through. Unbound: the system picks the source port,
    // which is what the server learns from the datagram. A socket that cannot be had now,
    // or a failed send (no route yet, say), is tried again with the next probe.
    if (!m_socket->isOpen() && !m_socket->open(m_target.family()))
        return;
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
    m_active = false;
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

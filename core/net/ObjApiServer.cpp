// Local API server and its connections; see ObjApiServer.h.
#include "core/net/ObjApiServer.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEvent.h"
#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "platform/TcpStream.h"
#include "platform/XmlReader.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr int32_t kTypeTone = 2;
constexpr int32_t kTypePresence = 3;
constexpr int32_t kTypeCommand4 = 4;
constexpr int32_t kTypeCommand5 = 5;
constexpr int32_t kTypeCommand6 = 6;
constexpr int32_t kMaxPresence = 4;

constexpr std::array<std::string_view, 10> kHttpMethods = {"GET",    "POST",  "PUT",     "HEAD",  "OPTIONS",
                                                           "DELETE", "PATCH", "CONNECT", "TRACE", "PRI"};

} // namespace

bool LooksLikeHttp(std::string_view line)
{
    for (const std::string_view method : kHttpMethods) {
        if (line.size() > method.size() && line[method.size()] == ' '
            && SameText(line.substr(0, method.size()), method))
            return true;
    }
    // A header line: a token of letters, digits and dashes, then a colon.
    size_t i = 0;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-'))
        ++i;
    return i > 0 && i < line.size() && line[i] == ':';
}

bool IsApiTone(int32_t tone) { return (tone >= 0 && tone <= 9) || (tone >= 100 && tone <= 103); }

TObjApiClient::TObjApiClient(TObjApiServer &server, std::unique_ptr<platform::TcpStream> socket)
    : m_server(server), m_id(++server.m_lastClientId), m_socket(std::move(socket)),
      m_idle(server.m_scheduler.singleShotTimer([this] { m_server.removeClient(this); }))
{
    m_socket->setReadBufferSize(kReadBufferBytes);
    QObject::connect(m_socket.get(), &platform::TcpStream::readyRead, &m_server, [this] { onReadyRead(); });
    QObject::connect(m_socket.get(), &platform::TcpStream::disconnected, &m_server, [this] {
        // What the peer sent before it closed is still used.
        takeLines(true);
        m_server.removeClient(this);
    });
    touch();
}

void TObjApiClient::touch()
{
    m_lastActivity = ++m_server.m_activity;
    m_idle->start(TObjApiServer::kIdleTimeoutMs);
}

TObjApiClient::~TObjApiClient()
{
    // Never deleted at once: this may run inside one of the socket's own signals.
    QObject::disconnect(m_socket.get(), nullptr, &m_server, nullptr);
    m_socket->close();
    m_socket.release()->deleteLater();
}

void TObjApiClient::onReadyRead()
{
    if (m_closing)
        return;
    touch();
    takeLines();
}

void TObjApiClient::takeLines(bool all)
{
    while (!m_closing && (all || m_waitingLines < kMaxWaitingLines) && m_socket->bytesAvailable() > 0) {
        // Up to the line feed, or as much as shows the line is too long.
        m_line += m_socket->readLine(kMaxLineLength + 2);
        const bool complete = m_line.back() == '\n';
        if (complete)
            m_line.pop_back();
        const size_t length = m_line.size() - (!m_line.empty() && m_line.back() == '\r' ? 1 : 0);
        if (length > kMaxLineLength) {
            // No command is that long. Skipping the line instead would let a peer hide
            // what it is (an HTTP request with over-long lines) and go on talking.
            m_line.clear();
            m_server.removeClient(this);
            return;
        }
        if (!complete)
            return; // the rest of the line is still coming
        std::string line;
        line.swap(m_line);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        ++m_waitingLines;
        m_server.queueLine(*this, std::move(line));
    }
}

TObjApiServer::TObjApiServer(EventPoster &poster, Scheduler &scheduler, std::function<int32_t()> ownUid)
    : m_poster(poster), m_scheduler(scheduler), m_ownUid(std::move(ownUid))
{
    QObject::connect(&m_server, &platform::TcpListener::newConnection, this, [this] { onNewConnection(); });
}

TObjApiServer::~TObjApiServer()
{
    m_server.close();
    m_clients.clear();
}

bool TObjApiServer::Listen(const std::string &port)
{
    m_server.close();
    int32_t number = -1;
    if (!TryStrToInt(port, number) || number < 0 || number > 65535)
        return false;
    // Loopback only: anyone on the network could otherwise dial through key tones.
    return m_server.listen("127.0.0.1", static_cast<uint16_t>(number));
}

std::string TObjApiServer::ErrorText() const { return m_server.errorText(); }

void TObjApiServer::queueLine(TObjApiClient &client, std::string line)
{
    m_lines.push_back({client.m_id, std::move(line)});
    if (m_handlingQueued)
        return;
    m_handlingQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { handleWaitingLines(); }, Qt::QueuedConnection);
}

void TObjApiServer::handleWaitingLines()
{
    m_handlingQueued = false;
    if (m_handling)
        return;
    // Also when a listener raises: the next line that comes is handled again.
    struct Handling {
        QPointer<TObjApiServer> server;
        ~Handling()
        {
            if (server)
                server->m_handling = false;
        }
    };
    m_handling = true;
    const Handling handling{this};
    while (!m_lines.empty()) {
        const WaitingLine next = std::move(m_lines.front());
        m_lines.pop_front();
        if (TObjApiClient *client = findClient(next.client))
            --client->m_waitingLines;
        const LineResult result = handleLine(next.line);
        // The command may have run a dialog's loop, in which the program could end and
        // the connection surely could.
        if (!handling.server)
            return;
        TObjApiClient *client = findClient(next.client);
        if (result == LineResult::Refused) {
            // Nothing more from this peer is used, also what it already sent.
            std::erase_if(m_lines, [&next](const WaitingLine &waiting) { return waiting.client == next.client; });
            removeClient(client);
        } else if (client) {
            // Its reading may have paused for this line's place in the queue.
            client->takeLines();
        }
    }
}

TObjApiClient *TObjApiServer::findClient(uint64_t id) const
{
    for (const auto &client : m_clients)
        if (client->m_id == id)
            return client.get();
    return nullptr;
}

void TObjApiServer::onNewConnection()
{
    while (std::unique_ptr<platform::TcpStream> socket = m_server.nextPendingConnection()) {
        // Held connections would otherwise use up the process's descriptors, which the
        // server connection, history files and transfers need.
        while (static_cast<size_t>(ClientCount()) >= kMaxClients)
            removeClient(longestIdle());
        m_clients.push_back(std::make_unique<TObjApiClient>(*this, std::move(socket)));
    }
}

int TObjApiServer::ClientCount() const
{
    return static_cast<int>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const auto &client) { return !client->m_closing; }));
}

TObjApiClient *TObjApiServer::longestIdle() const
{
    TObjApiClient *oldest = nullptr;
    for (const auto &client : m_clients)
        if (!client->m_closing && (!oldest || client->m_lastActivity < oldest->m_lastActivity))
            oldest = client.get();
    return oldest;
}

void TObjApiServer::removeClient(TObjApiClient *client)
{
    if (!client || client->m_closing)
        return;
    // The descriptor goes now; the object later, so that it is not destroyed while its
    // own handler still runs.
    client->m_closing = true;
    client->m_idle->stop();
    client->m_socket->close();
    QMetaObject::invokeMethod(
        this,
        [this, client] { std::erase_if(m_clients, [client](const auto &entry) { return entry.get() == client; }); },
        Qt::QueuedConnection);
}

ApiLineResult ReadApiLine(std::string_view line, const std::function<int32_t()> &ownUid,
                          std::unique_ptr<TObjEvent> &event)
{
    event.reset();
    if (LooksLikeHttp(line))
        return ApiLineResult::Refused;
    platform::XmlReader reader(line);
    if (reader.next() != platform::XmlReader::Token::StartElement)
        return ApiLineResult::Refused;
    const platform::XmlAttribute *typeAttribute = reader.findAttribute("TYPE");
    int32_t type = 0;
    if (!typeAttribute || !TryStrToInt(typeAttribute->value, type))
        return ApiLineResult::Refused;

    switch (type) {
    case kTypeTone:
        event = std::make_unique<TObjEvent>(EventId::kTone);
        event->LoadXml(line);
        if (!IsApiTone(event->GetInt("TONE")))
            return ApiLineResult::Ignored;
        break;
    case kTypePresence: {
        // The own presence only: a line naming a user of its own is not taken.
        const int32_t uid = ownUid ? ownUid() : -1;
        event = std::make_unique<TObjEvent>(EventId::kPresence);
        event->LoadXml(line);
        const int32_t status = event->GetInt("STATUS");
        if (uid < 0 || status < 0 || status > kMaxPresence || event->FindTag("UID"))
            return ApiLineResult::Ignored;
        event->AddIntTag("UID", uid);
        break;
    }
    case kTypeCommand4: event = std::make_unique<TObjEvent>(EventId::kApiCommand4); break;
    case kTypeCommand5:
    case kTypeCommand6:
        event = std::make_unique<TObjEvent>(type == kTypeCommand5 ? EventId::kApiCommand5 : EventId::kApiCommand6);
        event->LoadXml(line);
        break;
    default: return ApiLineResult::Ignored;
    }
    return ApiLineResult::Used;
}

TObjApiServer::LineResult TObjApiServer::handleLine(std::string_view line)
{
    std::unique_ptr<TObjEvent> event;
    const LineResult result = ReadApiLine(line, m_ownUid, event);
    if (result == LineResult::Used)
        m_poster.PostEvent(std::move(event));
    return result;
}

// Scripted front-end server for tests; see ScriptedServer.h.
#include "tests/support/ScriptedServer.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {
// Long enough for the pieces to leave as separate segments on loopback.
constexpr int kPieceGapMs = 15;
} // namespace

// One record per accepted socket, held by unique_ptr so its address stays fixed while
// m_connections grows; the socket's signal lambdas and the pacing timer keep references to it.
// `received` keeps every byte, `partial` only what follows the last line feed, and `pausing` holds
// the queue while a gap between pieces runs.
struct ScriptedServer::Connection {
    int index = 0;
    QTcpSocket *socket = nullptr;
    std::string received;
    std::string partial;
    bool open = true;
    bool pausing = false;

    // One queued send; its bytes may be empty when only the close is wanted, as close() queues it.
    struct Write {
        std::string bytes;
        bool pauseAfter = false;
        bool closeAfter = false;
    };
    std::deque<Write> queue;
};

ScriptedServer::ScriptedServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
    // Port 0 lets the system pick a free port, read back by port(); a failed listen throws from
    // the constructor.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("scripted server cannot listen: " + m_server.errorString().toStdString());
}

ScriptedServer::~ScriptedServer()
{
    // Sockets are children of this object; their links to it are cut before abort() so no handler
    // of this object runs while it is being torn down.
    for (auto &connection : m_connections) {
        if (!connection || !connection->socket)
            continue;
        QObject::disconnect(connection->socket, nullptr, this, nullptr);
        connection->socket->abort();
    }
}

void ScriptedServer::forget()
{
    // shrink_to_fit gives the memory back as well, so long runs that call forget() do not keep
    // growing.
    m_lines.clear();
    m_lines.shrink_to_fit();
    for (auto &connection : m_connections) {
        if (!connection)
            continue;
        connection->received.clear();
        connection->received.shrink_to_fit();
        // Open connections keep their record and socket; only their received bytes are dropped.
        if (connection->open)
            continue;
        // A null socket makes pump() discard any later writes asked for this record.
        if (connection->socket) {
            QObject::disconnect(connection->socket, nullptr, this, nullptr);
            connection->socket->deleteLater();
            connection->socket = nullptr;
        }
        connection->queue.clear();
        // Closed for good: the record goes too, unless a paced write still refers to it.
        if (!connection->pausing)
            connection.reset();
    }
}

void ScriptedServer::greet(std::vector<std::string> lines) { m_greeting = std::move(lines); }

void ScriptedServer::greetConnection(int connection, std::vector<std::string> lines)
{
    // Entries are appended and onNewConnection keeps the last matching one, so a later call for
    // the same connection wins.
    m_connectionGreetings.emplace_back(connection, std::move(lines));
}

void ScriptedServer::answer(std::string text, std::vector<std::string> lines)
{
    // Every entry whose text a line contains answers, in the order added, so one line can draw
    // several replies.
    m_answers.emplace_back(std::move(text), std::move(lines));
}

void ScriptedServer::sendLine(const std::string &line, int connection)
{
    if (Connection *c = connectionAt(connection))
        enqueue(*c, line + "\n", false);
}

void ScriptedServer::sendRaw(const std::string &bytes, int connection)
{
    if (Connection *c = connectionAt(connection))
        enqueue(*c, bytes, false);
}

void ScriptedServer::sendPieces(const std::vector<std::string> &pieces, int connection)
{
    Connection *c = connectionAt(connection);
    if (!c)
        return;
    // Every piece but the last pauses the queue after it: three pieces give write, gap, write,
    // gap, write.
    for (size_t i = 0; i < pieces.size(); ++i)
        enqueue(*c, pieces[i], i + 1 < pieces.size());
}

void ScriptedServer::close(int connection)
{
    // An empty write carries only closeAfter, so it waits behind earlier writes and closes after
    // they went out.
    if (Connection *c = connectionAt(connection))
        enqueue(*c, std::string(), false, true);
}

bool ScriptedServer::waitForConnection(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

bool ScriptedServer::isOpen(int connection) const
{
    const Connection *c = connectionAt(connection);
    return c && c->open;
}

bool ScriptedServer::waitForClientClose(int connection, int timeoutMs)
{
    // A forgotten connection was closed.
    const auto closed = [&] {
        // -1 is resolved again on every poll, so it follows the newest connection even if another
        // arrives while waiting.
        const int index = connection < 0 ? connectionCount() - 1 : connection;
        return index >= 0 && index < connectionCount() && !isOpen(index);
    };
    return QTest::qWaitFor(closed, timeoutMs);
}

std::string ScriptedServer::line(size_t index) const
{
    return index < m_lines.size() ? m_lines[index].text : std::string();
}

bool ScriptedServer::waitForLine(size_t index, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_lines.size() > index; }, timeoutMs);
}

std::string ScriptedServer::received(int connection) const
{
    const Connection *c = connectionAt(connection);
    return c ? c->received : std::string();
}

ScriptedServer::Connection *ScriptedServer::connectionAt(int connection) const
{
    // Negative means the newest; with no connection yet the index stays -1 and nullptr comes back,
    // so sends asked before a client connects do nothing. A record dropped by forget() also gives
    // nullptr.
    if (connection < 0)
        connection = connectionCount() - 1;
    if (connection < 0 || connection >= connectionCount())
        return nullptr;
    return m_connections[static_cast<size_t>(connection)].get();
}

void ScriptedServer::onNewConnection()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        // The index equals the position in m_connections, which forget() never shrinks, so numbers
        // stay stable.
        connection->index = connectionCount();
        connection->socket = socket;
        socket->setParent(this);
        // Keeps small writes from being merged, which sendPieces relies on to make pieces arrive
        // apart.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Connection &c = *connection;
        m_connections.push_back(std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, &c] { onReadyRead(c); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [&c] { c.open = false; });
        if (m_silent)
            continue;
        const std::vector<std::string> *greeting = &m_greeting;
        // The last matching entry wins; with none, greet()'s lines are used.
        for (const auto &[index, lines] : m_connectionGreetings) {
            if (index == c.index)
                greeting = &lines;
        }
        for (const std::string &line : *greeting)
            enqueue(c, line + "\n", false);
    }
}

void ScriptedServer::onReadyRead(Connection &connection)
{
    const QByteArray data = connection.socket->readAll();
    connection.received.append(data.constData(), static_cast<size_t>(data.size()));
    connection.partial.append(data.constData(), static_cast<size_t>(data.size()));
    size_t lf;
    // Lines end at LF and a trailing CR is removed, so "A\r\nB\n" gives "A" and "B"; bytes after
    // the last LF wait in partial for the next read.
    while ((lf = connection.partial.find('\n')) != std::string::npos) {
        std::string text = connection.partial.substr(0, lf);
        connection.partial.erase(0, lf + 1);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        m_lines.push_back(Line{connection.index, text});
        // A copy, so the line given to the handler stays valid even if the handler clears or grows
        // m_lines.
        const Line line = m_lines.back();
        if (!m_silent) {
            for (const auto &[contains, reply] : m_answers) {
                if (line.text.find(contains) != std::string::npos) {
                    for (const std::string &replyLine : reply)
                        enqueue(connection, replyLine + "\n", false);
                }
            }
        }
        if (m_lineHandler)
            m_lineHandler(line);
    }
}

void ScriptedServer::enqueue(Connection &connection, std::string bytes, bool pauseAfter, bool closeAfter)
{
    // Every send goes through the queue, so one asked during a paced gap still leaves after the
    // writes queued before it.
    connection.queue.push_back(Connection::Write{std::move(bytes), pauseAfter, closeAfter});
    pump(connection);
}

void ScriptedServer::pump(Connection &connection)
{
    if (!connection.socket) {
        connection.queue.clear(); // forgotten: closed, nothing more goes out
        return;
    }
    while (!connection.pausing && !connection.queue.empty()) {
        Connection::Write write = std::move(connection.queue.front());
        connection.queue.pop_front();
        // Bytes for a socket no longer connected are dropped, but closeAfter and pauseAfter still
        // act.
        if (!write.bytes.empty() && connection.socket->state() == QAbstractSocket::ConnectedState) {
            connection.socket->write(write.bytes.data(), static_cast<qint64>(write.bytes.size()));
            // flush hands the bytes to the system at once, so each write leaves on its own instead
            // of joining the next queued one.
            connection.socket->flush();
        }
        if (write.closeAfter)
            connection.socket->disconnectFromHost();
        if (write.pauseAfter) {
            connection.pausing = true;
            // After kPieceGapMs the loop resumes; the lambda refers to the record, which forget()
            // keeps while pausing is set.
            QTimer::singleShot(kPieceGapMs, this, [this, &connection] {
                connection.pausing = false;
                pump(connection);
            });
        }
    }
}

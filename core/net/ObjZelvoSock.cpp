// Server connection on the main loop; see ObjZelvoSock.h.
#include "core/net/ObjZelvoSock.h"

#include "core/runtime/FaultGuard.h"
#include "platform/TcpConnector.h"
#include "platform/TcpStream.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace {

using DrainClock = std::chrono::steady_clock;

// The longest the main thread handles received lines in one go, and the pause after
// which it starts a new slice.
constexpr auto kDrainSlice = std::chrono::milliseconds(TObjZelvoSock::kDrainSliceMs);
constexpr auto kDrainPause = std::chrono::milliseconds(5);
// The main thread's slice: lines handled back to back (one turn of the loop) share it,
// whichever connection they came on.
DrainClock::time_point g_sliceStart;
DrainClock::time_point g_lastDrainEnd;
// What we wrote and the kernel would not take yet; more means the server stopped reading.
constexpr size_t kMaxPendingOutput = size_t(16) << 20;

} // namespace

SockError SockErrorFromErrno(int error)
{
    switch (error) {
    case 0: return SockError::None;
    case ECONNREFUSED: return SockError::Refused;
    case ETIMEDOUT: return SockError::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL: return SockError::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return SockError::Reset;
    default: return SockError::Other;
    }
}

TObjZelvoSock::TObjZelvoSock(Scheduler &scheduler)
    : m_context(std::make_unique<QObject>()), m_connector(std::make_unique<platform::TcpConnector>()),
      m_connectTimeout(scheduler.singleShotTimer([this] { OnTimeout(); }))
{
    // A fault in what a report sets off ends at this guard, as at the event dispatch.
    const auto guarded = [](auto fn) { RunGuarded("server connection", fn); };
    QObject::connect(m_connector.get(), &platform::TcpConnector::resolved, m_context.get(),
                     [this, guarded] { guarded([this] { OnResolved(); }); });
    QObject::connect(m_connector.get(), &platform::TcpConnector::connected, m_context.get(),
                     [this, guarded] { guarded([this] { OnConnected(); }); });
    QObject::connect(m_connector.get(), &platform::TcpConnector::failed, m_context.get(),
                     [this, guarded](int error) { guarded([this, error] { OnConnectFailed(error); }); });
}

TObjZelvoSock::~TObjZelvoSock()
{
    // Not from inside the stream's own signals, so the stream goes at once.
    if (m_stream) {
        QObject::disconnect(m_stream.get(), nullptr, m_context.get(), nullptr);
        m_stream.reset();
    }
    CloseLink();
}

void TObjZelvoSock::Connect(const std::string &host, int port, int fallbackPort)
{
    CloseLink();
    m_host = host;
    m_port = port;
    m_fallbackPort = fallbackPort;
    m_lastError = SockError::None;
    m_phase = Phase::Resolving;
    if (!PostState(TCommState::csResolving))
        return;
    if (host.empty() || port < 1 || port > 65535) {
        AttemptFailed(SockError::HostNotFound);
        return;
    }
    // One time-out covers resolving and connecting, so a slow name server cannot stretch it.
    m_connectTimeout->start(m_connectTimeoutMs);
    m_connector->connectToHost(host, port);
}

std::optional<platform::SocketAddress> TObjZelvoSock::PeerAddress() const
{
    if (!m_stream || m_phase != Phase::Connected)
        return std::nullopt;
    return m_stream->peerAddress();
}

void TObjZelvoSock::OnResolved()
{
    if (m_phase != Phase::Resolving)
        return;
    m_phase = Phase::Connecting;
    // A handler that drops the attempt aborts the connector too, which then stops.
    PostState(TCommState::csConnecting);
}

void TObjZelvoSock::OnConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_connectTimeout->stop();
    m_stream = m_connector->takeStream();
    if (!m_stream) {
        AttemptFailed(SockError::Other);
        return;
    }
    m_stream->setNoDelay(true);
    m_stream->setReadBufferSize(kMaxLineLength);
    m_stream->setLineReadAhead(kReadAhead);
    QObject::connect(m_stream.get(), &platform::TcpStream::readyRead, m_context.get(), [this] {
        if (!m_drainQueued)
            RunGuarded("server connection", [this] { Drain(); });
    });
    QObject::connect(m_stream.get(), &platform::TcpStream::disconnected, m_context.get(),
                     [this] { RunGuarded("server connection", [this] { OnStreamEnded(); }); });
    m_phase = Phase::Connected;
    PostState(TCommState::csConnected);
}

void TObjZelvoSock::OnConnectFailed(int error)
{
    if (m_phase != Phase::Resolving && m_phase != Phase::Connecting)
        return;
    // No error number: the name gave no address.
    AttemptFailed(error == 0 ? SockError::HostNotFound : SockErrorFromErrno(error));
}

void TObjZelvoSock::OnTimeout()
{
    if (m_phase == Phase::Resolving || m_phase == Phase::Connecting)
        AttemptFailed(SockError::TimedOut);
}

bool TObjZelvoSock::Disconnect(bool stop)
{
    // Each connection is made anew, so a redirect (stop false) has nothing to keep.
    (void)stop;
    if (m_phase == Phase::Idle)
        return false;
    if (!PostState(TCommState::csDisconnecting))
        return true;
    CloseLink();
    PostState(TCommState::csClosed);
    return true;
}

void TObjZelvoSock::WriteLine(const std::string &text)
{
    if (m_phase != Phase::Connected || !m_stream || m_streamEnded)
        return;
    if (m_stream->bytesToWrite() + text.size() + 2 > kMaxPendingOutput) {
        // Dropping part of a line would garble the stream: end the connection instead,
        // from the loop, after the lines already received.
        m_writeError = SockError::SendBufferFull;
        m_stream->close();
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, generation = m_generation] {
                if (generation == m_generation)
                    RunGuarded("server connection", [this] { OnStreamEnded(); });
            },
            Qt::QueuedConnection);
        return;
    }
    // A fault shows as the stream's end, from the loop ("csClosed" follows).
    m_stream->write(text + "\r\n");
}

void TObjZelvoSock::OnStreamEnded()
{
    if (!m_stream || m_streamEnded)
        return;
    m_streamEnded = true;
    const int error = m_stream->error();
    m_endError = m_writeError != SockError::None ? m_writeError
                 : error == 0                    ? SockError::ClosedByPeer
                                                 : SockErrorFromErrno(error);
    if (!m_drainQueued)
        Drain();
}

void TObjZelvoSock::Drain()
{
    m_drainQueued = false;
    if (m_draining)
        return;
    m_draining = true;
    // A handler that raises must not leave the connection blocked for good.
    struct DrainEnd {
        bool &draining;
        ~DrainEnd() { draining = false; }
    } drainEnd{m_draining};
    // A flood of lines is handled in slices with a turn of the event loop between them,
    // so that the window keeps answering however much the server sends.
    if (const DrainClock::time_point now = DrainClock::now(); now - g_lastDrainEnd > kDrainPause)
        g_sliceStart = now;
    struct SliceEnd {
        ~SliceEnd() { g_lastDrainEnd = DrainClock::now(); }
    } sliceEnd;
    const uint64_t generation = m_generation;
    while (m_stream && generation == m_generation) {
        const std::string_view data = m_stream->peek();
        // A lone LF is no line of its own: it goes in front of the next one, whose parser
        // skips it. It is taken out of the stream at once, as the stream counts it a line.
        if (!m_loneLf && !data.empty() && data.front() == '\n') {
            char lf = 0;
            m_stream->read(&lf, 1);
            m_loneLf = true;
            continue;
        }
        const size_t room = kMaxLineLength - (m_loneLf ? 1 : 0);
        const void *lf = std::memchr(data.data(), '\n', std::min(data.size(), room));
        if (!lf) {
            if (data.size() >= room)
                End(SockError::LineTooLong);
            else if (m_streamEnded)
                End(m_endError); // bytes after the last LF are an unfinished line: dropped
            else if (DrainClock::now() - g_sliceStart < kDrainSlice && m_stream->readMore())
                continue; // what was read ahead is handled and the slice goes on: more lines
            return;
        }
        if (DrainClock::now() - g_sliceStart >= kDrainSlice) {
            m_drainQueued = true;
            // A timer, not a zero-delay call: that would run in the same round of posted
            // events as the work still waiting, before any timer of the window.
            QTimer::singleShot(1, m_context.get(), [this, generation] {
                g_lastDrainEnd = DrainClock::time_point(); // the event loop had its turn: a new slice
                if (generation == m_generation)
                    RunGuarded("server connection", [this] { Drain(); });
            });
            return;
        }
        // The lone LF, when one came, leads the line.
        const size_t from = m_loneLf ? 1 : 0;
        std::string line(from + static_cast<size_t>(static_cast<const char *>(lf) - data.data()) + 1, '\n');
        m_stream->read(line.data() + from, line.size() - from);
        m_loneLf = false;
        if (OnLine)
            RunGuarded("server line", [&] { OnLine(line); });
    }
}

void TObjZelvoSock::End(SockError error)
{
    CloseLink();
    m_lastError = error;
    PostState(TCommState::csClosed);
}

void TObjZelvoSock::AttemptFailed(SockError error)
{
    CloseLink();
    m_lastError = error;
    if (m_fallbackPort >= 0 && m_fallbackPort != m_port)
        Connect(m_host, m_fallbackPort, -1);
    else
        PostState(TCommState::csClosed);
}

void TObjZelvoSock::CloseLink()
{
    m_connector->abort();
    m_connectTimeout->stop();
    if (m_stream) {
        QObject::disconnect(m_stream.get(), nullptr, m_context.get(), nullptr);
        m_stream->close();
        // This may run inside one of the stream's own signals: it goes from the loop.
        m_stream.release()->deleteLater();
    }
    m_streamEnded = false;
    m_loneLf = false;
    m_endError = SockError::None;
    m_writeError = SockError::None;
    m_drainQueued = false;
    m_phase = Phase::Idle;
    // Whatever is still queued for the old connection now belongs to none.
    ++m_generation;
}

bool TObjZelvoSock::PostState(TCommState state)
{
    const uint64_t generation = m_generation;
    if (m_comm)
        m_comm->PostNewState(state);
    return generation == m_generation;
}

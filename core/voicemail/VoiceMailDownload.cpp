// The voice-mail download client; see VoiceMailDownload.h.
#include "core/voicemail/VoiceMailDownload.h"

#include "core/runtime/FaultGuard.h"
#include "platform/TcpConnector.h"
#include "platform/TcpStream.h"

#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A command byte, a message number and the data size.
constexpr size_t kVoiceMailHeaderSize = 9;

} // namespace

// Byte 0 is the command 1, bytes 1-4 carry numberHash and bytes 5-8 carry secret, each most
// significant byte first. For example, numberHash 0x01020304 fills bytes 1-4 with 01 02 03 04,
// because i = 0 shifts by 24 and i = 3 shifts by 0.
std::array<uint8_t, 9> VoiceMailRequest(uint32_t numberHash, uint32_t secret)
{
    std::array<uint8_t, 9> request{};
    request[0] = 1;
    for (int i = 0; i < 4; ++i) {
        request[1 + i] = static_cast<uint8_t>(numberHash >> (24 - 8 * i));
        request[5 + i] = static_cast<uint8_t>(secret >> (24 - 8 * i));
    }
    return request;
}

bool IsSafeVoiceMailId(std::string_view id)
{
    // Only [A-Za-z0-9._-] is allowed, so no "/" can appear and the id stays one file-name
    // component. The leading-dot rule also turns away "." and "..".
    if (id.empty() || id.size() > 128 || id.front() == '.')
        return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Each timer's callback ends the download through finish or re-judges the pace. The connector's
// signals use m_context as their receiver, so they stop with this object.
TVoiceMailDownload::TVoiceMailDownload(Scheduler &scheduler, Options options)
    : m_options(options), m_context(std::make_unique<QObject>()),
      m_connector(std::make_unique<platform::TcpConnector>()),
      m_connectTimeout(scheduler.singleShotTimer([this] { finish(Result::ConnectFailed, "timed out"); })),
      m_idleTimeout(scheduler.singleShotTimer([this] { finish(Result::Failed, "timed out"); })),
      m_paceCheck(scheduler.singleShotTimer([this] { checkPace(); }))
{
    // What the connection reports runs from the loop: a fault in it ends at this guard.
    const auto guarded = [](auto fn) { RunGuarded("voice-mail download", fn); };
    QObject::connect(m_connector.get(), &platform::TcpConnector::connected, m_context.get(),
                     [this, guarded] { guarded([this] { onConnected(); }); });
    QObject::connect(m_connector.get(), &platform::TcpConnector::failed, m_context.get(), [this, guarded](int) {
        guarded([this] { finish(Result::ConnectFailed, m_connector->errorText()); });
    });
}

TVoiceMailDownload::~TVoiceMailDownload()
{
    // Not from inside the stream's own signals, so the stream goes at once.
    if (m_stream) {
        // Dropping the stream's connections first means its destruction cannot call back into
        // onStreamEnded.
        QObject::disconnect(m_stream.get(), nullptr, m_context.get(), nullptr);
        m_stream.reset();
    }
    // Abort then finds no stream; it stops the timers, closes and unlinks any part file, and
    // leaves OnDone uncalled.
    Abort();
}

bool TVoiceMailDownload::Start(const std::string &host, int port, uint32_t numberHash, uint32_t secret,
                               const std::string &target)
{
    // A call while busy leaves the running download untouched.
    if (m_busy || target.empty())
        return false;
    // Every per-download field is reset here, because reset() clears only the connection, the file
    // and the timers, and leaves m_header, m_size, m_written and m_received as the last download
    // left them.
    m_request = VoiceMailRequest(numberHash, secret);
    m_target = target;
    m_pace.emplace(m_options.limits);
    m_received = 0;
    m_header.clear();
    m_size = 0;
    m_written = 0;
    m_phase = Phase::Connecting;
    m_busy = true;
    // The pace check keeps re-arming itself in checkPace until the download ends. The connect
    // timeout is stopped only in onConnected.
    m_connectTimeout->start(m_options.connectTimeoutMs);
    m_paceCheck->start(static_cast<int>(m_pace->msToNextCheck()));
    m_connector->connectToHost(host, port);
    return true;
}

void TVoiceMailDownload::Abort()
{
    // Going through reset rather than finish keeps OnDone silent. A later signal or timer firing
    // then finds Phase::Idle and returns.
    reset();
    m_busy = false;
}

void TVoiceMailDownload::onConnected()
{
    // A connection reported after a timeout or an abort is ignored.
    if (m_phase != Phase::Connecting)
        return;
    m_connectTimeout->stop();
    m_stream = m_connector->takeStream();
    if (!m_stream) {
        finish(Result::ConnectFailed, "no connection");
        return;
    }
    // The stream's signals share m_context with the connector's, so one disconnect in reset or
    // complete cuts them all.
    QObject::connect(m_stream.get(), &platform::TcpStream::readyRead, m_context.get(),
                     [this] { RunGuarded("voice-mail download", [this] { onReadyRead(); }); });
    QObject::connect(m_stream.get(), &platform::TcpStream::disconnected, m_context.get(),
                     [this] { RunGuarded("voice-mail download", [this] { onStreamEnded(); }); });
    m_phase = Phase::Header;
    // From here the host must send something within idleTimeoutMs, and each arrival restarts this
    // wait.
    m_idleTimeout->start(m_options.idleTimeoutMs);
    // Nine bytes on a fresh connection: the kernel takes them at once. A fault shows as
    // the stream's end.
    m_stream->write(std::string_view(reinterpret_cast<const char *>(m_request.data()), m_request.size()));
    // OnRequestSent fires only while the download still waits for the header.
    if (m_phase == Phase::Header && OnRequestSent)
        OnRequestSent();
}

void TVoiceMailDownload::onReadyRead()
{
    // An empty readyRead neither restarts the idle timer nor counts toward the pace.
    if (!m_stream || m_stream->bytesAvailable() == 0)
        return;
    m_idleTimeout->start(m_options.idleTimeoutMs);
    // The header bytes count too, since the pace judges every byte of the answer.
    m_received += static_cast<int64_t>(m_stream->bytesAvailable());
    // When the header completes, the call goes on into readData, so data that came with it is
    // written at once.
    if (m_phase == Phase::Header && !readHeader())
        return;
    if (m_phase == Phase::Data && readData() && m_written == m_size)
        complete();
}

bool TVoiceMailDownload::readHeader()
{
    char bytes[kVoiceMailHeaderSize];
    // The header may come in pieces, and each call asks only for the bytes still missing. For
    // example, arrivals of 4 and then 7 bytes read 4, then 5, and leave 2 for readData.
    const size_t got = m_stream->read(bytes, kVoiceMailHeaderSize - m_header.size());
    m_header.append(bytes, got);
    if (m_header.size() < kVoiceMailHeaderSize)
        return true;
    const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(m_header[i])); };
    // The size is bytes 5-8, big-endian, so 00 00 10 00 gives 4096. The command byte and the
    // message number are not checked.
    const uint32_t size = (byte(5) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8);
    if (size == 0 || size > m_options.maxSize) {
        finish(Result::Failed, "announced size " + std::to_string(size) + " refused");
        return false;
    }
    m_part = m_target + ".part";
    // O_TRUNC empties a part file left from before, O_NOFOLLOW makes the open fail when the path
    // is a symbolic link, and 0600 gives access to the owner only.
    m_file = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_file < 0) {
        const int error = errno;
        m_part.clear(); // not ours
        finish(Result::Failed, std::string("open: ") + std::strerror(error));
        return false;
    }
    m_size = size;
    m_phase = Phase::Data;
    if (OnSize)
        OnSize(size);
    // The handler may have aborted the download.
    return m_phase == Phase::Data;
}

bool TVoiceMailDownload::readData()
{
    char buffer[16384];
    bool moved = false;
    while (m_written < m_size && m_stream->bytesAvailable() > 0) {
        // Each read is capped at the bytes still owed, so nothing past m_size leaves the stream.
        // For example, with m_size 20000 and 30000 waiting, it reads 16384, then 3616, and leaves
        // 10000 unread.
        const size_t got = m_stream->read(buffer, std::min<size_t>(sizeof buffer, m_size - m_written));
        // ::write may take only part of a chunk; the loop repeats until all of it is on disk and
        // retries after EINTR.
        for (size_t done = 0; done < got;) {
            const ssize_t n = ::write(m_file, buffer + done, got - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A zero-byte write sets no errno, so it is reported as EIO.
                finish(Result::Failed, std::string("write: ") + std::strerror(n < 0 ? errno : EIO));
                return false;
            }
            done += static_cast<size_t>(n);
        }
        m_written += static_cast<uint32_t>(got);
        moved = true;
    }
    // OnProgress fires at most once per call, with the running total.
    if (moved && OnProgress)
        OnProgress(m_written);
    return m_phase == Phase::Data;
}

void TVoiceMailDownload::complete()
{
    // What follows the announced size is not read.
    if (m_stream) {
        // Disconnecting before close keeps the close from reaching onStreamEnded. Deletion is
        // deferred because complete runs inside the stream's readyRead.
        QObject::disconnect(m_stream.get(), nullptr, m_context.get(), nullptr);
        m_stream->close();
        m_stream.release()->deleteLater();
    }
    std::string error;
    // The data is synced and the descriptor closed before the rename, so the target name appears
    // only for a complete file. The first of the three errors is the one reported.
    if (::fsync(m_file) != 0)
        error = std::string("fsync: ") + std::strerror(errno);
    if (::close(m_file) != 0 && error.empty())
        error = std::string("close: ") + std::strerror(errno);
    // m_file is -1 before finish runs, so reset does not close the descriptor a second time.
    m_file = -1;
    if (error.empty() && ::rename(m_part.c_str(), m_target.c_str()) != 0)
        error = std::string("rename: ") + std::strerror(errno);
    // On error m_part is still set, so finish's reset unlinks the part file.
    if (!error.empty()) {
        finish(Result::Failed, error);
        return;
    }
    m_part.clear(); // in place now: nothing to remove
    finish(Result::Done, {});
}

void TVoiceMailDownload::onStreamEnded()
{
    // An end reported while connecting, or after the download is over, is ignored.
    if (m_phase != Phase::Header && m_phase != Phase::Data)
        return;
    // What came with the end still counts.
    onReadyRead();
    // onReadyRead may already have completed or failed the download. For example, final bytes
    // arriving with the close finish it as Done, and nothing is left to report.
    if (m_phase != Phase::Header && m_phase != Phase::Data)
        return;
    // Without a stream error the close was orderly, and the message then tells how far it got.
    const int error = m_stream ? m_stream->error() : 0;
    if (error != 0)
        finish(Result::Failed, std::string("recv: ") + std::strerror(error));
    else if (m_phase == Phase::Header)
        finish(Result::Failed, "closed by the host");
    else
        finish(Result::Failed,
               "closed after " + std::to_string(m_written) + " of " + std::to_string(m_size) + " bytes");
}

void TVoiceMailDownload::checkPace()
{
    // The pace judges m_received, the bytes of the answer so far, against the limits from the
    // start of the download.
    if (m_phase == Phase::Idle || !m_pace)
        return;
    const platform::TransferPace::Verdict verdict = m_pace->check(m_received);
    if (verdict != platform::TransferPace::Verdict::Moving) {
        finish(Result::Failed, m_pace->describe(verdict));
        return;
    }
    // The check is re-armed only while the transfer counts as moving.
    m_paceCheck->start(static_cast<int>(m_pace->msToNextCheck()));
}

void TVoiceMailDownload::finish(Result result, const std::string &error)
{
    // The Idle guard makes each download end once: a second cause, such as a timer after a failure
    // signal, is dropped.
    if (m_phase == Phase::Idle)
        return;
    // reset runs before the handler, so the handler already sees Busy() false and may call Start.
    reset();
    m_busy = false;
    // A copy: the handler may start the next download or replace itself.
    const auto handler = OnDone;
    if (handler)
        handler(result, error);
}

void TVoiceMailDownload::reset()
{
    // Idle is set first, so any signal or timer that arrives during the teardown returns at once.
    m_phase = Phase::Idle;
    m_connector->abort();
    m_connectTimeout->stop();
    m_idleTimeout->stop();
    m_paceCheck->stop();
    if (m_stream) {
        QObject::disconnect(m_stream.get(), nullptr, m_context.get(), nullptr);
        m_stream->close();
        // This may run inside one of the stream's own signals: it goes from the loop.
        m_stream.release()->deleteLater();
    }
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    // m_part is set only after this object opened the part file and is cleared once it is renamed
    // into place, so only this download's own part file is unlinked.
    if (!m_part.empty())
        ::unlink(m_part.c_str());
    m_part.clear();
}

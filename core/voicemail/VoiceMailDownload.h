#pragma once
// TVoiceMailDownload: fetches one voice message from the voice-mail host over its own
// TCP connection, on the main loop (platform/'s TcpConnector and TcpStream). The request
// is 9 bytes (1, the number hash and the SECRET of the server's reply, both big-endian);
// the answer is a 9-byte header (a command byte, a message number, the data size,
// big-endian) and then the data. The bytes go to "<target>.part", which becomes the target
// only when exactly the announced size arrived; anything else leaves no file behind. The
// download keeps the pace of every other download of the program (an overall deadline, a
// low-speed limit over every byte received). One download at a time.

#include "core/runtime/Scheduler.h"
#include "platform/TransferPace.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;
namespace platform {
class TcpConnector;
class TcpStream;
} // namespace platform

// The request the voice-mail host expects.
std::array<uint8_t, 9> VoiceMailRequest(uint32_t numberHash, uint32_t secret);
// A message id may name a file or an index section only when it is 1 to 128 of
// [A-Za-z0-9._-] and does not start with ".".
bool IsSafeVoiceMailId(std::string_view id);

class TVoiceMailDownload {
public:
    struct Options {
        int connectTimeoutMs = 10000;
        int idleTimeoutMs = 30000; // the longest wait for the next bytes
        // From the start of the download, connecting included.
        platform::TransferLimits limits;
        uint32_t maxSize = 64u * 1024 * 1024;
    };
    enum class Result { Done, ConnectFailed, Failed, Aborted };

    // The time-outs come from scheduler, which must outlive the download. Main thread only.
    TVoiceMailDownload(Scheduler &scheduler, Options options);
    explicit TVoiceMailDownload(Scheduler &scheduler) : TVoiceMailDownload(scheduler, Options()) {}
    // Aborts a running download; its part file is removed.
    ~TVoiceMailDownload();
    TVoiceMailDownload(const TVoiceMailDownload &) = delete;
    TVoiceMailDownload &operator=(const TVoiceMailDownload &) = delete;

    // False, with nothing started, while another download runs or without a target. The
    // results come later, never inside this call.
    bool Start(const std::string &host, int port, uint32_t numberHash, uint32_t secret, const std::string &target);
    // Ends a running download at once, also while the host name is being resolved (the
    // resolver is not waited for); OnDone is not called for it.
    void Abort();
    bool Busy() const { return m_busy; }

    // The request has been written; the host's answer is awaited.
    std::function<void()> OnRequestSent;
    // The announced size, then the bytes received so far.
    std::function<void(uint32_t size)> OnSize;
    std::function<void(uint32_t received)> OnProgress;
    // Once per started download that was not aborted; error is for a log line.
    std::function<void(Result result, const std::string &error)> OnDone;

private:
    enum class Phase { Idle, Connecting, Header, Data };

    void onConnected();
    void onReadyRead();
    void onStreamEnded();
    void checkPace();
    // Takes the header's 9 bytes; false when the download ended on it.
    bool readHeader();
    // Writes what waits into the part file; false when the download ended.
    bool readData();
    // Puts the part file in place when all arrived; the download ends either way.
    void complete();
    void finish(Result result, const std::string &error);
    // Closes the connection and the part file, which is removed, and stops the timers.
    void reset();

    Options m_options;
    // The context of the connection's signals: none runs after the download is gone.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<platform::TcpConnector> m_connector;
    std::unique_ptr<platform::TcpStream> m_stream;
    std::unique_ptr<Scheduler::Timer> m_connectTimeout;
    std::unique_ptr<Scheduler::Timer> m_idleTimeout; // the longest wait for the next bytes
    std::unique_ptr<Scheduler::Timer> m_paceCheck;
    std::optional<platform::TransferPace> m_pace;
    int64_t m_received = 0; // every byte of the answer so far, for the pace
    std::array<uint8_t, 9> m_request{};
    std::string m_header;
    uint32_t m_size = 0;
    uint32_t m_written = 0;
    std::string m_target;
    std::string m_part;
    int m_file = -1;
    Phase m_phase = Phase::Idle;
    bool m_busy = false;
};

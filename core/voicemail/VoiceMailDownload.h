#pragma once
// TVoiceMailDownload: fetches one voice message from the voice-mail host over its own
// TCP connection, on a worker thread. The request is 9 bytes (1, the number hash and the
// SECRET of the server's reply, both big-endian); the answer is a 9-byte header (a
// command byte, a message number, the data size, big-endian) and then the data. The
// bytes go to "<target>.part", which becomes the target only when exactly the announced
// size arrived; anything else leaves no file behind. The download keeps the pace of every
// other download of the program (an overall deadline, a low-speed limit over every byte
// received). One download at a time; results arrive on the owning (main) thread.

#include "platform/TransferPace.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct addrinfo;
class WorkerThread;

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
        // Resolves the host as getaddrinfo does (the default); the result is freed with
        // freeaddrinfo. Runs on a thread of its own that a stop does not wait for.
        std::function<int(const char *host, const char *service, const addrinfo *hints, addrinfo **result)> resolve;
    };
    enum class Result { Done, ConnectFailed, Failed, Aborted };

    explicit TVoiceMailDownload(Options options);
    TVoiceMailDownload() : TVoiceMailDownload(Options()) {}
    // Aborts a running download; its part file is removed.
    ~TVoiceMailDownload();
    TVoiceMailDownload(const TVoiceMailDownload &) = delete;
    TVoiceMailDownload &operator=(const TVoiceMailDownload &) = delete;

    // False, with nothing started, while another download runs or the thread cannot start.
    bool Start(const std::string &host, int port, uint32_t numberHash, uint32_t secret, const std::string &target);
    // Ends a running download at once, also while the host name is being resolved;
    // OnDone is not called for it.
    void Abort();
    bool Busy() const { return m_busy; }

    // Main thread: the announced size, then the bytes received so far.
    std::function<void(uint32_t size)> OnSize;
    std::function<void(uint32_t received)> OnProgress;
    // Main thread, once per started download that was not aborted; error is for a log line.
    std::function<void(Result result, const std::string &error)> OnDone;

private:
    void run(std::string host, int port, std::array<uint8_t, 9> request, std::string target);

    Options m_options;
    std::unique_ptr<WorkerThread> m_worker;
    bool m_busy = false;
};

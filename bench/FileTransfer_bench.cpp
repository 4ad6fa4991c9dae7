// A 256 MiB file through two kelvarin instances on 127.0.0.1 (read, CRC, write, with
// the data loop's 1 MiB blocks) against a plain socket copy of the same file between two
// threads, reported as "FileTransfer/Ours" and "FileTransfer/PlainSocket".
#include "core/text/Checksum.h"
#include "kelvarin/kelvarin.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// 256 MiB is exactly 256 blocks of kBlock (268,435,456 / 1,048,576), so every read of the source
// in both copies fills a whole block.
constexpr size_t kFileBytes = size_t(256) << 20;
constexpr size_t kBlock = size_t(1) << 20;

// The files of this run: a folder of its own in the temporary folder, so that two runs
// side by side never share them, removed when the program ends.
class BenchFiles {
public:
    // TMPDIR is used when it is set and not empty, else /tmp; mkdtemp replaces the trailing XXXXXX
    // in place, which is why the string's own buffer is passed, and m_folder stays empty if it
    // fails.
    BenchFiles()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvo-bench-transfer-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
    }
    ~BenchFiles()
    {
        // With no folder made there is nothing to remove; otherwise both files go first, since
        // rmdir only removes an empty folder.
        if (m_folder.empty())
            return;
        ::unlink(source().c_str());
        ::unlink(target().c_str());
        ::rmdir(m_folder.c_str());
    }
    BenchFiles(const BenchFiles &) = delete;
    BenchFiles &operator=(const BenchFiles &) = delete;
    std::string source() const { return m_folder + "/source.bin"; }
    std::string target() const { return m_folder + "/target.bin"; }

private:
    std::string m_folder;
};

// A function-local static, so the folder is made on first use and removed by its destructor when
// the program exits.
const BenchFiles &benchFiles()
{
    static const BenchFiles files;
    return files;
}

const std::string &sourceFile()
{
    // Built once, on the first call: one block of pseudo-random bytes from a fixed seed, written
    // 256 times, so every run sends the same content.
    static const std::string path = [] {
        std::string p = benchFiles().source();
        std::vector<char> block(kBlock);
        std::mt19937 gen(7);
        for (char &c : block)
            c = static_cast<char>(gen());
        FILE *f = std::fopen(p.c_str(), "wb");
        if (!f)
            return p;
        for (size_t i = 0; i < kFileBytes / kBlock; ++i)
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

std::string targetFile() { return benchFiles().target(); }

// Makes a new message with the same session fields, type and candidate list as m; the caller
// destroys it.
kv_message *benchCopy(const kv_message *m)
{
    kv_message *c = kv_create_message();
    auto text = [&](void (*get)(const kv_message *, char *, uint32_t *),
                    void (*set)(kv_message *, const char *, uint32_t)) {
        char buffer[256];
        // length goes in as the buffer's capacity, and whatever get leaves in it is the count
        // handed to set.
        uint32_t length = sizeof buffer;
        get(m, buffer, &length);
        set(c, buffer, length);
    };
    text(kv_message_get_session_id, kv_message_set_session_id);
    text(kv_message_get_session_initiator, kv_message_set_session_initiator);
    text(kv_message_get_id, kv_message_set_id);
    kv_message_set_type(c, kv_message_get_type(m));
    // The candidate count is set on the copy before any candidate is filled in at its index.
    const uint32_t n = kv_message_get_nr_of_candidates(m);
    kv_message_set_nr_of_candidates(c, n);
    for (uint32_t i = 0; i < n; ++i) {
        auto ctext = [&](void (*get)(const kv_message *, uint32_t, char *, uint32_t *),
                         void (*set)(kv_message *, uint32_t, const char *, uint32_t)) {
            char buffer[256];
            uint32_t length = sizeof buffer;
            get(m, i, buffer, &length);
            set(c, i, buffer, length);
        };
        ctext(kv_message_candidate_get_protocol, kv_message_candidate_set_protocol);
        ctext(kv_message_candidate_get_address_ip, kv_message_candidate_set_address_ip);
        ctext(kv_message_candidate_get_username, kv_message_candidate_set_username);
        ctext(kv_message_candidate_get_password, kv_message_candidate_set_password);
        kv_message_candidate_set_address_port(c, i, kv_message_candidate_get_address_port(m, i));
        kv_message_candidate_set_preference(c, i, kv_message_candidate_get_preference(m, i));
    }
    return c;
}

// One transfer through two fresh instances, the way the program's data loops move it.
void kelvarinTransfer()
{
    // Instance a sends the source file and b writes the target; each relays its outgoing messages
    // to the other, so initiating a session on a leads b's sessionInitiated to accept it, and each
    // side's sessionAccept then makes its data socket.
    kelvarin::Library a;
    kelvarin::Library b;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int in = ::open(sourceFile().c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(targetFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<unsigned char> sendBuffer(kBlock), recvBuffer(kBlock);
    // These counters live across callbacks: each handler returns when the wrapper takes or gives
    // nothing more, and resumes from them on its next call. sendPos starts at kBlock so the first
    // call reads a block.
    size_t sent = 0, received = 0, sendPos = kBlock, trailerSent = 0, trailerReceived = 0;
    unsigned char trailerIn[4];
    uint32_t sendCrc = 0, recvCrc = 0;
    kv_handle bSession = 0;

    auto relay = [](kelvarin::Library &peer) {
        // Each message is copied, handed to the peer, and the copy destroyed once
        // handleIncomingMessage returns.
        return [&peer](kv_handle, kv_message *m) {
            kv_message *c = benchCopy(m);
            peer.handleIncomingMessage(c);
            kv_destroy_message(c);
        };
    };
    kelvarin::Handlers ha;
    ha.outgoingMessage = relay(b);
    ha.sessionAccept = [&](kv_handle s) { a.createTcpWrapper(a.createSocket(s, "FT_DataSocket"), 20480, -1); };
    ha.tcpWriteable = [&](kv_handle w) {
        // Sends the rest of the current block, reading the next only when sendPos reaches its end;
        // if the wrapper takes 300,000 bytes of a fresh block, sendPos is 300,000 and the next
        // call starts there without rereading. The CRC covers only bytes the wrapper accepted.
        while (sent < kFileBytes) {
            if (sendPos == kBlock) {
                if (::read(in, sendBuffer.data(), kBlock) != static_cast<ssize_t>(kBlock))
                    return;
                sendPos = 0;
            }
            const int32_t n = a.tcpWrapperSend(w, sendBuffer.data() + sendPos, static_cast<int32_t>(kBlock - sendPos));
            if (n <= 0)
                return;
            Crc32Update(sendBuffer.data() + sendPos, static_cast<size_t>(n), sendCrc);
            sendPos += static_cast<size_t>(n);
            sent += static_cast<size_t>(n);
        }
        // After the last file byte, the four bytes of sendCrc follow as a trailer in the host's
        // byte order, and the wrapper is closed only once all four have been taken.
        while (trailerSent < 4) {
            const int32_t n = a.tcpWrapperSend(w, reinterpret_cast<unsigned char *>(&sendCrc) + trailerSent,
                                               static_cast<int32_t>(4 - trailerSent));
            if (n <= 0)
                return;
            trailerSent += static_cast<size_t>(n);
            if (trailerSent == 4)
                a.tcpWrapperClose(w);
        }
    };
    // The same pump runs when the connection opens, which starts the first send.
    ha.tcpOpen = ha.tcpWriteable;
    a.setHandlers(ha);
    kelvarin::Handlers hb;
    hb.outgoingMessage = relay(a);
    hb.sessionInitiated = [&](kv_handle s) {
        bSession = s;
        b.acceptSession(s, kv_create_description());
    };
    hb.sessionAccept = [&](kv_handle s) { b.createTcpWrapper(b.createSocket(s, "FT_DataSocket"), 20480, 0); };
    // The receiver asks for at most what is left of the file, so trailer bytes never reach the
    // file: at 1,000 bytes short, a read asks for only 1,000.
    hb.tcpReadable = [&](kv_handle w) {
        int32_t n;
        while (received < kFileBytes
               && (n = b.tcpWrapperRecv(w, recvBuffer.data(),
                                        static_cast<int32_t>(std::min(kBlock, kFileBytes - received))))
                      > 0) {
            if (::write(out, recvBuffer.data(), static_cast<size_t>(n)) != n)
                return;
            Crc32Update(recvBuffer.data(), static_cast<size_t>(n), recvCrc);
            received += static_cast<size_t>(n);
        }
        // Only with the whole file in does it read the four trailer bytes, then closes its side.
        while (received == kFileBytes && trailerReceived < 4) {
            const int32_t t =
                b.tcpWrapperRecv(w, trailerIn + trailerReceived, static_cast<int32_t>(4 - trailerReceived));
            if (t <= 0)
                return;
            trailerReceived += static_cast<size_t>(t);
            if (trailerReceived == 4)
                b.tcpWrapperClose(w);
        }
    };
    // Sets done under the mutex so the waiting thread cannot miss the notify between its check and
    // its wait.
    hb.tcpDone = [&](kv_handle) {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    };
    b.setHandlers(hb);
    ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
    a.start("", 0);
    b.start("", 0);
    const kv_handle s = a.createSession("FileTransfer", "bench");
    a.sessionInitiate(s, "peer", kv_create_description());
    std::unique_lock lock(mutex);
    // Waits at most two minutes for tcpDone; on timeout it returns all the same.
    finished.wait_for(lock, std::chrono::minutes(2), [&] { return done; });
    ::close(in);
    ::close(out);
}

// Copies the file over a loopback TCP connection from a sender thread to this thread, with the CRC
// computed on both sides as in kelvarinTransfer, so both measurements include the same checksum
// work.
void plainSocketCopy()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding port 0 lets the system choose a free port; getsockname then reads it back into
    // address, which the sender thread copies.
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::thread sender([address] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int in = ::open(sourceFile().c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<unsigned char> buffer(kBlock);
        uint32_t crc = 0;
        ssize_t n;
        while ((n = ::read(in, buffer.data(), kBlock)) > 0) {
            Crc32Update(buffer.data(), static_cast<size_t>(n), crc);
            // send may take only part of a block, so it is repeated from where it stopped;
            // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
            for (ssize_t done = 0; done < n;) {
                const ssize_t s = ::send(fd, buffer.data() + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                if (s <= 0)
                    break;
                done += s;
            }
        }
        ::close(in);
        ::close(fd);
    });
    // listen was called before the sender thread started, so its connect can complete before this
    // accept runs.
    const int fd = ::accept(listener, nullptr, nullptr);
    const int out = ::open(targetFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<unsigned char> buffer(kBlock);
    uint32_t crc = 0;
    ssize_t n;
    // recv returns 0 once the sender closes its socket, which ends the loop.
    while ((n = ::recv(fd, buffer.data(), kBlock, 0)) > 0) {
        Crc32Update(buffer.data(), static_cast<size_t>(n), crc);
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n)
            break;
    }
    // Joined before the descriptors are closed, so the sender has finished with the file and
    // socket.
    sender.join();
    ::close(out);
    ::close(fd);
    ::close(listener);
}

void BM_FileTransfer_Ours(benchmark::State &state)
{
    // Creating the source file here keeps its one-time write out of the timed loop.
    sourceFile();
    for (auto _ : state)
        kelvarinTransfer();
    // Each iteration moves the whole file: two iterations report 2 × 268,435,456 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
// Wall time is measured because this thread mostly waits for the transfer, so its CPU time would
// leave the work out.
BENCHMARK(BM_FileTransfer_Ours)->Name("FileTransfer/Ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileTransfer_PlainSocket(benchmark::State &state)
{
    sourceFile();
    for (auto _ : state)
        plainSocketCopy();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
// Wall time here too, since the sending half runs on its own thread.
BENCHMARK(BM_FileTransfer_PlainSocket)->Name("FileTransfer/PlainSocket")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

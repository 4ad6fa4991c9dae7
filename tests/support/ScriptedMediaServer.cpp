// Scripted media server: one thread polling a UDP socket or a TCP listener and its client.
#include "tests/support/ScriptedMediaServer.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Serves scripted media packets on a loopback UDP socket or TCP listener from one thread. run()
// polls the socket, the current TCP client and a wake pipe. It cuts incoming bytes into packets,
// records each for the test and answers hello, caller-id and audio packets by script. Test-thread
// senders and the server thread's answers share m_lock, which guards the peer, the recorded
// packets and the sequence counter. m_changed wakes the waitFor methods whenever a client, packet
// or disconnect arrives.
ScriptedMediaServer::ScriptedMediaServer(Transport transport) : m_transport(transport)
{
    // Default reply: tag 6, priority 0, codecs {2, 0, 0}.
    setFormatReply(6, 0, {2, 0, 0});
    // Binding with the zeroed port lets the system choose a free one; getsockname then reads it
    // back.
    m_listenFd = ::socket(AF_INET, (transport == Udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    if (transport == Tcp)
        ::listen(m_listenFd, 4);
    // The pipe lets the destructor end a poll that would otherwise wait up to its one-second
    // timeout.
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0)
        m_wakeFds[0] = m_wakeFds[1] = -1;
    m_thread = std::thread([this] { run(); });
}

ScriptedMediaServer::~ScriptedMediaServer()
{
    // The byte in the wake pipe stops the thread at once; joining before closing keeps it from
    // polling closed descriptors.
    m_stop = true;
    const char byte = 1;
    if (m_wakeFds[1] >= 0)
        (void)!::write(m_wakeFds[1], &byte, 1);
    m_thread.join();
    for (int fd : {m_listenFd, m_peerFd, m_wakeFds[0], m_wakeFds[1]})
        if (fd >= 0)
            ::close(fd);
}

void ScriptedMediaServer::setFormatReply(uint16_t tag, uint8_t priority, std::vector<uint8_t> codecList)
{
    // The tag goes in little-endian: tag 6 gives bytes 6, 0. Codecs beyond the third are dropped.
    std::vector<uint8_t> record(154, 0);
    record[0] = static_cast<uint8_t>(tag & 0xFF);
    record[1] = static_cast<uint8_t>(tag >> 8);
    record[16] = priority;
    for (size_t i = 0; i < 3 && i < codecList.size(); ++i)
        record[17 + i] = codecList[i];
    std::lock_guard<std::mutex> guard(m_lock);
    m_formatReply = std::move(record);
}

void ScriptedMediaServer::run()
{
    std::vector<uint8_t> buffer(70000);
    while (!m_stop) {
        pollfd fds[3] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            fds[2].fd = m_peerFd;
        }
        // The timeout brings the loop back to check m_stop; an entry of -1 (no client) is ignored
        // by poll.
        if (::poll(fds, 3, 1000) <= 0)
            continue;
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            if (m_transport == Udp) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n = ::recvfrom(m_listenFd, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr *>(&from), &fromLen);
                if (n >= 0) {
                    {
                        std::lock_guard<std::mutex> guard(m_lock);
                        // The last sender becomes the peer that replies and test sends go to.
                        m_peer = from;
                        m_havePeer = true;
                    }
                    m_changed.notify_all();
                    onDatagram(buffer.data(), static_cast<size_t>(n));
                }
            } else {
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::lock_guard<std::mutex> guard(m_lock);
                    // A new connection replaces the old client and drops its unparsed bytes.
                    if (m_peerFd >= 0)
                        ::close(m_peerFd);
                    m_peerFd = fd;
                    m_havePeer = true;
                    m_clientGone = false;
                    m_tcpRest.clear();
                }
                m_changed.notify_all();
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents) {
            const ssize_t n = ::recv(fds[2].fd, buffer.data(), buffer.size(), 0);
            // End of stream or an error. The descriptor is closed only if it is still the current
            // one, since an accept in this same pass may already have replaced it.
            if (n <= 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_peerFd == fds[2].fd) {
                    ::close(m_peerFd);
                    m_peerFd = -1;
                }
                m_clientGone = true;
                m_changed.notify_all();
                continue;
            }
            // Bytes left from earlier reads come first, so a packet split across reads is joined.
            // Whole packets (header plus its length field) are handled, and an incomplete tail
            // waits for the next read.
            std::vector<uint8_t> bytes;
            bytes.swap(m_tcpRest);
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
            size_t pos = 0;
            while (bytes.size() - pos >= kMediaHeaderSize) {
                const auto h = unavclInOutIPPacket::Read(bytes.data() + pos);
                const size_t size = kMediaHeaderSize + h.length;
                if (size > bytes.size() - pos)
                    break;
                onDatagram(bytes.data() + pos, size);
                pos += size;
            }
            m_tcpRest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
        }
    }
}

void ScriptedMediaServer::onDatagram(const uint8_t *data, size_t len)
{
    // Shorter input is ignored.
    if (len < kMediaHeaderSize)
        return;
    const auto h = unavclInOutIPPacket::Read(data);
    // The payload is capped at the bytes present, so a header announcing more than arrived is not
    // read past.
    const size_t payloadLen = std::min<size_t>(h.length, len - kMediaHeaderSize);
    record(h, data + kMediaHeaderSize, data, kMediaHeaderSize + payloadLen);
    answer(h, std::vector<uint8_t>(data + kMediaHeaderSize, data + kMediaHeaderSize + payloadLen));
}

void ScriptedMediaServer::record(const unavclInOutIPPacket &h, const uint8_t *payload, const uint8_t *raw,
                                 size_t rawLen)
{
    Packet p;
    p.header = h;
    // Runs from payload to the end of raw, so its length is the capped payload length.
    p.payload.assign(payload, raw + rawLen);
    p.raw.assign(raw, raw + rawLen);
    p.arrived = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_packets.push_back(std::move(p));
    }
    m_changed.notify_all();
}

bool ScriptedMediaServer::sendFormatReply()
{
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied under the lock and sent outside it, since sendPacket takes m_lock again through
        // nextSequence() and writeBytes().
        record = m_formatReply;
    }
    return sendPacket(cmd_inOutIPPacket_formatAudio, record);
}

void ScriptedMediaServer::answer(const unavclInOutIPPacket &h, const std::vector<uint8_t> &payload)
{
    switch (h.command) {
    case cmd_inOutIPPacket_callerId:
        if (m_answerCallerId)
            sendPacket(cmd_inOutIPPacket_rpack);
        break;
    case cmd_inOutIPPacket_hello: {
        std::vector<uint8_t> record;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            record = m_formatReply;
        }
        // Our hello asks for the client's format; our format acknowledges it.
        sendPacket(cmd_inOutIPPacket_hello);
        sendPacket(cmd_inOutIPPacket_formatAudio, record);
        break;
    }
    case cmd_inOutIPPacket_audio:
        if (m_echo) {
            bool lost;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // m_echoes counts audio packets from 0. With lost {1}, the first is echoed, the
                // second skipped, the third echoed; the skip still uses a sequence number, so the
                // client sees a gap.
                lost = std::find(m_lostEchoes.begin(), m_lostEchoes.end(), m_echoes++) != m_lostEchoes.end();
            }
            if (lost)
                nextSequence();
            else
                sendPacket(cmd_inOutIPPacket_audio, payload);
        }
        break;
    default: break;
    }
}

void ScriptedMediaServer::setLostEchoes(std::vector<size_t> lost)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lostEchoes = std::move(lost);
}

uint16_t ScriptedMediaServer::nextSequence()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sequence = NextMediaSequence(m_sequence);
    return m_sequence;
}

bool ScriptedMediaServer::writeBytes(const uint8_t *data, size_t len)
{
    // Holding the lock while writing keeps the test thread's sends and the server thread's answers
    // from interleaving. After closeClient(), sends fail.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_havePeer)
        return false;
    // UDP succeeds only if the whole datagram went out; TCP loops over partial sends. MSG_NOSIGNAL
    // makes a closed client an error rather than a signal.
    if (m_transport == Udp)
        return ::sendto(m_listenFd, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&m_peer), sizeof m_peer)
               == static_cast<ssize_t>(len);
    size_t done = 0;
    while (done < len && m_peerFd >= 0) {
        const ssize_t n = ::send(m_peerFd, data + done, len - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return done == len;
}

bool ScriptedMediaServer::sendPacket(uint8_t command, const std::vector<uint8_t> &payload)
{
    const auto dgs = BuildMediaDatagrams(command, nextSequence(), payload.data(), payload.size());
    // No datagrams counts as failure. Writing before the && keeps sending after an earlier
    // datagram failed.
    bool ok = !dgs.empty();
    for (const auto &dg : dgs)
        ok = writeBytes(dg.data(), dg.size()) && ok;
    return ok;
}

bool ScriptedMediaServer::sendText(const std::string &text)
{
    return sendPacket(cmd_inOutIPPacket_text, std::vector<uint8_t>(text.begin(), text.end()));
}

bool ScriptedMediaServer::sendInFragments(uint8_t command, const std::vector<uint8_t> &payload, size_t fragmentPayload)
{
    // The size limit passed is one datagram: fragmentPayload bytes of payload plus the header.
    const auto dgs = BuildMediaDatagrams(command, nextSequence(), payload.data(), payload.size(),
                                         static_cast<uint32_t>(fragmentPayload + kMediaHeaderSize));
    bool ok = !dgs.empty();
    for (const auto &dg : dgs)
        ok = writeBytes(dg.data(), dg.size()) && ok;
    return ok;
}

bool ScriptedMediaServer::sendJoined(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &packets)
{
    std::vector<uint8_t> all;
    // Every datagram of every packet goes out in one write, each packet with its own sequence
    // number.
    for (const auto &[command, payload] : packets)
        for (const auto &dg : BuildMediaDatagrams(command, nextSequence(), payload.data(), payload.size()))
            all.insert(all.end(), dg.begin(), dg.end());
    return writeBytes(all.data(), all.size());
}

bool ScriptedMediaServer::sendSplit(uint8_t command, const std::vector<uint8_t> &payload, size_t cut)
{
    const auto dgs = BuildMediaDatagrams(command, nextSequence(), payload.data(), payload.size());
    // Only a packet that builds to one datagram can be split, and only at a cut inside it; the two
    // writes test how the client joins pieces.
    if (dgs.size() != 1 || cut >= dgs[0].size())
        return false;
    return writeBytes(dgs[0].data(), cut) && writeBytes(dgs[0].data() + cut, dgs[0].size() - cut);
}

bool ScriptedMediaServer::sendRaw(const std::vector<uint8_t> &bytes) { return writeBytes(bytes.data(), bytes.size()); }

void ScriptedMediaServer::closeClient()
{
    // Only shut down here: the server thread may be polling the descriptor, and closes it
    // itself when its read ends.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_peerFd >= 0)
        ::shutdown(m_peerFd, SHUT_RDWR);
    // Clearing the peer makes further sends fail and lets waitForClient wait for a new connection.
    m_havePeer = false;
}

std::vector<ScriptedMediaServer::Packet> ScriptedMediaServer::packets()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

std::vector<ScriptedMediaServer::Packet> ScriptedMediaServer::packetsWithCommand(uint8_t command)
{
    std::vector<Packet> out;
    for (auto &p : packets())
        if (p.header.command == command)
            out.push_back(std::move(p));
    return out;
}

bool ScriptedMediaServer::waitForCommand(uint8_t command, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Counts every recorded packet with that command, also those from before the call. It returns
    // the predicate's value, false when the timeout passes first.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<size_t>(std::count_if(m_packets.begin(), m_packets.end(),
                                                 [&](const Packet &p) { return p.header.command == command; }))
               >= count;
    });
}

bool ScriptedMediaServer::waitForClient(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_havePeer; });
}

bool ScriptedMediaServer::waitForClientGone(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // m_clientGone is set when the client's stream ends and cleared by the next accept.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_clientGone.load(); });
}

#pragma once
// A scripted media server for tests, on its own thread with POSIX sockets (no event loop
// needed): UDP or TCP on 127.0.0.1, port 0. It speaks the media packet protocol, records
// every packet it receives, and answers as it is told.
//
//   ScriptedMediaServer server(ScriptedMediaServer::Udp);   // or ::Tcp
//   server.setAnswerCallerId(true);                          // 69 to each caller id
//   server.setFormatReply(/*tag*/ 0, /*priority*/ 255, {2, 0, 0});   // hello -> hello, format
//   server.setEchoAudio(true);
//   // ... connect a client to server.port() ...
//   ASSERT_TRUE(server.waitForCommand(cmd_inOutIPPacket_callerId, 1));
//   server.sendAudio({1, 2, 3});  server.sendText("hi");  server.sendBye();
//   server.sendInFragments(32, payload, 100);   // datagrams of 100 payload bytes
//   server.sendRaw(bytes);                      // malformed bytes as they are
//   auto packets = server.packets();            // header, payload, raw bytes, time
//   server.closeClient();                       // TCP: drops the client's connection

#include "tests/support/Waits.h"
#include "voice/net/IpPacket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

class ScriptedMediaServer {
public:
    enum Transport { Udp, Tcp };
    static constexpr int kWaitMs = kEventWaitMs;

    struct Packet {
        unavclInOutIPPacket header;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> raw; // the whole packet as it came (one datagram or TCP span)
        std::chrono::steady_clock::time_point arrived;
    };

    explicit ScriptedMediaServer(Transport transport);
    ~ScriptedMediaServer();
    ScriptedMediaServer(const ScriptedMediaServer &) = delete;
    ScriptedMediaServer &operator=(const ScriptedMediaServer &) = delete;

    uint16_t port() const { return m_port; }
    std::string portText() const { return std::to_string(m_port); }

    void setAnswerCallerId(bool answer) { m_answerCallerId = answer; }
    // A hello is answered with a hello and a format record (154 bytes): the tag in its
    // first two bytes, byte 16 the priority, bytes 17-19 the codec list.
    void setFormatReply(uint16_t tag, uint8_t priority, std::vector<uint8_t> codecList);
    void setEchoAudio(bool echo) { m_echo = echo; }
    // Sends the format record set by setFormatReply now, as a server changing codec does.
    bool sendFormatReply();
    // Echoes whose number (0 = the first echo) is listed are lost on the way: they take
    // their sequence number but are never sent.
    void setLostEchoes(std::vector<size_t> lost);

    bool sendPacket(uint8_t command, const std::vector<uint8_t> &payload = {});
    bool sendAudio(const std::vector<uint8_t> &payload) { return sendPacket(cmd_inOutIPPacket_audio, payload); }
    bool sendText(const std::string &text);
    bool sendBye() { return sendPacket(cmd_inOutIPPacket_bye); }
    // One packet as fragments of at most fragmentPayload bytes, each its own send.
    bool sendInFragments(uint8_t command, const std::vector<uint8_t> &payload, size_t fragmentPayload);
    // TCP: several packets in one write; one packet split over two writes at `cut`.
    bool sendJoined(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &packets);
    bool sendSplit(uint8_t command, const std::vector<uint8_t> &payload, size_t cut);
    bool sendRaw(const std::vector<uint8_t> &bytes);
    void closeClient();

    std::vector<Packet> packets();
    std::vector<Packet> packetsWithCommand(uint8_t command);
    // Waits until `count` packets with this command arrived; false on time-out.
    bool waitForCommand(uint8_t command, size_t count, int timeoutMs = kWaitMs);
    bool waitForClient(int timeoutMs = kWaitMs);
    // TCP: waits until the client closed its side.
    bool waitForClientGone(int timeoutMs = kWaitMs);

private:
    void run();
    void onDatagram(const uint8_t *data, size_t len);
    void record(const unavclInOutIPPacket &h, const uint8_t *payload, const uint8_t *raw, size_t rawLen);
    void answer(const unavclInOutIPPacket &h, const std::vector<uint8_t> &payload);
    bool writeBytes(const uint8_t *data, size_t len);
    uint16_t nextSequence();

    Transport m_transport;
    int m_listenFd = -1;
    int m_peerFd = -1; // TCP: the accepted client; UDP: -1
    sockaddr_in m_peer{};
    bool m_havePeer = false;
    uint16_t m_port = 0;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answerCallerId{true};
    std::atomic<bool> m_echo{false};
    std::atomic<bool> m_clientGone{false};
    std::mutex m_lock; // packets, peer, reply format, socket writes
    std::condition_variable m_changed;
    std::vector<Packet> m_packets;
    std::vector<uint8_t> m_formatReply;
    std::vector<uint8_t> m_tcpRest;
    uint16_t m_sequence = 0;
    std::vector<size_t> m_lostEchoes;
    size_t m_echoes = 0;
    std::thread m_thread;
};

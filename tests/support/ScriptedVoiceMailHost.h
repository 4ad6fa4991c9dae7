#pragma once
// A voice-mail host for tests on 127.0.0.1, port 0: accepts one connection, records the
// 9 request bytes, then sends its pieces in turn, gapMs apart (a trickling host), and
// closes; with silent set it keeps the line open until the client closes or the host
// ends. VoiceMailHeader() makes the 9-byte answer header.
//
//   ScriptedVoiceMailHost host({VoiceMailHeader(4) + "RIFF"}, false);
//   ... connect to host.port() ...
//   EXPECT_EQ(host.request(), std::string("\x01...", 9));

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedVoiceMailHost {
public:
    ScriptedVoiceMailHost(std::vector<std::string> pieces, bool silent, int gapMs = 0);
    ~ScriptedVoiceMailHost();
    ScriptedVoiceMailHost(const ScriptedVoiceMailHost &) = delete;
    ScriptedVoiceMailHost &operator=(const ScriptedVoiceMailHost &) = delete;

    int port() const { return m_port; }
    // The request bytes received so far.
    std::string request() const;
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }

private:
    void serve();

    std::vector<std::string> m_pieces;
    bool m_silent;
    int m_gapMs;
    std::atomic<bool> m_ending{false};
    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::string m_request;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// The host's answer header: a command byte, a message number and the data size.
std::string VoiceMailHeader(uint32_t size);

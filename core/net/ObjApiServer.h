#pragma once
// The local API server: other programs on this machine drive the client with one
// TRANS-like line per command on a TCP port of 127.0.0.1 (7070): key tones (with answer
// and hang-up), the own presence status and three further commands. Each accepted line
// becomes an event in the hub's queue; nothing is ever written back. Runs on the main
// thread.
//
// A command may open a dialog whose own loop runs while the command is handled (dialling
// asks for the country prefix, say), and in that loop connections end and more lines
// arrive. So lines are never handled inside the read that brought them: they wait in one
// queue and are handled in a later turn of the loop, in the order they came, one at a
// time; what arrives while a command is still being handled waits until it is done. A
// line already received is handled even when its connection has ended by then.
//
// A web page in a local browser can post to 127.0.0.1 too, so a connection that speaks
// HTTP is closed before any of its lines is used. Every local program may connect, so
// connections are few and short-lived: at most kMaxClients are kept (a new one ends the
// one idle longest) and one that sends nothing for kIdleTimeoutMs is closed.

#include "core/runtime/Scheduler.h"
#include "platform/TcpListener.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EventPoster;
class TObjApiServer;
class TObjEvent;
namespace platform {
class TcpStream;
}

// Whether a line is part of an HTTP request: a request line ("GET / HTTP/1.1") or a
// header line ("Host: ...").
bool LooksLikeHttp(std::string_view line);
// Tone keys the API may send: the digits 0 to 9 and 100 to 103 ("*", "#", answer, hang up).
bool IsApiTone(int32_t tone);

// What one complete line (line end removed) asks for: Used sets event to what the hub
// gets, Ignored drops the line, Refused ends the connection. ownUid is asked only for a
// presence line.
enum class ApiLineResult { Used, Ignored, Refused };
ApiLineResult ReadApiLine(std::string_view line, const std::function<int32_t()> &ownUid,
                          std::unique_ptr<TObjEvent> &event);

// One API connection: assembles lines up to the line end and hands them to the server's
// queue.
class TObjApiClient {
public:
    // A line longer than this (line end not counted) closes the connection.
    static constexpr size_t kMaxLineLength = 4096;
    // At most this many lines of one connection wait in the queue; beyond them its reading
    // pauses (TCP slows the peer down) until the ones before are handled.
    static constexpr size_t kMaxWaitingLines = 64;
    // What is read ahead of the lines taken, at most.
    static constexpr size_t kReadBufferBytes = size_t(64) << 10;

    TObjApiClient(TObjApiServer &server, std::unique_ptr<platform::TcpStream> socket);
    ~TObjApiClient();
    TObjApiClient(const TObjApiClient &) = delete;
    TObjApiClient &operator=(const TObjApiClient &) = delete;

    platform::TcpStream *Socket() const { return m_socket.get(); }

private:
    friend class TObjApiServer;

    void onReadyRead();
    // Queues the complete lines that have arrived, as many as may wait; every one once the
    // peer has closed the connection (what was read is bounded by kReadBufferBytes).
    void takeLines(bool all = false);
    // Marks what arrived as the newest activity and restarts the idle time.
    void touch();

    TObjApiServer &m_server;
    // Names the connection in the server's queue, which may outlive it.
    uint64_t m_id;
    // Deleted later, never inside its own signal.
    std::unique_ptr<platform::TcpStream> m_socket;
    std::unique_ptr<Scheduler::Timer> m_idle;
    uint64_t m_lastActivity = 0;
    std::string m_line;
    size_t m_waitingLines = 0; // its lines in the server's queue
    bool m_closing = false;
};

class TObjApiServer : public QObject {
public:
    static constexpr size_t kMaxClients = 16;
    static constexpr int kIdleTimeoutMs = 60000;

    // ownUid gives the own user id, -1 outside a session; presence lines need one. The
    // idle times run on scheduler.
    TObjApiServer(EventPoster &poster, Scheduler &scheduler, std::function<int32_t()> ownUid);
    ~TObjApiServer() override;

    // Listens on 127.0.0.1 at port ("0" picks a free one); false, with the reason in
    // ErrorText, when the port cannot be had.
    bool Listen(const std::string &port);
    bool IsListening() const { return m_server.isListening(); }
    int Port() const { return m_server.port(); }
    std::string ErrorText() const;
    // The connections kept open (not those already ending).
    int ClientCount() const;

private:
    friend class TObjApiClient;

    using LineResult = ApiLineResult;

    struct WaitingLine {
        uint64_t client; // TObjApiClient::m_id
        std::string line;
    };

    void onNewConnection();
    // Appends a complete line (line end removed) to the queue.
    void queueLine(TObjApiClient &client, std::string line);
    // Handles the waiting lines in order; a call made while a line is being handled (from
    // a dialog's loop) leaves them to the call already running.
    void handleWaitingLines();
    // Handles one line; Refused ends the connection.
    LineResult handleLine(std::string_view line);
    // The connection of that id, still open or ending; null once it is gone.
    TObjApiClient *findClient(uint64_t id) const;
    // Ends the connection now; the object goes at the next turn of the loop.
    void removeClient(TObjApiClient *client);
    // The open connection that has been idle longest, or null.
    TObjApiClient *longestIdle() const;

    EventPoster &m_poster;
    Scheduler &m_scheduler;
    std::function<int32_t()> m_ownUid;
    uint64_t m_activity = 0; // counts connections and arrivals, to order them by age
    uint64_t m_lastClientId = 0;
    platform::TcpListener m_server;
    std::vector<std::unique_ptr<TObjApiClient>> m_clients;
    std::deque<WaitingLine> m_lines;
    bool m_handling = false;       // a line is being handled
    bool m_handlingQueued = false; // handleWaitingLines is queued for a later turn
};

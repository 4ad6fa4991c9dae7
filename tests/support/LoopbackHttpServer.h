#pragma once
// A loopback HTTP/1.x server for tests, running on its own threads so it answers also
// while the test's thread blocks. It listens on 127.0.0.1, port 0 (port() and url() tell
// where), answers each request from a table of paths set with serve() (anything else
// gets 404) and closes the connection after the answer. An answer can leave out
// Content-Length, announce more bytes than it sends, redirect, trickle its body slowly,
// or stall after some bytes until the client goes away (so a test can abort), and it
// can send a body far larger than it keeps in memory.
// Requests are recorded. A request in absolute form, as clients send to a proxy, is
// served by its path, so the server can stand in for the environment's HTTP proxy too.
//
//   LoopbackHttpServer server;
//   server.serve("/update.idx", {.body = "[FILES]\n"});
//   server.redirect("/old.idx", "/update.idx");
//   download(server.url("/old.idx"));
//   EXPECT_EQ(server.requestCount("/update.idx"), 1);
//
// Clients that take their proxy from the environment should run under a
// DirectConnection guard, so a proxy set on the test machine does not catch 127.0.0.1.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct LoopbackHttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // sent as given, in order
    bool sendContentLength = true;
    int64_t announcedLength = -1;     // Content-Length to announce; -1: the body's size
    size_t chunkSize = 0;             // > 0: the body goes out in pieces of this size
    int chunkDelayMs = 0;             // pause before each piece after the first (a slow server)
    std::optional<size_t> stallAfter; // after this many body bytes, nothing more is sent
    // >= 0: the body is this many bytes, body (or "x" when empty) repeated and made while
    // it is sent; chunkSize, chunkDelayMs and stallAfter do not apply.
    int64_t generatedLength = -1;
};

struct LoopbackHttpRequest {
    std::string method;
    std::string target; // as sent: a path, or an absolute URL when sent to a proxy
    std::string path;   // the path part of the target, without the query
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (compared without regard to case), or empty.
    std::string header(std::string_view name) const;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(std::string_view path) const;

    // What a request for path is answered with from now on.
    void serve(const std::string &path, LoopbackHttpResponse response);
    // path answers with status and a Location header naming target (a path or a URL).
    void redirect(const std::string &path, const std::string &target, int status = 302);
    void remove(const std::string &path);

    // Every request that reached the server, complete or not, in arrival order.
    std::vector<LoopbackHttpRequest> requests() const;
    int requestCount(std::string_view path) const;
    // Connections accepted and not yet closed.
    int openConnections() const { return m_openConnections.load(); }
    // Body bytes handed to the network so far, over all answers.
    int64_t bodyBytesSent() const { return m_bodyBytesSent.load(); }

private:
    void acceptLoop();
    void handleConnection(int socket);
    bool readRequest(int socket, LoopbackHttpRequest &request);
    void answer(int socket, const LoopbackHttpResponse &response, bool headOnly);
    bool sendAll(int socket, std::string_view data);
    bool pause(int socket, int milliseconds, bool untilClientLeaves);

    int m_listener = -1;
    int m_wake = -1; // an eventfd that wakes every waiting thread when the server stops
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_openConnections{0};
    std::atomic<int64_t> m_bodyBytesSent{0};
    mutable std::mutex m_mutex;
    std::map<std::string, LoopbackHttpResponse> m_responses;
    std::vector<LoopbackHttpRequest> m_requests;
    std::vector<std::thread> m_connectionThreads;
    std::thread m_acceptThread;
};

// Clears the proxy variables of the environment for its lifetime, and puts them back.
class DirectConnection {
public:
    DirectConnection();
    ~DirectConnection();
    DirectConnection(const DirectConnection &) = delete;
    DirectConnection &operator=(const DirectConnection &) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

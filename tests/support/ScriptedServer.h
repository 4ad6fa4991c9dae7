#pragma once
// A scripted front-end server for tests. It runs on the test's main thread (Qt Network),
// so it makes progress whenever the test spins the loop (QTest::qWaitFor, or the wait
// helpers below); it listens on 127.0.0.1, port 0, and accepts any number of
// connections (a redirect's second one, say), numbered from 0 in order of arrival.
//
//   ScriptedServer server;
//   server.greet({kHello});                              // to every new connection
//   server.greetConnection(1, {kHello2});                // or only to connection 1
//   server.answer("TYPE=\"1\"", {kLoginOk});             // whenever a line contains a text
//   sock.Connect(server.host(), server.port());
//   ASSERT_TRUE(server.waitForLine(0));                  // n-th line, all connections
//   EXPECT_EQ(server.line(0), "<TRANS ...>");            // without its CR LF
//   server.sendRaw("A\nB\n");                            // several lines in one write
//   server.sendPieces({"<TRANS TY", "PE=\"0\"/>\n"});    // one line over two writes
//   server.close();  server.setSilent(true);
//
// Sends on one connection go out in the order they were asked for; without a connection
// number they go to the newest connection.

#include "tests/support/Waits.h"

#include <QObject>
#include <QTcpServer>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

class ScriptedServer : public QObject {
public:
    static constexpr int kWaitMs = kEventWaitMs;

    // A line the client sent: the connection it came on and its text without CR LF.
    struct Line {
        int connection;
        std::string text;
    };

    ScriptedServer();
    ~ScriptedServer() override;

    std::string host() const { return "127.0.0.1"; }
    quint16 port() const { return m_server.serverPort(); }

    // Lines each new connection gets at once (a line end "\n" is added to each).
    void greet(std::vector<std::string> lines);
    // Lines only the given connection gets at once, in place of greet's.
    void greetConnection(int connection, std::vector<std::string> lines);
    // Whenever a received line contains text, these lines go back on its connection.
    void answer(std::string text, std::vector<std::string> lines);
    // Called for every received line, after the answers above were queued.
    void onLine(std::function<void(const Line &)> handler) { m_lineHandler = std::move(handler); }
    // While silent, nothing is sent by itself: no greetings, no answers.
    void setSilent(bool silent) { m_silent = silent; }

    void sendLine(const std::string &line, int connection = -1); // adds "\n"
    void sendRaw(const std::string &bytes, int connection = -1); // one write
    // Each piece its own write, a short pause between them, so they travel apart.
    void sendPieces(const std::vector<std::string> &pieces, int connection = -1);
    // Closes after everything asked for before went out.
    void close(int connection = -1);

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    bool waitForConnection(int count = 1, int timeoutMs = kWaitMs);
    // Whether the connection is still up (neither side has closed it).
    bool isOpen(int connection = -1) const;
    bool waitForClientClose(int connection = -1, int timeoutMs = kWaitMs);

    const std::vector<Line> &lines() const { return m_lines; }
    // The text of the index-th line received on any connection; empty when there is none.
    std::string line(size_t index) const;
    bool waitForLine(size_t index, int timeoutMs = kWaitMs);
    // Every byte received on the connection, as it came.
    std::string received(int connection = -1) const;
    // For long runs: drops the lines and bytes received so far and the connections the
    // client has closed (connection numbers stay as they were; a dropped connection reads
    // as closed, with nothing received).
    void forget();

private:
    struct Connection;

    Connection *connectionAt(int connection) const;
    void onNewConnection();
    void onReadyRead(Connection &connection);
    void enqueue(Connection &connection, std::string bytes, bool pauseAfter, bool closeAfter = false);
    void pump(Connection &connection);

    QTcpServer m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Line> m_lines;
    std::vector<std::string> m_greeting;
    std::vector<std::pair<int, std::vector<std::string>>> m_connectionGreetings;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_answers;
    std::function<void(const Line &)> m_lineHandler;
    bool m_silent = false;
};

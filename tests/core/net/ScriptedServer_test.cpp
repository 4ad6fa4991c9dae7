// The scripted peers of tests/support are what every server-driven test stands on; these
// check their scripting against the real client socket and a plain UDP socket.
#include "core/net/ObjZelvoSock.h"
#include "core/runtime/QtScheduler.h"

#include "tests/support/ScriptedServer.h"
#include "tests/support/ScriptedUdpPeer.h"
#include "tests/support/Waits.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ScriptedServer, GreetsAnswersAndFallsSilent)
{
    ScriptedServer server;
    // greet sends its lines on each connection, while greetConnection replaces them for the
    // connection with that index, here the second.
    server.greet({"hello"});
    server.greetConnection(1, {"hello again"});
    // "PING 1" is answered by this rule as well, so a received line does not have to equal the key
    // exactly.
    server.answer("PING", {"PONG", "PONG 2"});
    std::vector<ScriptedServer::Line> seen;
    server.onLine([&](const ScriptedServer::Line &line) { seen.push_back(line); });

    Lines lines;
    QtScheduler scheduler;
    TObjZelvoSock sock(scheduler);
    sock.OnLine = [&](const std::string &line) { lines.push_back(line); };
    const auto waitForLines = [&](size_t count) {
        return QTest::qWaitFor([&] { return lines.size() >= count; }, kEventWaitMs);
    };

    sock.Connect(server.host(), server.port());
    ASSERT_TRUE(waitForLines(1));
    sock.WriteLine("PING 1");
    ASSERT_TRUE(waitForLines(3));

    // Connecting again makes the client close connection 0, and the new connection 1 gets only
    // "hello again".
    sock.Connect(server.host(), server.port()); // a second connection, as after a redirect
    ASSERT_TRUE(server.waitForConnection(2));
    ASSERT_TRUE(server.waitForClientClose(0));
    ASSERT_TRUE(waitForLines(4));
    // Silence stops the scripted answers, so "PING 2" draws no PONG, but sendLine still goes out.
    server.setSilent(true);
    sock.WriteLine("PING 2");
    ASSERT_TRUE(server.waitForLine(1));
    server.sendLine("explicit sends still go out");
    ASSERT_TRUE(waitForLines(5));

    EXPECT_EQ(lines, (Lines{"hello\n", "PONG\n", "PONG 2\n", "hello again\n", "explicit sends still go out\n"}));
    ASSERT_EQ(server.lines().size(), 2u);
    EXPECT_EQ(server.lines()[0].connection, 0);
    EXPECT_EQ(server.lines()[1].connection, 1);
    // line(i) is the text without CR LF and received(i) is the raw bytes; line(2) is empty because
    // only two lines came.
    EXPECT_EQ(server.line(1), "PING 2");
    EXPECT_EQ(server.received(1), "PING 2\r\n");
    // The onLine callback sees every received line, one call each.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "PING 1");
    EXPECT_EQ(server.line(2), "");
}

TEST(ScriptedUdpPeer, RecordsAndAnswersAfterSkipping)
{
    ScriptedUdpPeer peer;
    // The explicit length keeps the NUL after "KEY" inside the answer.
    peer.answerWith(std::string("KEY\0\x01\x02\x03\x04", 8));
    // Skipping one leaves the first datagram unanswered, so only "second" draws the answer.
    peer.skipAnswers(1);

    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    std::vector<QByteArray> answers;
    QObject::connect(&client, &QUdpSocket::readyRead, [&] {
        while (client.hasPendingDatagrams())
            answers.push_back(client.receiveDatagram().data());
    });
    client.writeDatagram(QByteArray("first"), QHostAddress::LocalHost, peer.port());
    ASSERT_TRUE(peer.waitForDatagrams(1));
    client.writeDatagram(QByteArray("second"), QHostAddress::LocalHost, peer.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kEventWaitMs));

    ASSERT_EQ(peer.datagrams().size(), 2u);
    EXPECT_EQ(peer.datagrams()[0].data, "first");
    EXPECT_EQ(peer.datagrams()[1].data, "second");
    // Each recorded datagram carries the port it came from, here the client's.
    EXPECT_EQ(peer.datagrams()[1].senderPort, client.localPort());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QByteArray("KEY\0\x01\x02\x03\x04", 8));

    ScriptedUdpPeer stranger;
    // sendTo sends without being asked, to any local port.
    stranger.sendTo(client.localPort(), "unasked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(answers[1], QByteArray("unasked"));
}

} // namespace

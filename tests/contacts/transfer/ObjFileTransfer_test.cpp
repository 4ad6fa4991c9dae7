// The direct receive: a test sender on 127.0.0.1 against the listening transfer object.

#include "contacts/transfer/ObjFileTransfer.h"
#include "tests/support/FreePorts.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

// Tests a transfer object that listens on a local port and takes one sender speaking the plain
// protocol: a name line, a size line, then the data, answered by "+OK RCVD\r\n".
class DirectReceive : public TempHomeTest {
protected:
    DirectReceive()
    {
        // A base nobody listens on (the early connection below counts on it).
        base = FreePortsBelowEphemeralRange();
        // Every transfer object in a test uses this base, so several objects can be made one after
        // another with the same settings.
        transfer.SetPortSearchBase(base);
        transfer.ExpectedSize = 10;
        transfer.PeerAddresses = {"10.9.8.7", "127.0.0.1"};
        std::filesystem::create_directory(m_home.path() + "in");
        // The target sits in its own folder so filesInHome sees the file and any temporary file
        // beside it.
        transfer.SaveToFile = m_home.path() + "in/saved.txt";
    }

    std::unique_ptr<QTcpSocket> connectSender()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(transfer.ListeningPort()));
        // This uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
        return socket;
    }

    // Files in the receive folder, temporary ones included.
    size_t filesInHome()
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(m_home.path() + "in"))
            ++n;
        return n;
    }

    ManualScheduler scheduler;
    // Members initialise in declaration order, so scheduler is built before the object that takes
    // it.
    TObjFileTransfer transfer{scheduler};
    int base = 0;
};

TEST_F(DirectReceive, TheFileArrivesWholeOrInPiecesAndIsConfirmed)
{
    // The second sending splits the name, the size and the "\r\n" endings across pieces, for
    // example "xt\r" then "\n1", so parsing must carry partial lines between reads.
    const std::vector<std::vector<std::string>> sendings = {
        {"a.txt\r\n10\r\n0123456789"},
        {"a.t", "xt\r", "\n1", "0\r\n01", "2345", "6789"},
    };
    for (const auto &pieces : sendings) {
        SCOPED_TRACE(pieces.size());
        std::filesystem::remove(transfer.SaveToFile);
        // Each case gets a fresh object; the old file is removed first so a leftover from the
        // previous case cannot pass.
        TObjFileTransfer receiving(scheduler);
        receiving.SetPortSearchBase(base);
        receiving.ExpectedSize = 10;
        receiving.SaveToFile = transfer.SaveToFile;
        receiving.PeerAddresses = transfer.PeerAddresses;
        QSignalSpy done(&receiving, &TObjFileTransfer::fileDone);
        QSignalSpy progress(&receiving, &TObjFileTransfer::progressed);
        ASSERT_TRUE(receiving.Listen());
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(receiving.ListeningPort()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
        for (const std::string &piece : pieces) {
            sender.write(piece.data(), static_cast<qint64>(piece.size()));
            // Each piece leaves the socket before the next is queued, so pieces are not joined
            // locally.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sender.bytesToWrite() == 0; }, kEventWaitMs));
        }
        QByteArray answer;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                answer += sender.readAll();
                // The answer is 10 bytes, so reading stops as soon as that many have arrived.
                return answer.size() >= 10;
            },
            kEventWaitMs));
        EXPECT_EQ(answer, "+OK RCVD\r\n");
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(progress.last().at(0).toLongLong(), 10);
        std::ifstream in(transfer.SaveToFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0123456789");
        struct stat info {};
        ASSERT_EQ(::stat(transfer.SaveToFile.c_str(), &info), 0);
        // Only the permission bits are compared, and they must be 0644.
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        // Exactly one file must be left, so no temporary file survives beside the saved one.
        EXPECT_EQ(filesInHome(), 1u);
    }
}

TEST_F(DirectReceive, AnEmptyFileIsWrittenAndConfirmed)
{
    transfer.ExpectedSize = 0;
    ASSERT_TRUE(transfer.Listen());
    auto sender = connectSender();
    // Size 0 with no data after it must still create the file, empty, and confirm it.
    sender->write("e.txt\r\n0\r\n");
    QByteArray answer;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            answer += sender->readAll();
            return answer.size() >= 10;
        },
        kEventWaitMs));
    EXPECT_EQ(answer, "+OK RCVD\r\n");
    EXPECT_TRUE(std::filesystem::exists(transfer.SaveToFile));
    EXPECT_EQ(std::filesystem::file_size(transfer.SaveToFile), 0u);
}

TEST_F(DirectReceive, NothingListensBeforeSaveAsAndOnlyOneConnectionIsTaken)
{
    // Before Listen there is no port, and a connection to base must be refused.
    EXPECT_EQ(transfer.ListeningPort(), -1);
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(base));
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));

    QSignalSpy connected(&transfer, &TObjFileTransfer::connected);
    ASSERT_TRUE(transfer.Listen());
    auto first = connectSender();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, kEventWaitMs));
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(transfer.ListeningPort()));
    // A second client is disconnected while the first stays connected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
}

TEST_F(DirectReceive, AConnectionFromAnotherAddressThanTheOffersIsClosedAtOnce)
{
    QSignalSpy connected(&transfer, &TObjFileTransfer::connected);
    ASSERT_TRUE(transfer.Listen());
    QTcpSocket stranger;
    // Binding to another loopback address gives this connection a source address that is not in
    // PeerAddresses.
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    stranger.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(transfer.ListeningPort()));
    stranger.write("a.txt\r\n10\r\nstranger!!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
    EXPECT_EQ(connected.count(), 0);
    // The refused sender's bytes must leave no file, temporary or final.
    EXPECT_EQ(filesInHome(), 0u);

    // The offer's sender still gets through.
    auto sender = connectSender();
    sender->write("a.txt\r\n10\r\n0123456789");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->bytesAvailable() >= 10; }, kEventWaitMs));
    EXPECT_EQ(sender->readAll(), "+OK RCVD\r\n");
    std::ifstream in(transfer.SaveToFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "0123456789");
}

TEST_F(DirectReceive, AnOfferedAddressInIpv6FormMatchesItsIpv4Sender)
{
    // The IPv4-mapped IPv6 form of the sender's address must match a plain IPv4 connection.
    transfer.PeerAddresses = {"::ffff:127.0.0.1"};
    ASSERT_TRUE(transfer.Listen());
    auto sender = connectSender();
    sender->write("a.txt\r\n10\r\n0123456789");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->bytesAvailable() >= 10; }, kEventWaitMs));
    EXPECT_EQ(sender->readAll(), "+OK RCVD\r\n");
}

TEST_F(DirectReceive, BadOrSilentPeersLeaveNoFile)
{
    struct Case {
        const char *sent;
        int64_t advanceMs;
    };
    // Each case must end in aborted, a closed socket and no file. The first three fail on content;
    // the last two only when scheduler time passes.
    const Case cases[] = {
        {"a.txt\r\n11\r\n0123456789", 0},  // not the size offered
        {"a.txt\r\nten\r\n", 0},           // no number
        {"a.txt\r\n10\r\n0123456789X", 0}, // more than offered
        {"a.txt\r\n10\r\n01234", 30000},   // then silence
        {"", 30000},                       // silent from the start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        TObjFileTransfer receiving(scheduler);
        receiving.SetPortSearchBase(base);
        receiving.ExpectedSize = 10;
        receiving.SaveToFile = transfer.SaveToFile;
        receiving.PeerAddresses = transfer.PeerAddresses;
        QSignalSpy aborted(&receiving, &TObjFileTransfer::aborted);
        QSignalSpy connected(&receiving, &TObjFileTransfer::connected);
        ASSERT_TRUE(receiving.Listen());
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(receiving.ListeningPort()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
        sender.write(c.sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, kEventWaitMs));
        if (c.advanceMs) {
            // The data reaches the receiver before scheduler time moves, so the timeout is
            // measured on a connection that has gone quiet.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sender.bytesToWrite() == 0; }, kEventWaitMs));
            // One millisecond short of the delay must not abort, and the last millisecond must. So
            // the silence limit is exactly c.advanceMs of scheduler time.
            scheduler.advance(c.advanceMs - 1);
            EXPECT_EQ(aborted.count(), 0);
            scheduler.advance(1);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return aborted.count() == 1; }, kEventWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
        EXPECT_EQ(filesInHome(), 0u);
    }

    // Nobody connects within a minute.
    QSignalSpy aborted(&transfer, &TObjFileTransfer::aborted);
    ASSERT_TRUE(transfer.Listen());
    // No one connects here; advancing the scheduler by kConnectTimeoutMs alone must abort the
    // listen once.
    scheduler.advance(TObjFileTransfer::kConnectTimeoutMs);
    EXPECT_EQ(aborted.count(), 1);
}

} // namespace

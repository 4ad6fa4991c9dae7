// The instance lock and the hand-over socket, with good, bad and slow peers.
#include "platform/HandOverListener.h"
#include "platform/InstanceGuard.h"

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::HandOverResult;

namespace {

using Args = std::vector<std::string>;

// Writes a 32-bit value low byte first; u32(3) gives the bytes 03 00 00 00.
std::string u32(uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A block is a 4-byte count followed by each text and its NUL. A message is the tag 1546, the
// block's size and then the block. Here 4 + 17 + 24 + 7 = 52 bytes, each text counting one extra
// byte for its NUL.
TEST(HandOverBlock, LayoutIsTagSizeCountAndTexts)
{
    const Args args = {"/opt/zelvo/zelvo", "zelvo://QUIT_FOR_UPDATE", "SILENT"};
    const std::string block = platform::encodeHandOverBlock(args);
    EXPECT_EQ(block, u32(3) + "/opt/zelvo/zelvo" + '\0' + "zelvo://QUIT_FOR_UPDATE" + '\0' + "SILENT" + '\0');
    EXPECT_EQ(block.size(), 4u + 17 + 24 + 7);
    EXPECT_EQ(platform::encodeHandOverMessage(args), u32(1546) + u32(static_cast<uint32_t>(block.size())) + block);
    EXPECT_EQ(platform::decodeHandOverMessage(platform::encodeHandOverMessage(args)), args);
    EXPECT_EQ(platform::decodeHandOverBlock(platform::encodeHandOverBlock({"/only/path"})), (Args{"/only/path"}));
    // An empty text and bytes that are not UTF-8 survive the round trip unchanged.
    EXPECT_EQ(platform::decodeHandOverBlock(platform::encodeHandOverBlock({"", "\xE9t\xE9"})), (Args{"", "\xE9t\xE9"}));
}

TEST(HandOverBlock, EveryLengthIsCheckedAgainstTheBlock)
{
    const std::string nul(1, '\0');
    struct Case {
        const char *what;
        std::string block;
    };
    // Every one of these must fail to decode rather than yield a partial list.
    const Case badBlocks[] = {
        {"shorter than the count", "\x01\x00\x00"},
        {"count larger than the bytes", u32(5) + "a" + nul + "b" + nul},
        {"huge count", u32(0xFFFFFFFF) + "a" + nul},
        {"text without its NUL", u32(2) + "a" + nul + "bc"},
        {"bytes after the last text", u32(1) + "a" + nul + "x"},
    };
    for (const Case &c : badBlocks)
        EXPECT_FALSE(platform::decodeHandOverBlock(c.block)) << c.what;
    // A count of zero with nothing after it is a valid, empty list.
    EXPECT_EQ(platform::decodeHandOverBlock(u32(0)), Args{});

    // The header is refused for a wrong tag, a size over the cap, a size too small to hold a
    // count, or fewer than 8 bytes. A good header returns the announced size.
    EXPECT_FALSE(platform::decodeHandOverHeader(u32(1547) + u32(8)));
    EXPECT_FALSE(platform::decodeHandOverHeader(u32(1546) + u32(platform::kMaxHandOverBlock + 1)));
    EXPECT_FALSE(platform::decodeHandOverHeader(u32(1546) + u32(3)));
    EXPECT_FALSE(platform::decodeHandOverHeader(u32(1546)));
    EXPECT_EQ(platform::decodeHandOverHeader(u32(1546) + u32(12)), 12u);
    // The size must be the block's.
    const std::string message = platform::encodeHandOverMessage({"a"});
    EXPECT_FALSE(platform::decodeHandOverMessage(message + "x"));
    EXPECT_FALSE(platform::decodeHandOverMessage(message.substr(0, message.size() - 1)));
}

class InstanceGuardTest : public TempHomeTest {
protected:
    // The listener and every sender in these tests use the same path.
    std::string socketPath() const { return platform::handOverSocketPath(); }

    // Sends on a worker thread while the main loop serves the listener.
    HandOverResult sendAndServe(const Args &args, int timeoutMs = kEventWaitMs)
    {
        // sendHandOver blocks, so it runs on a worker thread while qWaitFor keeps the main loop
        // turning for the listener. If the wait gives up, get() still blocks until the sender's
        // own time-out.
        auto result =
            std::async(std::launch::async, [&] { return platform::sendHandOver(socketPath(), args, timeoutMs); });
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            timeoutMs + kEventWaitMs));
        return result.get();
    }

    // A raw client that connects and writes bytes, then holds the connection.
    int connectRaw()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed first and at most size - 1 bytes are copied, so the path always
        // ends in a NUL.
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return fd;
    }

    // True when the listener closes the connection without answering.
    bool closedWithoutAnswer(int fd)
    {
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // Polls recv without blocking. A received byte counts as an answer (false), EOF or a reset
        // counts as closing without one, and EAGAIN keeps the poll going until the wait runs out.
        ssize_t n = -1;
        int error = EAGAIN;
        char byte = 0;
        const bool ended = QTest::qWaitFor(
            [&] {
                n = ::recv(fd, &byte, 1, 0);
                error = n < 0 ? errno : 0;
                return n >= 0 || error != EAGAIN;
            },
            kEventWaitMs);
        ::close(fd);
        // Unread bytes left behind make the close a reset; either way no answer came.
        return ended && (n == 0 || (n < 0 && error == ECONNRESET));
    }
};

// A second lock on the same path is refused until the first is released. A lock in a folder that
// does not exist fails rather than creating the folder.
TEST_F(InstanceGuardTest, LockIsHeldByOneOwnerAtATime)
{
    const std::string path = platform::instanceLockPath();
    EXPECT_EQ(path, m_home.path() + "runtime/zelvo/instance.lock");
    platform::InstanceLock first(path);
    platform::InstanceLock second(path);
    EXPECT_EQ(first.acquire(), platform::LockState::Acquired);
    EXPECT_EQ(second.acquire(), platform::LockState::HeldByOther);
    first.release();
    EXPECT_EQ(second.acquire(), platform::LockState::Acquired);
    EXPECT_TRUE(second.isHeld());

    platform::InstanceLock nowhere(m_home.path() + "missing/instance.lock");
    EXPECT_EQ(nowhere.acquire(), platform::LockState::Failed);
}

// Before listen there is no listener. The socket is created with mode 0600, and after close the
// file is gone again.
TEST_F(InstanceGuardTest, ArgumentsReachTheCallbackAfterTheAnswer)
{
    std::vector<Args> received;
    platform::HandOverListener listener([&](Args args) { received.push_back(std::move(args)); });
    EXPECT_EQ(platform::sendHandOver(socketPath(), {"x"}, 500), HandOverResult::NoListener);
    ASSERT_TRUE(listener.listen(socketPath()));
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Args first = {"/opt/zelvo/zelvo", "zelvo://QUIT_FOR_UPDATE", "SILENT"};
    // count, "/opt/zelvo/zelvo" and its NUL, the long text and its NUL: the cap exactly
    const Args big = {"/opt/zelvo/zelvo", std::string(platform::kMaxHandOverBlock - 4 - 17 - 1, 'n')};
    ASSERT_EQ(platform::encodeHandOverBlock(big).size(), platform::kMaxHandOverBlock);
    EXPECT_EQ(sendAndServe(first), HandOverResult::Delivered);
    EXPECT_EQ(sendAndServe(big), HandOverResult::Delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(received[0], first);
    EXPECT_EQ(received[1], big);

    listener.close();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_EQ(platform::sendHandOver(socketPath(), {"x"}, 500), HandOverResult::NoListener);
}

TEST_F(InstanceGuardTest, BadOrSlowPeersAreDroppedUnheard)
{
    int calls = 0;
    platform::HandOverListener listener([&](Args) { ++calls; });
    // A short peer time-out lets the half-header case below be cut off well within the wait.
    listener.setPeerTimeout(200);
    ASSERT_TRUE(listener.listen(socketPath()));

    int fd = connectRaw();
    // The header has a wrong tag but is followed by a well-formed block, so the tag alone gets it
    // refused.
    const std::string wrongTag = u32(1547) + u32(8) + u32(1) + std::string("a\0", 2);
    ASSERT_EQ(::send(fd, wrongTag.data(), wrongTag.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wrongTag.size()));
    EXPECT_TRUE(closedWithoutAnswer(fd));

    fd = connectRaw();
    // The size 6 matches the bytes sent, but the count claims three texts and only one follows.
    const std::string lyingBlock = u32(1546) + u32(6) + u32(3) + "a" + '\0';
    ASSERT_EQ(::send(fd, lyingBlock.data(), lyingBlock.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lyingBlock.size()));
    EXPECT_TRUE(closedWithoutAnswer(fd));

    fd = connectRaw(); // says half a header and then nothing
    ASSERT_EQ(::send(fd, "\x0a\x06", 2, MSG_NOSIGNAL), 2);
    EXPECT_TRUE(closedWithoutAnswer(fd));

    // The listener still serves a proper start afterwards.
    EXPECT_EQ(sendAndServe({"/p", "ok"}), HandOverResult::Delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, kEventWaitMs));
}

TEST_F(InstanceGuardTest, ABlockOverTheCapIsRefusedUnread)
{
    int calls = 0;
    platform::HandOverListener listener([&](Args) { ++calls; });
    // With a one-minute peer time-out, only the header check can end the connection in time.
    listener.setPeerTimeout(60000); // only the header can end the connection in time
    ASSERT_TRUE(listener.listen(socketPath()));
    ASSERT_EQ(platform::kMaxHandOverBlock, 64u * 1024);

    // The header alone announces the block: it is refused before a byte of it is sent.
    const int fd = connectRaw();
    const std::string header = u32(1546) + u32(platform::kMaxHandOverBlock + 1);
    ASSERT_EQ(::send(fd, header.data(), header.size(), MSG_NOSIGNAL), static_cast<ssize_t>(header.size()));
    EXPECT_TRUE(closedWithoutAnswer(fd));

    // A whole start one byte over the cap gets no success.
    const Args over = {"/opt/zelvo/zelvo", std::string(platform::kMaxHandOverBlock - 4 - 17, 'n')};
    ASSERT_EQ(platform::encodeHandOverBlock(over).size(), platform::kMaxHandOverBlock + 1);
    // Whatever the exact outcome, the sender must not be told the arguments were delivered.
    EXPECT_NE(sendAndServe(over), HandOverResult::Delivered);

    // A refused oversize start leaves the listener working for the next sender.
    EXPECT_EQ(sendAndServe({"/p", "ok"}), HandOverResult::Delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, kEventWaitMs));
}

TEST_F(InstanceGuardTest, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone)
{
    // A socket file whose listener died.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    // Binding and then closing leaves a socket file with nothing behind it; a sender finds no
    // listener there.
    EXPECT_EQ(platform::sendHandOver(socketPath(), {"x"}, 500), HandOverResult::NoListener);

    int calls = 0;
    platform::HandOverListener listener([&](Args) { ++calls; });
    ASSERT_TRUE(listener.listen(socketPath()));
    EXPECT_EQ(sendAndServe({"/p"}), HandOverResult::Delivered);

    // A later listener takes the name over; the earlier one leaves it alone when it goes.
    int newerCalls = 0;
    platform::HandOverListener newer([&](Args) { ++newerCalls; });
    ASSERT_TRUE(newer.listen(socketPath()));
    // Closing the earlier listener must not remove the file the newer one now owns, so delivery
    // still works and goes only to the newer one.
    listener.close();
    EXPECT_EQ(sendAndServe({"/p"}), HandOverResult::Delivered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return newerCalls == 1; }, kEventWaitMs));
    EXPECT_EQ(calls, 1);

    const std::string plainFile = m_home.path() + "not-a-socket";
    ASSERT_EQ(::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // A path holding a regular file is not a socket, so listen refuses it and leaves the file in
    // place.
    EXPECT_FALSE(listener.listen(plainFile));
    EXPECT_TRUE(std::filesystem::is_regular_file(plainFile));
}

TEST_F(InstanceGuardTest, AHungListenerCostsTheSenderOnlyItsTimeOut)
{
    // Listening but never accepting: the connection lands in the backlog, no answer comes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The socket listens with a backlog of 4 but never accepts. The sender's connect succeeds and
    // then only its 300 ms time-out can end the wait.
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_EQ(platform::sendHandOver(socketPath(), {"/p"}, 300), HandOverResult::TimedOut);
    ::close(fd);
}

TEST_F(InstanceGuardTest, PeersOfAnotherUserAreNotHeard)
{
    // Switching a child to the "nobody" user needs root, so the test skips otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A folder the other user can reach, which the real runtime folder never is.
    const std::string folder = m_home.path() + "shared/";
    std::filesystem::create_directories(folder);
    ::chmod(m_home.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0777);
    const std::string path = folder + "instance.sock";

    int calls = 0;
    platform::HandOverListener listener([&](Args) { ++calls; });
    ASSERT_TRUE(listener.listen(path));
    ::chmod(path.c_str(), 0666);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, because once it is no longer root the child cannot
        // change its group. Exit 10 means the drop failed, and any other result leaves 20 plus its
        // value.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(10);
        // The listener is root's: the sender refuses to talk to it before sending.
        const HandOverResult result = platform::sendHandOver(path, {"/p", "x"}, 2000);
        ::_exit(result == HandOverResult::Refused ? 0 : 20 + static_cast<int>(result));
    }
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kEventWaitMs));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // And a raw peer of the other user that sends anyway is cut off unheard.
    const pid_t rawChild = ::fork();
    ASSERT_GE(rawChild, 0);
    if (rawChild == 0) {
        // Exit 11 means the connect failed and 12 means an answer byte came back. Exit 0 means the
        // listener closed without answering.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(11);
        const std::string message = platform::encodeHandOverMessage({"/p", "x"});
        ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) <= 0 ? 0 : 12);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(rawChild, &status, WNOHANG) == rawChild; }, kEventWaitMs));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Neither peer of the other user reached the callback.
    EXPECT_EQ(calls, 0);
}

} // namespace

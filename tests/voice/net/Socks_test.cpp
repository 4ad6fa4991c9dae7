// The socket layer on loopback: events and their connection ids, data events, the error
// numbers, name look-up, the pool limit and the readiness time-out.
#include "tests/support/Waits.h"
#include "voice/net/Socks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Collects socket events from the pool's threads. The handler copies the data, so entries stay
// valid after the callback returns.
struct SocksEventLog {
    struct Entry {
        unaSocketEvent event;
        uint32_t threadId, connectionId;
        std::vector<uint8_t> data;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;

    unaSocks::EventHandler handler()
    {
        return [this](unaSocketEvent e, uint32_t t, uint32_t c, const uint8_t *d, uint32_t n) {
            std::lock_guard<std::mutex> guard(lock);
            entries.push_back({e, t, c, std::vector<uint8_t>(d, d + n)});
            changed.notify_all();
        };
    }
    // Waits until at least count events of kind e are logged, or until kEventWaitMs passes; the
    // predicate recounts the whole log each time it wakes.
    bool waitFor(unaSocketEvent e, size_t count = 1)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kEventWaitMs), [&] {
            size_t n = 0;
            for (const auto &x : entries)
                n += x.event == e;
            return n >= count;
        });
    }
    // A copy taken under lock, so checks don't race the socket threads that are still adding
    // entries.
    std::vector<Entry> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

// A loopback socket of the test's own, port 0.
struct SocksPeer {
    int fd;
    uint16_t port = 0;
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. A stream
    // socket that is not listening keeps its port taken but refuses connects.
    explicit SocksPeer(int type, bool listening = true)
    {
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        if (type == SOCK_STREAM && listening)
            ::listen(fd, 4);
    }
    ~SocksPeer() { ::close(fd); }
};

} // namespace

TEST(Socks, ErrnoTableAndReadinessTime)
{
    // Each errno maps to a fixed code, and ECONNREFUSED maps to a different code for UDP than for
    // TCP, so the flag is part of each case.
    struct Case {
        int err;
        bool udp;
        int code;
    } cases[] = {
        {ECONNABORTED, false, 10053}, {ECONNRESET, false, 10054}, {ECONNREFUSED, true, 10054},
        {ECONNREFUSED, false, 10061}, {EHOSTDOWN, false, 10064},  {EFAULT, false, 10014},
        {ENOTSOCK, false, 10038},     {EBADF, false, 10038},      {ENETDOWN, false, 10050},
        {ENETUNREACH, false, 10051},  {ENETRESET, false, 10052},  {EPIPE, false, 10058},
        {ESHUTDOWN, false, 10058},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unaSocketErrorFromErrno(c.err, c.udp), c.code) << c.err;

    // The expected values fit a split at 1024: 1500 is 1 s plus 476, and 476 × 1024 = 487424 µs.
    const auto tv = unaReadinessTimeval(1500);
    ASSERT_TRUE(tv);
    EXPECT_EQ(tv->tv_sec, 1);
    EXPECT_EQ(tv->tv_usec, 487424);
    // 1023 × 1024 = 1047552 µs, more than a second, so the result is capped at 999999.
    EXPECT_EQ(unaReadinessTimeval(1023)->tv_usec, 999999); // capped
    EXPECT_EQ(unaReadinessTimeval(0)->tv_sec, 0);
    // A negative time gives no timeval at all.
    EXPECT_FALSE(unaReadinessTimeval(-1));

    unaTcpSocket s;
    // 65535 is accepted. An empty string, a service name, a value one past 16 bits, trailing
    // letters and a minus sign are all rejected.
    EXPECT_TRUE(s.setPort("65535"));
    for (const char *bad : {"", "http", "65536", "12a", "-1"})
        EXPECT_FALSE(s.setPort(bad)) << bad;
}

TEST(Socks, RefusedPortGivesStartupErrorThenDisconnect)
{
    // Bound but not listening: connects are refused, and no other socket can take the port.
    SocksPeer refusing(SOCK_STREAM, false);
    const uint16_t closedPort = refusing.port;
    SocksEventLog log;
    unaSocks pool;
    pool.setEventHandler(log.handler());
    // false leaves the thread stopped until ActivateThread; protocol 6 is TCP. The pool gives its
    // first connection id 1.
    const uint32_t id = pool.CreateConnection("127.0.0.1", std::to_string(closedPort), "0.0.0.0", false, 6, nullptr);
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(pool.ActivateThread(id));
    ASSERT_TRUE(log.waitFor(unaseClientDisconnect));
    const auto e = log.snapshot();
    // Exactly two events: the failed connect is reported as a startup error and then as a
    // disconnect, both with connection id 4000, and never as a connect.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].event, unaseThreadStartupError);
    EXPECT_EQ(e[0].connectionId, 4000u);
    EXPECT_EQ(e[1].event, unaseClientDisconnect);
    EXPECT_EQ(e[1].connectionId, 4000u);
    // A non-numeric port makes CreateConnection return 0, its failure value.
    EXPECT_EQ(pool.CreateConnection("127.0.0.1", "port", "0.0.0.0", false, 6, nullptr), 0u);
}

TEST(Socks, TcpDataNoDelayAndPeerClose)
{
    SocksPeer listener(SOCK_STREAM);
    SocksEventLog log;
    unaSocks pool;
    pool.setEventHandler(log.handler());
    uint32_t connectionId = 0;
    // true starts the thread at once, so no ActivateThread is needed; the connection id is written
    // through the last argument.
    const uint32_t id =
        pool.CreateConnection("127.0.0.1", std::to_string(listener.port), "0.0.0.0", true, 6, &connectionId);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(log.waitFor(unaseClientConnect));
    EXPECT_EQ(connectionId, 4000u);
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // The client socket has Nagle's algorithm turned off, so small packets go out without delay.
    EXPECT_EQ(pool.thread(id)->socket()->getOption(IPPROTO_TCP, TCP_NODELAY), 1);

    const uint8_t out[4] = {1, 2, 3, 4};
    // SendData returns the number of bytes sent: 4 here, and 0 once the link is down, as at the
    // end of the test.
    EXPECT_EQ(pool.SendData(id, out, 50, 4000, 4), 4u);
    uint8_t in[4] = {};
    ASSERT_EQ(::recv(peer, in, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 4), std::vector<uint8_t>(out, out + 4));
    ASSERT_EQ(::send(peer, "xyz", 3, 0), 3);
    ASSERT_TRUE(log.waitFor(unaseClientData));

    ::close(peer);
    ASSERT_TRUE(log.waitFor(unaseClientDisconnect));
    // A peer close is recorded as 10058, the same code the errno table gives for EPIPE and
    // ESHUTDOWN.
    EXPECT_EQ(pool.thread(id)->lastError(), 10058);
    const auto e = log.snapshot();
    EXPECT_EQ(e.back().connectionId, 4000u);
    EXPECT_EQ(pool.SendData(id, out, 50, 4000, 4), 0u);
}

TEST(Socks, UdpOneDataEventPerDatagramFromThePeerOnly)
{
    SocksPeer server(SOCK_DGRAM);
    SocksPeer stranger(SOCK_DGRAM);
    SocksEventLog log;
    unaSocks pool;
    pool.setEventHandler(log.handler());
    // Protocol 17 is UDP. The socket is connected to the server's address, which makes the kernel
    // drop datagrams from any other port.
    const uint32_t id = pool.CreateConnection("127.0.0.1", std::to_string(server.port), "0.0.0.0", true, 17, nullptr);
    ASSERT_TRUE(log.waitFor(unaseClientConnect));
    ASSERT_EQ(pool.SendData(id, reinterpret_cast<const uint8_t *>("hi"), 50, 4000, 2), 2u);
    sockaddr_in client{};
    socklen_t len = sizeof client;
    char buf[8];
    // The server learns the client's address from this first datagram and sends everything after
    // it to that address.
    ASSERT_EQ(::recvfrom(server.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&client), &len), 2);

    // From another port: a connected UDP socket never sees it.
    ::sendto(stranger.fd, "zz", 2, 0, reinterpret_cast<sockaddr *>(&client), sizeof client);
    ::sendto(server.fd, "", 0, 0, reinterpret_cast<sockaddr *>(&client), sizeof client); // ignored
    ::sendto(server.fd, "abc", 3, 0, reinterpret_cast<sockaddr *>(&client), sizeof client);
    ::sendto(server.fd, "defg", 4, 0, reinterpret_cast<sockaddr *>(&client), sizeof client);
    // Two data events are expected: the stranger's datagram is filtered out, and the empty one
    // produces no event.
    ASSERT_TRUE(log.waitFor(unaseClientData, 2));
    std::vector<std::string> got;
    for (const auto &x : log.snapshot())
        if (x.event == unaseClientData)
            got.emplace_back(x.data.begin(), x.data.end());
    EXPECT_EQ(got, (std::vector<std::string>{"abc", "defg"}));
    // StopThread waits up to 2000 ms, and a disconnect must still be reported.
    EXPECT_TRUE(pool.StopThread(id, 2000));
    ASSERT_TRUE(log.waitFor(unaseClientDisconnect));
}

TEST(Socks, LookupOnlyForNamesAndTheAnyAddress)
{
    std::vector<std::string> asked;
    unaTcpSocket s;
    // Records every look-up it is asked to do and answers loopback for any host.
    s.setResolver([&asked](const std::string &host) -> std::optional<in_addr_t> {
        asked.push_back(host);
        return htonl(INADDR_LOOPBACK);
    });
    sockaddr_in out{};
    // Spaces around a dotted address are accepted, and the address is parsed directly, so asked
    // stays empty.
    s.setHost(" 10.1.2.3 ");
    ASSERT_EQ(s.resolve(out), 0);
    EXPECT_EQ(ntohl(out.sin_addr.s_addr), 0x0A010203u);
    EXPECT_TRUE(asked.empty());
    // The any address and a name both go to the resolver, so both come back as loopback.
    for (const char *host : {"0.0.0.0", "media.example"}) {
        s.setHost(host);
        ASSERT_EQ(s.resolve(out), 0);
        EXPECT_EQ(out.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"0.0.0.0", "media.example"}));
}

TEST(Socks, PoolGrowsToItsLimit)
{
    SocksPeer server(SOCK_DGRAM);
    // The pool starts with 4 thread slots and adds one per connection up to its limit; after that,
    // CreateConnection refuses with 0.
    unaSocks pool(6); // a small limit stands in for 256
    EXPECT_EQ(pool.threadCount(), 4);
    for (uint32_t expected = 1; expected <= 6; ++expected)
        EXPECT_EQ(pool.CreateConnection("127.0.0.1", std::to_string(server.port), "0.0.0.0", false, 17, nullptr),
                  expected);
    EXPECT_EQ(pool.threadCount(), 6);
    EXPECT_EQ(pool.CreateConnection("127.0.0.1", std::to_string(server.port), "0.0.0.0", false, 17, nullptr), 0u);
}

// A peer that stops reading in the middle of a large packet: a short stall still gets
// the whole packet through; a peer that takes nothing more gets the link shut, never a
// torn packet on a stream that goes on.
TEST(Socks, StalledTcpSendNeverLeavesHalfAPacket)
{
    // Not listening yet: the receive buffer is set first, so the accepted socket gets the small
    // buffer.
    SocksPeer listener(SOCK_STREAM, false);
    const int small = 4096;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::listen(listener.fd, 4);
    SocksEventLog log;
    unaSocks pool;
    pool.setEventHandler(log.handler());
    uint32_t connectionId = 0;
    const uint32_t id =
        pool.CreateConnection("127.0.0.1", std::to_string(listener.port), "0.0.0.0", true, 6, &connectionId);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(log.waitFor(unaseClientConnect));
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // Larger than any socket buffer, so part of it waits for the peer.
    const std::vector<uint8_t> packet(8u << 20, 0x5a);
    // Reads until no data comes for limitMs, or until recv reports end or error, and returns the
    // byte count.
    const auto drain = [peer](int limitMs) {
        size_t total = 0;
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0)
                return total;
            const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return total;
            total += static_cast<size_t>(n);
        }
    };
    size_t received = 0;
    // The reader starts only after kSendStallMs plus 500 ms, so the send has to outlast the peer's
    // pause and still send every byte.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(unaSocket::kSendStallMs + 500));
        received = drain(1000);
    });
    const auto sent = pool.SendData(id, packet.data(), 4000, 4000, static_cast<uint32_t>(packet.size()));
    reader.join();
    EXPECT_EQ(sent, packet.size());
    EXPECT_EQ(received, packet.size());

    // Now the peer takes nothing: the send fails and the link closes.
    EXPECT_EQ(pool.SendData(id, packet.data(), 4000, 4000, static_cast<uint32_t>(packet.size())), 0u);
    ASSERT_TRUE(log.waitFor(unaseClientDisconnect));
    // The peer gets fewer bytes than one packet, then nothing more, so the partial packet is never
    // followed by further data on the same stream.
    EXPECT_LT(drain(2000), packet.size());
    ::close(peer);
}

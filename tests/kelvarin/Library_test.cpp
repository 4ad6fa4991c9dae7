// Two kelvarin instances in one process, their signalling relayed directly, their data
// link on 127.0.0.1.

#include "kelvarin/kelvarin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads a text through a two-call getter. The first call, with a null buffer, must set the length;
// the second fills a string of exactly that size, with nothing added after it.
std::string kvTestText(const std::function<void(char *, uint32_t *)> &get)
{
    uint32_t length = 0;
    get(nullptr, &length);
    std::string text(length, '\0');
    get(text.data(), &length);
    return text;
}

// Builds a separate message holding m's session fields, type and every candidate's fields, so each
// library works on its own message. The description is not copied: a new one with int1 set to 10
// is attached instead. The caller destroys the result with kv_destroy_message.
kv_message *kvTestCopy(const kv_message *m)
{
    kv_message *copy = kv_create_message();
    auto text = [&](auto getter, auto setter) {
        const std::string t = kvTestText([&](char *b, uint32_t *l) { getter(m, b, l); });
        setter(copy, t.data(), static_cast<uint32_t>(t.size()));
    };
    text(kv_message_get_session_id, kv_message_set_session_id);
    text(kv_message_get_session_initiator, kv_message_set_session_initiator);
    text(kv_message_get_id, kv_message_set_id);
    text(kv_message_get_from, kv_message_set_from);
    text(kv_message_get_to, kv_message_set_to);
    text(kv_message_get_name, kv_message_set_name);
    kv_message_set_type(copy, kv_message_get_type(m));
    const uint32_t count = kv_message_get_nr_of_candidates(m);
    // The candidate count is set before any per-index setter writes to the copy.
    kv_message_set_nr_of_candidates(copy, count);
    for (uint32_t i = 0; i < count; ++i) {
        auto ctext = [&](auto getter, auto setter) {
            const std::string t = kvTestText([&](char *b, uint32_t *l) { getter(m, i, b, l); });
            setter(copy, i, t.data(), static_cast<uint32_t>(t.size()));
        };
        ctext(kv_message_candidate_get_name, kv_message_candidate_set_name);
        ctext(kv_message_candidate_get_protocol, kv_message_candidate_set_protocol);
        ctext(kv_message_candidate_get_address_ip, kv_message_candidate_set_address_ip);
        ctext(kv_message_candidate_get_username, kv_message_candidate_set_username);
        ctext(kv_message_candidate_get_password, kv_message_candidate_set_password);
        ctext(kv_message_candidate_get_type, kv_message_candidate_set_type);
        ctext(kv_message_candidate_get_network_name, kv_message_candidate_set_network_name);
        kv_message_candidate_set_address_port(copy, i, kv_message_candidate_get_address_port(m, i));
        kv_message_candidate_set_preference(copy, i, kv_message_candidate_get_preference(m, i));
        kv_message_candidate_set_generation(copy, i, kv_message_candidate_get_generation(m, i));
    }
    kv_description *d = kv_create_description();
    kv_description_set_int1(d, 10);
    kv_message_set_description(copy, d);
    return copy;
}

// What one side saw, guarded, with a wait on it.
struct KvTestSide {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    // Bytes the receiving side has read, appended under mutex.
    std::string received;
    // Set once the receiver closes on purpose, which stops its read loop.
    bool closed = false;
    // The receiver's session, stored by sessionInitiated and ended by tcpDone.
    kv_handle session = 0;
    kv_handle wrapper = 0;

    void note(const std::string &event)
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Returns true if the event was noted at any time, even before this call, and false after 20
    // seconds without it.
    bool waitFor(const std::string &event)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
};

// Each test gets two libraries: a initiates and b accepts every session it is offered. Outgoing
// messages are copied and handed straight to the other library. a's data link sends one fixed text
// and closes, while b reads it and then ends its session. holdAccept, stallAfterSend and
// readLimit, set at the top of a test, change what the handlers do.
class KelvarinPair : public ::testing::Test {
protected:
    // Short enough that a test of a refused candidate or a silent stranger ends soon.
    virtual kelvarin::Timeouts timeouts() const
    {
        // Only the handshake and unproved limits are shortened; the rest keep their defaults.
        kelvarin::Timeouts t;
        t.handshake = std::chrono::milliseconds(2000);
        t.unproved = std::chrono::milliseconds(1500);
        return t;
    }

    void SetUp() override
    {
        ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
        // Handlers and timeouts are set on both libraries before init and start.
        wire(a, sideA, b, true);
        wire(b, sideB, a, false);
        a.setTimeouts(timeouts());
        b.setTimeouts(timeouts());
        a.init("1", 1);
        b.init("2", 1);
        ASSERT_TRUE(a.start("", 0));
        ASSERT_TRUE(b.start("", 0));
    }

    // holdAccept: the accept message towards the initiator waits in heldAccept.
    void wire(kelvarin::Library &self, KvTestSide &side, kelvarin::Library &peer, bool initiator)
    {
        kelvarin::Handlers h;
        // Each outgoing message is copied and delivered to the peer within this call. The copy is
        // destroyed when the handler returns.
        h.outgoingMessage = [this, &peer, &side](kv_handle, kv_message *m) {
            std::unique_ptr<kv_message, void (*)(kv_message *)> copy(kvTestCopy(m), kv_destroy_message);
            // heldAccept is written under the holding side's mutex, which waitFor also takes. A
            // test that has seen "accept held" can therefore read it, change it and deliver it
            // itself.
            if (kv_message_get_type(m) == kv_msg_accept && holdAccept) {
                std::lock_guard lock(side.mutex);
                heldAccept = std::move(copy);
                side.events.push_back("accept held");
                side.changed.notify_all();
                return;
            }
            peer.handleIncomingMessage(copy.get());
        };
        // The receiving side stores the session and accepts it at once with an empty description.
        h.sessionInitiated = [&self, &side](kv_handle s) {
            side.session = s;
            side.note("initiated");
            self.acceptSession(s, kv_create_description());
        };
        h.sessionAccept = [&self, &side, initiator](kv_handle s) {
            // sessionAccept runs on both sides, so one handler wraps the data socket for either
            // role; only the last argument differs.
            side.wrapper = self.createTcpWrapper(self.createSocket(s, "FT_DataSocket"), 20480, initiator ? -1 : 0);
        };
        // Only the initiator sends: the fixed text once the link opens, then an immediate close
        // unless stallAfterSend is set.
        h.tcpOpen = [this, &self, &side, initiator](kv_handle w) {
            side.note("open");
            if (initiator) {
                const std::string data = "hello over kelvarin";
                EXPECT_EQ(self.tcpWrapperSend(w, data.data(), static_cast<int32_t>(data.size())),
                          static_cast<int32_t>(data.size()));
                if (!stallAfterSend)
                    self.tcpWrapperClose(w);
            }
        };
        // Only the receiver reads, until recv gives 0 or less or it has closed. With readLimit set
        // it asks for that many bytes and keeps one read: a readLimit of 5 keeps "hello" out of
        // "hello over kelvarin".
        h.tcpReadable = [this, &self, &side, initiator](kv_handle w) {
            if (initiator)
                return;
            char buffer[64];
            int32_t n;
            const int32_t want = readLimit ? readLimit : static_cast<int32_t>(sizeof buffer);
            while (!side.closed && (n = self.tcpWrapperRecv(w, buffer, want)) > 0) {
                std::lock_guard lock(side.mutex);
                side.received.append(buffer, static_cast<size_t>(n));
                if (readLimit) {
                    side.closed = true; // takes what it expected and closes
                    self.tcpWrapperClose(w);
                }
            }
        };
        // Close codes are noted as "close N": 0 after a normal end, 1 when the receiver closed
        // with bytes it never took.
        h.tcpClose = [&side](kv_handle, int32_t code) { side.note("close " + std::to_string(code)); };
        // Only the receiver ends its own session here; the initiator never calls sessionTerminate.
        h.tcpDone = [&self, &side, initiator](kv_handle) {
            side.note("done");
            if (!initiator)
                self.sessionTerminate(side.session);
        };
        h.sessionDestroyed = [&side](kv_handle) { side.note("destroyed"); };
        self.setHandlers(h);
    }

    // The sides outlive the instances, whose threads write to them.
    KvTestSide sideA;
    KvTestSide sideB;
    kelvarin::Library a;
    kelvarin::Library b;
    bool holdAccept = false;
    bool stallAfterSend = false; // the initiator sends its bytes and then nothing, not even its close
    // 0 means reads of up to 64 bytes, with no close on purpose.
    int32_t readLimit = 0;
    // Holds the accept kept by the outgoing handler; it is freed with kv_destroy_message.
    std::unique_ptr<kv_message, void (*)(kv_message *)> heldAccept{nullptr, kv_destroy_message};
};

// A plain TCP service on 127.0.0.1 where a forged candidate points: it answers each
// connection with reply, keeps what it is sent and holds the connection until the other
// side closes it.
class KvTestService {
public:
    explicit KvTestService(std::string reply) : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // m_stop ends both loops within one 50 ms poll. The thread is joined before the listening
    // socket closes.
    ~KvTestService()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    std::string received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int connections()
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

    uint16_t port = 0;

private:
    // Serves one connection at a time: the next is accepted only after the current one has closed
    // or m_stop is set. The reply goes out at once, before anything is read.
    void run()
    {
        while (!m_stop) {
            pollfd listening{m_fd, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            ::send(c, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            while (!m_stop) {
                pollfd peer{c, POLLIN, 0};
                if (::poll(&peer, 1, 50) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                // 0 or a failed recv ends this connection, and the loop goes back to accepting.
                if (n <= 0)
                    break;
                std::lock_guard lock(m_mutex);
                m_received.append(buffer, static_cast<size_t>(n));
            }
            ::close(c);
        }
    }

    std::string m_reply;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_received;
    // Counts accepted connections, whether or not they sent anything.
    int m_connections = 0;
    std::thread m_thread;
};

// The held accept with a candidate of the peer's choosing in front of the real one, or
// in its place.
std::unique_ptr<kv_message, void (*)(kv_message *)> kvTestForge(const kv_message *accept, uint16_t port,
                                                                const std::string &user, const std::string &password,
                                                                bool keepReal)
{
    std::unique_ptr<kv_message, void (*)(kv_message *)> m(kvTestCopy(accept), kv_destroy_message);
    // With keepReal the new candidate goes after the existing ones: a message with one candidate
    // becomes two, the new one at index 1. Without it the count becomes 1 and the new candidate
    // replaces index 0.
    const uint32_t i = keepReal ? kv_message_get_nr_of_candidates(m.get()) : 0;
    kv_message_set_nr_of_candidates(m.get(), i + 1);
    auto text = [&](auto setter, const std::string &value) {
        setter(m.get(), i, value.data(), static_cast<uint32_t>(value.size()));
    };
    text(kv_message_candidate_set_name, "data");
    text(kv_message_candidate_set_protocol, "tcp");
    text(kv_message_candidate_set_address_ip, "127.0.0.1");
    text(kv_message_candidate_set_username, user);
    text(kv_message_candidate_set_password, password);
    text(kv_message_candidate_set_type, "host");
    // The new candidate's network name and generation are left as the setters found them.
    kv_message_candidate_set_address_port(m.get(), i, port);
    kv_message_candidate_set_preference(m.get(), i, 1.0f); // tried first
    return m;
}

int kvTestConnect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(KelvarinPair, BytesArriveAndBothSessionsEnd)
{
    // The handlers drive the rest: b accepts, a sends and closes, b reads, and b ends its session
    // when its link is done.
    const kv_handle s = a.createSession("FileTransfer", "alice");
    sideA.session = s;
    a.sessionInitiate(s, "bob", kv_create_description());

    ASSERT_TRUE(sideB.waitFor("destroyed"));
    ASSERT_TRUE(sideA.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello over kelvarin");
    // The receiver sees the close before the end of the link.
    std::lock_guard lock(sideB.mutex);
    const auto close = std::find(sideB.events.begin(), sideB.events.end(), "close 0");
    const auto done = std::find(sideB.events.begin(), sideB.events.end(), "done");
    EXPECT_LT(close, done);
}

TEST_F(KelvarinPair, BytesBeyondWhatTheReceiverTookMakeItsCloseAnError)
{
    // b takes "hello", closes and leaves the remaining 14 bytes of the 19-byte text unread.
    readLimit = 5;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello");
    EXPECT_TRUE(sideB.waitFor("close 1"));
}

TEST_F(KelvarinPair, OnlyTheFirstConnectionWithTheCredentialsIsTaken)
{
    holdAccept = true;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("accept held"));

    // B offers 127.0.0.1 alone here.
    ASSERT_EQ(kv_message_get_nr_of_candidates(heldAccept.get()), 1u);
    // The port of b's listener for the data link, from its only candidate.
    const uint16_t port = kv_message_candidate_get_address_port(heldAccept.get(), 0);
    const std::string ip =
        kvTestText([&](char *t, uint32_t *l) { kv_message_candidate_get_address_ip(heldAccept.get(), 0, t, l); });
    const std::string user =
        kvTestText([&](char *t, uint32_t *l) { kv_message_candidate_get_username(heldAccept.get(), 0, t, l); });
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(user.size(), 16u);

    // A connection that sends 32 bytes not in the expected form gets no reply and is closed. Only
    // then is the real accept delivered, and the link still works.
    const int intruder = kvTestConnect(port);
    ASSERT_GE(intruder, 0);
    const std::string wrong(32, 'x');
    ASSERT_EQ(::send(intruder, wrong.data(), wrong.size(), MSG_NOSIGNAL), 32);
    char c;
    EXPECT_EQ(::recv(intruder, &c, 1, 0), 0) << "a challenge not of our form is closed without an answer";
    ::close(intruder);

    a.handleIncomingMessage(heldAccept.get());
    ASSERT_TRUE(sideB.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello over kelvarin");

    // After the peer's connection is taken, connecting to the same port is refused.
    EXPECT_EQ(kvTestConnect(port), -1) << "the listener took one connection and closed";
}

TEST_F(KelvarinPair, AForgedCandidateGetsNothingButOurChallengeAndTheRealOneIsTriedNext)
{
    // What an endpoint that does not know the credentials may answer: the old constant
    // byte, a challenge with a made-up proof, or nothing.
    const std::string hex32(32, 'a');
    // hex32 is 32 'a' characters, so the second reply is 96 characters long.
    const std::string replies[] = {"K", hex32 + std::string(64, 'b'), ""};
    const std::string wellFormedUser(16, 'c');
    const std::string wellFormedPassword(32, 'd');
    holdAccept = true;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("accept held"));

    // Credentials of another form are refused before anything connects; so are ours
    // toward a service that cannot prove them.
    KvTestService foreign("K");
    KvTestService services[] = {KvTestService(replies[0]), KvTestService(replies[1]), KvTestService(replies[2])};
    // foreign gets a 60-character user and a 49-character password, unlike the 16 and 32 of b's
    // real ones. Each loop pass appends one more candidate, so the message holds b's real
    // candidate followed by the foreign one and the three services, every added one with
    // preference 1.0.
    auto forged = kvTestForge(heldAccept.get(), foreign.port, std::string(60, 'u'), std::string(49, 'p'), true);
    for (KvTestService &service : services) {
        auto more = kvTestForge(forged.get(), service.port, wellFormedUser, wellFormedPassword, true);
        forged = std::move(more);
    }
    a.handleIncomingMessage(forged.get());

    ASSERT_TRUE(sideB.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello over kelvarin");
    EXPECT_EQ(foreign.connections(), 0);
    // Each service sees exactly one connection and receives 32 lowercase hex digits and nothing
    // more, never the text.
    for (KvTestService &service : services) {
        const std::string got = service.received();
        EXPECT_EQ(service.connections(), 1);
        EXPECT_EQ(got.size(), 32u) << got;
        EXPECT_EQ(got.find_first_not_of("0123456789abcdef"), std::string::npos) << got;
        EXPECT_EQ(got.find("hello"), std::string::npos);
    }
}

TEST_F(KelvarinPair, WhenNoCandidateProvesItselfTheSessionEndsWithoutData)
{
    holdAccept = true;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("accept held"));
    KvTestService service("K");
    // Without keepReal the forged candidate is the only one. It answers "K", no link opens, and
    // a's session ends with no "open" event.
    const auto forged = kvTestForge(heldAccept.get(), service.port, std::string(16, '1'), std::string(32, '2'), false);
    a.handleIncomingMessage(forged.get());

    ASSERT_TRUE(sideA.waitFor("destroyed"));
    std::lock_guard lock(sideA.mutex);
    EXPECT_EQ(std::count(sideA.events.begin(), sideA.events.end(), "open"), 0);
    EXPECT_EQ(service.received().size(), 32u);
}

// A machine whose libcrypto lacks HMAC: neither side can prove itself, so no link opens
// and the initiating session ends without data. This runs only in the child that the
// next test starts, whose loader finds a stand-in libcrypto without its functions first.
TEST_F(KelvarinPair, WithoutHmacNoLinkOpensAndTheSessionEnds)
{
    // Skipped unless the parent test has set this variable for its child.
    if (!std::getenv("ZELVO_NO_CRYPTO_CHILD"))
        GTEST_SKIP() << "runs in the child of KelvarinWithoutLibcrypto.TheLinkFailsLikeOneWithoutProof";
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideA.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "");
    for (KvTestSide *side : {&sideA, &sideB}) {
        std::lock_guard lock(side->mutex);
        EXPECT_EQ(std::count(side->events.begin(), side->events.end(), "open"), 0);
    }
}

// Runs this same binary again as a child, with LD_LIBRARY_PATH set to the folder
// ZELVO_NO_CRYPTO_DIR names and only the test without HMAC selected. The child's output, stderr
// included, is read to its end. The test passes only if the child exits with status 0.
TEST(KelvarinWithoutLibcrypto, TheLinkFailsLikeOneWithoutProof)
{
    char self[4096];
    // readlink does not add a terminator; the length is capped one below the buffer so the '\0'
    // fits.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    char folder[4096];
    ASSERT_NE(::realpath(ZELVO_NO_CRYPTO_DIR, folder), nullptr);
    const std::string command = std::string("LD_LIBRARY_PATH='") + folder + "' ZELVO_NO_CRYPTO_CHILD=1 '" + self
                                + "' --gtest_filter=KelvarinPair.WithoutHmacNoLinkOpensAndTheSessionEnds 2>&1";
    FILE *child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output; // run, not skipped
}

TEST_F(KelvarinPair, StrangersWaitingAtTheListenerDoNotLockThePeerOut)
{
    holdAccept = true;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("accept held"));
    const uint16_t port = kv_message_candidate_get_address_port(heldAccept.get(), 0);

    // A stranger that says nothing is closed after a short while.
    const int silent = kvTestConnect(port);
    ASSERT_GE(silent, 0);
    char c;
    // recv gives 0 once the listener closes the silent connection. The ten-second receive time-out
    // bounds the wait.
    EXPECT_EQ(::recv(silent, &c, 1, 0), 0);
    ::close(silent);

    // More strangers than may wait at once, all silent, and then the peer.
    std::vector<int> strangers;
    // A hundred connections that never send anything are made before the real accept is delivered,
    // and the text must still arrive.
    for (int i = 0; i < 100; ++i)
        strangers.push_back(kvTestConnect(port));
    a.handleIncomingMessage(heldAccept.get());
    ASSERT_TRUE(sideB.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello over kelvarin");
    for (const int fd : strangers)
        ::close(fd);
}

// Adds an idle limit of 1500 ms to the base timeouts. SetUp calls the virtual timeouts(), so it
// picks this up.
class KelvarinStalledPair : public KelvarinPair {
protected:
    kelvarin::Timeouts timeouts() const override
    {
        kelvarin::Timeouts t = KelvarinPair::timeouts();
        t.idle = std::chrono::milliseconds(1500);
        return t;
    }
};

TEST_F(KelvarinStalledPair, AnIdleLinkEndsBothSessionsAsFailed)
{
    // a sends the text and then falls silent without closing, so only the idle limit can end the
    // link.
    stallAfterSend = true;
    const kv_handle s = a.createSession("FileTransfer", "alice");
    a.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideB.waitFor("destroyed"));
    ASSERT_TRUE(sideA.waitFor("destroyed"));
    EXPECT_EQ(sideB.received, "hello over kelvarin");
    // Whichever side noticed first ended it; neither saw a normal end of the stream.
    for (KvTestSide *side : {&sideA, &sideB}) {
        std::lock_guard lock(side->mutex);
        EXPECT_EQ(std::count(side->events.begin(), side->events.end(), "close 0"), 0);
    }
}

// Two libraries with default timeouts and no init. Their messages are copied across as in
// KelvarinPair, and the second rejects every session it is offered; both sides must report their
// session destroyed. The sides are declared before the libraries, so they outlive them.
TEST(KelvarinReject, RejectEndsBothSessions)
{
    KvTestSide sideA;
    KvTestSide sideB;
    kelvarin::Library initiating;
    kelvarin::Library rejecting;
    // Returns a handler bound to peer by reference, one for each direction.
    auto relayTo = [](kelvarin::Library &peer) {
        return [&peer](kv_handle, kv_message *m) {
            std::unique_ptr<kv_message, void (*)(kv_message *)> copy(kvTestCopy(m), kv_destroy_message);
            peer.handleIncomingMessage(copy.get());
        };
    };
    kelvarin::Handlers ha;
    ha.outgoingMessage = relayTo(rejecting);
    ha.sessionDestroyed = [&sideA](kv_handle) { sideA.note("destroyed"); };
    initiating.setHandlers(ha);
    kelvarin::Handlers hb;
    hb.outgoingMessage = relayTo(initiating);
    hb.sessionInitiated = [&rejecting](kv_handle s) { rejecting.rejectSession(s); };
    hb.sessionDestroyed = [&sideB](kv_handle) { sideB.note("destroyed"); };
    rejecting.setHandlers(hb);
    ASSERT_TRUE(initiating.start("", 0));
    ASSERT_TRUE(rejecting.start("", 0));

    const kv_handle s = initiating.createSession("FileTransfer", "alice");
    initiating.sessionInitiate(s, "bob", kv_create_description());
    ASSERT_TRUE(sideA.waitFor("destroyed"));
    ASSERT_TRUE(sideB.waitFor("destroyed"));
}

} // namespace

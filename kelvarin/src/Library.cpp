// One kelvarin instance: the session table, the signalling state machine and the
// library thread, which polls every socket of the instance and runs every handler.
// Calls from other threads change the table under its lock and queue what they report.

#include "Hmac.h"
#include "Values.h"
#include "kelvarin/kelvarin.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvarin {
namespace {

using Clock = std::chrono::steady_clock;

// After our close, the peer has this long to end its side.
constexpr auto kCloseTimeout = std::chrono::seconds(30);
// Connections that have not yet proved themselves, at most. A new one pushes the oldest
// out, so strangers that connect and wait cannot keep the peer's connection out; the
// peer's exchange is one round trip, far shorter than it takes to push it out.
constexpr size_t kMaxPending = 64;
// This is the queue of completed connections the kernel holds before accept4 takes them. It is
// separate from kMaxPending, which limits accepted connections still proving themselves.
constexpr int kListenBacklog = 64;
// The credentials the accepting side makes, in lower-case hex; nothing else is taken.
constexpr size_t kUserChars = 16;
// The proof key is user followed by password, 48 hex characters in all.
constexpr size_t kPasswordChars = 32;
// The handshake on the link: the initiator's challenge; the accepting side's challenge
// and its proof over both; the initiator's proof; then kAck. A proof is the hex
// HMAC-SHA-256 over a label and both challenges, keyed with the credentials; the two
// labels keep one side's proof from serving as the other's.
constexpr size_t kChallengeChars = 32;
// A proof is the hex form of the 32-byte HMAC digest, so it has 64 characters.
constexpr size_t kProofChars = 64;
// Each label ends in a newline, which keeps it apart from the hex challenges that follow it in the
// HMAC input.
constexpr const char *kAcceptorLabel = "kelvarin acceptor\n";
constexpr const char *kInitiatorLabel = "kelvarin initiator\n";
// The accepting side took the initiator's proof; it proves nothing itself.
constexpr char kAck = 'K';
// Limits the host candidates to 127.0.0.1 (tests, machines without a usable network).
constexpr const char *kLoopbackOnlyVariable = "KELVARIN_LOOPBACK_ONLY";

// Each byte becomes two characters, high nibble first. For example, 0x3c becomes "3c".
std::string toHex(const unsigned char *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        text += digits[(bytes[i] >> 4) & 15];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string randomHex(size_t chars)
{
    // This reads ceil(chars/2) bytes and keeps the first chars hex digits of them. For example, 33
    // chars read 17 bytes, giving 34 digits cut to 33.
    std::string bytes((chars + 1) / 2, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        // Short reads and EINTR are retried until every byte is filled.
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (errno != EINTR)
            std::abort(); // the kernel's generator does not fail once booted
    }
    std::string text = toHex(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    text.resize(chars);
    return text;
}

// The length must match exactly, and upper-case digits are refused. A peer's value in any other
// form fails.
bool isLowerHex(const std::string &text, size_t chars)
{
    return text.size() == chars && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Nothing when no digest can be made (libcrypto missing): no link can be proved then.
std::optional<std::string> proof(const std::string &key, const char *label, const std::string &initiatorChallenge,
                                 const std::string &acceptorChallenge)
{
    // The HMAC input is the label, then the initiator's challenge, then the acceptor's challenge.
    // Both sides must therefore pass the challenges in this order.
    const std::optional<HmacDigest> digest = hmacSha256(key, label + initiatorChallenge + acceptorChallenge);
    if (!digest)
        return std::nullopt;
    return toHex(digest->data(), digest->size());
}

bool sendAll(int fd, const std::string &bytes)
{
    // One send whose full length must go out. On these nonblocking sockets a partial send counts
    // as failure. MSG_NOSIGNAL makes a gone peer give EPIPE rather than SIGPIPE.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // Setting -1 makes a second close of the same field do nothing, so closeSockets and finishLink
    // may both reach one descriptor.
    fd = -1;
}

bool equalInConstantTime(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte pair is combined before the result is checked, so the time taken depends only on
    // the length, not on where the first difference lies.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::vector<Candidate> hostCandidates(uint16_t port, const std::string &user, const std::string &password)
{
    std::vector<Candidate> list;
    // Every candidate carries the same port, credentials and name "data"; only the address,
    // network name and preference vary.
    auto add = [&](const std::string &ip, const std::string &network, float preference) {
        Candidate c;
        c.name = "data";
        c.protocol = "tcp";
        c.addressIp = ip;
        c.port = port;
        c.preference = preference;
        c.username = user;
        c.password = password;
        c.type = "host";
        c.networkName = network;
        list.push_back(c);
    };
    const char *loopbackOnly = std::getenv(kLoopbackOnlyVariable);
    // Interfaces are listed when the variable is unset, empty or "0". Any other value leaves only
    // the loopback candidate.
    if (!loopbackOnly || !*loopbackOnly || std::strcmp(loopbackOnly, "0") == 0) {
        ifaddrs *all = nullptr;
        if (::getifaddrs(&all) == 0) {
            // The limit is one short of kv_max_candidates, which keeps room for the loopback entry
            // added last.
            for (ifaddrs *i = all; i && list.size() + 1 < kv_max_candidates; i = i->ifa_next) {
                // Only IPv4 interfaces that are up and not loopback are used; loopback is added
                // once below.
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)
                    || (i->ifa_flags & IFF_LOOPBACK))
                    continue;
                char ip[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, ip, sizeof ip);
                // Preferences fall by 0.01 in listing order: 1.0, 0.99, 0.98, and so on.
                add(ip, i->ifa_name ? i->ifa_name : "", 1.0f - 0.01f * static_cast<float>(list.size()));
            }
            ::freeifaddrs(all);
        }
    }
    // Loopback is always offered, at the lowest preference, so it is tried after every interface
    // address.
    add("127.0.0.1", "lo", 0.1f);
    return list;
}

} // namespace

// A connection to the listener that has not yet proved itself.
struct Pending {
    // This is owned by the Pending and closed either when the connection is dropped or by
    // closeSockets.
    int fd = -1;
    // This holds the bytes of the current handshake step, never more than that step wants.
    std::string received;
    // This is set from timeouts.unproved when the connection is accepted. Passing it drops the
    // connection.
    Clock::time_point deadline;
    std::string peerChallenge; // empty until the initiator's challenge was answered
    // This is our challenge, sent with our proof, and is the second challenge in the initiator's
    // expected proof.
    std::string ownChallenge;
};

// The state of one session in either role, on both the signalling side and the data link. Every
// field is read and written only under Impl's mutex.
struct Session {
    // New is a session we created but have not initiated. Ended sessions stay in the table until
    // their destroyed report has run.
    enum class State { New, Initiated, Accepted, Ended };

    kv_handle handle = 0;
    // For sessions we create, this is 32 random hex characters. For a peer's session, it is the
    // peer's id. Together with initiator, it identifies the session in messages.
    std::string id;
    std::string initiator;
    std::string kind;
    // This is the "to" of every outgoing message. It is set from initiate's userName or from the
    // initiating message's "from".
    std::string peerName;
    bool isInitiator = false;
    State state = State::New;
    // This is the description given to initiate or accept, returned by sessionGetDescription.
    std::unique_ptr<kv_description> local;
    std::unique_ptr<kv_description> remote;

    // Accepting side: the listener and the connections that have not yet proved
    // themselves; initiating side: the candidates still to try, whose credentials have
    // the form ours have.
    std::string user;
    // On the connecting side, user and password are replaced with each candidate's pair as it is
    // tried.
    std::string password;
    // The listener socket exists from accept until one connection proves itself or listenDeadline
    // passes.
    int listenFd = -1;
    Clock::time_point listenDeadline;
    std::vector<Pending> pending;
    // These are the peer's candidates whose credentials passed isLowerHex, sorted by falling
    // preference before the first attempt.
    std::vector<Candidate> candidates;
    // This is the index of the next candidate connectNext tries. Once it reaches the end, the
    // session ends.
    size_t nextCandidate = 0;
    int connectFd = -1;
    // Opening waits for the connect to finish. AwaitingProof waits for the acceptor's challenge
    // and proof. AwaitingAck waits for kAck.
    enum class Connect { Opening, AwaitingProof, AwaitingAck } connectStage = Connect::Opening;
    // This is our challenge sent on the current candidate, made fresh for each one.
    std::string connectChallenge;
    std::string connectReceived;
    // This is renewed for the handshake at each stage. When it passes, the next candidate is
    // tried.
    Clock::time_point connectDeadline;

    // This is the handle given by createSocket. 0 means none, and at most one is made per session.
    kv_handle socket = 0;
    // This is the handle given by createTcpWrapper. 0 means none, or that destroyTcpWrapper has
    // run.
    kv_handle wrapper = 0;
    bool connecting = false; // the wrapper's side connects
    // This is the proven connection carrying the user's bytes. It is set only by linkReady.
    int dataFd = -1;
    // The tcpOpen report has been queued, which happens at most once.
    bool opened = false;
    // A send would have blocked. poll then watches POLLOUT until the writeable report is queued.
    bool wantWrite = false;
    // A readable report is queued. POLLIN is not watched again until tcpWrapperRecv runs, so one
    // byte waiting cannot flood the queue.
    bool readPaused = false;
    // tcpWrapperClose has run. Sends and receives are refused, and poll drains the socket until
    // the peer's end.
    bool closing = false;
    // Bytes arrived after our close and were thrown away, which turns the final close into an
    // error.
    bool unreadAtClose = false;
    // The link is over: either finishLink has reported, or the wrapper was destroyed. The idle
    // timer then ends the session if the peer sends no terminate.
    bool done = false;
    Clock::time_point closeDeadline;
    // This starts the idle timeout. It is also renewed by finishLink so that the peer has the idle
    // time to end the session.
    Clock::time_point lastMoved; // bytes went out or came in on the data link
    int64_t receivedInCall = 0;
};

// Shared state of one instance. Other threads change it under the mutex. The library thread runs
// the queued calls without the lock and polls the sockets.
struct Library::Impl {
    // This is fixed once started, because setHandlers ignores later sets. Queued calls can
    // therefore read it without the lock.
    Handlers handlers;
    Timeouts timeouts;
    std::string uid = "-1";
    std::mutex mutex;
    // Each Session is held by unique_ptr, so pointers to it stay valid while other sessions are
    // added or erased.
    std::map<kv_handle, std::unique_ptr<Session>> sessions;
    // These are handler calls queued under the lock and run in order on the library thread without
    // the lock. A handler may therefore call back into the Library.
    std::deque<std::function<void()>> calls;
    // This counter is shared by session, socket and wrapper handles, so no two handles are ever
    // equal. It starts at 1 because 0 means none.
    kv_handle nextHandle = 1;
    uint64_t nextMessageId = 1;
    // This is a nonblocking pipe. A byte written to it ends the library thread's poll early.
    int wakeRead = -1;
    int wakeWrite = -1;
    bool stopping = false;
    bool started = false;
    std::thread thread;

    // All below: the mutex is held.
    void wake()
    {
        // The library thread starts with the first work, so a program that never
        // transfers anything runs none.
        if (started && !stopping && !thread.joinable())
            thread = std::thread([this] { run(); });
        // If the pipe is full, a wake is already pending, so a failed write needs no handling.
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &c, 1);
    }
    void queue(std::function<void()> call)
    {
        calls.push_back(std::move(call));
        wake();
    }
    void log(std::string text, std::string detail = {})
    {
        // Without a log handler, nothing is queued and the text is dropped.
        if (handlers.log)
            queue([this, text = std::move(text), detail = std::move(detail)] {
                handlers.log(text.c_str(), detail.empty() ? nullptr : detail.c_str());
            });
    }
    Session *find(kv_handle session)
    {
        const auto it = sessions.find(session);
        // Ended sessions count as absent, so calls on them do nothing while they wait for their
        // destroyed report.
        return it == sessions.end() || it->second->state == Session::State::Ended ? nullptr : it->second.get();
    }
    Session *findBySocket(kv_handle socket)
    {
        for (auto &[handle, s] : sessions)
            if (s->socket == socket && socket != 0 && s->state != Session::State::Ended)
                return s.get();
        return nullptr;
    }
    Session *findByWrapper(kv_handle wrapper)
    {
        for (auto &[handle, s] : sessions)
            if (s->wrapper == wrapper && wrapper != 0 && s->state != Session::State::Ended)
                return s.get();
        return nullptr;
    }
    Session *findByIds(const std::string &id, const std::string &initiator)
    {
        // A linear search is used, because the table is keyed by local handle, not by the peer's
        // ids.
        for (auto &[handle, s] : sessions)
            if (s->id == id && s->initiator == initiator && s->state != Session::State::Ended)
                return s.get();
        return nullptr;
    }

    void sendMessage(Session &s, int16_t type, std::vector<Candidate> candidates = {})
    {
        auto message = std::make_shared<kv_message>();
        message->sessionId = s.id;
        message->sessionInitiator = s.initiator;
        // Ids run "m1", "m2", and so on, per instance. A response echoes the id to match it.
        message->id = "m" + std::to_string(nextMessageId++);
        message->from = uid;
        message->to = s.peerName;
        message->name = s.kind;
        message->type = type;
        message->candidates = std::move(candidates);
        const kv_handle handle = s.handle;
        if (handlers.outgoingMessage)
            queue([this, handle, message] { handlers.outgoingMessage(handle, message.get()); });
    }
    void sendResponse(Session &s, const kv_message &to, int16_t error)
    {
        auto response = std::make_shared<kv_response>();
        // The id and type of the message answered are echoed, so the peer can tell which message
        // the answer is for.
        response->id = to.id;
        response->type = to.type;
        response->error = error;
        const kv_handle handle = s.handle;
        if (handlers.outgoingResponse)
            queue([this, handle, response] { handlers.outgoingResponse(handle, response.get()); });
    }
    void report(const std::function<void(kv_handle)> &handler, kv_handle handle)
    {
        // A null handler queues nothing. The handle is copied into the call, so the session may be
        // gone by the time it runs.
        if (handler)
            queue([handler, handle] { handler(handle); });
    }

    void closeSockets(Session &s)
    {
        closeFd(s.listenFd);
        // Every waiting connection is closed too, and the list is emptied, so no stale Pending
        // remains.
        for (Pending &p : s.pending)
            closeFd(p.fd);
        s.pending.clear();
        closeFd(s.connectFd);
        closeFd(s.dataFd);
    }
    // Ends a session: the terminate report, then, once the destroyed report has run, the
    // session leaves the table (its handlers may still read it until then).
    void endSession(Session &s, bool tellPeer)
    {
        // Ending twice does nothing, which lets any failing path call this without checking.
        if (s.state == Session::State::Ended)
            return;
        // A New session has sent nothing to a peer, so it has nobody to tell.
        if (tellPeer && s.state != Session::State::New)
            sendMessage(s, kv_msg_terminate);
        s.state = Session::State::Ended;
        closeSockets(s);
        const kv_handle handle = s.handle;
        report(handlers.sessionTerminate, handle);
        // The erase takes the lock itself, because queued calls run without it. It runs after
        // sessionDestroyed, so that handler can still read the session.
        queue([this, handle] {
            if (handlers.sessionDestroyed)
                handlers.sessionDestroyed(handle);
            std::lock_guard lock(mutex);
            sessions.erase(handle);
        });
    }

    void linkReady(Session &s, int fd)
    {
        s.dataFd = fd;
        s.lastMoved = Clock::now();
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // If no wrapper has been made yet, createTcpWrapper reports the open when it is made,
        // because it finds dataFd set.
        if (s.wrapper != 0 && !s.opened) {
            s.opened = true;
            report(handlers.tcpOpen, s.wrapper);
        }
    }
    void finishLink(Session &s, int32_t code)
    {
        if (code != kv_close_normal && s.dataFd >= 0) {
            // A link given up on is reset, not closed: a plain close reads at the other
            // end as the normal end of the stream, which a peer still waiting for the
            // rest would take for a finished transfer.
            const linger reset{1, 0};
            ::setsockopt(s.dataFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        closeFd(s.dataFd);
        // Once done, or without a wrapper, only the socket is closed, so each wrapper gets one
        // close and one done report at most.
        if (s.done || s.wrapper == 0)
            return;
        s.done = true;
        // The idle timer now measures how long the peer takes to send its terminate. It ends the
        // session if none comes.
        s.lastMoved = Clock::now(); // the peer has the idle time to end the session
        const kv_handle wrapper = s.wrapper;
        if (handlers.tcpClose)
            queue([this, wrapper, code] { handlers.tcpClose(wrapper, code); });
        report(handlers.tcpDone, wrapper);
    }

    void startListening(Session &s)
    {
        const char *loopbackOnly = std::getenv(kLoopbackOnlyVariable);
        // Any non-empty value other than "0" binds to loopback alone, matching the candidates
        // hostCandidates offers.
        const bool loopback = loopbackOnly && *loopbackOnly && std::strcmp(loopbackOnly, "0") != 0;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left 0, so the kernel picks a free port. getsockname then reads it back for
        // the candidates.
        address.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(fd, kListenBacklog) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            closeFd(fd);
            log("listen failed", std::strerror(errno));
            // The state is already Accepted here, so the peer is sent a terminate. acceptSession
            // sees Ended and sends no accept report.
            endSession(s, true);
            return;
        }
        s.listenFd = fd;
        s.listenDeadline = Clock::now() + timeouts.listen;
        // These credentials are fresh for each session and are sent only inside the accept
        // message's candidates.
        s.user = randomHex(kUserChars);
        s.password = randomHex(kPasswordChars);
        sendMessage(s, kv_msg_accept, hostCandidates(ntohs(address.sin_port), s.user, s.password));
    }

    void connectNext(Session &s)
    {
        // The previous attempt's socket and bytes are discarded before the next candidate starts
        // its handshake from the beginning.
        closeFd(s.connectFd);
        s.connectStage = Session::Connect::Opening;
        s.connectReceived.clear();
        while (s.nextCandidate < s.candidates.size()) {
            const Candidate &c = s.candidates[s.nextCandidate++];
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(c.port);
            // Candidates that are not TCP, have port 0, or have an address that is not dotted IPv4
            // are skipped without a socket.
            if (c.protocol != "tcp" || c.port == 0 || ::inet_pton(AF_INET, c.addressIp.c_str(), &address.sin_addr) != 1)
                continue;
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                continue;
            // A nonblocking connect normally gives EINPROGRESS. Its result is read later through
            // SO_ERROR, once poll reports POLLOUT.
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
                closeFd(fd);
                continue;
            }
            // The proofs on this connection are keyed with this candidate's own credentials.
            s.user = c.username;
            s.password = c.password;
            s.connectFd = fd;
            s.connectDeadline = Clock::now() + timeouts.handshake;
            return;
        }
        // When every candidate has failed or timed out, the session ends and the peer is told.
        log("no candidate reached", s.id);
        endSession(s, true);
    }
    void startConnecting(Session &s)
    {
        // This does nothing while a connection attempt or the link exists, so a second trigger
        // cannot restart the list.
        if (s.connectFd >= 0 || s.dataFd >= 0 || s.candidates.empty())
            return;
        // Candidates are tried from the highest preference down. Equal preferences keep the order
        // the peer sent them in.
        std::stable_sort(s.candidates.begin(), s.candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.preference > b.preference; });
        s.nextCandidate = 0;
        connectNext(s);
    }

    void handleMessage(const kv_message &m)
    {
        Session *s = findByIds(m.sessionId, m.sessionInitiator);
        switch (m.type) {
        case kv_msg_initiate: {
            // A second initiate for a session we already hold, or one without an id, is ignored
            // and gets no answer.
            if (s || m.sessionId.empty())
                return;
            auto fresh = std::make_unique<Session>();
            fresh->handle = nextHandle++;
            fresh->id = m.sessionId;
            fresh->initiator = m.sessionInitiator;
            fresh->kind = m.name;
            fresh->peerName = m.from;
            fresh->state = Session::State::Initiated;
            // Without a description, the remote description is an empty one, so
            // sessionGetRemoteDescription never returns null for it.
            fresh->remote = std::make_unique<kv_description>(m.description ? *m.description : kv_description{});
            Session &added = *fresh;
            sessions.emplace(added.handle, std::move(fresh));
            report(handlers.sessionCreated, added.handle);
            // The order is created, then the response, then initiated. It holds because the queue
            // runs calls in order.
            sendResponse(added, m, 0);
            report(handlers.sessionInitiated, added.handle);
            return;
        }
        case kv_msg_accept:
            // An accept is taken only for a session we initiated and that has not been accepted
            // yet, so duplicates are ignored.
            if (!s || !s->isInitiator || s->state != Session::State::Initiated)
                return;
            sendResponse(*s, m, 0);
            s->state = Session::State::Accepted;
            s->candidates.clear();
            // At most kv_max_candidates entries are looked at, however many the message holds.
            for (size_t i = 0; i < m.candidates.size() && i < kv_max_candidates; ++i) {
                const Candidate &c = m.candidates[i];
                // Credentials of another form were not made by a peer's listener.
                if (isLowerHex(c.username, kUserChars) && isLowerHex(c.password, kPasswordChars))
                    s->candidates.push_back(c);
                else
                    log("candidate with foreign credentials ignored", s->id);
            }
            if (m.description)
                s->remote = std::make_unique<kv_description>(*m.description);
            report(handlers.sessionAccept, s->handle);
            // Connecting starts here only if the wrapper already exists with initiator set.
            // Otherwise createTcpWrapper starts it later.
            if (s->connecting && s->wrapper != 0)
                startConnecting(*s);
            return;
        case kv_msg_reject:
        case kv_msg_terminate:
            if (!s)
                return;
            sendResponse(*s, m, 0);
            // The peer has ended its side, so no terminate is sent back.
            endSession(*s, false);
            return;
        default: return;
        }
    }

    // The library thread.
    void run();
    void poll();
};

void Library::Impl::run()
{
    for (;;) {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // The calls are swapped out under the lock and run without it, so handlers can call
            // Library methods without deadlock.
            now.swap(calls);
        }
        for (auto &call : now)
            call();
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // Calls queued by the handlers just run are taken at once, before blocking in poll.
            if (!calls.empty())
                continue;
        }
        poll();
    }
}

void Library::Impl::poll()
{
    struct Watch {
        int fd;
        kv_handle session;
        int role; // 0 wake, 1 listener, 2 pending, 3 connect, 4 data
    };
    std::vector<pollfd> fds;
    std::vector<Watch> watches;
    // -1 means waiting without limit. It stays so only when no watched item has a deadline.
    int timeoutMs = -1;
    {
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        auto until = [&](Clock::time_point deadline) {
            // One millisecond is added so poll does not wake just short of a deadline. For
            // example, 2.3 ms left truncates to 2, giving 3. The result is clamped to 0..60000.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            const int clamped = static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
            timeoutMs = timeoutMs < 0 ? clamped : std::min(timeoutMs, clamped);
        };
        // The wake pipe is always at index 0. The loop over results starts at 1.
        fds.push_back({wakeRead, POLLIN, 0});
        watches.push_back({wakeRead, 0, 0});
        for (auto &[handle, s] : sessions) {
            if (s->state == Session::State::Ended)
                continue;
            if (s->listenFd >= 0) {
                fds.push_back({s->listenFd, POLLIN, 0});
                watches.push_back({s->listenFd, handle, 1});
                until(s->listenDeadline);
            }
            for (const Pending &p : s->pending) {
                fds.push_back({p.fd, POLLIN, 0});
                watches.push_back({p.fd, handle, 2});
                until(p.deadline);
            }
            if (s->connectFd >= 0) {
                const bool opening = s->connectStage == Session::Connect::Opening;
                fds.push_back({s->connectFd, static_cast<short>(opening ? POLLOUT : POLLIN), 0});
                watches.push_back({s->connectFd, handle, 3});
                until(s->connectDeadline);
            }
            // The link is watched only once opened and until done. Before the wrapper exists,
            // bytes wait in the kernel.
            if (s->dataFd >= 0 && s->opened && !s->done) {
                short events = 0;
                if (!s->readPaused)
                    events |= POLLIN;
                // While closing, POLLOUT is not watched, because sends are refused after our
                // shutdown.
                if (s->wantWrite && !s->closing)
                    events |= POLLOUT;
                fds.push_back({s->dataFd, events, 0});
                watches.push_back({s->dataFd, handle, 4});
                // While closing, the close deadline bounds the wait. Otherwise the idle time since
                // bytes last moved does.
                until(s->closing ? s->closeDeadline : s->lastMoved + timeouts.idle);
            }
            // A finished link has no descriptor left, but the timer still wakes poll to end a
            // session the peer never terminates.
            if (s->done)
                until(s->lastMoved + timeouts.idle);
        }
    }
    // poll runs without the lock, so other threads can change the table and wake it meanwhile.
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    // After EINTR, processing goes on, so deadlines are still checked below. Any other error
    // returns, and run polls again.
    if (ready < 0 && errno != EINTR)
        return;

    std::vector<std::function<void()>> readable;
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    if (fds[0].revents & POLLIN) {
        char drain[64];
        // The pipe is nonblocking, so the loop ends once it is empty. Any number of wakes folds
        // into one.
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        // The session may have ended while poll waited. Each case also checks that its descriptor
        // is still the one watched.
        Session *s = find(watches[i].session);
        const short revents = fds[i].revents;
        if (!s)
            continue;
        switch (watches[i].role) {
        case 1:
            if (s->listenFd != watches[i].fd)
                break;
            if (revents & POLLIN) {
                // Connections are accepted until the listener would block, so one wake takes
                // everything queued.
                for (int fd; (fd = ::accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                    // At the limit, the oldest waiting connection is closed to make room.
                    if (s->pending.size() >= kMaxPending) {
                        closeFd(s->pending.front().fd);
                        s->pending.erase(s->pending.begin());
                    }
                    s->pending.push_back({fd, {}, now + timeouts.unproved, {}, {}});
                }
            } else if (now >= s->listenDeadline) {
                log("no connection in time", s->id);
                endSession(*s, true);
            }
            break;
        case 2: {
            auto it = std::find_if(s->pending.begin(), s->pending.end(),
                                   [&](const Pending &p) { return p.fd == watches[i].fd; });
            if (it == s->pending.end())
                break;
            // Either the initiator's challenge or, once that was answered, its proof.
            const bool challenged = !it->peerChallenge.empty();
            const size_t want = challenged ? kProofChars : kChallengeChars;
            bool drop = now >= it->deadline;
            if (!drop && (revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[kProofChars];
                // Only the bytes still missing are read, so nothing of the next step is consumed.
                // For example, with 10 of 32 challenge characters held, up to 22 are read.
                const ssize_t n = ::recv(it->fd, buffer, want - it->received.size(), 0);
                if (n > 0)
                    it->received.append(buffer, static_cast<size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    drop = true;
            }
            if (!drop && it->received.size() == want) {
                // The key matches the initiator's, because both sides have the same user and
                // password from the candidate.
                const std::string key = s->user + s->password;
                if (!challenged) {
                    it->ownChallenge = randomHex(kChallengeChars);
                    const std::optional<std::string> mine = proof(key, kAcceptorLabel, it->received, it->ownChallenge);
                    if (!mine)
                        log("no HMAC-SHA-256 (libcrypto missing): connection closed", s->id);
                    // The challenge's form is checked after our proof is computed, but a challenge
                    // that is not 32 lower-case hex characters still drops the connection.
                    drop = !mine || !isLowerHex(it->received, kChallengeChars)
                           || !sendAll(it->fd, it->ownChallenge + *mine);
                    // peerChallenge becomes non-empty here, which moves this connection to the
                    // proof step.
                    it->peerChallenge = it->received;
                    it->received.clear();
                } else if (const std::optional<std::string> expected =
                               proof(key, kInitiatorLabel, it->peerChallenge, it->ownChallenge);
                           expected && equalInConstantTime(it->received, *expected)
                           && ::send(it->fd, &kAck, 1, MSG_NOSIGNAL) == 1) {
                    // The descriptor is taken out before closeSockets, so the proven connection
                    // survives the clearing of pending. The break skips the erase, because the
                    // iterator is no longer valid.
                    const int fd = it->fd;
                    it->fd = -1;
                    closeSockets(*s); // the listener and every other waiting connection
                    linkReady(*s, fd);
                    break;
                } else {
                    log("connection without the session's proof closed", s->id);
                    drop = true;
                }
            }
            if (drop) {
                closeFd(it->fd);
                s->pending.erase(it);
            }
            break;
        }
        case 3: {
            if (s->connectFd != watches[i].fd)
                break;
            // Running out of time at any stage moves on to the next candidate.
            if (now >= s->connectDeadline) {
                connectNext(*s);
                break;
            }
            if (s->connectStage == Session::Connect::Opening) {
                if (!(revents & (POLLOUT | POLLERR | POLLHUP)))
                    break;
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(s->connectFd, SOL_SOCKET, SO_ERROR, &error, &length);
                // Our own fresh challenge is all an endpoint gets before it proved itself.
                s->connectChallenge = randomHex(kChallengeChars);
                if (error != 0 || !sendAll(s->connectFd, s->connectChallenge)) {
                    connectNext(*s);
                    break;
                }
                s->connectStage = Session::Connect::AwaitingProof;
                // Each stage gets a fresh handshake timeout rather than sharing one.
                s->connectDeadline = now + timeouts.handshake;
                break;
            }
            if (!(revents & (POLLIN | POLLERR | POLLHUP)))
                break;
            const bool proving = s->connectStage == Session::Connect::AwaitingProof;
            // The acceptor's answer is its 32-character challenge followed by its 64-character
            // proof, 96 in all. The final step wants only the 1-byte kAck.
            const size_t want = proving ? kChallengeChars + kProofChars : 1;
            char buffer[kChallengeChars + kProofChars];
            // Only the bytes still missing are asked for, so the byte count never passes want.
            const ssize_t n = ::recv(s->connectFd, buffer, want - s->connectReceived.size(), 0);
            if (n > 0) {
                s->connectReceived.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                connectNext(*s);
                break;
            }
            if (s->connectReceived.size() < want)
                break;
            if (!proving) {
                // Any byte other than kAck counts as a failed candidate.
                if (s->connectReceived[0] == kAck) {
                    const int fd = s->connectFd;
                    s->connectFd = -1;
                    linkReady(*s, fd);
                } else {
                    connectNext(*s);
                }
                break;
            }
            const std::string key = s->user + s->password;
            const std::string theirs = s->connectReceived.substr(0, kChallengeChars);
            // The acceptor's expected proof and our own are computed over the same challenges,
            // with the labels reversed.
            const std::optional<std::string> expected = proof(key, kAcceptorLabel, s->connectChallenge, theirs);
            const std::optional<std::string> mine = proof(key, kInitiatorLabel, s->connectChallenge, theirs);
            // A missing libcrypto, a malformed challenge, a wrong proof or a failed send each skip
            // this candidate.
            if (!expected || !mine || !isLowerHex(theirs, kChallengeChars)
                || !equalInConstantTime(s->connectReceived.substr(kChallengeChars), *expected)
                || !sendAll(s->connectFd, *mine)) {
                log("candidate without the session's proof skipped", s->id);
                connectNext(*s);
                break;
            }
            s->connectStage = Session::Connect::AwaitingAck;
            s->connectReceived.clear();
            break;
        }
        case 4: {
            if (s->dataFd != watches[i].fd || s->done)
                break;
            // The idle check applies only before our close, which is bounded by its own deadline.
            if (!s->closing && now >= s->lastMoved + timeouts.idle) {
                // A peer that stops moving bytes must not hold the link for ever.
                log("data link idle", s->id);
                finishLink(*s, kv_close_error);
                endSession(*s, true);
                break;
            }
            if (s->closing) {
                // Ours is closed: drain until the peer ends its side.
                // Bytes the peer sent after ours was closed were never read: the close
                // reports an error then.
                char sink[4096];
                // The starting value 1 does not count as data: the loop sets n before it is
                // tested.
                ssize_t n = 1;
                while ((n = ::recv(s->dataFd, sink, sizeof sink, 0)) > 0)
                    s->unreadAtClose = true;
                // The result is normal only on the peer's FIN with nothing thrown away. A receive
                // error or the close deadline gives an error instead.
                if (n == 0 || (errno != EAGAIN && errno != EINTR) || now >= s->closeDeadline)
                    finishLink(*s, n == 0 && !s->unreadAtClose ? kv_close_normal : kv_close_error);
                break;
            }
            if (revents & POLLOUT) {
                // One writeable report is given per blocked send. The next would-block sets
                // wantWrite again.
                s->wantWrite = false;
                report(handlers.tcpWriteable, s->wrapper);
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                char peek;
                // Peeking one byte tells the end of the stream and errors apart from waiting data,
                // without taking bytes the handler should read.
                const ssize_t n = ::recv(s->dataFd, &peek, 1, MSG_PEEK);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    finishLink(*s, n == 0 ? kv_close_normal : kv_close_error);
                } else if (n > 0 && !s->readPaused) {
                    // Nothing is read here: the handler reads. A handler that reads nothing
                    // pauses the watch until it calls recv again.
                    s->readPaused = true;
                    const kv_handle wrapper = s->wrapper;
                    if (handlers.tcpReadable)
                        queue([this, wrapper] { handlers.tcpReadable(wrapper); });
                }
            }
            break;
        }
        default: break;
        }
    }
    // A session whose link has ended waits for the peer's terminate; a peer that went
    // away sends none.
    for (auto &[handle, s] : sessions)
        if (s->state != Session::State::Ended && s->done && now >= s->lastMoved + timeouts.idle) {
            // The session is ended and the peer is told. The terminate may reach nobody if the
            // peer is gone.
            log("session not ended after its link", s->id);
            endSession(*s, true);
        }
}

Library::Library() : m_impl(std::make_unique<Impl>())
{
    int fds[2];
    // If the pipe cannot be made, wakeRead stays -1, and start then returns false.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_impl->wakeRead = fds[0];
        m_impl->wakeWrite = fds[1];
    }
}

Library::~Library()
{
    // The thread is stopped before sockets are closed, so the thread never polls descriptors
    // closed under it.
    stop();
    for (auto &[handle, s] : m_impl->sessions)
        m_impl->closeSockets(*s);
    closeFd(m_impl->wakeRead);
    closeFd(m_impl->wakeWrite);
}

void Library::stop()
{
    {
        std::lock_guard lock(m_impl->mutex);
        // The thread returns at its next check. Queued calls that have not yet run are not run.
        m_impl->stopping = true;
        if (m_impl->wakeWrite >= 0)
            m_impl->wake();
    }
    // When called from the library thread itself, inside a handler, there is no join, because the
    // thread cannot wait for itself.
    if (m_impl->thread.joinable() && m_impl->thread.get_id() != std::this_thread::get_id())
        m_impl->thread.join();
}

bool Library::flush(std::chrono::milliseconds timeout)
{
    // The library thread runs its calls in order: once a marker queued now has run,
    // everything queued before it has too.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> done = reached->get_future();
    {
        std::lock_guard lock(m_impl->mutex);
        // This fails when nothing could run the marker, or when called on the library thread,
        // which would be waiting on itself.
        if (!m_impl->started || m_impl->stopping || m_impl->wakeWrite < 0
            || (m_impl->thread.joinable() && m_impl->thread.get_id() == std::this_thread::get_id()))
            return false;
        m_impl->queue([reached] { reached->set_value(); });
    }
    // This returns false on timeout. The marker still runs later, and the shared promise outlives
    // this call.
    return done.wait_for(timeout) == std::future_status::ready;
}

void Library::setHandlers(Handlers handlers)
{
    std::lock_guard lock(m_impl->mutex);
    // Handlers are replaced only before start, which is what lets queued calls read them without
    // the lock.
    if (!m_impl->started)
        m_impl->handlers = std::move(handlers);
}

void Library::setTimeouts(Timeouts timeouts)
{
    std::lock_guard lock(m_impl->mutex);
    // Timeouts are also fixed at start. Later calls are ignored.
    if (!m_impl->started)
        m_impl->timeouts = timeouts;
}

void Library::init(const char *uid, uint32_t length)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->uid = uid ? std::string(uid, length) : std::string("-1");
}

// Both arguments are ignored. The thread is not made here: wake makes it with the first queued
// work.
bool Library::start(const char *, uint16_t)
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->started)
        return true;
    if (m_impl->wakeRead < 0)
        return false;
    m_impl->started = true;
    // Reports queued before start, such as sessionCreated, now start the thread.
    if (!m_impl->calls.empty())
        m_impl->wake();
    return true;
}

kv_handle Library::createSession(const char *kind, const char *initiator)
{
    std::lock_guard lock(m_impl->mutex);
    auto s = std::make_unique<Session>();
    s->handle = m_impl->nextHandle++;
    // Thirty-two hex characters come from 16 random bytes.
    s->id = randomHex(32); // 128 bits
    s->kind = kind ? kind : "";
    s->initiator = initiator ? initiator : "";
    s->isInitiator = true;
    const kv_handle handle = s->handle;
    m_impl->sessions.emplace(handle, std::move(s));
    m_impl->report(m_impl->handlers.sessionCreated, handle);
    return handle;
}

bool Library::sessionGetId(kv_handle session, char *buffer, uint32_t *length)
{
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(session);
    // For an unknown handle, an empty text is copied out and false is returned.
    copyOut(it == m_impl->sessions.end() ? std::string() : it->second->id, buffer, length);
    return it != m_impl->sessions.end();
}

bool Library::sessionGetInitiator(kv_handle session, char *buffer, uint32_t *length)
{
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(session);
    copyOut(it == m_impl->sessions.end() ? std::string() : it->second->initiator, buffer, length);
    return it != m_impl->sessions.end();
}

// Also for a session that has ended but whose destroyed report has not yet run: the
// response to the peer's terminate is built from it.
kv_description *Library::sessionGetDescription(kv_handle session)
{
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(session);
    return it == m_impl->sessions.end() ? nullptr : it->second->local.get();
}

kv_description *Library::sessionGetRemoteDescription(kv_handle session)
{
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(session);
    return it == m_impl->sessions.end() ? nullptr : it->second->remote.get();
}

void Library::sessionInitiate(kv_handle session, const char *userName, kv_description *description)
{
    // Ownership is taken before any check, so the description is freed even when the call is
    // ignored.
    std::unique_ptr<kv_description> owned(description);
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->find(session);
    // Only a New session we created can be initiated, and only once.
    if (!s || !s->isInitiator || s->state != Session::State::New)
        return;
    s->local = owned ? std::move(owned) : std::make_unique<kv_description>();
    s->peerName = userName ? userName : "";
    s->state = Session::State::Initiated;
    // The initiate carries no candidates. The acceptor sends its own with the accept message.
    m_impl->sendMessage(*s, kv_msg_initiate);
    m_impl->report(m_impl->handlers.sessionInProgress, session);
}

void Library::acceptSession(kv_handle session, kv_description *description)
{
    std::unique_ptr<kv_description> owned(description);
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->find(session);
    if (!s || s->isInitiator || s->state != Session::State::Initiated)
        return;
    s->local = owned ? std::move(owned) : std::make_unique<kv_description>();
    s->state = Session::State::Accepted;
    // startListening may end the session. The accept report is sent only if it did not.
    m_impl->startListening(*s);
    if (s->state == Session::State::Accepted)
        m_impl->report(m_impl->handlers.sessionAccept, session);
}

void Library::rejectSession(kv_handle session)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->find(session);
    if (!s || s->isInitiator || s->state != Session::State::Initiated)
        return;
    // The reject is sent here, and endSession is told not to send a terminate as well.
    m_impl->sendMessage(*s, kv_msg_reject);
    m_impl->endSession(*s, false);
}

void Library::sessionTerminate(kv_handle session)
{
    std::lock_guard lock(m_impl->mutex);
    if (Session *s = m_impl->find(session))
        m_impl->endSession(*s, true);
}

void Library::handleIncomingMessage(const kv_message *message)
{
    if (!message)
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->handleMessage(*message);
}

void Library::handleIncomingResponseMessage(kv_handle session, const kv_response *response)
{
    // Every message is answered at once and nothing waits for the answer; an error
    // answer is logged.
    if (!response || response->error == 0)
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->log("peer answered with an error",
                "session " + std::to_string(session) + " type " + std::to_string(response->type));
}

kv_handle Library::createSocket(kv_handle session, const char *)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->find(session);
    // Only one socket per session. A second call, or one on an ended session, gives 0.
    if (!s || s->socket != 0)
        return 0;
    s->socket = m_impl->nextHandle++;
    return s->socket;
}

kv_handle Library::createTcpWrapper(kv_handle socket, uint32_t, int32_t initiator)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->findBySocket(socket);
    // Only one wrapper per socket. An unknown socket or a second call gives 0.
    if (!s || s->wrapper != 0)
        return 0;
    s->wrapper = m_impl->nextHandle++;
    s->connecting = initiator != 0;
    // If the acceptor's link was proved before the wrapper existed, it opens at once.
    if (s->dataFd >= 0) {
        s->opened = true;
        m_impl->report(m_impl->handlers.tcpOpen, s->wrapper);
    } else if (s->connecting && s->state == Session::State::Accepted) {
        m_impl->startConnecting(*s);
    }
    // The wake makes poll watch the new descriptors, and starts the library thread if it has not
    // started yet.
    m_impl->wake();
    return s->wrapper;
}

void Library::destroyTcpWrapper(kv_handle wrapper)
{
    std::lock_guard lock(m_impl->mutex);
    for (auto &[handle, s] : m_impl->sessions)
        if (s->wrapper == wrapper && wrapper != 0) {
            closeFd(s->dataFd);
            closeFd(s->connectFd);
            s->wrapper = 0;
            // No close or done report follows. The session is ended later by the peer's terminate
            // or by the idle timer.
            s->done = true;
        }
}

int32_t Library::tcpWrapperSend(kv_handle wrapper, const void *data, int32_t count)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->findByWrapper(wrapper);
    // Sends are refused before the link exists, after close or done, and for a non-positive count
    // or null data.
    if (!s || s->dataFd < 0 || s->closing || s->done || count <= 0 || !data)
        return -1;
    const ssize_t n = ::send(s->dataFd, data, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        s->lastMoved = Clock::now();
        return static_cast<int32_t>(n);
    }
    // A would-block asks poll for POLLOUT, which leads to a writeable report. Other errors end the
    // link with an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        s->wantWrite = true;
        m_impl->wake();
    } else {
        m_impl->finishLink(*s, kv_close_error);
    }
    return -1;
}

int32_t Library::tcpWrapperRecv(kv_handle wrapper, void *buffer, int32_t capacity)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->findByWrapper(wrapper);
    if (!s || s->dataFd < 0 || s->closing || s->done || capacity <= 0 || !buffer)
        return -1;
    // Any receive call, even one that reads nothing, lets poll watch POLLIN again.
    if (s->readPaused) {
        s->readPaused = false;
        m_impl->wake();
    }
    const ssize_t n = ::recv(s->dataFd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
    if (n > 0) {
        s->lastMoved = Clock::now();
        return static_cast<int32_t>(n);
    }
    // A return of 0, meaning the end of the stream, is not passed on here. Reading is left for the
    // peek in poll to report.
    return -1; // the end of the stream is seen by the library thread's own peek
}

void Library::tcpWrapperClose(kv_handle wrapper)
{
    std::lock_guard lock(m_impl->mutex);
    Session *s = m_impl->findByWrapper(wrapper);
    // Only the first close counts. After done, there is nothing left to close.
    if (!s || s->closing || s->done)
        return;
    s->closing = true;
    s->readPaused = false;
    // The peer has kCloseTimeout to end its side. After that, the link closes with an error.
    s->closeDeadline = Clock::now() + kCloseTimeout;
    if (s->dataFd >= 0)
        ::shutdown(s->dataFd, SHUT_WR); // the kernel still delivers what it holds, then FIN
    else
        m_impl->finishLink(*s, kv_close_normal);
    m_impl->wake();
}

} // namespace kelvarin

/*
 * Stands in for the Kelvarin library in the transfer tests. Each call the program makes is
 * appended to calls as one text line, sessions live in a map keyed by handles counted from 1, and
 * the handlers the program installs are kept so a test can invoke them directly, as if the library
 * had fired them. Sends copy into sent as much as the front of sendScript allows. Receives drain
 * incoming in pieces capped by recvScript. RecordingTransferHost plays the window side: it logs
 * each notification as a line, keeps the latest progress per transfer and can call back when an
 * offer is shown.
 */
#pragma once
// A KvLibrary that records the program's calls and whose handlers the test fires by hand
// on its own thread. Sends take what the test's script allows; receives hand out the
// test's bytes in scripted pieces.

#include "contacts/transfer/FileTransferHost.h"
#include "contacts/transfer/Kelvarin.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeKvLibrary : public KvLibrary {
public:
    // Lets unique_ptr release descriptions through the library's own destroy function, so a
    // session's description is freed when it is replaced by reset or when the sessions map goes
    // away.
    struct DescriptionDeleter {
        void operator()(kv_description *d) const { kv_destroy_description(d); }
    };
    using Description = std::unique_ptr<kv_description, DescriptionDeleter>;
    // local holds whatever description the program handed to sessionInitiate or acceptSession;
    // remote holds the one built by addOffer, standing for what the peer sent.
    struct FakeSession {
        std::string id;
        std::string initiator;
        Description local;
        Description remote;
    };

    void setHandlers(kelvarin::Handlers h) override { handlers = std::move(h); }
    void init(const std::string &uid) override { calls.push_back("init " + uid); }
    bool start(const std::string &address, uint16_t port) override
    {
        // The address is quoted so that an empty address still shows up in the line, as ''.
        calls.push_back("start '" + address + "' " + std::to_string(port));
        return true;
    }
    void stop() override {}
    kv_handle createSession(const std::string &kind, const std::string &initiator) override
    {
        // The handle counter is shared with addOffer, so the first session made by either is 1
        // with id "sid1", the next is 2, and so on. The tests rely on this, for example offerAbc
        // expecting session 1.
        const kv_handle h = next++;
        sessions[h].id = "sid" + std::to_string(h);
        sessions[h].initiator = initiator;
        calls.push_back("create " + kind + " " + initiator);
        return h;
    }
    // A session as an offer from a peer creates it: remote description and ids.
    kv_handle addOffer(int32_t uid, int32_t size, const std::string &name, const std::string &initiator = "peer")
    {
        // Unlike createSession this records no call, so a test's calls list shows only what the
        // program did in answer to the offer.
        const kv_handle h = next++;
        sessions[h].id = "sid" + std::to_string(h);
        sessions[h].initiator = initiator;
        sessions[h].remote.reset(kv_create_description());
        // The four fields are read back by describe in this order, so addOffer(7, 3, "a.txt")
        // prints as {10,7,3,a.txt}.
        kv_description_set_int1(sessions[h].remote.get(), 10);
        kv_description_set_int2(sessions[h].remote.get(), uid);
        kv_description_set_int3(sessions[h].remote.get(), size);
        kv_description_set_str1(sessions[h].remote.get(), name.data(), static_cast<uint32_t>(name.size()));
        return h;
    }
    // These lookups check count first, so an unknown handle yields "" or nullptr and does not add
    // an entry to the map.
    std::string sessionId(kv_handle s) override { return sessions.count(s) ? sessions[s].id : ""; }
    std::string sessionInitiator(kv_handle s) override { return sessions.count(s) ? sessions[s].initiator : ""; }
    const kv_description *sessionDescription(kv_handle s) override
    {
        return sessions.count(s) ? sessions[s].local.get() : nullptr;
    }
    const kv_description *sessionRemoteDescription(kv_handle s) override
    {
        return sessions.count(s) ? sessions[s].remote.get() : nullptr;
    }
    void sessionInitiate(kv_handle s, const std::string &user, kv_description *d) override
    {
        calls.push_back("initiate " + std::to_string(s) + " " + user + " " + describe(d));
        // This takes ownership of d and destroys any earlier local description. operator[] creates
        // an entry if s was never made by createSession or addOffer.
        sessions[s].local.reset(d);
    }
    void acceptSession(kv_handle s, kv_description *d) override
    {
        calls.push_back("accept " + std::to_string(s) + " " + describe(d));
        sessions[s].local.reset(d);
    }
    void rejectSession(kv_handle s) override { calls.push_back("reject " + std::to_string(s)); }
    void sessionTerminate(kv_handle s) override { calls.push_back("terminate " + std::to_string(s)); }
    void handleIncomingMessage(kv_message *m) override { calls.push_back("message " + dumpMessage(m)); }
    void handleIncomingResponse(kv_handle s, kv_response *r) override
    {
        // length starts as the buffer's capacity. The copy below is cut to min(length, 64) so a
        // larger reported length never reads past id.
        uint32_t length = 64;
        char id[64];
        kv_response_message_get_id(r, id, &length);
        calls.push_back("response " + std::to_string(s) + " " + std::string(id, std::min<uint32_t>(length, 64)) + " "
                        + std::to_string(kv_response_message_get_type(r)) + " "
                        + std::to_string(kv_response_message_get_error(r)));
    }
    kv_handle createSocket(kv_handle s, const std::string &name) override
    {
        calls.push_back("socket " + std::to_string(s) + " " + name);
        // Sockets are the session plus 100, and wrappers are the socket plus 100. So session 1
        // gives socket 101 and wrapper 201, which are the handles the tests pass to tcpOpen and
        // expect in "close 201".
        return 100 + s;
    }
    kv_handle createTcpWrapper(kv_handle socket, uint32_t size, int32_t initiator) override
    {
        calls.push_back("wrapper " + std::to_string(socket) + " " + std::to_string(size) + " "
                        + std::to_string(initiator));
        return 100 + socket;
    }
    void destroyTcpWrapper(kv_handle w) override { calls.push_back("destroy wrapper " + std::to_string(w)); }
    // With an empty script the whole count is taken. Otherwise each call uses up one entry: a
    // negative entry fails with -1 and stores nothing, zero stores nothing and returns 0, and a
    // positive entry takes at most count bytes. For example, {1000, -1} on a large block takes
    // 1000 bytes, then fails once, and every later call takes everything offered.
    int32_t tcpSend(kv_handle, const void *data, int32_t count) override
    {
        int32_t take = count;
        if (!sendScript.empty()) {
            take = sendScript.front();
            sendScript.pop_front();
            if (take < 0)
                return -1;
            take = std::min(take, count);
        }
        sent.append(static_cast<const char *>(data), static_cast<size_t>(take));
        return take;
    }
    // Once incoming is empty this returns -1 without using a script entry. Otherwise it gives the
    // smaller of capacity and the bytes left, further capped by the next script entry. A zero or
    // negative entry is used up and returns -1 with nothing removed. For example, 7 incoming bytes
    // with script {2, 0, ...} give "ab" on the first call and -1 on the second.
    int32_t tcpRecv(kv_handle, void *buffer, int32_t capacity) override
    {
        if (incoming.empty())
            return -1;
        int32_t give = std::min<int32_t>(capacity, static_cast<int32_t>(incoming.size()));
        if (!recvScript.empty()) {
            give = std::min(give, recvScript.front());
            recvScript.pop_front();
            if (give <= 0)
                return -1;
        }
        std::memcpy(buffer, incoming.data(), static_cast<size_t>(give));
        // The bytes are removed from the front, so the next call continues exactly where this one
        // stopped.
        incoming.erase(0, static_cast<size_t>(give));
        return give;
    }
    void tcpClose(kv_handle w) override { calls.push_back("close " + std::to_string(w)); }

    // The first call, with a null buffer, only learns the name's length and the second fills it.
    // An offer without a size or name prints as {10,7,-1,}.
    static std::string describe(const kv_description *d)
    {
        uint32_t length = 0;
        kv_description_get_str1(d, nullptr, &length);
        std::string name(length, '\0');
        kv_description_get_str1(d, name.data(), &length);
        return "{" + std::to_string(kv_description_get_int1(d)) + "," + std::to_string(kv_description_get_int2(d)) + ","
               + std::to_string(kv_description_get_int3(d)) + "," + name + "}";
    }
    // Builds one line: session id/initiator, type, id, from->to, name, the description or "none",
    // then a bracketed group per candidate. Every text field is read with the same
    // length-then-fill pair of calls.
    static std::string dumpMessage(const kv_message *m)
    {
        auto text = [&](void (*get)(const kv_message *, char *, uint32_t *)) {
            uint32_t length = 0;
            get(m, nullptr, &length);
            std::string t(length, '\0');
            get(m, t.data(), &length);
            return t;
        };
        std::string out =
            text(kv_message_get_session_id) + "/" + text(kv_message_get_session_initiator) + " type "
            + std::to_string(kv_message_get_type(m)) + " id " + text(kv_message_get_id) + " "
            + text(kv_message_get_from) + "->" + text(kv_message_get_to) + " " + text(kv_message_get_name) + " desc "
            + (kv_message_get_description(m) ? describe(kv_message_get_description(m)) : std::string("none"));
        for (uint32_t i = 0; i < kv_message_get_nr_of_candidates(m); ++i) {
            auto ctext = [&](void (*get)(const kv_message *, uint32_t, char *, uint32_t *)) {
                uint32_t length = 0;
                get(m, i, nullptr, &length);
                std::string t(length, '\0');
                get(m, i, t.data(), &length);
                return t;
            };
            // Numbers go through std::to_string, so a preference of 0.5 prints as 0.500000 in the
            // expected lines.
            out += " [" + ctext(kv_message_candidate_get_name) + " " + ctext(kv_message_candidate_get_protocol) + " "
                   + ctext(kv_message_candidate_get_address_ip) + ":"
                   + std::to_string(kv_message_candidate_get_address_port(m, i)) + " "
                   + std::to_string(kv_message_candidate_get_preference(m, i)) + " "
                   + ctext(kv_message_candidate_get_username) + " " + ctext(kv_message_candidate_get_password) + " "
                   + ctext(kv_message_candidate_get_type) + " " + ctext(kv_message_candidate_get_network_name) + " "
                   + std::to_string(kv_message_candidate_get_generation(m, i)) + "]";
        }
        return out;
    }

    // The callbacks the program installed through setHandlers. Tests call them by hand to play the
    // library's events.
    kelvarin::Handlers handlers;
    // One line per recorded call, in order. Tests compare exact strings, usually calls.back().
    std::vector<std::string> calls;
    std::map<kv_handle, FakeSession> sessions;
    kv_handle next = 1;
    // tcpSend uses up one entry per call. When it is empty, every later send takes all it is
    // given.
    std::deque<int32_t> sendScript;
    // Every byte accepted by tcpSend, from all wrappers, joined in order.
    std::string sent;
    // Bytes waiting to be received. All wrappers share this one buffer.
    std::string incoming;
    std::deque<int32_t> recvScript;
};

// A FileTransferHost that records what the window was told, one line per call.
class RecordingTransferHost : public FileTransferHost {
public:
    // The line is logged before onOffer runs, so a test that answers the offer inside the callback
    // finds the offer already in log.
    void ShowAcceptFile(int32_t id, int32_t uid, const std::string &user, const std::string &name) override
    {
        log.push_back("accept? " + std::to_string(id) + " " + std::to_string(uid) + " " + user + " " + name);
        if (onOffer)
            onOffer(id, name);
    }
    void ShowFileTransfersTab() override { log.push_back("tab"); }
    void AddTransferRow(const std::string &user, const std::string &path, int32_t id, bool receiver,
                        int64_t size) override
    {
        log.push_back("row " + std::to_string(id) + " " + user + " " + path + (receiver ? " in " : " out ")
                      + std::to_string(size));
    }
    // Progress is not logged, only stored; the latest value per id replaces the earlier one.
    void SetTransferProgress(int32_t id, int64_t bytes) override { progress[id] = bytes; }
    void SetTransferDone(int32_t id) override { log.push_back("done " + std::to_string(id)); }
    // The two CRC values are ignored, so only the id reaches the log.
    void SetTransferCrcFailed(int32_t id, uint32_t, uint32_t) override
    {
        log.push_back("crc-failed " + std::to_string(id));
    }
    void SetTransferCancelled(int32_t id) override { log.push_back("cancelled " + std::to_string(id)); }
    void RemoveTransferRow(int32_t id) override { log.push_back("remove " + std::to_string(id)); }
    void ShowReceiveFailed(const std::string &path, const std::string &) override
    {
        log.push_back("receive failed " + path);
    }
    void OpenPath(const std::string &path) override { log.push_back("open " + path); }

    // Whole lines are compared, so ended(1) is not fooled by "done 12"; only "done", "crc-failed"
    // and "cancelled" count as ends.
    bool ended(int32_t id) const
    {
        for (const std::string &line : log)
            for (const char *state : {"done ", "crc-failed ", "cancelled "})
                if (line == state + std::to_string(id))
                    return true;
        return false;
    }

    std::function<void(int32_t id, const std::string &name)> onOffer;
    std::vector<std::string> log;
    std::map<int32_t, int64_t> progress;
};

// The library's handlers, the session list and the signalling translation. Handlers run
// on the library thread; what reaches the hub goes to the main thread as a thread item.

#include "contacts/transfer/Kelvarin.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjXMLTrans.h"
#include "core/protocol/RequestTypes.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/Logger.h"

#include <algorithm>
#include <regex>

namespace {

constexpr uint32_t kMaxCandidates = kv_max_candidates;
constexpr const char *kLogCategory = "Kelvarin";

const char *const kCandidateSuffixes[] = {"_NAME",     "_PROTOCOL", "_ADDRESS_IP", "_ADDRESS_PORT", "_PREFERENCE",
                                          "_USERNAME", "_PASSWORD", "_TYPE",       "_NETWORK_NAME", "_GENERATION"};

// Builds the tag of one candidate field; for index 2 and "_ADDRESS_PORT" it gives
// "MSG_CANDIDATE_2_ADDRESS_PORT". Outgoing and incoming messages both name their fields this way.
std::string kvCandidateTag(uint32_t index, const char *suffix)
{
    return "MSG_CANDIDATE_" + std::to_string(index) + suffix;
}

// Reads a library string in two calls: the first, with no buffer, only asks for the length, and
// the second fills a buffer of that size. The result is cut to the smaller of the two lengths, so
// a second report can shorten the text but never make it longer than the buffer. For example, if
// the first call reports 5 and the second reports 3, the result has 3 characters.
template <typename Getter>
std::string kvReadText(Getter getter)
{
    uint32_t length = 0;
    getter(nullptr, &length);
    std::string text(length, '\0');
    getter(text.data(), &length);
    text.resize(std::min<size_t>(length, text.size()));
    return text;
}

// Hands the text over as pointer and byte count, so it need not end in a zero byte; the size is
// cut to 32 bits.
void kvSetText(void (*setter)(kv_message *, const char *, uint32_t), kv_message *m, const std::string &text)
{
    setter(m, text.data(), static_cast<uint32_t>(text.size()));
}

// The same as kvSetText, for setters that also take the candidate's index.
void kvSetCandidateText(void (*setter)(kv_message *, uint32_t, const char *, uint32_t), kv_message *m, uint32_t index,
                        const std::string &text)
{
    setter(m, index, text.data(), static_cast<uint32_t>(text.size()));
}

// Forwards each KvLibrary call to one kelvarin::Library. It turns strings into pointer and length,
// or into c_str, as each library call expects.
class KelvarinLibrary : public KvLibrary {
public:
    explicit KelvarinLibrary(const kelvarin::Timeouts &timeouts) { m_library.setTimeouts(timeouts); }
    void stop() override { m_library.stop(); }
    bool flush(std::chrono::milliseconds timeout) override { return m_library.flush(timeout); }
    void setHandlers(kelvarin::Handlers handlers) override { m_library.setHandlers(std::move(handlers)); }
    void init(const std::string &uid) override { m_library.init(uid.data(), static_cast<uint32_t>(uid.size())); }
    bool start(const std::string &stunAddress, uint16_t stunPort) override
    {
        return m_library.start(stunAddress.c_str(), stunPort);
    }
    kv_handle createSession(const std::string &kind, const std::string &initiator) override
    {
        return m_library.createSession(kind.c_str(), initiator.c_str());
    }
    std::string sessionId(kv_handle session) override
    {
        // The session's id and initiator are read with the same two-call length query as message
        // fields.
        return kvReadText([&](char *b, uint32_t *l) { m_library.sessionGetId(session, b, l); });
    }
    std::string sessionInitiator(kv_handle session) override
    {
        return kvReadText([&](char *b, uint32_t *l) { m_library.sessionGetInitiator(session, b, l); });
    }
    const kv_description *sessionDescription(kv_handle session) override
    {
        return m_library.sessionGetDescription(session);
    }
    const kv_description *sessionRemoteDescription(kv_handle session) override
    {
        return m_library.sessionGetRemoteDescription(session);
    }
    void sessionInitiate(kv_handle session, const std::string &userName, kv_description *description) override
    {
        m_library.sessionInitiate(session, userName.c_str(), description);
    }
    void acceptSession(kv_handle session, kv_description *description) override
    {
        m_library.acceptSession(session, description);
    }
    void rejectSession(kv_handle session) override { m_library.rejectSession(session); }
    void sessionTerminate(kv_handle session) override { m_library.sessionTerminate(session); }
    void handleIncomingMessage(kv_message *message) override { m_library.handleIncomingMessage(message); }
    void handleIncomingResponse(kv_handle session, kv_response *response) override
    {
        m_library.handleIncomingResponseMessage(session, response);
    }
    kv_handle createSocket(kv_handle session, const std::string &name) override
    {
        return m_library.createSocket(session, name.c_str());
    }
    kv_handle createTcpWrapper(kv_handle socket, uint32_t bufferSize, int32_t initiator) override
    {
        return m_library.createTcpWrapper(socket, bufferSize, initiator);
    }
    void destroyTcpWrapper(kv_handle wrapper) override { m_library.destroyTcpWrapper(wrapper); }
    int32_t tcpSend(kv_handle wrapper, const void *data, int32_t count) override
    {
        return m_library.tcpWrapperSend(wrapper, data, count);
    }
    int32_t tcpRecv(kv_handle wrapper, void *buffer, int32_t capacity) override
    {
        return m_library.tcpWrapperRecv(wrapper, buffer, capacity);
    }
    void tcpClose(kv_handle wrapper) override { m_library.tcpWrapperClose(wrapper); }

private:
    kelvarin::Library m_library;
};

// Stands in for a library that is not there: takes every call, does nothing.
class AbsentKvLibrary : public KvLibrary {
public:
    // Start reports false, handles are 0 and TCP calls return -1, so callers see every step fail.
    void setHandlers(kelvarin::Handlers) override {}
    void init(const std::string &) override {}
    bool start(const std::string &, uint16_t) override { return false; }
    void stop() override {}
    kv_handle createSession(const std::string &, const std::string &) override { return 0; }
    std::string sessionId(kv_handle) override { return {}; }
    std::string sessionInitiator(kv_handle) override { return {}; }
    const kv_description *sessionDescription(kv_handle) override { return nullptr; }
    const kv_description *sessionRemoteDescription(kv_handle) override { return nullptr; }
    // A description handed in belongs to the library, so with no library it is destroyed here
    // rather than leaked.
    void sessionInitiate(kv_handle, const std::string &, kv_description *description) override
    {
        kv_destroy_description(description);
    }
    void acceptSession(kv_handle, kv_description *description) override { kv_destroy_description(description); }
    void rejectSession(kv_handle) override {}
    void sessionTerminate(kv_handle) override {}
    void handleIncomingMessage(kv_message *) override {}
    void handleIncomingResponse(kv_handle, kv_response *) override {}
    kv_handle createSocket(kv_handle, const std::string &) override { return 0; }
    kv_handle createTcpWrapper(kv_handle, uint32_t, int32_t) override { return 0; }
    void destroyTcpWrapper(kv_handle) override {}
    int32_t tcpSend(kv_handle, const void *, int32_t) override { return -1; }
    int32_t tcpRecv(kv_handle, void *, int32_t) override { return -1; }
    void tcpClose(kv_handle) override {}
};

} // namespace

std::unique_ptr<KvLibrary> MakeKelvarinLibrary(const kelvarin::Timeouts &timeouts)
{
    return std::make_unique<KelvarinLibrary>(timeouts);
}

// A record made this way keeps PeerUid at 0 until it is set.
TSessionInfo::TSessionInfo(TKelvarin &owner, int32_t id, bool isInitiator)
    : Id(id), IsInitiator(isInitiator), m_owner(owner)
{}

// The peer's id is taken from the description's int2, the same slot MakeDescription fills.
TSessionInfo::TSessionInfo(TKelvarin &owner, int32_t id, const kv_description &description, bool isInitiator)
    : Id(id), IsInitiator(isInitiator), PeerUid(kv_description_get_int2(&description)), m_owner(owner)
{}

kv_description *TSessionInfo::MakeDescription() const
{
    // The new description goes to the caller. The KvLibrary calls that take a description take it
    // over.
    kv_description *d = kv_create_description();
    kv_description_set_int1(d, GetIType());
    kv_description_set_int2(d, PeerUid);
    return d;
}

// Called on the library thread. The lock guards the queue against the main thread's SendQueued.
void TSignallingOutbox::Add(std::string trans)
{
    std::lock_guard lock(m_mutex);
    m_queued.push_back(std::move(trans));
}

void TSignallingOutbox::SendQueued()
{
    // The queue is swapped out under the lock and sent after the lock is released, so the library
    // thread's Add never waits on sending. Messages added during the loop wait for the next call.
    // With no comm set, the swapped-out messages are discarded.
    std::deque<std::string> due;
    {
        std::lock_guard lock(m_mutex);
        due.swap(m_queued);
    }
    for (const std::string &trans : due) {
        if (TLogger::Instance().Enabled())
            TLogger::Instance().LogWithDetail(kLogCategory, "TKV_MessageEventData.Handle",
                                              "Sending: " + QString::fromLatin1(TKelvarin::MaskCredentials(trans)));
        if (m_comm)
            m_comm->SendTrans(trans);
    }
}

void TKV_MessageEventData::Handle()
{
    // The outbox is held only weakly. Once the TKelvarin that owns it is gone, a late item does
    // nothing; while it sends, the locked pointer keeps the outbox alive.
    if (const auto outbox = m_outbox.lock())
        outbox->SendQueued();
}

TKelvarin::TKelvarin(std::unique_ptr<KvLibrary> library, QObject *receiver)
    : m_library(library ? std::move(library) : std::make_unique<AbsentKvLibrary>()), m_receiver(receiver),
      m_outbox(std::make_shared<TSignallingOutbox>())
{
    kelvarin::Handlers h;
    // The library's own log lines are passed on, with their detail only when the library gives
    // one.
    h.log = [](const char *text, const char *detail) {
        if (!TLogger::Instance().Enabled())
            return;
        if (detail)
            TLogger::Instance().LogWithDetail("Kelvarin DLL", QString::fromLatin1(text), QString::fromLatin1(detail));
        else
            TLogger::Instance().Log("Kelvarin DLL", QString::fromLatin1(text));
    };
    // Makes a handler that looks up the record by session handle and calls one of its members,
    // ignoring handles no record has. The shared_ptr it gets keeps the record alive for the call,
    // even if the record is removed meanwhile.
    auto byHandle = [this](void (TSessionInfo::*handler)()) {
        return [this, handler](kv_handle session) {
            if (const auto info = FindSessionByHandle(session))
                ((*info).*handler)();
        };
    };
    // Like byHandle, but the record is looked up by its TCP wrapper handle.
    auto byWrapper = [this](void (TSessionInfo::*handler)()) {
        return [this, handler](kv_handle wrapper) {
            if (const auto info = FindSessionByTcpWrapper(wrapper))
                ((*info).*handler)();
        };
    };
    h.sessionCreated = byHandle(&TSessionInfo::sessionCreatedHandler);
    h.sessionDestroyed = [this](kv_handle s) { KV_SessionDestroyed(s); };
    h.sessionInitiated = [this](kv_handle s) { KV_SessionInitiated(s); };
    // These library events need no action here.
    h.sessionInProgress = [](kv_handle) {};
    h.sessionAccept = byHandle(&TSessionInfo::sessionAcceptHandler);
    h.sessionTerminate = [this](kv_handle s) { KV_SessionTerminate(s); };
    h.outgoingMessage = [this](kv_handle s, kv_message *m) { KV_OutgoingMessage(s, m); };
    h.outgoingResponse = [this](kv_handle s, kv_response *r) { KV_OutgoingResponseMessage(s, r); };
    h.p2pReady = [](kv_handle) {};
    h.p2pPacket = [](kv_handle) {};
    h.tcpOpen = byWrapper(&TSessionInfo::tcpOpenHandler);
    h.tcpReadable = byWrapper(&TSessionInfo::tcpReadableHandler);
    h.tcpWriteable = byWrapper(&TSessionInfo::tcpWriteableHandler);
    // Written out because tcpCloseHandler takes the close code, which byWrapper's member pointer
    // type cannot carry.
    h.tcpClose = [this](kv_handle wrapper, int32_t code) {
        if (const auto info = FindSessionByTcpWrapper(wrapper))
            info->tcpCloseHandler(code);
    };
    h.tcpDone = byWrapper(&TSessionInfo::tcpDoneHandler);
    m_library->setHandlers(std::move(h));
}

TKelvarin::~TKelvarin()
{
    // Stopping first ensures no handler runs after this point. Then the library is reset
    // explicitly: as the first member declared it would otherwise outlive the list, the kinds and
    // the outbox that its handlers use.
    Stop();
    m_library.reset();
}

void TKelvarin::Stop()
{
    // The flag makes KV_HandleCommEvent drop incoming signalling and SendPendingSignalling skip
    // its flush.
    m_stopped = true;
    m_library->stop();
}

void TKelvarin::Post(std::unique_ptr<TThreadEventData> item) const
{
    // Once the receiver is destroyed, the QPointer is null and the item is destroyed unposted.
    if (QObject *receiver = m_receiver.data())
        PostThreadEvent(receiver, kThreadEventMessage, std::move(item));
}

void TKelvarin::SetSignallingComm(TransSender *comm) { m_outbox->SetComm(comm); }

void TKelvarin::SendPendingSignalling(std::chrono::milliseconds timeout)
{
    // Waits only when not stopped and the timeout is positive, and logs when the library did not
    // finish in time. Whatever has been queued is sent in either case.
    if (!m_stopped && timeout.count() > 0 && !m_library->flush(timeout) && TLogger::Instance().Enabled())
        TLogger::Instance().Log(kLogCategory, "Signalling still being made was left unsent");
    m_outbox->SendQueued();
}

void TKelvarin::SetSessionKind(int32_t itype, SessionKind kind)
{
    std::lock_guard lock(m_mutex);
    // Kinds are appended, and duplicates of an itype are kept. KV_SessionInitiated uses the last
    // matching make, while KV_HandleCommEvent runs the readFields of every match.
    m_kinds.emplace_back(itype, std::move(kind));
}

int32_t TKelvarin::NextTransferId()
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and rise by one per call, under the lock, so the first call returns 1 and the
    // next 2.
    return m_nextId++;
}

void TKelvarin::AddSessionInfo(std::shared_ptr<TSessionInfo> info)
{
    std::lock_guard lock(m_mutex);
    m_sessions.push_back(std::move(info));
}

void TKelvarin::RemoveSessionInfo(const TSessionInfo *info)
{
    std::lock_guard lock(m_mutex);
    // Removes every entry holding that pointer. Callers that still hold a shared_ptr keep the
    // record alive.
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const std::shared_ptr<TSessionInfo> &s) { return s.get() == info; }),
                     m_sessions.end());
}

std::shared_ptr<TSessionInfo> TKelvarin::findWhere(const std::function<bool(const TSessionInfo &)> &match) const
{
    // The match runs under the list's lock, so it must not call any method that takes m_mutex. The
    // shared_ptr returned outlives a later removal.
    std::lock_guard lock(m_mutex);
    for (const auto &s : m_sessions)
        if (match(*s))
            return s;
    return nullptr;
}

std::shared_ptr<TSessionInfo> TKelvarin::FindSessionInfo(int32_t id) const
{
    return findWhere([&](const TSessionInfo &s) { return s.Id == id; });
}

std::shared_ptr<TSessionInfo> TKelvarin::FindSessionByHandle(kv_handle session) const
{
    // Handle 0 never matches, so records whose Session is not yet set are never found by it.
    return findWhere([&](const TSessionInfo &s) { return session != 0 && s.Session == session; });
}

std::shared_ptr<TSessionInfo> TKelvarin::FindSessionByTcpWrapper(kv_handle wrapper) const
{
    // Wrapper handle 0 never matches, as with session handles.
    return findWhere([&](const TSessionInfo &s) { return wrapper != 0 && s.TcpWrapper == wrapper; });
}

std::shared_ptr<TSessionInfo> TKelvarin::FindSessionByIds(const std::string &sessionId,
                                                          const std::string &initiator) const
{
    return findWhere([&](const TSessionInfo &s) { return s.SessionId == sessionId && s.Initiator == initiator; });
}

void TKelvarin::ForEachSession(const std::function<void(const TSessionInfo &)> &visit) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &s : m_sessions)
        visit(*s);
}

std::string TKelvarin::MaskCredentials(const std::string &trans)
{
    // Keeps the opening tag and replaces the text up to the next "<". For example,
    // "<MSG_CANDIDATE_0_PASSWORD>abc</...>" becomes "<MSG_CANDIDATE_0_PASSWORD>***</...>". The
    // regex is compiled once.
    static const std::regex secret("(<MSG_CANDIDATE_[0-9]+_(?:USERNAME|PASSWORD)>)[^<]*");
    return std::regex_replace(trans, secret, "$1***");
}

void TKelvarin::sendTrans(const TObjXMLTrans &trans)
{
    // The text is queued first and one item is posted per message. Whichever item runs first sends
    // all that is queued, and the later items find less or nothing.
    m_outbox->Add(trans.GetTrans());
    Post(std::make_unique<TKV_MessageEventData>(m_outbox));
}

void TKelvarin::KV_OutgoingMessage(kv_handle session, kv_message *m)
{
    // Runs on the library thread. Nothing is sent for a session with no record, or for one marked
    // Silent on its way to an unannounced end.
    const auto info = FindSessionByHandle(session);
    if (!info || info->Silent)
        return;
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    // The kind and the peer come from the record; its kind-specific fields follow before the
    // message fields.
    trans.AddIntTag("ITYPE", info->GetIType());
    trans.AddIntTag("UID", info->PeerUid);
    info->WriteFields(trans);
    trans.AddIntTag("MSG_IS_RESPONSE", 0);
    trans.AddTag("MSG_SESSION_ID", kvReadText([&](char *b, uint32_t *l) { kv_message_get_session_id(m, b, l); }));
    trans.AddTag("MSG_SESSION_INITIATOR",
                 kvReadText([&](char *b, uint32_t *l) { kv_message_get_session_initiator(m, b, l); }));
    trans.AddIntTag("MSG_TYPE", kv_message_get_type(m));
    trans.AddTag("MSG_ID", kvReadText([&](char *b, uint32_t *l) { kv_message_get_id(m, b, l); }));
    trans.AddTag("MSG_FROM", kvReadText([&](char *b, uint32_t *l) { kv_message_get_from(m, b, l); }));
    trans.AddTag("MSG_TO", kvReadText([&](char *b, uint32_t *l) { kv_message_get_to(m, b, l); }));
    trans.AddTag("MSG_NAME", kvReadText([&](char *b, uint32_t *l) { kv_message_get_name(m, b, l); }));
    // At most kMaxCandidates candidates are written, matching the limit KV_HandleCommEvent
    // accepts. The count goes out as a float tag.
    const uint32_t count = std::min(kv_message_get_nr_of_candidates(m), kMaxCandidates);
    trans.AddFloatTag("MSG_NR_OF_CANDIDATES", static_cast<float>(count));
    for (uint32_t i = 0; i < count; ++i) {
        // Binds one candidate getter to this message and index i for the two-call read.
        auto text = [&](auto getter) { return kvReadText([&](char *b, uint32_t *l) { getter(m, i, b, l); }); };
        trans.AddTag(kvCandidateTag(i, "_NAME"), text(kv_message_candidate_get_name));
        trans.AddTag(kvCandidateTag(i, "_PROTOCOL"), text(kv_message_candidate_get_protocol));
        trans.AddTag(kvCandidateTag(i, "_ADDRESS_IP"), text(kv_message_candidate_get_address_ip));
        trans.AddIntTag(kvCandidateTag(i, "_ADDRESS_PORT"), kv_message_candidate_get_address_port(m, i));
        trans.AddFloatTag(kvCandidateTag(i, "_PREFERENCE"), kv_message_candidate_get_preference(m, i));
        trans.AddTag(kvCandidateTag(i, "_USERNAME"), text(kv_message_candidate_get_username));
        trans.AddTag(kvCandidateTag(i, "_PASSWORD"), text(kv_message_candidate_get_password));
        trans.AddTag(kvCandidateTag(i, "_TYPE"), text(kv_message_candidate_get_type));
        trans.AddTag(kvCandidateTag(i, "_NETWORK_NAME"), text(kv_message_candidate_get_network_name));
        trans.AddIntTag(kvCandidateTag(i, "_GENERATION"), kv_message_candidate_get_generation(m, i));
    }
    sendTrans(trans);
}

void TKelvarin::KV_OutgoingResponseMessage(kv_handle session, kv_response *r)
{
    // Responses need no record: the kind and peer are read from the session's own description, or
    // else from the remote one. Without either, nothing is sent.
    const kv_description *d = m_library->sessionDescription(session);
    if (!d)
        d = m_library->sessionRemoteDescription(session);
    if (!d)
        return;
    TObjXMLTrans trans;
    trans.SetType(RequestType::kClientMessage);
    trans.AddIntTag("ITYPE", kv_description_get_int1(d));
    trans.AddIntTag("UID", kv_description_get_int2(d));
    trans.AddIntTag("MSG_IS_RESPONSE", 1);
    trans.AddTag("MSG_SESSION_ID", m_library->sessionId(session));
    trans.AddTag("MSG_SESSION_INITIATOR", m_library->sessionInitiator(session));
    trans.AddTag("MSG_ID", kvReadText([&](char *b, uint32_t *l) { kv_response_message_get_id(r, b, l); }));
    trans.AddIntTag("MSG_TYPE", kv_response_message_get_type(r));
    trans.AddIntTag("MSG_ERROR", kv_response_message_get_error(r));
    sendTrans(trans);
}

void TKelvarin::KV_HandleCommEvent(const TObjEvent &event)
{
    // Runs on the main thread. After Stop, and for other events or kinds, nothing happens.
    if (m_stopped || event.Id() != EventId::kClientMessage || event.GetInt("ITYPE") != ClientMessageType::kPeerTransfer)
        return;
    if (TLogger::Instance().Enabled())
        TLogger::Instance().LogWithDetail(kLogCategory, "KV_HandleCommEvent",
                                          "Received: " + QString::fromLatin1(MaskCredentials(event.GetXml())));
    const std::string sessionId = event.GetStr("MSG_SESSION_ID");
    const std::string initiator = event.GetStr("MSG_SESSION_INITIATOR");
    const int32_t uid = event.GetInt("UID");
    // Sessions are matched by the pair of session id and initiator as the sender wrote them.
    const auto known = FindSessionByIds(sessionId, initiator);
    // Only the session's peer may speak for it: the service puts the sender's id in UID.
    if (known && known->PeerUid != uid)
        return;

    if (event.GetBool("MSG_IS_RESPONSE")) {
        // A response can only be fed to the library through a known session's handle, so responses
        // to unknown sessions are dropped.
        if (!known)
            return;
        // The response is destroyed when this block ends, after the library has handled it.
        std::unique_ptr<kv_response, void (*)(kv_response *)> r(kv_create_response_message(),
                                                                kv_destroy_response_message);
        kv_response_message_set_type(r.get(), event.GetInt("MSG_TYPE"));
        kv_response_message_set_error(r.get(), event.GetInt("MSG_ERROR"));
        const std::string id = event.GetStr("MSG_ID");
        kv_response_message_set_id(r.get(), id.data(), static_cast<uint32_t>(id.size()));
        m_library->handleIncomingResponse(known->Session, r.get());
        return;
    }

    int32_t count = event.GetInt("MSG_NR_OF_CANDIDATES");
    // A negative count is read as 0. A count above the limit drops the whole message instead of
    // cutting it short.
    if (count < 0)
        count = 0;
    if (static_cast<uint32_t>(count) > kMaxCandidates)
        return; // no real message carries that many; reading them would only cost

    std::unique_ptr<kv_message, void (*)(kv_message *)> m(kv_create_message(), kv_destroy_message);
    kvSetText(kv_message_set_session_id, m.get(), sessionId);
    kvSetText(kv_message_set_session_initiator, m.get(), initiator);
    kv_message_set_type(m.get(), event.GetInt("MSG_TYPE"));
    // The description carries the message's kind and the sender's id. Every registered kind of
    // that itype then adds its own fields from the event.
    kv_description *d = kv_create_description();
    kv_description_set_int1(d, event.GetInt("ITYPE"));
    kv_description_set_int2(d, uid);
    {
        // readFields runs under m_mutex, so it must not call back into the session list or the id
        // counter.
        std::lock_guard lock(m_mutex);
        for (const auto &[itype, kind] : m_kinds)
            if (itype == event.GetInt("ITYPE") && kind.readFields)
                kind.readFields(d, event);
    }
    // Set only after readFields, so the message carries the filled description.
    kv_message_set_description(m.get(), d);
    kvSetText(kv_message_set_id, m.get(), event.GetStr("MSG_ID"));
    kvSetText(kv_message_set_from, m.get(), event.GetStr("MSG_FROM"));
    kvSetText(kv_message_set_to, m.get(), event.GetStr("MSG_TO"));
    kvSetText(kv_message_set_name, m.get(), event.GetStr("MSG_NAME"));
    kv_message_set_nr_of_candidates(m.get(), static_cast<uint32_t>(count));
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        auto text = [&](const char *suffix) { return event.GetStr(kvCandidateTag(i, suffix)); };
        kvSetCandidateText(kv_message_candidate_set_name, m.get(), i, text("_NAME"));
        kvSetCandidateText(kv_message_candidate_set_protocol, m.get(), i, text("_PROTOCOL"));
        kvSetCandidateText(kv_message_candidate_set_address_ip, m.get(), i, text("_ADDRESS_IP"));
        kv_message_candidate_set_address_port(m.get(), i, event.GetInt(kvCandidateTag(i, "_ADDRESS_PORT")));
        kv_message_candidate_set_preference(m.get(), i, event.GetFloat(kvCandidateTag(i, "_PREFERENCE")));
        kvSetCandidateText(kv_message_candidate_set_username, m.get(), i, text("_USERNAME"));
        kvSetCandidateText(kv_message_candidate_set_password, m.get(), i, text("_PASSWORD"));
        kvSetCandidateText(kv_message_candidate_set_type, m.get(), i, text("_TYPE"));
        kvSetCandidateText(kv_message_candidate_set_network_name, m.get(), i, text("_NETWORK_NAME"));
        kv_message_candidate_set_generation(m.get(), i, event.GetInt(kvCandidateTag(i, "_GENERATION")));
    }
    // The message is destroyed on return by its unique_ptr.
    m_library->handleIncomingMessage(m.get());
}

void TKelvarin::KV_SessionInitiated(kv_handle session)
{
    const kv_description *d = m_library->sessionDescription(session);
    if (!d)
        d = m_library->sessionRemoteDescription(session);
    if (!d)
        return;
    // The last registered kind whose itype equals the description's int1 makes the record. With no
    // such kind the session is left alone: it is neither listed nor rejected.
    std::function<std::shared_ptr<TSessionInfo>(int32_t, const kv_description &)> make;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[itype, kind] : m_kinds)
            if (itype == kv_description_get_int1(d))
                make = kind.make;
    }
    if (!make)
        return;
    const auto info = make(NextTransferId(), *d);
    // A kind that declines the offer by returning null gets the session rejected.
    if (!info) {
        m_library->rejectSession(session);
        return;
    }
    // Handle, id and initiator are filled before listing, so the finders match the record from the
    // moment it is listed and its handler runs.
    info->Session = session;
    info->SessionId = m_library->sessionId(session);
    info->Initiator = m_library->sessionInitiator(session);
    AddSessionInfo(info);
    info->sessionInitiatedHandler();
}

void TKelvarin::KV_SessionTerminate(kv_handle session)
{
    const auto info = FindSessionByHandle(session);
    if (!info)
        return;
    // The record stays listed until the session is destroyed. Only the socket handle is cleared
    // and the TCP wrapper freed, so later wrapper lookups no longer find it.
    info->Socket = 0;
    if (info->TcpWrapper != 0) {
        m_library->destroyTcpWrapper(info->TcpWrapper);
        info->TcpWrapper = 0;
    }
}

void TKelvarin::KV_SessionDestroyed(kv_handle session)
{
    const auto info = FindSessionByHandle(session);
    if (!info)
        return;
    // The record's handler runs before the record is unlisted. The local shared_ptr keeps it alive
    // until this function returns.
    info->sessionDestroyedHandler();
    RemoveSessionInfo(info.get());
}

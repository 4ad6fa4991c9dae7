#pragma once
// The program's side of the peer-to-peer library: the library's handlers and their
// dispatch to the session records, the session list with the transfer-id counter, and
// the translation between library messages and TRANS 150 messages with ITYPE 10. What
// a session does with its data is the record's own (ObjFileTransfers.h).

#include "core/runtime/ThreadEventData.h"
#include "kelvarin/kelvarin.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TObjEvent;
class TObjXMLTrans;
class TransSender;

// The library calls the program makes; the real library (KelvarinLibrary) and the
// tests' fake implement it. Descriptions handed in pass to the library.
class KvLibrary {
public:
    virtual ~KvLibrary() = default;
    virtual void setHandlers(kelvarin::Handlers handlers) = 0;
    virtual void init(const std::string &uid) = 0;
    virtual bool start(const std::string &stunAddress, uint16_t stunPort) = 0;
    // No handler runs once this returns.
    virtual void stop() = 0;
    // Waits, at most timeout, until the handler calls asked for so far have run; false
    // when they did not in time. A library that reports at once has nothing to wait for.
    virtual bool flush(std::chrono::milliseconds /*timeout*/) { return true; }
    virtual kv_handle createSession(const std::string &kind, const std::string &initiator) = 0;
    virtual std::string sessionId(kv_handle session) = 0;
    virtual std::string sessionInitiator(kv_handle session) = 0;
    virtual const kv_description *sessionDescription(kv_handle session) = 0;
    virtual const kv_description *sessionRemoteDescription(kv_handle session) = 0;
    virtual void sessionInitiate(kv_handle session, const std::string &userName, kv_description *description) = 0;
    virtual void acceptSession(kv_handle session, kv_description *description) = 0;
    virtual void rejectSession(kv_handle session) = 0;
    virtual void sessionTerminate(kv_handle session) = 0;
    virtual void handleIncomingMessage(kv_message *message) = 0;
    virtual void handleIncomingResponse(kv_handle session, kv_response *response) = 0;
    virtual kv_handle createSocket(kv_handle session, const std::string &name) = 0;
    virtual kv_handle createTcpWrapper(kv_handle socket, uint32_t bufferSize, int32_t initiator) = 0;
    virtual void destroyTcpWrapper(kv_handle wrapper) = 0;
    virtual int32_t tcpSend(kv_handle wrapper, const void *data, int32_t count) = 0;
    virtual int32_t tcpRecv(kv_handle wrapper, void *buffer, int32_t capacity) = 0;
    virtual void tcpClose(kv_handle wrapper) = 0;
};

// One kelvarin instance behind KvLibrary; tests shorten its time-outs.
std::unique_ptr<KvLibrary> MakeKelvarinLibrary(const kelvarin::Timeouts &timeouts = {});

class TKelvarin;

// One library session known to the program. Once listed, a record is changed only by
// the handlers of its own session (library thread) and, before the data link opens, by
// the main thread's accept or reject.
class TSessionInfo {
public:
    TSessionInfo(TKelvarin &owner, int32_t id, bool isInitiator);
    TSessionInfo(TKelvarin &owner, int32_t id, const kv_description &description, bool isInitiator);
    virtual ~TSessionInfo() = default;

    virtual int32_t GetIType() const = 0;
    virtual void WriteFields(TObjXMLTrans &trans) const = 0;
    virtual void sessionCreatedHandler() = 0;
    virtual void sessionDestroyedHandler() = 0;
    virtual void sessionInitiatedHandler() = 0;
    virtual void sessionAcceptHandler() = 0;
    virtual void tcpReadableHandler() = 0;
    virtual void tcpWriteableHandler() = 0;
    virtual void tcpOpenHandler() = 0;
    virtual void tcpCloseHandler(int32_t code) = 0;
    virtual void tcpDoneHandler() = 0;
    // A new description: int1 = GetIType, int2 = PeerUid.
    virtual kv_description *MakeDescription() const;

    const int32_t Id;
    kv_handle Session = 0;
    kv_handle Socket = 0;
    kv_handle TcpWrapper = 0;
    std::string SessionId;
    std::string Initiator;
    const bool IsInitiator;
    int32_t PeerUid = 0;
    // Set on the main thread before the session is ended without a word to the peer:
    // what the library would still send for it is dropped.
    std::atomic<bool> Silent{false};

protected:
    TKelvarin &m_owner;
};

// The signalling messages on their way from the library thread to the hub, in the order
// the library made them. The library thread adds; the main thread sends.
class TSignallingOutbox {
public:
    void SetComm(TransSender *comm) { m_comm = comm; }
    void Add(std::string trans);
    // Main thread: sends every message added so far, in order.
    void SendQueued();

private:
    TransSender *m_comm = nullptr; // main thread only
    std::mutex m_mutex;
    std::deque<std::string> m_queued;
};

// Sends the signalling messages waiting in the outbox on the main thread; one item is
// posted per message, and the first to run sends what has come by then.
class TKV_MessageEventData : public TThreadEventData {
public:
    explicit TKV_MessageEventData(std::weak_ptr<TSignallingOutbox> outbox) : m_outbox(std::move(outbox)) {}
    void Handle() override;

private:
    std::weak_ptr<TSignallingOutbox> m_outbox;
};

class TKelvarin {
public:
    // Makes a session record of one kind from an offer's description, and reads that
    // kind's own fields of an incoming TRANS into a description.
    struct SessionKind {
        std::function<std::shared_ptr<TSessionInfo>(int32_t id, const kv_description &description)> make;
        std::function<void(kv_description *description, const TObjEvent &event)> readFields;
    };

    // Registers every handler with library; thread items go to receiver (main thread).
    // Without a library every call is taken and nothing happens.
    TKelvarin(std::unique_ptr<KvLibrary> library, QObject *receiver);
    ~TKelvarin(); // stops the library first, so no handler runs on a dying list
    TKelvarin(const TKelvarin &) = delete;
    TKelvarin &operator=(const TKelvarin &) = delete;

    KvLibrary &Library() { return *m_library; }
    QObject *Receiver() const { return m_receiver.data(); }
    void Post(std::unique_ptr<TThreadEventData> item) const;

    void SetSignallingComm(TransSender *comm);
    // Main thread: lets the library make the messages its work so far asks for (waiting
    // at most timeout; 0 does not wait) and sends what has been made at once, without
    // waiting for the loop; for a program about to quit, whose posted items would never
    // run.
    void SendPendingSignalling(std::chrono::milliseconds timeout);
    // Ends the library's handlers for good: their owner is going. Later signalling is
    // dropped.
    void Stop();
    void SetSessionKind(int32_t itype, SessionKind kind);

    int32_t NextTransferId();
    void AddSessionInfo(std::shared_ptr<TSessionInfo> info);
    void RemoveSessionInfo(const TSessionInfo *info);
    std::shared_ptr<TSessionInfo> FindSessionInfo(int32_t id) const;
    std::shared_ptr<TSessionInfo> FindSessionByHandle(kv_handle session) const;
    std::shared_ptr<TSessionInfo> FindSessionByTcpWrapper(kv_handle wrapper) const;
    std::shared_ptr<TSessionInfo> FindSessionByIds(const std::string &sessionId, const std::string &initiator) const;
    // Calls visit for every listed record, under the list's lock: visit must not call back.
    void ForEachSession(const std::function<void(const TSessionInfo &)> &visit) const;

    // One incoming TRANS 150 event (id 70); only ITYPE 10 is taken.
    void KV_HandleCommEvent(const TObjEvent &event);

    // Candidate user names and passwords of a TRANS text replaced by "***" for the log.
    static std::string MaskCredentials(const std::string &trans);

private:
    void KV_SessionInitiated(kv_handle session);
    void KV_SessionTerminate(kv_handle session);
    void KV_SessionDestroyed(kv_handle session);
    void KV_OutgoingMessage(kv_handle session, kv_message *message);
    void KV_OutgoingResponseMessage(kv_handle session, kv_response *response);
    void sendTrans(const TObjXMLTrans &trans);
    // The first listed record that matches, under the list's lock.
    std::shared_ptr<TSessionInfo> findWhere(const std::function<bool(const TSessionInfo &)> &match) const;

    std::unique_ptr<KvLibrary> m_library;
    std::atomic<bool> m_stopped{false};
    QPointer<QObject> m_receiver;
    std::shared_ptr<TSignallingOutbox> m_outbox;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<TSessionInfo>> m_sessions;
    int32_t m_nextId = 1;
    std::vector<std::pair<int32_t, SessionKind>> m_kinds;
};

#pragma once
// The pool of socket threads of the media link (client mode only): each thread owns one
// socket, connects it, reads it and reports numbered socket events; a second thread per
// socket thread delivers the bytes read, one chunk per data event.

#include "voice/base/Sync.h"
#include "voice/base/VoiceThread.h"
#include "voice/net/Socket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

enum unaSocketEvent : int {
    unaseServerListen = 0,
    unaseServerStop = 1,
    unaseServerConnect = 2,
    unaseServerData = 3,
    unaseServerDisconnect = 4,
    unaseClientConnect = 5,
    unaseClientData = 6,
    unaseClientDisconnect = 7,
    unaseThreadStartupError = 8,
};

// The first connection id of every socket thread.
constexpr uint32_t kFirstConnectionId = 4000;
// A connect that has not completed by then gives the start-up error.
constexpr int kSocksConnectTimeoutMs = 10000;

class unaSocks;
class unaSocksThread;

class unaSocksConnection {
public:
    unaSocksConnection(uint32_t id, unaSocket *socket) : m_id(id), m_socket(socket) {}
    uint32_t id() const { return m_id; }
    unaSocket *socket() const { return m_socket; }
    // Fails once the connection is being destroyed.
    bool acquire(int timeoutMs);
    void release() { m_lock.release(); }
    void markDestroying();

private:
    uint32_t m_id;
    unaSocket *m_socket; // the thread's own socket: not owned
    TimedLock m_lock;
    std::atomic<bool> m_destroying{false};
};

// Delivers what a socket thread read, chunk by chunk, as data events.
class unaSocksPacketStormThread : public VoiceThread {
public:
    unaSocksPacketStormThread(unaSocksThread &owner, int dataEvent) : m_owner(owner), m_dataEvent(dataEvent) {}
    ~unaSocksPacketStormThread() override;
    void queue(uint32_t connectionId, const uint8_t *data, size_t len);
    void removeQueue(uint32_t connectionId);

protected:
    void execute() override;

private:
    unaSocksThread &m_owner;
    int m_dataEvent;
    TimedLock m_deliveryLock;
    std::mutex m_listLock;
    std::map<uint32_t, std::deque<std::vector<uint8_t>>> m_queues;
};

class unaSocksThread : public VoiceThread {
public:
    unaSocksThread(unaSocks &pool, uint32_t id) : m_pool(pool), m_id(id) {}
    ~unaSocksThread() override;
    uint32_t id() const { return m_id; }
    unaSocks &pool() { return m_pool; }
    // Free: no socket and no loop still running.
    bool isFree();
    // Takes the socket of a client connection; false when the slot is not free.
    bool assign(std::unique_ptr<unaSocket> &socket);
    int lastError() const { return m_lastError.load(); }
    // Sends on a connection: len on success, 0 on any failure.
    uint32_t SendData(uint32_t connectionId, const uint8_t *data, uint32_t len, int timeoutMs);
    void CloseConnection(uint32_t connectionId);
    unaSocket *socket();

protected:
    void execute() override;

private:
    // Stores the code; the codes that break the link ask the thread to stop.
    void errorRule(int code);

    unaSocks &m_pool;
    uint32_t m_id;
    std::mutex m_socketLock;
    std::unique_ptr<unaSocket> m_socket;
    std::atomic<int> m_lastError{0};
    TimedLock m_connectionsLock;
    std::map<uint32_t, std::shared_ptr<unaSocksConnection>> m_connections;
    std::unique_ptr<unaSocksPacketStormThread> m_storm;
    uint32_t m_counter = kFirstConnectionId;
};

class unaSocks {
public:
    using EventHandler = std::function<void(unaSocketEvent event, uint32_t threadId, uint32_t connectionId,
                                            const uint8_t *data, uint32_t len)>;
    static constexpr int kInitialThreads = 4;
    static constexpr int kGrowBy = 8;
    static constexpr int kMaxThreads = 256;

    explicit unaSocks(int maxThreads = kMaxThreads);
    virtual ~unaSocks();
    unaSocks(const unaSocks &) = delete;
    unaSocks &operator=(const unaSocks &) = delete;

    void setResolver(unaResolver resolver) { m_resolver = std::move(resolver); }
    void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }
    // A client thread for host:port over TCP (6) or UDP (17); 0 when no thread is free or
    // the port is not a number. With wait, the thread is started and connected first.
    uint32_t CreateConnection(const std::string &host, const std::string &port, const std::string &bindTo, bool wait,
                              int protocol, uint32_t *connectionId);
    bool ActivateThread(uint32_t threadId);
    bool StopThread(uint32_t threadId, int timeoutMs = -1);
    void CloseConnection(uint32_t threadId, uint32_t connectionId);
    uint32_t SendData(uint32_t threadId, const uint8_t *data, int timeoutMs, uint32_t connectionId, uint32_t len);
    int threadCount();
    unaSocksThread *thread(uint32_t threadId);

    // Called on the socket threads for every event.
    virtual void notify(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data,
                        uint32_t len);

protected:
    // Ends every thread; derived pools call it first so no event meets a half-gone pool.
    void stopAllThreads();

private:
    int m_maxThreads;
    TimedLock m_listLock;
    std::vector<std::unique_ptr<unaSocksThread>> m_threads;
    EventHandler m_handler;
    unaResolver m_resolver;
};

// The pool of the IP pipes: events go to the pipe registered under the thread id.
class unaVcIdeSocks : public unaSocks {
public:
    using unaSocks::unaSocks;
    ~unaVcIdeSocks() override { stopAllThreads(); }
    void registerClient(uint32_t threadId, EventHandler handler);
    void unregisterClient(uint32_t threadId);
    void notify(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data,
                uint32_t len) override;

private:
    std::shared_mutex m_clientsLock;
    std::map<uint32_t, EventHandler> m_clients;
};

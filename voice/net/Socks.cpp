// Socket threads, the data-delivery threads and the pool.
#include "voice/net/Socks.h"

#include <chrono>

#include <sys/socket.h>

// Checks the destroying flag both before and after taking the lock. A sender that blocked on the
// lock while markDestroying ran sees the flag on the second check, gives the lock back and fails,
// so it never uses a socket that is on its way out.
bool unaSocksConnection::acquire(int timeoutMs)
{
    if (m_destroying.load())
        return false;
    if (!m_lock.acquire(timeoutMs))
        return false;
    if (m_destroying.load()) {
        m_lock.release();
        return false;
    }
    return true;
}

// The flag is set first, so every later acquire fails. Taking and dropping the lock with no limit
// means this returns only after a sender already holding it has released it, so no send runs on
// this connection afterwards.
void unaSocksConnection::markDestroying()
{
    m_destroying.store(true);
    // Any sender that holds the lock finishes first.
    TimedLockGuard wait(m_lock, -1);
}

unaSocksPacketStormThread::~unaSocksPacketStormThread() { stop(-1); }

// Each call copies the bytes into a new chunk at the back of the connection's queue, and the queue
// is created on first use. The wake is done after the list lock is dropped.
void unaSocksPacketStormThread::queue(uint32_t connectionId, const uint8_t *data, size_t len)
{
    {
        std::lock_guard<std::mutex> guard(m_listLock);
        m_queues[connectionId].emplace_back(data, data + len);
    }
    wake();
}

// Any chunks of that connection not yet delivered are thrown away with the queue.
void unaSocksPacketStormThread::removeQueue(uint32_t connectionId)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    m_queues.erase(connectionId);
}

// Each round moves at most one chunk from each connection's queue, in ascending id order, then
// delivers them outside the list lock so queue can keep adding while the handler runs. more skips
// the sleep while any queue still has chunks, so a backlog drains round by round: three chunks for
// one id take three rounds back to back.
void unaSocksPacketStormThread::execute()
{
    bool more = false;
    // With nothing left over, the loop waits in sleep(100) and ends when that returns false.
    while (more || sleep(100)) {
        if (shouldStop())
            break;
        more = false;
        TimedLockGuard delivery(m_deliveryLock, 1000);
        // The delivery lock was not had within 1 s: more is set so the next round retries at once
        // instead of sleeping.
        if (!delivery) {
            more = true;
            continue;
        }
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
        {
            std::lock_guard<std::mutex> guard(m_listLock);
            for (auto &[id, chunksOfId] : m_queues) {
                if (chunksOfId.empty())
                    continue;
                chunks.emplace_back(id, std::move(chunksOfId.front()));
                chunksOfId.pop_front();
                if (!chunksOfId.empty())
                    more = true;
            }
        }
        // A stop is checked before every chunk, so it does not wait for the whole batch; chunks
        // already moved out are dropped.
        for (auto &[id, bytes] : chunks) {
            if (shouldStop())
                return;
            // The event carries the owning socket thread's id and the connection id; the data
            // pointer is valid only during the call.
            m_owner.pool().notify(static_cast<unaSocketEvent>(m_dataEvent), m_owner.id(), id, bytes.data(),
                                  static_cast<uint32_t>(bytes.size()));
        }
    }
}

unaSocksThread::~unaSocksThread() { stop(-1); }

// A thread that has dropped its socket but is still unwinding its loop is not free yet.
bool unaSocksThread::isFree()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    return !m_socket && !isRunning();
}

// On success the caller's pointer is moved from and left empty, which is how CreateConnection
// stops offering the same socket. On failure it is left as it was, so the next thread can take it.
bool unaSocksThread::assign(std::unique_ptr<unaSocket> &socket)
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_socket || isRunning() || !socket)
        return false;
    m_socket = std::move(socket);
    return true;
}

unaSocket *unaSocksThread::socket()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    return m_socket.get();
}

// Every code is stored as the last error, but only the link-breaking ones listed ask the thread to
// stop. Others, such as a time-out or a refusal, leave the read loop running.
void unaSocksThread::errorRule(int code)
{
    m_lastError.store(code);
    switch (code) {
    case unaErrConnAborted:
    case unaErrConnReset:
    case unaErrHostDown:
    case unaErrBadAddress:
    case unaErrNotSocket:
    case unaErrNetDown:
    case unaErrNetUnreachable:
    case unaErrNetReset:
    case unaErrShutdown: askStop(); break;
    default: break;
    }
}

// Connects the one socket, registers it as a single connection, starts the delivery thread, then
// reads until asked to stop. On the way out it stops delivery, destroys the connection, reports
// the disconnect and frees the socket, in that order.
void unaSocksThread::execute()
{
    // Reset on every run, so a restarted thread again numbers its connection 4000, the id
    // CreateConnection hands out.
    m_counter = kFirstConnectionId;
    m_lastError.store(0);
    unaSocket *sock = socket();
    m_storm = std::make_unique<unaSocksPacketStormThread>(*this, unaseClientData);
    // Sized for the largest UDP datagram, 65507 bytes, so one receive never cuts a datagram short;
    // stream reads just fill up to that size.
    std::vector<uint8_t> buffer(unaWSA::kMaxUdpDg);
    bool connected = false;
    uint32_t connectionId = 0;
    if (sock) {
        // The stop check lets the connect give up as soon as the thread is asked to stop, instead
        // of waiting out the 10 s.
        const int rc = sock->connect(kSocksConnectTimeoutMs, [this] { return shouldStop(); });
        // A connect that succeeds while a stop is pending registers no connection and stores no
        // error.
        if (rc == 0 && !shouldStop()) {
            connectionId = m_counter++;
            TimedLockGuard guard(m_connectionsLock, -1);
            m_connections[connectionId] = std::make_shared<unaSocksConnection>(connectionId, sock);
            connected = true;
        } else if (rc) {
            m_lastError.store(rc);
        }
    }
    // Not started when stopping; stop and reset below work on the thread either way.
    if (!shouldStop())
        m_storm->start(10000);
    if (connected) {
        m_pool.notify(unaseClientConnect, m_id, connectionId, nullptr, 0);
        // Idle polls wait 50 ms; after data the wait drops to 1 ms so back-to-back reads follow
        // quickly, and any empty or failed wait restores 50.
        int wait = 50;
        while (!shouldStop()) {
            const int ready = sock->waitReadable(wait);
            if (ready <= 0) {
                wait = 50;
                // A failed readiness wait is reported as not-a-socket, one of the codes that stop
                // the thread.
                if (ready < 0)
                    errorRule(unaErrNotSocket);
                continue;
            }
            int error = 0;
            const int n = sock->receive(buffer.data(), buffer.size(), &error);
            if (n > 0) {
                wait = 1;
                m_storm->queue(connectionId, buffer.data(), static_cast<size_t>(n));
            } else if (n == -1) {
                errorRule(error);
            } else if (n == 0 && !sock->isUdp()) {
                errorRule(unaErrShutdown); // the peer closed the stream
            }
            // An empty datagram carries nothing: it is no shutdown.
        }
    } else if (!shouldStop()) {
        // Both the start-up error and the disconnect name the connection that was meant.
        m_pool.notify(unaseThreadStartupError, m_id, kFirstConnectionId, nullptr, 0);
    }
    // Delivery is stopped before the connection goes, and chunks still queued are dropped with the
    // delivery thread.
    m_storm->stop(-1);
    m_storm.reset();
    // The connection goes before its disconnect is told, so nothing is sent after that.
    {
        TimedLockGuard guard(m_connectionsLock, -1);
        for (auto &[id, connection] : m_connections)
            connection->markDestroying();
        m_connections.clear();
    }
    // Sent on every way out, including after a start-up error or a stop during connect, always
    // with the first connection id.
    m_pool.notify(unaseClientDisconnect, m_id, kFirstConnectionId, nullptr, 0);
    std::unique_ptr<unaSocket> gone;
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        // The socket is moved out under the lock but destroyed after it, so socket() and isFree
        // callers do not wait on the close.
        gone = std::move(m_socket);
    }
    gone.reset();
}

// The shared_ptr copy keeps the connection object alive after the map lock is released, even if
// CloseConnection erases it meanwhile; its acquire then fails. timeoutMs applies to each of the
// two waits separately, so the call can wait up to twice that.
uint32_t unaSocksThread::SendData(uint32_t connectionId, const uint8_t *data, uint32_t len, int timeoutMs)
{
    std::shared_ptr<unaSocksConnection> connection;
    {
        TimedLockGuard guard(m_connectionsLock, timeoutMs);
        if (!guard)
            return 0;
        const auto it = m_connections.find(connectionId);
        if (it == m_connections.end())
            return 0;
        connection = it->second;
    }
    if (!connection->acquire(timeoutMs))
        return 0;
    const int rc = connection->socket()->send(data, len);
    connection->release();
    // A partial send counts as a failure: the result is either the full length or 0.
    return rc == 0 ? len : 0;
}

// The entry is erased under the map lock, and markDestroying runs outside it, waiting for any send
// in progress to finish. m_storm is null when the read loop is not running.
void unaSocksThread::CloseConnection(uint32_t connectionId)
{
    std::shared_ptr<unaSocksConnection> connection;
    {
        TimedLockGuard guard(m_connectionsLock, 10000);
        if (!guard)
            return;
        const auto it = m_connections.find(connectionId);
        if (it == m_connections.end())
            return;
        connection = it->second;
        m_connections.erase(it);
    }
    connection->markDestroying();
    if (m_storm)
        m_storm->removeQueue(connectionId);
}

// maxThreads is at least 1. The first min(4, maxThreads) threads get ids 1, 2, ... in order, so id
// minus 1 is the vector index thread() uses.
unaSocks::unaSocks(int maxThreads) : m_maxThreads(maxThreads < 1 ? 1 : maxThreads)
{
    unaWSA::acquire();
    for (int i = 0; i < kInitialThreads && i < m_maxThreads; ++i)
        m_threads.push_back(std::make_unique<unaSocksThread>(*this, static_cast<uint32_t>(i + 1)));
}

unaSocks::~unaSocks()
{
    // Threads are stopped before they are destroyed, and the start-up object is released last,
    // balancing the constructor's acquire.
    stopAllThreads();
    m_threads.clear();
    unaWSA::release();
}

void unaSocks::stopAllThreads()
{
    // Not under the list lock: the threads' last events may still look threads up.
    std::vector<unaSocksThread *> all;
    {
        // Only pointers are copied under the lock; the stops run after it is released.
        TimedLockGuard guard(m_listLock, -1);
        for (auto &t : m_threads)
            all.push_back(t.get());
    }
    for (unaSocksThread *t : all)
        t->stop(-1);
}

int unaSocks::threadCount()
{
    TimedLockGuard guard(m_listLock, -1);
    return static_cast<int>(m_threads.size());
}

unaSocksThread *unaSocks::thread(uint32_t threadId)
{
    TimedLockGuard guard(m_listLock, 2000);
    // Ids are 1-based. 0, an id beyond the count, or a list lock not had within 2 s all give
    // nullptr.
    if (!guard || threadId == 0 || threadId > m_threads.size())
        return nullptr;
    return m_threads[threadId - 1].get();
}

uint32_t unaSocks::CreateConnection(const std::string &host, const std::string &port, const std::string &bindTo,
                                    bool wait, int protocol, uint32_t *connectionId)
{
    std::unique_ptr<unaSocket> sock;
    // 17 picks UDP; any other protocol value gives TCP.
    if (protocol == 17)
        sock = std::make_unique<unaUdpSocket>();
    else
        sock = std::make_unique<unaTcpSocket>();
    // A bad port fails before any thread is touched.
    if (!sock->setPort(port))
        return 0;
    sock->setHost(host);
    sock->setBindTo(bindTo);
    if (m_resolver)
        sock->setResolver(m_resolver);
    unaSocksThread *chosen = nullptr;
    {
        TimedLockGuard guard(m_listLock, 4000);
        if (!guard)
            return 0;
        // The socket is offered to each thread, and the first free one takes it. If none is free
        // and the pool is below its maximum, up to 8 threads are added and the pass repeats. For
        // example, with four busy threads and a maximum of 256, the pool grows to 12 and thread 5
        // takes the socket. At the maximum with none free, the socket is destroyed on return and 0
        // comes back.
        for (;;) {
            for (auto &t : m_threads)
                if (t->assign(sock)) {
                    chosen = t.get();
                    break;
                }
            if (chosen || static_cast<int>(m_threads.size()) >= m_maxThreads)
                break;
            // Each new id is the list size plus 1, keeping id equal to index plus 1.
            for (int i = 0; i < kGrowBy && static_cast<int>(m_threads.size()) < m_maxThreads; ++i)
                m_threads.push_back(
                    std::make_unique<unaSocksThread>(*this, static_cast<uint32_t>(m_threads.size() + 1)));
        }
    }
    if (!chosen)
        return 0;
    // Without wait, the thread only holds the socket and ActivateThread starts it later. The
    // connection id given back is the one the thread will number its connection with.
    if (wait) {
        chosen->start(10000);
        if (connectionId)
            *connectionId = kFirstConnectionId;
    }
    return chosen->id();
}

bool unaSocks::ActivateThread(uint32_t threadId)
{
    unaSocksThread *t = thread(threadId);
    return t && t->start(10000);
}

bool unaSocks::StopThread(uint32_t threadId, int timeoutMs)
{
    unaSocksThread *t = thread(threadId);
    return t && t->stop(timeoutMs);
}

void unaSocks::CloseConnection(uint32_t threadId, uint32_t connectionId)
{
    unaSocksThread *t = thread(threadId);
    if (!t)
        return;
    t->CloseConnection(connectionId);
    // A client thread without connections has nothing left to do.
    t->askStop();
}

uint32_t unaSocks::SendData(uint32_t threadId, const uint8_t *data, int timeoutMs, uint32_t connectionId, uint32_t len)
{
    unaSocksThread *t = thread(threadId);
    return t ? t->SendData(connectionId, data, len, timeoutMs) : 0;
}

void unaSocks::notify(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data, uint32_t len)
{
    // With no handler set, events are dropped.
    if (m_handler)
        m_handler(event, threadId, connectionId, data, len);
}

void unaVcIdeSocks::registerClient(uint32_t threadId, EventHandler handler)
{
    std::unique_lock<std::shared_mutex> guard(m_clientsLock);
    m_clients[threadId] = std::move(handler);
}

void unaVcIdeSocks::unregisterClient(uint32_t threadId)
{
    std::unique_lock<std::shared_mutex> guard(m_clientsLock);
    m_clients.erase(threadId);
}

// The pipe's handler is copied under the shared lock and called after it is released, so a handler
// may register or unregister clients without blocking on it. The pool's own handler then gets
// every event as well.
void unaVcIdeSocks::notify(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data,
                           uint32_t len)
{
    EventHandler handler;
    {
        std::shared_lock<std::shared_mutex> guard(m_clientsLock);
        const auto it = m_clients.find(threadId);
        if (it != m_clients.end())
            handler = it->second;
    }
    if (handler)
        handler(event, threadId, connectionId, data, len);
    unaSocks::notify(event, threadId, connectionId, data, len);
}

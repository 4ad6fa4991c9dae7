#pragma once
// Auto-reset events and re-entrant locks with time-outs: the waiting primitives the audio
// devices and pipes share. A time-out of -1 waits without limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Signalled by one thread, it releases exactly one wait and then clears itself.
class AutoResetEvent {
public:
    void set();
    void reset();
    // True when the event was signalled within timeoutMs (-1: no limit).
    bool wait(int timeoutMs);
    // Every set() also sets this event (a worker that waits for any of several events).
    void alsoSet(AutoResetEvent *other) { m_also = other; }

private:
    AutoResetEvent *m_also = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

// A re-entrant lock that can be taken with a time-out; callbacks that run under a list
// lock may take it again on the same thread. Built on a plain mutex and a condition, so
// that thread checkers see every hand-over.
class TimedLock {
public:
    bool acquire(int timeoutMs);
    void release();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread::id m_owner;
    unsigned m_depth = 0;
};

class TimedLockGuard {
public:
    TimedLockGuard(TimedLock &lock, int timeoutMs) : m_lock(lock), m_locked(lock.acquire(timeoutMs)) {}
    ~TimedLockGuard()
    {
        if (m_locked)
            m_lock.release();
    }
    TimedLockGuard(const TimedLockGuard &) = delete;
    TimedLockGuard &operator=(const TimedLockGuard &) = delete;
    bool locked() const { return m_locked; }
    explicit operator bool() const { return m_locked; }

private:
    TimedLock &m_lock;
    bool m_locked;
};

// Milliseconds of a steady clock, for elapsed-time tests.
inline long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

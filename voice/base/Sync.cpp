// Event and lock waits; -1 maps to an unbounded wait.
#include "voice/base/Sync.h"

// The flag is set under the mutex and the waiter is notified after the guard is released; a
// chained event is set as well, so one worker can wait for any of several sources.
void AutoResetEvent::set()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_signalled = true;
    }
    m_cond.notify_one();
    if (m_also)
        m_also->set();
}

void AutoResetEvent::reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = false;
}

// The predicate covers a set() that came before the wait and also spurious wake-ups; clearing the
// flag on success makes one set release one wait.
bool AutoResetEvent::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0)
        m_cond.wait(lock, [this] { return m_signalled; });
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

bool TimedLock::acquire(int timeoutMs)
{
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    // A repeated acquire on the owning thread only deepens the count, so release must be called as
    // often.
    if (m_depth > 0 && m_owner == me) {
        ++m_depth;
        return true;
    }
    auto isFree = [this] { return m_depth == 0; };
    if (timeoutMs < 0)
        m_cond.wait(lock, isFree);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFree))
        return false;
    m_owner = me;
    m_depth = 1;
    return true;
}

void TimedLock::release()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_owner = std::thread::id{};
    lock.unlock();
    m_cond.notify_one();
}

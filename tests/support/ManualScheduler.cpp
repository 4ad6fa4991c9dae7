// Hand-driven scheduler for tests; see ManualScheduler.h.
#include "tests/support/ManualScheduler.h"

#include <algorithm>

// Implements the hand-driven scheduler: each ManualTimer adds itself to its owner's list when made
// and removes itself when destroyed. advance() repeatedly picks the earliest active timer due by
// the target, sets the clock to its due time and expires it. Posted calls wait in a mutex-guarded
// queue until runPosted(). The scheduler's destructor detaches surviving timers so they never
// reach back into it.
class ManualScheduler::ManualTimer final : public Scheduler::Timer {
public:
    ManualTimer(ManualScheduler *owner, TimerKind kind, std::function<void()> onTimeout)
        : m_owner(owner), m_kind(kind), m_onTimeout(std::move(onTimeout))
    {
        m_owner->m_timers.push_back(this);
    }

    ~ManualTimer() override
    {
        if (m_owner)
            std::erase(m_owner->m_timers, this);
        if (m_gone)
            *m_gone = true;
    }

    void start(int intervalMs) override
    {
        m_interval = intervalMs;
        start();
    }
    void start() override
    {
        if (!m_owner)
            return;
        m_active = true;
        // Negative intervals count as 0, so a timer started with interval 0 is due now and expires
        // even in advance(0).
        m_due = m_owner->m_now + std::max(0, m_interval);
        // Breaks ties in advance(): of timers due at the same time, the earlier started or expired
        // goes first.
        m_sequence = ++m_owner->m_sequence;
    }
    void stop() override { m_active = false; }
    void setInterval(int intervalMs) override { m_interval = intervalMs; }
    int interval() const override { return m_interval; }
    bool isActive() const override { return m_active; }

    // Called by advance() when the timer is due.
    void expire()
    {
        if (m_kind == TimerKind::SingleShot) {
            m_active = false;
        } else {
            // Counts from the previous due time: with interval 1000, advance(2500) from 0 expires
            // at 1000 and 2000; a step of at least 1 lets advance() end.
            m_due += std::max(1, m_interval);
            m_sequence = ++m_owner->m_sequence;
        }
        // The destructor sets the flag m_gone points to, so after the callback this frame knows
        // the timer died, and tells an outer expire() of the same timer when calls nest.
        bool gone = false;
        bool *const outer = m_gone;
        m_gone = &gone;
        // A copy, so the callback's captures outlive a callback that destroys this timer.
        const std::function<void()> onTimeout = m_onTimeout;
        if (onTimeout)
            onTimeout();
        if (!gone)
            m_gone = outer;
        else if (outer)
            *outer = true;
    }

    void detach()
    {
        // With no owner, the destructor skips the freed list and start() does nothing.
        m_owner = nullptr;
        m_active = false;
    }

    int64_t due() const { return m_due; }
    uint64_t sequence() const { return m_sequence; }

private:
    ManualScheduler *m_owner;
    const TimerKind m_kind;
    const std::function<void()> m_onTimeout;
    int m_interval = 0;
    bool m_active = false;
    int64_t m_due = 0;
    uint64_t m_sequence = 0;
    bool *m_gone = nullptr;
};

ManualScheduler::~ManualScheduler()
{
    for (ManualTimer *timer : m_timers)
        timer->detach();
}

std::unique_ptr<Scheduler::Timer> ManualScheduler::createTimer(TimerKind kind, std::function<void()> onTimeout)
{
    return std::make_unique<ManualTimer>(this, kind, std::move(onTimeout));
}

void ManualScheduler::post(std::function<void()> fn)
{
    if (!fn)
        return;
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(fn));
}

int ManualScheduler::advance(int64_t ms)
{
    const int64_t target = m_now + std::max<int64_t>(0, ms);
    int expiries = 0;
    for (;;) {
        // Rescanned after each expiry, since callbacks may start, stop, create or destroy timers.
        ManualTimer *next = nullptr;
        for (ManualTimer *timer : m_timers) {
            if (!timer->isActive() || timer->due() > target)
                continue;
            if (!next || timer->due() < next->due()
                || (timer->due() == next->due() && timer->sequence() < next->sequence()))
                next = timer;
        }
        if (!next)
            break;
        // Set before the callback, so timers it starts are due relative to this time.
        m_now = next->due();
        ++expiries;
        next->expire(); // may destroy next
    }
    m_now = target;
    return expiries;
}

int ManualScheduler::runPosted()
{
    int ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            // Taken out under the lock and run outside it, so a call may post more, which this
            // loop also runs.
            std::lock_guard lock(m_postedMutex);
            if (m_posted.empty())
                break;
            fn = std::move(m_posted.front());
            m_posted.pop_front();
        }
        ++ran;
        fn();
    }
    return ran;
}

std::vector<int> ManualScheduler::runningIntervals() const
{
    std::vector<int> intervals;
    for (const ManualTimer *timer : m_timers)
        if (timer->isActive())
            intervals.push_back(timer->interval());
    return intervals;
}

size_t ManualScheduler::postedCount() const
{
    std::lock_guard lock(m_postedMutex);
    return m_posted.size();
}

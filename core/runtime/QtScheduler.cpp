// Scheduler on the Qt event loop; see QtScheduler.h. One QObject carries every timer
// (by Qt timer id), so a handle that dies, also inside its own callback, only has to
// kill its id: nothing of it is touched after the callback returns.
#include "core/runtime/QtScheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// Named, not anonymous: the Core class above is visible outside this file and holds
// pointers to it.
namespace qtscheduler {
class QtTimer;
}
using qtscheduler::QtTimer;

class QtScheduler::Core : public QObject {
public:
    ~Core() override;

    std::unordered_set<QtTimer *> timers;       // every live handle
    std::unordered_map<int, QtTimer *> running; // by Qt timer id

protected:
    void timerEvent(QTimerEvent *event) override;
};

namespace qtscheduler {

class QtTimer final : public Scheduler::Timer {
public:
    QtTimer(QtScheduler::Core *core, Scheduler::TimerKind kind, std::function<void()> onTimeout)
        : m_core(core), m_kind(kind), m_onTimeout(std::move(onTimeout))
    {
        m_core->timers.insert(this);
    }

    ~QtTimer() override
    {
        stop();
        if (m_core)
            m_core->timers.erase(this);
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
        stop();
        if (!m_core)
            return;
        m_id = m_core->startTimer(std::max(0, m_interval));
        if (m_id != 0)
            m_core->running[m_id] = this;
    }

    void stop() override
    {
        if (m_id == 0 || !m_core)
            return;
        m_core->killTimer(m_id);
        m_core->running.erase(m_id);
        m_id = 0;
    }

    void setInterval(int intervalMs) override { m_interval = intervalMs; }
    int interval() const override { return m_interval; }
    bool isActive() const override { return m_id != 0; }

    void expire()
    {
        if (m_kind == Scheduler::TimerKind::SingleShot)
            stop();
        // The callback may destroy this handle (or spin the loop and expire it again):
        // it runs on a copy, and a flag on the stack tells whether the handle survived.
        Survival survival(*this);
        const std::function<void()> onTimeout = m_onTimeout;
        if (onTimeout)
            onTimeout();
    }

    void detach()
    {
        m_id = 0;
        m_core = nullptr;
    }

private:
    struct Survival {
        explicit Survival(QtTimer &timer) : timer(timer), outer(timer.m_gone) { timer.m_gone = &gone; }
        ~Survival()
        {
            if (!gone)
                timer.m_gone = outer;
            else if (outer)
                *outer = true;
        }
        QtTimer &timer;
        bool *const outer;
        bool gone = false;
    };

    QtScheduler::Core *m_core;
    const Scheduler::TimerKind m_kind;
    const std::function<void()> m_onTimeout;
    int m_interval = 0;
    int m_id = 0;
    bool *m_gone = nullptr;
};

} // namespace qtscheduler

QtScheduler::Core::~Core()
{
    for (QtTimer *timer : timers)
        timer->detach();
}

void QtScheduler::Core::timerEvent(QTimerEvent *event)
{
    const auto it = running.find(event->timerId());
    if (it != running.end())
        it->second->expire();
}

QtScheduler::QtScheduler() : m_core(std::make_unique<Core>()) {}

QtScheduler::~QtScheduler() = default;

std::unique_ptr<Scheduler::Timer> QtScheduler::createTimer(TimerKind kind, std::function<void()> onTimeout)
{
    return std::make_unique<QtTimer>(m_core.get(), kind, std::move(onTimeout));
}

void QtScheduler::post(std::function<void()> fn)
{
    if (fn)
        QMetaObject::invokeMethod(m_core.get(), std::move(fn), Qt::QueuedConnection);
}

#pragma once
// The main thread's timers and deferred calls as models see them. Models take a
// Scheduler instead of Qt timers so that tests drive time by hand (ManualScheduler) and
// code without Qt (voice/) can use the same seam; QtScheduler is the program's one.
// No Qt here on purpose.

#include <functional>
#include <memory>

class Scheduler {
public:
    // A timer handle, owned by whoever made it. Destroying it cancels the timer, also
    // from inside its own callback. Used on the scheduler's thread only.
    class Timer {
    public:
        virtual ~Timer() = default;
        // (Re)starts the timer: the first expiry comes one interval from now. A
        // single-shot timer expires once and then is inactive; a repeating one expires
        // every interval until stopped.
        virtual void start(int intervalMs) = 0;
        // (Re)starts with the interval last set or started with.
        virtual void start() = 0;
        virtual void stop() = 0;
        // Takes effect at the next start.
        virtual void setInterval(int intervalMs) = 0;
        virtual int interval() const = 0;
        virtual bool isActive() const = 0;
    };

    enum class TimerKind { Repeating, SingleShot };

    virtual ~Scheduler() = default;

    // A stopped timer that calls onTimeout on the scheduler's thread at each expiry.
    virtual std::unique_ptr<Timer> createTimer(TimerKind kind, std::function<void()> onTimeout) = 0;
    std::unique_ptr<Timer> repeatingTimer(std::function<void()> onTimeout)
    {
        return createTimer(TimerKind::Repeating, std::move(onTimeout));
    }
    std::unique_ptr<Timer> singleShotTimer(std::function<void()> onTimeout)
    {
        return createTimer(TimerKind::SingleShot, std::move(onTimeout));
    }

    // Runs fn later on the scheduler's thread, never inside post itself. Safe from any
    // thread. Calls still waiting when the scheduler is destroyed are dropped unrun, so
    // fn must not outlive what it points at in any other way: the caller guards that.
    virtual void post(std::function<void()> fn) = 0;
};

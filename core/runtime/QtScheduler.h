#pragma once
// The program's Scheduler: timers and deferred calls on the Qt event loop of the thread
// that made it (the main thread).

#include "core/runtime/Scheduler.h"

#include <memory>

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    // Timers still alive stop and are left detached; posted calls not run yet are dropped.
    ~QtScheduler() override;
    QtScheduler(const QtScheduler &) = delete;
    QtScheduler &operator=(const QtScheduler &) = delete;

    std::unique_ptr<Timer> createTimer(TimerKind kind, std::function<void()> onTimeout) override;
    void post(std::function<void()> fn) override;

    class Core;

private:
    std::unique_ptr<Core> m_core;
};

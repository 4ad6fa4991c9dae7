#pragma once
// A scheduler for fuzz targets: posted calls run when the harness says, timers never fire.

#include "core/runtime/Scheduler.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class FuzzScheduler final : public Scheduler {
public:
    std::unique_ptr<Timer> createTimer(TimerKind, std::function<void()>) override
    {
        return std::make_unique<IdleTimer>();
    }
    void post(std::function<void()> fn) override { m_posted.push_back(std::move(fn)); }

    // Runs what was posted, in order, then what that posted, for at most maxRounds rounds;
    // what is still waiting after the last round is dropped.
    void runPosted(int maxRounds = std::numeric_limits<int>::max())
    {
        for (int round = 0; round < maxRounds && !m_posted.empty(); ++round) {
            std::vector<std::function<void()>> now;
            now.swap(m_posted);
            for (auto &fn : now)
                fn();
        }
        m_posted.clear();
    }

private:
    class IdleTimer final : public Timer {
    public:
        void start(int intervalMs) override
        {
            m_interval = intervalMs;
            m_active = true;
        }
        void start() override { m_active = true; }
        void stop() override { m_active = false; }
        void setInterval(int intervalMs) override { m_interval = intervalMs; }
        int interval() const override { return m_interval; }
        bool isActive() const override { return m_active; }

    private:
        int m_interval = 0;
        bool m_active = false;
    };
    std::vector<std::function<void()>> m_posted;
};

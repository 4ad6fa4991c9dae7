#pragma once
// A RepeatingTimer that only expires when the test calls fire(): ticks are counted, not
// waited for. fire() does nothing while the timer is stopped, as a real one would not expire.

#include "core/runtime/RepeatingTimer.h"

class FakeRepeatingTimer : public RepeatingTimer {
public:
    void setOnTimeout(std::function<void()> handler) override { m_handler = std::move(handler); }
    void start(int intervalMs) override
    {
        interval = intervalMs;
        active = true;
        ++starts;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    // One expiry; false when the timer was not running.
    bool fire()
    {
        if (!active)
            return false;
        if (m_handler)
            m_handler();
        return true;
    }

    bool active = false;
    int interval = 0;
    int starts = 0;

private:
    std::function<void()> m_handler;
};

#pragma once
// The idle detector behind the automatic "away" status: polls the idle time ten times a
// second and reports once when the user has been idle for Interval seconds and once
// when input comes back. The idle time comes from a platform::IdleSource.

#include "core/runtime/Scheduler.h"

#include <functional>
#include <memory>

namespace platform {
class IdleSource;
}

class TqevSleeper {
public:
    // The polls come from scheduler. Both it and the source must outlive the detector;
    // the source is by default the session's own.
    explicit TqevSleeper(Scheduler &scheduler, platform::IdleSource *source = nullptr);
    TqevSleeper(const TqevSleeper &) = delete;
    TqevSleeper &operator=(const TqevSleeper &) = delete;

    bool Active() const { return m_timer->isActive(); }
    void SetActive(bool active);
    // Idle seconds before OnSleep; a negative value never sleeps.
    int Interval() const { return m_interval; }
    void SetInterval(int seconds);

    // The user became idle / is back.
    std::function<void(TqevSleeper &)> OnSleep;
    std::function<void(TqevSleeper &)> OnAwake;

private:
    void Poll();

    platform::IdleSource *m_source;
    std::unique_ptr<Scheduler::Timer> m_timer;
    int m_interval = 60;
    bool m_asleep = false;
};

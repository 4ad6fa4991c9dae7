// Idle detector; see qevSleeper.h.
#include "core/runtime/qevSleeper.h"

#include "platform/IdleDetector.h"

namespace {
constexpr int kPollMilliseconds = 100;
}

TqevSleeper::TqevSleeper(Scheduler &scheduler, platform::IdleSource *source)
    : m_source(source ? source : &platform::systemIdleSource()), m_timer(scheduler.repeatingTimer([this] { Poll(); }))
{
    m_timer->setInterval(kPollMilliseconds);
}

void TqevSleeper::SetActive(bool active)
{
    if (active)
        m_timer->start();
    else
        m_timer->stop();
}

void TqevSleeper::SetInterval(int seconds)
{
    const bool wasActive = m_timer->isActive();
    m_timer->stop();
    m_interval = seconds;
    if (wasActive)
        m_timer->start();
}

void TqevSleeper::Poll()
{
    const int idle = m_source->idleSeconds();
    // "Reached", not "equal": a poll that comes late (a busy main thread, a suspended
    // machine) may skip the very second the interval ends.
    if (!m_asleep && idle != 0) {
        if (m_interval >= 0 && idle >= m_interval) {
            m_asleep = true;
            if (OnSleep)
                OnSleep(*this);
        }
    } else if (m_asleep && idle == 0) {
        m_asleep = false;
        if (OnAwake)
            OnAwake(*this);
    }
}

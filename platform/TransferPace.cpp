// The deadline and low-speed limit of a download; see TransferPace.h.
#include "platform/TransferPace.h"

#include <algorithm>

namespace platform {

TransferPace::TransferPace(const TransferLimits &limits, Clock::time_point start)
    : m_limits(limits), m_windowStart(start)
{
    // Zero or less gives the default, so no transfer runs without a deadline.
    if (m_limits.totalTimeoutMs <= 0)
        m_limits.totalTimeoutMs = kTransferDefaultTotalTimeoutMs;
    // At least 1 ms, so the window never has zero length.
    m_limits.lowSpeedWindowMs = std::max(1L, m_limits.lowSpeedWindowMs);
    m_deadline = start + std::chrono::milliseconds(m_limits.totalTimeoutMs);
    m_window = std::chrono::milliseconds(m_limits.lowSpeedWindowMs);
}

TransferPace::Verdict TransferPace::check(int64_t received, Clock::time_point now)
{
    if (m_verdict != Verdict::Moving)
        return m_verdict;
    // The deadline is checked first and wins over a stall.
    if (now >= m_deadline) {
        m_verdict = Verdict::Expired;
    } else if (now - m_windowStart >= m_window) {
        // Bytes since the window opened: window 30000 ms, limit 1024, received 5000 then 5900
        // thirty seconds later gives 900, Stalled. The next window starts now, so a late check
        // stretches the window.
        if (received - m_windowBytes < m_limits.lowSpeedBytes)
            m_verdict = Verdict::Stalled;
        m_windowStart = now;
        m_windowBytes = received;
    }
    return m_verdict;
}

long TransferPace::msToNextCheck(Clock::time_point now) const
{
    const Clock::time_point next = std::min(m_deadline, m_windowStart + m_window);
    // Rounding up means 0.4 ms left gives 1, not an early wake-up.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // A check that is already due still waits 1 ms, never 0 or less.
    return std::max<long>(1, static_cast<long>(left));
}

std::string TransferPace::describe(Verdict verdict) const
{
    switch (verdict) {
    case Verdict::Moving: return {};
    case Verdict::Stalled:
        return "fewer than " + std::to_string(m_limits.lowSpeedBytes) + " bytes in "
               + std::to_string(m_limits.lowSpeedWindowMs) + " ms";
    case Verdict::Expired: return "not done within " + std::to_string(m_limits.totalTimeoutMs) + " ms";
    }
    return {};
}

} // namespace platform

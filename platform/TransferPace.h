#pragma once
// The pace every download of the program must keep, whatever carries it (libcurl or a
// socket of its own): an overall deadline and a low-speed limit. A transfer that receives
// fewer than lowSpeedBytes in any span of lowSpeedWindowMs has stalled, so a server that
// sends a byte now and then cannot hold a thread for long. The caller counts every byte
// it receives (headers, redirect bodies, the payload) and asks after each wait.

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

constexpr long kTransferDefaultTotalTimeoutMs = 10 * 60 * 1000;
constexpr long kTransferLowSpeedWindowMs = 30000;
constexpr int64_t kTransferLowSpeedBytes = 1024;

struct TransferLimits {
    // The whole transfer; 0 or less gives the default, never no limit.
    long totalTimeoutMs = kTransferDefaultTotalTimeoutMs;
    long lowSpeedWindowMs = kTransferLowSpeedWindowMs;
    int64_t lowSpeedBytes = kTransferLowSpeedBytes;
};

class TransferPace {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Moving, Stalled, Expired };

    explicit TransferPace(const TransferLimits &limits, Clock::time_point start = Clock::now());

    // received: every byte of the transfer so far. Once not Moving, the verdict stays.
    Verdict check(int64_t received, Clock::time_point now = Clock::now());
    // How long the caller may wait before check() is due again (at least 1 ms).
    long msToNextCheck(Clock::time_point now = Clock::now()) const;
    // A short reason for a log line.
    std::string describe(Verdict verdict) const;

private:
    TransferLimits m_limits;
    Clock::time_point m_deadline;
    Clock::duration m_window;
    Clock::time_point m_windowStart;
    int64_t m_windowBytes = 0;
    Verdict m_verdict = Verdict::Moving;
};

} // namespace platform

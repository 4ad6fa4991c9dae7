#pragma once
// Two routines timed in turn within one run, on the calling thread's CPU time, the one
// that goes first swapped every round; the driver compares their medians. What another
// process takes of a busy machine is not counted and slows both alike, and neither
// always meets the caches or the heap as the other left them. The least times are
// reported beside the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

class InTurn {
public:
    // One round: ours and the other, in the order of this round. Returns the time both took.
    template <class Ours, class Other>
    double Round(Ours &&ours, Other &&other)
    {
        double oursTime = 0, otherTime = 0;
        const auto time = [](auto &&routine) {
            const double start = ThreadSeconds();
            routine();
            return ThreadSeconds() - start;
        };
        if (m_oursFirst) {
            oursTime = time(ours);
            otherTime = time(other);
        } else {
            otherTime = time(other);
            oursTime = time(ours);
        }
        m_oursFirst = !m_oursFirst;
        m_ours.push_back(oursTime);
        m_other.push_back(otherTime);
        return oursTime + otherTime;
    }

    // The counters the driver pairs ("Ours_ns", "<other>_ns": medians per call, a round
    // making callsPerRound calls of each), the ratio of the least times, and a label that
    // says how it was measured, after what.
    void Report(benchmark::State &state, const std::string &other, int callsPerRound, const std::string &what) const
    {
        if (m_ours.empty())
            return;
        const double perCall = 1e9 / callsPerRound;
        state.counters["Ours_ns"] = Median(m_ours) * perCall;
        state.counters[other + "_ns"] = Median(m_other) * perCall;
        state.counters["least_ratio"] = *std::min_element(m_ours.begin(), m_ours.end())
                                        / *std::min_element(m_other.begin(), m_other.end());
        state.SetLabel(what + (what.empty() ? "" : "; ") + "in turn, thread CPU time, medians of "
                       + std::to_string(m_ours.size()) + " rounds"
                       + (callsPerRound > 1 ? " of " + std::to_string(callsPerRound) + " calls" : ""));
    }

private:
    std::vector<double> m_ours, m_other;
    bool m_oursFirst = false;
};

} // namespace bench

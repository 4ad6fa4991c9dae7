#pragma once
// The CPU time the calling thread has used, in ms. A test that asks whether the window's
// loop stayed free measures this rather than the wall clock: it counts only what the
// thread itself ran, not the time a busy machine gave to other programs.
#include <ctime>

inline double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

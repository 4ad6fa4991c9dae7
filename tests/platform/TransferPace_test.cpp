// The download pace on a clock of the test's own: the low-speed window rolls over only
// when enough arrived, the deadline holds however fast the bytes come, and a verdict stays.
#include "platform/TransferPace.h"

#include <vector>

#include <gtest/gtest.h>

using platform::TransferPace;

TEST(TransferPace, LowSpeedWindowAndDeadline)
{
    using ms = std::chrono::milliseconds;
    const TransferPace::Clock::time_point t0{};
    struct Step {
        int atMs;
        int64_t received;
        TransferPace::Verdict verdict;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    };
    using V = TransferPace::Verdict;
    const Case cases[] = {
        {"keeps pace, then stalls in the third window",
         {{50, 10, V::Moving},
          {100, 100, V::Moving},
          {200, 150, V::Moving},
          {300, 199, V::Stalled},
          {5000, 1000000, V::Stalled}}},
        {"a byte short at the first check", {{100, 49, V::Stalled}}},
        {"fast, but past the deadline", {{100, 1000, V::Moving}, {999, 2000, V::Moving}, {1000, 3000, V::Expired}}},
    };
    for (const Case &c : cases) {
        TransferPace pace({1000, 100, 50}, t0);
        EXPECT_EQ(pace.msToNextCheck(t0), 100) << c.what;
        for (const Step &step : c.steps)
            EXPECT_EQ(pace.check(step.received, t0 + ms(step.atMs)), step.verdict) << c.what << " at " << step.atMs;
    }
    // The next check comes no later than the deadline; no limit means the default one.
    TransferPace late({150, 100, 50}, t0);
    EXPECT_EQ(late.check(60, t0 + ms(100)), V::Moving);
    EXPECT_EQ(late.msToNextCheck(t0 + ms(120)), 30);
    TransferPace unlimited({0, 100, 0}, t0);
    EXPECT_EQ(unlimited.check(0, t0 + ms(platform::kTransferDefaultTotalTimeoutMs - 1)), V::Moving);
    EXPECT_EQ(unlimited.check(0, t0 + ms(platform::kTransferDefaultTotalTimeoutMs)), V::Expired);
}

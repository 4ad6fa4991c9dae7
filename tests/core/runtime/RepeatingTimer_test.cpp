// The Qt repeating timer.
#include "core/runtime/RepeatingTimer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The callback stops the timer on its third expiry. That makes isActive false and ends the wait
// well before the 5000 ms cap, with exactly three expiries counted.
TEST(RepeatingTimer, QtTimerRepeatsUntilStopped)
{
    QtRepeatingTimer timer;
    int expiries = 0;
    timer.setOnTimeout([&] {
        if (++expiries == 3)
            timer.stop();
    });
    // A timer is inactive until start is called.
    EXPECT_FALSE(timer.isActive());
    timer.start(1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 5000));
    EXPECT_EQ(expiries, 3);
}

} // namespace

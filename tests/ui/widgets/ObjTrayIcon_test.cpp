// The tray icon and its click logic.
#include "ui/widgets/ObjTrayIcon.h"

#include "tests/support/ManualScheduler.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Event = TrayClickMachine::Event;

TEST(TrayClickMachine, SingleClickReportedOnceAtTimerOrLateRelease)
{
    // A double-click time of 500 ms.
    TrayClickMachine quick(500);
    quick.leftDown(0);
    // Released at 100 ms, before 500, so the click waits for the timer in case a second press
    // follows.
    EXPECT_EQ(quick.leftUp(100), Event::None); // still inside the double-click time
    EXPECT_EQ(quick.timerExpired(), Event::Click);
    EXPECT_EQ(quick.timerExpired(), Event::None); // never twice

    TrayClickMachine slow(500);
    slow.leftDown(0);
    // Released at 800 ms, past the 500 ms time, so the click is reported at once and the timer has
    // nothing left to report.
    EXPECT_EQ(slow.leftUp(800), Event::Click); // the button was held past the time
    EXPECT_EQ(slow.timerExpired(), Event::None);
}

TEST(TrayClickMachine, DoubleClickIsNeverAlsoAClick)
{
    TrayClickMachine m(500);
    m.leftDown(0);
    EXPECT_EQ(m.leftUp(50), Event::None);
    // The double click drops the pending single click.
    m.doubleClick();
    m.leftDown(120); // the second press restarts the timer
    EXPECT_EQ(m.leftUp(150), Event::None);
    // Neither the release after the double click nor the timer gives a Click.
    EXPECT_EQ(m.timerExpired(), Event::None);
    // The machine is clean again afterwards.
    m.leftDown(1000);
    EXPECT_EQ(m.leftUp(1010), Event::None);
    // A new press after the double click follows the normal timer path again.
    EXPECT_EQ(m.timerExpired(), Event::Click);
}

TEST(TrayClickMachine, ReleaseWithoutPressIsNoClick)
{
    TrayClickMachine m(500);
    // A release with no press before it has nothing pending.
    EXPECT_EQ(m.leftUp(10), Event::None);
    EXPECT_EQ(m.timerExpired(), Event::None);
}

class TrayIconTest : public ::testing::Test {
protected:
    QWidget m_window;
    ManualScheduler m_scheduler;
    // Declared after the window and scheduler, which the tray is built from; the scheduler runs
    // its timers only when advanced.
    TObjTrayIcon m_tray{&m_window, m_scheduler};
    int64_t m_now = 1000;

    void SetUp() override
    {
        // The clock reads m_now, so tests move time by adding to it.
        m_tray.SetClock([this] { return m_now; });
    }
};

TEST_F(TrayIconTest, ClicksBecomeSignalsOnlyWhenEnabled)
{
    QSignalSpy clicks(&m_tray, &TObjTrayIcon::OnClick);
    QSignalSpy doubles(&m_tray, &TObjTrayIcon::OnDblClick);

    m_tray.MouseLeftDown();
    // 10000 ms is past the double-click interval, so the click is reported on release.
    m_now += 10000; // released long after: reported at once
    m_tray.MouseLeftUp();
    EXPECT_EQ(clicks.count(), 1);

    m_tray.MouseLeftDown();
    m_tray.MouseLeftUp();
    m_tray.MouseDoubleClick();
    EXPECT_EQ(doubles.count(), 1);
    // Advancing past the system double-click interval fires the timer, but the double click has
    // already dropped the pending click, so the count stays 1.
    m_scheduler.advance(QApplication::styleHints()->mouseDoubleClickInterval() + 100);
    EXPECT_EQ(clicks.count(), 1);

    m_tray.SetEnabled(false);
    m_tray.MouseLeftDown();
    m_now += 10000;
    m_tray.MouseLeftUp();
    m_tray.MouseDoubleClick();
    // When disabled, neither clicks nor double clicks give signals.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(doubles.count(), 1);
}

TEST_F(TrayIconTest, DoubleClickTriggersTheMenusDefaultItem)
{
    QMenu menu;
    QAction *open = menu.addAction("Open");
    menu.setDefaultAction(open);
    QSignalSpy triggered(open, &QAction::triggered);
    m_tray.SetPopupMenu(&menu);
    // A double click triggers the popup menu's default action.
    m_tray.MouseDoubleClick();
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(TrayIconTest, HintIsCutTo127Characters)
{
    m_tray.SetHint(QString(200, 'h'));
    // 200 characters are cut to 127.
    EXPECT_EQ(m_tray.ShownTip().size(), 127);
    m_tray.SetShowHint(false);
    EXPECT_TRUE(m_tray.ShownTip().isEmpty());
}

TEST_F(TrayIconTest, IconIndexIsClampedAndCycles)
{
    QPixmap red(8, 8), green(8, 8), blue(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    m_tray.SetIconList({QIcon(red), QIcon(green), QIcon(blue)});
    // Index 10 is clamped to the last icon, 2.
    m_tray.SetIconIndex(10);
    EXPECT_EQ(m_tray.IconIndex(), 2);

    QSignalSpy cycle(&m_tray, &TObjTrayIcon::OnCycle);
    m_tray.SetAnimateTimerInterval(5);
    m_tray.SetCycleIcons(true);
    // 20 ms at a 5 ms period gives 4 ticks; the reported indices run 1, 2, 0, 1, wrapping past the
    // last of the three icons.
    EXPECT_EQ(m_scheduler.advance(20), 4);
    m_tray.SetCycleIcons(false);
    ASSERT_EQ(cycle.count(), 4);
    EXPECT_EQ(cycle.at(0).at(0).toInt(), 1);
    EXPECT_EQ(cycle.at(1).at(0).toInt(), 2);
    EXPECT_EQ(cycle.at(2).at(0).toInt(), 0);
    EXPECT_EQ(cycle.at(3).at(0).toInt(), 1);
    // Once cycling is off, no timer ticks.
    EXPECT_EQ(m_scheduler.advance(100), 0);
}

TEST_F(TrayIconTest, CyclingRunsOnlyWithAPeriod)
{
    QPixmap red(8, 8), green(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    m_tray.SetIconList({QIcon(red), QIcon(green)});
    struct Case {
        const char *what;
        int firstInterval;
        bool cycle;
        int laterInterval; // set while the icons cycle, -1: not changed
        // The periods of the timers the scheduler expects to be running.
        std::vector<int> running;
    };
    const Case cases[] = {
        {"the default period of 0 never ticks", 0, true, -1, {}},
        {"a period ticks while cycling is on", 40, true, -1, {40}},
        {"a period alone does not cycle", 40, false, -1, {}},
        {"a period of 0 set while cycling stops the timer", 40, true, 0, {}},
        {"a period set while cycling is taken at once", 0, true, 25, {25}},
        {"a negative period counts as 0", -5, true, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with cycling off, so no timer carries over from the case before.
        m_tray.SetCycleIcons(false);
        m_tray.SetAnimateTimerInterval(c.firstInterval);
        m_tray.SetCycleIcons(c.cycle);
        if (c.laterInterval >= 0)
            m_tray.SetAnimateTimerInterval(c.laterInterval);
        EXPECT_EQ(m_scheduler.runningIntervals(), c.running);
        // Ticks in 100 ms equal 100 divided by the running period: 2 for 40 ms, 4 for 25 ms.
        EXPECT_EQ(m_scheduler.advance(100), c.running.empty() ? 0 : 100 / c.running.front());
    }
}

TEST_F(TrayIconTest, WindowStaysReachableWithoutATray)
{
    m_window.show();
    m_tray.HideMainForm();
    // The result depends on the platform: with a system tray the window is hidden, and without one
    // it is minimised instead, so it stays reachable.
    if (TObjTrayIcon::TrayAvailable())
        EXPECT_FALSE(m_window.isVisible());
    else
        EXPECT_TRUE(m_window.isMinimized() || m_window.windowState().testFlag(Qt::WindowMinimized));
    m_tray.ShowMainForm();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_FALSE(m_window.isMinimized());
}

} // namespace

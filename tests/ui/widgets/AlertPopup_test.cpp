// The alert pop-up: size, no focus, sliding in at the bottom right, stacking upwards,
// going after its time, and reporting a link with the kind and data it was shown with.
#include "ui/widgets/AlertPopup.h"

#include "tests/support/ManualScheduler.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(AlertPopup, SlidesInStacksUpwardsAndGoes)
{
    // Time moves only through advance, so sliding and timing out happen when the test says.
    ManualScheduler scheduler;
    TAlertPopup popup(scheduler);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    popup.SetText(QStringLiteral("<a href=\"#open\">first</a>"));
    // Type and tag are set before each show and changed for the second, to show each window keeps
    // its own.
    popup.AlertType = 1;
    popup.DataTag = 42;
    popup.ShowPopUp();
    popup.SetText(QStringLiteral("second"));
    popup.AlertType = 4;
    popup.ShowPopUp();
    const std::vector<TAlertWindow *> windows = popup.Windows();
    ASSERT_EQ(windows.size(), 2u);
    for (TAlertWindow *window : windows) {
        EXPECT_EQ(window->size(), QSize(TAlertPopup::kWidth, TAlertPopup::kHeight));
        EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
        // Right after showing, each window is still below where it will settle.
        EXPECT_GT(window->y(), area.bottom() - TAlertPopup::kHeight); // still below its place
    }
    // After 2000 ms the slide is done; the second window's bottom is kMargin plus one above the
    // first's top, since QRect's bottom is y plus height minus one.
    scheduler.advance(2000);
    EXPECT_EQ(windows[0]->geometry().bottom(), area.bottom() - TAlertPopup::kBottomInset);
    EXPECT_EQ(windows[0]->geometry().right(), area.right() - TAlertPopup::kRightInset);
    EXPECT_EQ(windows[1]->geometry().bottom(), windows[0]->y() - TAlertPopup::kMargin - 1);

    QSignalSpy links(&popup, &TAlertPopup::linkClicked);
    emit windows[0]->Text()->linkActivated(QStringLiteral("#open"));
    ASSERT_EQ(links.count(), 1);
    // The link reports type 1 and tag 42 from the first show, not the values set later.
    EXPECT_EQ(links.first().at(0).toInt(), 1);
    EXPECT_EQ(links.first().at(1).toInt(), 42);

    // After kShowMs more, every window is gone.
    scheduler.advance(TAlertPopup::kShowMs);
    EXPECT_TRUE(popup.Windows().empty());
}

TEST(AlertPopup, ABurstStacksNoHigherThanTheWorkArea)
{
    ManualScheduler scheduler;
    TAlertPopup popup(scheduler);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // How many windows with their margins fit above the bottom inset.
    const int fit = (area.height() - TAlertPopup::kBottomInset) / (TAlertPopup::kHeight + TAlertPopup::kMargin);
    ASSERT_GT(fit, 1);
    for (int i = 0; i < 500; ++i)
        popup.ShowPopUp();
    const std::vector<TAlertWindow *> windows = popup.Windows();
    // Of 500 alerts, about as many as fit are shown, one either side.
    ASSERT_GE(static_cast<int>(windows.size()), fit - 1);
    EXPECT_LE(static_cast<int>(windows.size()), fit + 1);
    scheduler.advance(2000);
    for (TAlertWindow *window : windows)
        EXPECT_GE(window->y(), area.top());
    // Once they are gone, alerts come up again.
    scheduler.advance(TAlertPopup::kShowMs);
    ASSERT_TRUE(popup.Windows().empty());
    // With the stack empty, a new alert shows again.
    popup.ShowPopUp();
    EXPECT_EQ(popup.Windows().size(), 1u);
}

} // namespace

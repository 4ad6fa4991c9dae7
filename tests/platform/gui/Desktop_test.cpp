// Clipboard and window helpers that need a GUI application.
#include "platform/Desktop.h"
#include "tests/support/Waits.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(Desktop, ClipboardKeepsLatin1Text)
{
    // The text holds bytes above 0x7F. The round trip must give back exactly the same bytes.
    const std::string text = "Caf\xE9 \xC5s \xFC ber 100\xB0";
    platform::setClipboardText(text);
    EXPECT_EQ(platform::clipboardText(), text);
    // Setting the empty string must clear the clipboard text rather than leave the old text
    // behind.
    platform::setClipboardText("");
    EXPECT_EQ(platform::clipboardText(), "");
}

TEST(Desktop, ForcingAWindowForwardRestoresAndShowsIt)
{
    // A null window is refused.
    EXPECT_FALSE(platform::forceForegroundWindow(nullptr));

    QWindow window;
    window.resize(100, 80);
    window.showMinimized();
    // The test waits until the minimized window is visible, so the call below acts on a window
    // that is already shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kEventWaitMs));
    EXPECT_TRUE(platform::forceForegroundWindow(&window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // A window that was never shown still counts as a success and ends up visible.
    QWindow hidden;
    EXPECT_TRUE(platform::forceForegroundWindow(&hidden));
    EXPECT_TRUE(hidden.isVisible());
}

} // namespace

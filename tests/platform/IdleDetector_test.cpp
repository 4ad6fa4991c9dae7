// The idle-time source with and without an X display.
#include "platform/IdleDetector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or removes one environment variable for a scope and puts back the earlier value, or its
// absence, when the scope ends. The old value is copied because later setenv calls may invalidate
// what getenv returned. The name is kept as a pointer, so it must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

TEST(IdleDetector, WithoutAnX11DisplayNothingIsKnown)
{
    // Covers an unset DISPLAY, an empty one and a display nobody serves. Each must report the
    // source as unavailable and an idle time of 0.
    for (const char *display : {static_cast<const char *>(nullptr), "", ":9999"}) {
        SCOPED_TRACE(display ? display : "(unset)");
        ScopedEnv env("DISPLAY", display);
        const auto source = platform::makeSystemIdleSource();
        EXPECT_FALSE(source->isAvailable());
        EXPECT_EQ(source->idleSeconds(), 0);
    }
}

// A set WAYLAND_DISPLAY rules X11 out even when DISPLAY is set.
TEST(IdleDetector, WaylandSessionsAreNotAskedThroughX11)
{
    ScopedEnv display("DISPLAY", ":0");
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(platform::makeSystemIdleSource()->isAvailable());
}

TEST(IdleDetector, X11DisplayReportsIdleTime)
{
    const char *display = std::getenv("DISPLAY");
    // Only a real X11 session, with DISPLAY set and WAYLAND_DISPLAY unset, can run this test.
    if (!display || !*display || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "no X11 display";
    const auto source = platform::makeSystemIdleSource();
    ASSERT_TRUE(source->isAvailable());
    EXPECT_GE(source->idleSeconds(), 0);
}

} // namespace

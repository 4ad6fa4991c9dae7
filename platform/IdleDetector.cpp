// Idle time over the X11 screen-saver extension; see IdleDetector.h.
#include "platform/IdleDetector.h"

#include "platform/SharedLibrary.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {
namespace {

#define ZELVO_SCREENSAVERAPI_FUNCTIONS(X)                                                                              \
    X(XOpenDisplay)                                                                                                    \
    X(XCloseDisplay)                                                                                                   \
    X(XFree)                                                                                                           \
    X(XScreenSaverAllocInfo)                                                                                           \
    X(XScreenSaverQueryExtension)                                                                                      \
    X(XScreenSaverQueryInfo)

// The screen-saver extension's library (and Xlib through it) is opened when idle time is
// first asked for; without it there is no idle time to report.
ZELVO_LIBRARY_TABLE(ScreenSaverApi, screenSaver, ZELVO_SCREENSAVERAPI_FUNCTIONS, "libXss.so.1")

bool isWaylandSession()
{
    // Under Wayland the X server (Xwayland) sees only input sent to X clients, so its
    // idle time would call a user typing in a Wayland window idle.
    const char *type = std::getenv("XDG_SESSION_TYPE");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

class NoIdleSource final : public IdleSource {
public:
    int idleSeconds() override { return 0; }
    bool isAvailable() const override { return false; }
};

class X11IdleSource final : public IdleSource {
public:
    explicit X11IdleSource(Display *display) : m_display(display), m_info(screenSaver().XScreenSaverAllocInfo()) {}

    ~X11IdleSource() override
    {
        if (m_info)
            screenSaver().XFree(m_info);
        screenSaver().XCloseDisplay(m_display);
    }

    int idleSeconds() override
    {
        if (!m_info || !screenSaver().XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
            return 0;
        return static_cast<int>(m_info->idle / 1000);
    }

    bool isAvailable() const override { return m_info != nullptr; }

private:
    Display *m_display;
    XScreenSaverInfo *m_info;
};

} // namespace

std::unique_ptr<IdleSource> makeSystemIdleSource()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || isWaylandSession() || !screenSaver().ok)
        return std::make_unique<NoIdleSource>();
    Display *connection = screenSaver().XOpenDisplay(nullptr);
    if (!connection)
        return std::make_unique<NoIdleSource>();
    int eventBase = 0;
    int errorBase = 0;
    if (!screenSaver().XScreenSaverQueryExtension(connection, &eventBase, &errorBase)) {
        screenSaver().XCloseDisplay(connection);
        return std::make_unique<NoIdleSource>();
    }
    return std::make_unique<X11IdleSource>(connection);
}

IdleSource &systemIdleSource()
{
    static const std::unique_ptr<IdleSource> source = makeSystemIdleSource();
    return *source;
}

} // namespace platform

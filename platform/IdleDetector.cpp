// Idle time over the X11 screen-saver extension; see IdleDetector.h.
#include "platform/IdleDetector.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {

namespace {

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
    explicit X11IdleSource(Display *display) : m_display(display), m_info(XScreenSaverAllocInfo()) {}

    ~X11IdleSource() override
    {
        if (m_info)
            XFree(m_info);
        XCloseDisplay(m_display);
    }

    int idleSeconds() override
    {
        if (!m_info || !XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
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
    if (!display || !*display || isWaylandSession())
        return std::make_unique<NoIdleSource>();
    Display *connection = XOpenDisplay(nullptr);
    if (!connection)
        return std::make_unique<NoIdleSource>();
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(connection, &eventBase, &errorBase)) {
        XCloseDisplay(connection);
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

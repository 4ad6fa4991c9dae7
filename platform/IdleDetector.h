#pragma once
// How long the user has left keyboard and mouse alone. On an X11 session this asks the
// X server's screen-saver extension; elsewhere (no display, Wayland) nothing is known
// and the user counts as present. Tests hand in a source of their own.

#include <memory>

namespace platform {

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Whole seconds since the last keyboard or mouse input; 0 when unknown.
    virtual int idleSeconds() = 0;
    // Whether this source can see input at all.
    virtual bool isAvailable() const = 0;
};

// A new source for the current session: the X11 one when DISPLAY names a reachable X
// server with the screen-saver extension and the session is not Wayland, else one that
// always reports 0. Main thread only.
std::unique_ptr<IdleSource> makeSystemIdleSource();

// The process's source, made on first use.
IdleSource &systemIdleSource();

} // namespace platform

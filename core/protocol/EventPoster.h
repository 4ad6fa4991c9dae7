#pragma once
// Where events are posted: the connection hub's queue. Models and the internal event
// poster depend on this role rather than on the hub.

#include <memory>

class TObjEvent;

class EventPoster {
public:
    virtual ~EventPoster() = default;
    // Dispatches the event to every listener at once, then frees it.
    virtual void PostEvent(std::unique_ptr<TObjEvent> event) = 0;
};

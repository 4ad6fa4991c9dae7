#pragma once
// The event queue: the ordered list of listeners that every posted event is handed to,
// the most recently registered first, each inside its own exception guard. Posting is
// synchronous: an event posted from a handler is dispatched completely before the
// outer dispatch goes on. Main thread only.

#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"

#include <memory>
#include <vector>

class TObjEventQue : public EventPoster {
public:
    TObjEventQue() = default;
    ~TObjEventQue() override;
    TObjEventQue(const TObjEventQue &) = delete;
    TObjEventQue &operator=(const TObjEventQue &) = delete;

    // Takes ownership of listener and appends it; a listener already registered stays
    // where it is. Returns its position.
    int Add(TObjEventListener *listener);
    // Takes the listener out and destroys it; an unknown listener is ignored. During a
    // dispatch it is only marked: it gets no further events and is destroyed when the
    // outermost dispatch ends, so a handler may remove its own listener and positions
    // never shift under a running dispatch.
    void Remove(TObjEventListener *listener);
    // Removes every listener, as Remove does.
    void Clear();

    // Hands the event to every listener registered now, last registered first, then
    // destroys it. Listeners added meanwhile get the next event.
    void Post(std::unique_ptr<TObjEvent> event);
    void PostEvent(std::unique_ptr<TObjEvent> event) override { Post(std::move(event)); }

    // Registered listeners, those removed during a running dispatch not counted.
    int GetCount() const;
    bool Contains(const TObjEventListener *listener) const;

private:
    void purgeRemoved();

    std::vector<std::unique_ptr<TObjEventListener>> m_listeners;
    int m_dispatchDepth = 0;
    bool m_removedPending = false;
};

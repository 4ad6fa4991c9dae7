// The event queue; see ObjEventQue.h.
#include "core/protocol/ObjEventQue.h"

#include "core/protocol/ObjEvent.h"
#include "core/runtime/FaultGuard.h"

#include <algorithm>

TObjEventQue::~TObjEventQue() = default;

int TObjEventQue::Add(TObjEventListener *listener)
{
    // A null listener is not taken and gives -1.
    if (!listener)
        return -1;
    // An already registered pointer keeps its place, and ownership is not taken twice.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].get() == listener)
            return static_cast<int>(i);
    }
    m_listeners.emplace_back(listener);
    return static_cast<int>(m_listeners.size() - 1);
}

void TObjEventQue::Remove(TObjEventListener *listener)
{
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [listener](const auto &entry) { return entry.get() == listener; });
    if (it == m_listeners.end())
        return;
    // During a dispatch the entry stays in the vector, so the indices Post is walking remain
    // valid.
    if (m_dispatchDepth > 0) {
        (*it)->m_removed = true;
        m_removedPending = true;
        return;
    }
    m_listeners.erase(it);
}

void TObjEventQue::Clear()
{
    if (m_dispatchDepth > 0) {
        for (auto &listener : m_listeners)
            listener->m_removed = true;
        // Set only if something was marked, so an empty queue needs no purge.
        m_removedPending = !m_listeners.empty();
        return;
    }
    m_listeners.clear();
}

void TObjEventQue::Post(std::unique_ptr<TObjEvent> event)
{
    if (!event)
        return;
    ++m_dispatchDepth;
    // The count is fixed before the loop. Listeners that a handler appends lie past it and miss
    // this event, and walking down from the end hands the event to the newest first.
    const size_t count = m_listeners.size();
    for (size_t i = count; i-- > 0;) {
        TObjEventListener *listener = m_listeners[i].get();
        if (listener->m_removed || !listener->m_onEvent)
            continue;
        // A copy, so a handler may replace or clear its own listener's handler.
        const TObjEventListener::Handler handler = listener->m_onEvent;
        // A failing listener loses only its own handling of this event.
        RunGuarded("event dispatch", listener->Name(), [&] { handler(*event); });
    }
    --m_dispatchDepth;
    // The event is destroyed before any purge, so a handler must not keep a reference to it past
    // its call.
    event.reset();
    // Only the outermost Post purges; nested ones leave marked entries for it.
    if (m_dispatchDepth == 0 && m_removedPending)
        purgeRemoved();
}

int TObjEventQue::GetCount() const
{
    // Marked entries still sit in the vector until the purge, so they are skipped here.
    return static_cast<int>(std::count_if(m_listeners.begin(), m_listeners.end(),
                                          [](const auto &listener) { return !listener->m_removed; }));
}

bool TObjEventQue::Contains(const TObjEventListener *listener) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [listener](const auto &entry) { return entry.get() == listener && !entry->m_removed; });
}

void TObjEventQue::purgeRemoved()
{
    m_removedPending = false;
    std::erase_if(m_listeners, [](const auto &listener) { return listener->m_removed; });
}

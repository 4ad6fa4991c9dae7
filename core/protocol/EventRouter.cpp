// The session's event router; see EventRouter.h.
#include "core/protocol/EventRouter.h"

#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "core/runtime/FaultGuard.h"

#include <algorithm>

struct EventRouter::Entry {
    std::string owner;
    std::vector<int32_t> ids;
    Handler handler;
    bool ended = false;
};

EventRouter::Route &EventRouter::Route::operator=(Route &&other) noexcept
{
    if (this != &other) {
        Reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void EventRouter::Route::Reset()
{
    // Only marked: the router drops ended routes when no dispatch is running.
    if (m_entry)
        m_entry->ended = true;
    m_entry.reset();
}

bool EventRouter::Route::Active() const { return m_entry && !m_entry->ended; }

EventRouter::EventRouter(TObjEventQue &queue, std::string name)
    : m_queue(queue), m_listener(new TObjEventListener(std::move(name)))
{
    m_listener->SetOnEvent([this](const TObjEvent &event) { dispatch(event); });
    m_queue.Add(m_listener);
}

EventRouter::~EventRouter()
{
    *m_alive = false;
    for (const std::shared_ptr<Entry> &entry : m_entries)
        entry->ended = true;
    m_queue.Remove(m_listener);
}

EventRouter::Route EventRouter::Subscribe(std::string owner, std::vector<int32_t> ids, Handler handler)
{
    if (m_dispatchDepth == 0)
        std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return entry->ended; });
    auto entry = std::make_shared<Entry>(Entry{std::move(owner), std::move(ids), std::move(handler)});
    m_entries.push_back(entry);
    return Route(std::move(entry));
}

void EventRouter::dispatch(const TObjEvent &event)
{
    const std::shared_ptr<bool> alive = m_alive;
    const int32_t id = event.Id();
    ++m_dispatchDepth;
    // Entries are only appended while a dispatch runs, so the positions below the count
    // read now stay where they are.
    for (size_t i = m_entries.size(); i-- > 0;) {
        // Held, so that a handler ending its own route does not free the handler it runs.
        const std::shared_ptr<Entry> entry = m_entries[i];
        if (entry->ended || !entry->handler || std::find(entry->ids.begin(), entry->ids.end(), id) == entry->ids.end())
            continue;
        RunGuarded("event dispatch", entry->owner, [&] { entry->handler(event); });
        if (!*alive)
            return;
    }
    --m_dispatchDepth;
}

#pragma once
// EventRouter: the signed-in period's one listener in the hub's event queue, and the
// routes of the pieces that own the session's events. Each piece subscribes a route for
// the ids it owns and is handed only those; the router knows no id itself. It is made
// first when a session starts, so its listener sits before the session's models in the
// queue and the pieces see an event after the models have (the queue calls the last
// registered first); it goes with the session, so no piece hears of an event outside one.
//
// Routes are called last subscribed first, each inside its own fault guard. A handler may
// end routes, the session and the router itself: what has ended hears no more of the
// event, and a route subscribed meanwhile waits for the next one. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObjEvent;
class TObjEventListener;
class TObjEventQue;

class EventRouter {
    struct Entry;

public:
    using Handler = std::function<void(const TObjEvent &)>;

    // A piece's subscription: its route lasts as long as this handle (or until the router
    // goes, whichever comes first).
    class Route {
    public:
        Route() = default;
        Route(Route &&other) noexcept = default;
        Route &operator=(Route &&other) noexcept;
        Route(const Route &) = delete;
        Route &operator=(const Route &) = delete;
        ~Route() { Reset(); }

        void Reset();
        bool Active() const;

    private:
        friend class EventRouter;
        explicit Route(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<Entry> m_entry;
    };

    // Registers the router's listener (named name) in queue, which must outlive it or see
    // it removed first.
    EventRouter(TObjEventQue &queue, std::string name);
    ~EventRouter();
    EventRouter(const EventRouter &) = delete;
    EventRouter &operator=(const EventRouter &) = delete;

    // Hands every event with one of the ids to handler; owner names the piece in fault
    // reports.
    [[nodiscard]] Route Subscribe(std::string owner, std::vector<int32_t> ids, Handler handler);

private:
    void dispatch(const TObjEvent &event);

    TObjEventQue &m_queue;
    TObjEventListener *m_listener;                 // owned by the queue
    std::vector<std::shared_ptr<Entry>> m_entries; // in the order of subscription
    int m_dispatchDepth = 0;
    // Cleared when the router goes, so that a dispatch its own handler ended stops.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

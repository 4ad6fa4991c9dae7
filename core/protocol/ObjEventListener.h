#pragma once
// A named receiver of events with one handler. The queue that a listener is registered
// with owns it; the name is for people, nothing looks a listener up by it.

#include <functional>
#include <string>

class TObjEvent;

class TObjEventListener {
public:
    // The event belongs to the queue and is freed after the dispatch; a handler that
    // needs it later keeps a Clone.
    using Handler = std::function<void(const TObjEvent &)>;

    explicit TObjEventListener(std::string name) : m_name(std::move(name)) {}

    const std::string &Name() const { return m_name; }
    const Handler &OnEvent() const { return m_onEvent; }
    void SetOnEvent(Handler handler) { m_onEvent = std::move(handler); }

private:
    friend class TObjEventQue;

    std::string m_name;
    Handler m_onEvent;
    bool m_removed = false; // taken out during a dispatch, freed when it ends
};

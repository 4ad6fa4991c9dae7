#pragma once
// A dialog's own listener in an event queue (the hub's): added when the dialog starts, taken out
// when the dialog closes or is destroyed, whichever comes first.

#include <functional>
#include <string>

class TObjEvent;
class TObjEventListener;
class TObjEventQue;

class DialogListener {
public:
    DialogListener() = default;
    ~DialogListener() { Remove(); }
    DialogListener(const DialogListener &) = delete;
    DialogListener &operator=(const DialogListener &) = delete;

    // The queue must outlive the listener or see it removed first. Adding again replaces
    // the listener added before.
    void Add(TObjEventQue &queue, const std::string &name, std::function<void(const TObjEvent &)> handler);
    void Remove();

private:
    TObjEventQue *m_queue = nullptr;
    TObjEventListener *m_listener = nullptr; // owned by the queue
};

#pragma once
// TObjStoredIM: asks the server once for the instant messages it kept while the user
// was offline and hands each out as a live chat line (event 51), then confirms them.
// One per login, main thread.

#include <memory>
#include <vector>

class TObjEvent;
class TObjEventListener;
struct ContactsContext;

class TObjStoredIM {
public:
    // Sends the request at once.
    explicit TObjStoredIM(const ContactsContext &context);
    ~TObjStoredIM();
    TObjStoredIM(const TObjStoredIM &) = delete;
    TObjStoredIM &operator=(const TObjStoredIM &) = delete;

private:
    void onEvent(const TObjEvent &event);

    const ContactsContext &m_context;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    // Cleared on destruction: a listener of the posted lines may end the login.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

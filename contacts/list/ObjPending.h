#pragma once
// TObjPending: the contact requests of users who added the own user and wait for an
// answer, for one login. A request from a user who is a contact already is answered
// with "yes" at once, one per pass. Main thread only.

#include "contacts/list/Contact.h"
#include "contacts/list/ContactsContext.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TObjEvent;
class TObjEventListener;

struct ContactPend {
    int32_t UID = -1;
    int32_t Age = -1;
    int32_t Gender = -1;
    QString Username;
};

class TObjPending {
public:
    // isContact tells whether a UID is on the own contact list.
    TObjPending(const ContactsContext &context, std::function<bool(int32_t uid)> isContact);
    ~TObjPending();
    TObjPending(const TObjPending &) = delete;
    TObjPending &operator=(const TObjPending &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    const std::vector<ContactPend> &Items() const { return m_items; }
    // Takes out the first request of uid; the notification fires in every case.
    void Remove(int32_t uid);
    // Answers the first request from a contact with "yes" and removes it; at most one
    // per pass, the next comes with the next list or request.
    void AutoAuthorise();
    // One row per request in place of what rows held: empty caption; user name, age
    // and gender text. Without any request rows stay as they are.
    void FillRows(std::vector<ListRow> &rows) const;

    // After any change of the list.
    std::function<void()> OnChanged;

private:
    void onEvent(const TObjEvent &event);
    void changed();

    const ContactsContext &m_context;
    std::function<bool(int32_t)> m_isContact;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    std::vector<ContactPend> m_items;
};

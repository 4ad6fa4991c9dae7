#pragma once
// TObjUserBlock: the users the own user has blocked, for one login. Blocking and
// unblocking send their request and tell every listener at once (event 56) without
// waiting for the server; the server's blocked list (event 55) is appended as it comes.
// Main thread only.

#include "contacts/list/Contact.h"
#include "contacts/list/ContactsContext.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class TObjEvent;
class TObjEventListener;

struct BlockRec {
    int32_t UID = -1;
    QString Username;
};

class TObjUserBlock {
public:
    explicit TObjUserBlock(const ContactsContext &context);
    ~TObjUserBlock();
    TObjUserBlock(const TObjUserBlock &) = delete;
    TObjUserBlock &operator=(const TObjUserBlock &) = delete;

    // No check for a user blocked already: the server keeps its own list.
    void Block(int32_t uid, const QString &userName);
    // Takes out every record of uid (a user blocked twice would otherwise stay blocked)
    // and sends the request even when none was listed.
    void Unblock(int32_t uid);
    bool IsBlocked(int32_t uid) const { return m_counts.count(uid) != 0; }
    const std::vector<BlockRec> &Items() const { return m_items; }
    // rows becomes one row per record in order: caption the user name, the blocked picture.
    void FillRows(std::vector<ListRow> &rows) const;

private:
    void onEvent(const TObjEvent &event);
    void add(int32_t uid, const QString &userName);

    const ContactsContext &m_context;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    std::vector<BlockRec> m_items;
    std::unordered_map<int32_t, int> m_counts; // records per UID, for IsBlocked
};

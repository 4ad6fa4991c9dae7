// Presence subscriptions; see ObjSubscription.h.
#include "core/protocol/ObjSubscription.h"

#include "core/protocol/ObjTransExec.h"

#include <vector>

TObjSubData *TObjSubscription::find(int32_t uid) const
{
    for (const auto &entry : m_entries) {
        if (entry->m_uid == uid)
            return entry.get();
    }
    return nullptr;
}

const TObjSubData *TObjSubscription::Find(int32_t uid) const { return find(uid); }

void TObjSubscription::Add(int32_t uid)
{
    // A repeated interest only raises the count, so the server hears of each uid once.
    if (TObjSubData *entry = find(uid)) {
        ++entry->m_refCount;
        return;
    }
    m_entries.push_back(std::make_unique<TObjSubData>(uid));
    m_transExec.SubscribePresence(uid);
}

void TObjSubscription::Release(int32_t uid)
{
    TObjSubData *entry = find(uid);
    // The count drops only for a known uid; while holders remain, the entry and the server
    // subscription both stay.
    if (!entry || --entry->m_refCount > 0)
        return;
    // Matched by pointer; erasing destroys the entry, so the request below uses the uid argument
    // and not entry.
    std::erase_if(m_entries, [entry](const auto &item) { return item.get() == entry; });
    m_transExec.UnsubscribePresence(uid);
}

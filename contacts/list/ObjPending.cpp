// The pending contact requests; see ObjPending.h.
#include "contacts/list/ObjPending.h"

#include "contacts/list/TagRead.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"

#include <algorithm>

namespace {
// Answer code passed to AnswerAuthRequest when a pending request comes from a user who is already
// a contact.
constexpr int32_t kAuthAccept = 1;
}

TObjPending::TObjPending(const ContactsContext &context, std::function<bool(int32_t uid)> isContact)
    : m_context(context), m_isContact(std::move(isContact))
{
    m_listener = new TObjEventListener("OBJ_PENDING");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_context.queue.Add(m_listener);
}

// Unregisters the listener so the queue stops calling the lambda, which captured this.
TObjPending::~TObjPending() { m_context.queue.Remove(m_listener); }

void TObjPending::changed()
{
    if (OnChanged)
        OnChanged();
}

// Erases only the first request with that UID, and notifies even when none matched.
void TObjPending::Remove(int32_t uid)
{
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [uid](const ContactPend &item) { return item.UID == uid; });
    if (it != m_items.end())
        m_items.erase(it);
    changed();
}

// Accepts at most one request per call: the first whose sender m_isContact reports as a contact.
// The UID is copied before Remove erases the item it is read from, and the return is needed
// because that erase invalidates the loop's iterator.
void TObjPending::AutoAuthorise()
{
    for (const ContactPend &item : m_items) {
        if (m_isContact && m_isContact(item.UID)) {
            const int32_t uid = item.UID;
            m_context.trans.AnswerAuthRequest(uid, kAuthAccept);
            Remove(uid);
            return;
        }
    }
}

// With no requests, rows is left as the caller passed it. Otherwise it is replaced by one row per
// request: user name, age, and the male text for gender 1 or the female text for any other value.
void TObjPending::FillRows(std::vector<ListRow> &rows) const
{
    if (m_items.empty())
        return;
    rows.clear();
    rows.reserve(m_items.size());
    const QString male = m_context.lang.GetText(LangKey::fld_male);
    const QString female = m_context.lang.GetText(LangKey::fld_female);
    for (const ContactPend &item : m_items)
        rows.push_back({QString(),
                        {item.Username, QString::number(item.Age), item.Gender == 1 ? male : female},
                        PresenceValue::kOnline,
                        item.UID});
}

// Each USER tag adds a request unless its UID is already pending, so repeated requests are
// dropped.
void TObjPending::onEvent(const TObjEvent &event)
{
    if (event.Id() != EventId::kPendingList && event.Id() != EventId::kContactRequest)
        return;
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "USER")
            continue;
        const int32_t uid = contacts_detail::ChildInt(*tag, "UID");
        if (std::any_of(m_items.begin(), m_items.end(), [uid](const ContactPend &item) { return item.UID == uid; }))
            continue;
        m_items.push_back({uid, contacts_detail::ChildInt(*tag, "AGE"), contacts_detail::ChildInt(*tag, "GENDER"),
                           contacts_detail::ChildName(*tag, "USERNAME", false)});
    }
    AutoAuthorise();
    if (!m_items.empty())
        m_context.internal.PostPendingRequests();
    changed();
}

// The blocked users; see ObjUserBlock.h.
#include "contacts/list/ObjUserBlock.h"

#include "contacts/list/TagRead.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"

#include <algorithm>

// The queue owns the listener created here. Its callback captures this, and the destructor takes
// it out of the queue again, so no event is delivered once the object is gone.
TObjUserBlock::TObjUserBlock(const ContactsContext &context) : m_context(context)
{
    m_listener = new TObjEventListener("OBJ_USERBLOCK");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_context.queue.Add(m_listener);
}

TObjUserBlock::~TObjUserBlock() { m_context.queue.Remove(m_listener); }

// add keeps both containers in step. Each record raises its UID's count, so a UID listed twice
// counts 2, and IsBlocked stays true until Unblock drops the UID.
void TObjUserBlock::add(int32_t uid, const QString &userName)
{
    m_items.push_back({uid, userName});
    ++m_counts[uid];
}

void TObjUserBlock::Block(int32_t uid, const QString &userName)
{
    add(uid, userName);
    // The request goes out and listeners hear of the UID at once, before any answer from the
    // server.
    m_context.sender.SendTrans(BuildBlockUserTrans(uid));
    m_context.internal.PostBlockListChanged(uid);
}

void TObjUserBlock::Unblock(int32_t uid)
{
    std::erase_if(m_items, [uid](const BlockRec &item) { return item.UID == uid; });
    // The whole count entry goes, not one step of it, matching the removal of every record of the
    // UID.
    m_counts.erase(uid);
    m_context.sender.SendTrans(BuildUnblockUserTrans(uid));
    m_context.internal.PostBlockListChanged(uid);
}

void TObjUserBlock::FillRows(std::vector<ListRow> &rows) const
{
    rows.clear();
    rows.reserve(m_items.size());
    for (const BlockRec &item : m_items)
        rows.push_back({item.Username, {}, ContactPicture::kBlocked, item.UID});
}

void TObjUserBlock::onEvent(const TObjEvent &event)
{
    if (event.Id() != EventId::kBlockList)
        return;
    // A second list is appended, as the server may send its list in parts.
    for (const auto &tag : event.Tags())
        if (tag->Name() == "USER")
            add(contacts_detail::ChildInt(*tag, "UID"), contacts_detail::ChildName(*tag, "USERNAME", false));
    // A whole list can touch many users, so -1 is posted in place of a single UID.
    m_context.internal.PostBlockListChanged(-1);
}

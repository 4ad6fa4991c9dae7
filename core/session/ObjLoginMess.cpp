// The login messages; see ObjLoginMess.h.
#include "core/session/ObjLoginMess.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"

// Once added, the listener belongs to the queue; this object keeps only a pointer to it, and the
// destructor takes it out of the queue.
TObjLoginMess::TObjLoginMess(TObjEventQue &queue, TObjTransExec &trans)
    : m_queue(queue), m_listener(new TObjEventListener("OBJ_LOGINMESS"))
{
    m_listener->SetOnEvent([this](const TObjEvent &event) { ServerEvent(event); });
    m_queue.Add(m_listener);
    // The request is sent as soon as the object exists, so the reply can arrive at any time after
    // construction.
    trans.RequestLoginMessages();
}

TObjLoginMess::~TObjLoginMess() { m_queue.Remove(m_listener); }

void TObjLoginMess::ServerEvent(const TObjEvent &event)
{
    // Every other event passing through the queue is ignored.
    if (event.Id() != EventId::kLoginMessages)
        return;
    std::vector<Message> messages;
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "MESSAGE")
            continue;
        Message message;
        // A MESSAGE without ATTRIBUTES still counts, as an empty message.
        if (const TObjEventTag *attributes = tag->FindChild("ATTRIBUTES")) {
            for (const auto &attribute : attributes->Children())
                message.emplace_back(attribute->Name(), attribute->Value());
        }
        messages.push_back(std::move(message));
    }
    // The list is built apart and moved in, so each reply replaces all earlier messages; a reply
    // with no MESSAGE tag empties the list.
    m_messages = std::move(messages);
}

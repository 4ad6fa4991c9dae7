// Stored offline messages; see ObjStoredIM.h.
#include "contacts/chat/ObjStoredIM.h"

#include "contacts/list/ContactsContext.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/ObjXMLTrans.h"
#include "core/protocol/RequestTypes.h"

#include <string_view>

TObjStoredIM::TObjStoredIM(const ContactsContext &context) : m_context(context)
{
    m_listener = new TObjEventListener("OBJ_STOREDIM");
    m_listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_context.queue.Add(m_listener);
    m_context.trans.RequestStoredIMs();
}

TObjStoredIM::~TObjStoredIM()
{
    *m_alive = false;
    m_context.queue.Remove(m_listener);
}

void TObjStoredIM::onEvent(const TObjEvent &event)
{
    if (event.Id() != EventId::kStoredMessages)
        return;
    // Each entry becomes the line a live chat message would have been: values as
    // received, the text still enciphered; of a name only what a line's reader keeps.
    std::vector<std::unique_ptr<TObjEvent>> ready;
    for (const TObjEventTag *tag : event.Tags()) {
        if (tag->Name() != "ENTRY")
            continue;
        TObjXMLTrans trans;
        trans.SetType(RequestType::kChatText);
        for (const char *name : {"CHANNEL", "UID", "USERNAME", "STATUS", "AGE", "GENDER", "TEXT"}) {
            const TObjEventTag *child = tag->FindChild(name);
            std::string_view value = child ? child->Value() : std::string_view();
            if (name == std::string_view("USERNAME"))
                value = NameValueStart(value, true, false);
            trans.AddTag(name, value);
        }
        auto line = std::make_unique<TObjEvent>(EventId::kChatMessage);
        line->LoadXml(trans.GetTrans());
        ready.push_back(std::move(line));
    }
    const std::shared_ptr<bool> alive = m_alive;
    TObjTransExec &requests = m_context.trans;
    TObjEventQue &queue = m_context.queue;
    for (auto &line : ready) {
        queue.Post(std::move(line));
        // Logged off meanwhile: the server keeps what was not confirmed for the next login.
        if (!*alive)
            return;
    }
    requests.ConfirmStoredIMs();
}

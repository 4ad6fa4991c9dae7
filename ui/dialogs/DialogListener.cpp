// A dialog's listener; see DialogListener.h.
#include "ui/dialogs/DialogListener.h"

#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"

void DialogListener::Add(TObjEventQue &queue, const std::string &name, std::function<void(const TObjEvent &)> handler)
{
    // Takes out any listener added before, so one object never has two listeners in queues.
    Remove();
    m_queue = &queue;
    m_listener = new TObjEventListener(name);
    m_listener->SetOnEvent(std::move(handler));
    queue.Add(m_listener);
}

void DialogListener::Remove()
{
    if (m_queue && m_listener)
        m_queue->Remove(m_listener);
    // A later Remove, such as the destructor's after a close, then does nothing.
    m_listener = nullptr;
}

// A dialog's listener; see DialogListener.h.
#include "ui/dialogs/DialogListener.h"

#include "core/net/ObjComm.h"
#include "core/protocol/ObjEventListener.h"

void DialogListener::Add(TObjComm &comm, const std::string &name, std::function<void(const TObjEvent &)> handler)
{
    Remove();
    m_comm = &comm;
    m_listener = new TObjEventListener(name);
    m_listener->SetOnEvent(std::move(handler));
    comm.AddListener(m_listener);
}

void DialogListener::Remove()
{
    if (m_comm && m_listener)
        m_comm->RemoveListener(m_listener);
    m_listener = nullptr;
}

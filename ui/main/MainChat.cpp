// The main window's side of the chat windows: it makes their registry with the hub and
// answers what only it knows; see Main.h and ui/pages/ChatWindows.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"

void TMainForm::MakeChatWindows()
{
    m_chatWindows = std::make_unique<TChatWindows>(TChatWindows::Parts{*m_comm, m_comm->EventQue(), *this,
                                                                       *m_persistent, m_lang, m_scheduler, *this,
                                                                       [this](SoundEvent sound) { PlaySoundEvent(sound); }});
}

TChatWin *TMainForm::ShowChatWin(const Contact &contact, const std::string &channel, bool incoming)
{
    return m_chatWindows ? m_chatWindows->ShowChatWin(contact, channel, incoming) : nullptr;
}

void TMainForm::ShowChatHistory(int32_t uid)
{
    if (m_chatWindows)
        m_chatWindows->ShowChatHistory(uid);
}

void TMainForm::OnChatMessage(const TObjEvent &event)
{
    if (m_chatWindows)
        m_chatWindows->OnChatMessage(event);
}

void TMainForm::ChatSendFile(int32_t uid, const QString &userName)
{
    // Asks for the file (starting in the folder last sent from) and shows the transfers page.
    if (m_transfers)
        m_transfers->SendFile(uid, userName);
}

int32_t TMainForm::OwnUID() const { return m_comm ? m_comm->UID() : -1; }

std::string TMainForm::OwnAlias() const { return m_comm ? m_comm->Alias() : std::string(); }

int32_t TMainForm::OwnGender() const { return m_comm ? m_comm->Gender() : -1; }

void TMainForm::Subscribe(int32_t uid)
{
    if (m_comm)
        m_comm->Subscribe(uid);
}

void TMainForm::Unsubscribe(int32_t uid)
{
    if (m_comm)
        m_comm->Unsubscribe(uid);
}

void TMainForm::WriteDebugLog(const std::string &line)
{
    if (m_comm)
        m_comm->WriteDebugLog(line);
}

// The main window's side of the chat windows: it makes their registry with the hub and
// lets it follow each session's chat lines; see Main.h and ui/pages/ChatWindows.h.
#include "ui/main/Main.h"

#include "core/net/ObjComm.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/ChatWindows.h"

void TMainForm::MakeChatWindows()
{
    m_chatWindows = std::make_unique<TChatWindows>(
        TChatWindows::Parts{*m_comm, m_comm->EventQue(), m_pageRoles->chat, *m_persistent, m_lang,
                            m_options.chatScheduler ? *m_options.chatScheduler : m_scheduler, m_pageRoles->chat,
                            *m_prompt, [this](SoundEvent sound) { m_devices->PlaySoundEvent(sound); }});
}

// Where calls meet the rest of the window: the sound devices with the ringer and the
// handsets, then the session's calls, each given the pieces it works with; see Main.h.
#include "ui/main/Main.h"

#include "ui/main/MainCallRoles.h"
#include "ui/main/MainPageRoles.h"

#include <QAction>
#include <QMenu>

void TMainForm::MakeCalls()
{
    // The ringer rings on the calls' clock, which tests may drive themselves.
    Scheduler &callScheduler = m_options.scheduler ? *m_options.scheduler : m_scheduler;
    TMainSounds::Parts sounds;
    sounds.wave = m_options.waveBackend;
    sounds.mixer = m_options.mixer;
    sounds.handsetDir = m_options.handsetDir;
    sounds.openSpeaker = m_options.openPcSpeaker;
    sounds.mediaPlayerBus = m_options.mediaPlayerBus;
    m_devices = std::make_unique<TMainDevices>(TMainDevices::Parts{
        m_scheduler, *m_persistent, callScheduler, *m_persistent, m_lang, *m_pages.phonePage, *m_pages.contactsPage,
        *m_phoneHost, *this, *m_menus.mnu_tools, *child<QMenu>("mnu_dev_rec"), *child<QMenu>("mnu_dev_play"),
        child<QAction>("mnu_usbphone"), child<QAction>("mnu_aud_opt"), std::move(sounds)});
    m_calls = std::make_unique<TMainCalls>(TMainCalls::Parts{
        *this, m_lang, *m_prompt, m_comm, *m_persistent, m_dialogRegistry, *m_pages.phonePage, m_devices->Ringer(),
        *m_pages.overview, m_pageRoles->phoneLog, callScheduler, m_options.waveBackend,
        [this] { return m_devices.get(); }, [this] { return m_chatWindows.get(); }, [this] { return ContactList(); },
        [this](int32_t uid) { m_account->ShowWebProfile(uid); }, [this] { return m_appName; }});
}

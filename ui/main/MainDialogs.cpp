// The main window's dialogs: the one-of-a-kind bookkeeping that keeps a second copy from
// opening (TDialogRegistry), the settings dialogs (TSettingsDialogs) and what a saved
// preference changes in the window; see Main.h.
#include "ui/main/Main.h"

#include "core/net/ObjComm.h"
#include "core/runtime/qevSleeper.h"
#include "core/settings/KestrowAutostart.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

void TMainForm::WireDialogCommands()
{
    m_settingsDialogs = std::make_unique<TSettingsDialogs>(TSettingsDialogs::Parts{
        *this, m_lang, *m_prompt, m_comm, *m_persistent, *m_storeSlices, m_dialogRegistry, *m_hubPassword,
        [this] { return m_devices->RingDeviceNames(); }, [this] { ApplyPreferences(); }, [this] { return m_appName; },
        [this] { return WebBaseAddress(); }, [this] { return m_resManager; }, [this] { return SessionWindow(); }});
    WireMainCommands();
}

void TMainForm::EnableDialogCommands(bool loggedIn)
{
    // The settings act on the signed-in account.
    m_menus.mnu_settings->menuAction()->setEnabled(loggedIn);
    EnableMainCommands(loggedIn);
}

void TMainForm::CloseDialogs()
{
    // Deleted at once: their listeners sit in the hub's queue, which may go next.
    m_dialogRegistry.CloseAll();
    if (m_settingsDialogs)
        m_settingsDialogs->CloseAbout();
}

void TMainForm::ApplyPreferences()
{
    const TObjPersistent &settings = *m_persistent;
    if (m_sleeper)
        m_sleeper->SetInterval(settings.GetAutoAway());
    m_autostart->SetAutostart(settings.GetAutoStart());
    m_menus.mnu_toolbar->setChecked(settings.GetToolbar());
    m_menus.mnu_statusbar->setChecked(settings.GetStatusBar());
    m_menus.mnu_tabtext->setChecked(settings.GetCapOnTab());
    m_tabs->SetTabCaptions(settings.GetCapOnTab());
    // The bars belong to the online view; offline they stay hidden until the next login.
    if (m_loggedIn) {
        m_pages.toolbar_main->setVisible(settings.GetToolbar());
        m_pages.Statusbar->setVisible(settings.GetStatusBar());
    }
}

int TMainForm::IdleInterval() const { return m_sleeper ? m_sleeper->Interval() : -1; }

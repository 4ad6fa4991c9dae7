// The main window's dialogs: the commands that open them, the one-of-a-kind bookkeeping
// that keeps a second copy from opening, and what a saved preference changes in the
// window; see Main.h. The bookkeeping is TDialogRegistry.
#include "ui/main/Main.h"

#include "core/net/ObjComm.h"
#include "core/runtime/qevSleeper.h"
#include "core/settings/KestrowAutostart.h"
#include "platform/Desktop.h"
#include "ui/dialogs/dlg_About.h"
#include "ui/dialogs/dlg_CPass.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/dialogs/dlg_ZelvoToday.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

void TMainForm::WireDialogCommands()
{
    const std::pair<const char *, void (TMainForm::*)()> commands[] = {
        {"mnu_preferences", &TMainForm::mnu_preferencesClick},
        {"mnu_origin", nullptr},
        {"mnu_cpass", &TMainForm::mnu_cpassClick},
        {"mnu_about", &TMainForm::mnu_aboutClick},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        else
            connect(action, &QAction::triggered, this, [this] { ChooseOrigin(); });
    }
    WireMainCommands();
}

void TMainForm::EnableDialogCommands(bool loggedIn)
{
    // The settings act on the signed-in account.
    m_menus.mnu_settings->menuAction()->setEnabled(loggedIn);
    EnableMainCommands(loggedIn);
}

QWidget *TMainForm::OpenDialog(int kind) const { return m_dialogRegistry.Find(kind); }

void TMainForm::CloseDialogs()
{
    // Deleted at once: their listeners sit in the hub's queue, which may go next.
    m_dialogRegistry.CloseAll();
    delete m_about.data();
}

void TMainForm::mnu_preferencesClick()
{
    if (m_dialogRegistry.BringToFront(kDialogPreferences))
        return;
    auto *dialog = new TfrmPreferences(m_lang, this);
    m_dialogRegistry.RegisterDialog(dialog, kDialogPreferences);
    dialog->OnSaved = [this] { ApplyPreferences(); };
    const std::vector<std::string> ringDevices = m_devices->RingDeviceNames();
    dialog->Start(*m_storeSlices, &ringDevices);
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
    SetTabCaptions(settings.GetCapOnTab());
    // The bars belong to the online view; offline they stay hidden until the next login.
    if (m_loggedIn) {
        toolbar_main->setVisible(settings.GetToolbar());
        Statusbar->setVisible(settings.GetStatusBar());
    }
}

int TMainForm::IdleInterval() const { return m_sleeper ? m_sleeper->Interval() : -1; }

bool TMainForm::ChooseOrigin()
{
    if (!m_comm)
        return false;
    TfrmSelOrigin dialog(m_lang, {}, this);
    if (!dialog.Execute(m_comm->EventQue(), *m_comm, *m_persistent))
        return false;
    dialog.StoreChoice(*m_persistent);
    return true;
}

void TMainForm::mnu_cpassClick()
{
    if (!m_comm || m_dialogRegistry.BringToFront(kDialogPassword))
        return;
    auto *dialog = new TfrmPassword(m_lang, *m_prompt, this);
    m_dialogRegistry.RegisterDialog(dialog, kDialogPassword);
    dialog->Start(m_comm->EventQue(), *m_comm, *m_hubPassword, *m_persistent);
}

void TMainForm::mnu_aboutClick()
{
    // A box of its own each time, without an owner, as a separate window.
    delete m_about.data();
    auto *about = new TAbout(m_lang, m_appName, nullptr);
    m_about = about;
    about->Start(WebBaseAddress(), m_resManager.get());
}

void TMainForm::ShowTodayPage()
{
    if (!m_comm || m_dialogRegistry.BringToFront(kDialogTodayPage))
        return;
    const std::string motd = m_comm->MotdURL();
    const QString address = motd.empty() ? QString::fromLatin1(kServiceWebSite) : QString::fromLatin1(motd);
    auto *dialog = new TfrmZelvoToday(m_lang, this);
    m_dialogRegistry.RegisterDialog(dialog, kDialogTodayPage);
    dialog->Start(m_comm->EventQue(), *m_persistent, address);
}

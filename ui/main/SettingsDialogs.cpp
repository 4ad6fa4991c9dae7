// The main window's settings and information dialogs; see SettingsDialogs.h.
#include "ui/main/SettingsDialogs.h"

#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/settings/ObjPersistent.h"
#include "ui/dialogs/dlg_About.h"
#include "ui/dialogs/dlg_CPass.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/dialogs/dlg_ZelvoToday.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/DialogSlices.h"
#include "ui/main/ServiceAddresses.h"
#include "ui/widgets/ModalLoop.h"

#include <QAction>

#include <utility>

// Each menu item is found by its object name in the window, enabled and wired to its handler, so
// the items stay disabled until this object exists.
TSettingsDialogs::TSettingsDialogs(Parts parts) : m_parts(std::move(parts))
{
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"mnu_preferences", [this] { ShowPreferences(); }},
        {"mnu_origin", [this] { ChooseOrigin(); }},
        {"mnu_cpass", [this] { ShowPassword(); }},
        {"mnu_about", [this] { ShowAbout(); }},
    };
    for (const auto &[name, handler] : commands) {
        auto *action = m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
}

// The about box has no parent and is not in the dialog registry, so nothing else deletes it when
// this object goes.
TSettingsDialogs::~TSettingsDialogs() { CloseAbout(); }

void TSettingsDialogs::ShowPreferences()
{
    // True means a preferences dialog is already registered; that one is raised and no second one
    // is made.
    if (m_parts.dialogs.BringToFront(kDialogPreferences))
        return;
    auto *dialog = new TfrmPreferences(m_parts.lang, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogPreferences);
    // The window's save handler is assigned before Start, so it is already in place while the
    // dialog runs.
    dialog->OnSaved = m_parts.preferencesSaved;
    // Start gets the address of this local list, which lives only until this method returns.
    const std::vector<std::string> ringDevices = m_parts.ringDevices();
    dialog->Start(m_parts.slices, &ringDevices);
}

bool TSettingsDialogs::ChooseOrigin()
{
    // Without a hub or a session window there is nothing to choose over, and the result is the
    // same false as a cancel.
    QWidget *session = m_parts.sessionWindow();
    if (!m_parts.comm || !session)
        return false;
    // The choice is the signed-in account's: a session ending under the chooser ends it
    // as cancelled, and nothing is stored for the next one.
    const ModalPtr<TfrmSelOrigin> dialog(new TfrmSelOrigin(m_parts.lang, {}, session));
    // A false Execute, from a cancel or from the session's end, returns before StoreChoice, so the
    // settings stay untouched.
    if (!dialog->Execute(m_parts.comm->EventQue(), *m_parts.comm, m_parts.settings))
        return false;
    dialog->StoreChoice(m_parts.settings);
    return true;
}

bool TSettingsDialogs::ConfirmCallPassword()
{
    QWidget *session = m_parts.sessionWindow();
    if (!session)
        return false;
    // ModalPtr holds the dialog for this call only, and Execute's answer is returned unchanged.
    const ModalPtr<TfrmExtCallAuth> auth(new TfrmExtCallAuth(m_parts.lang, m_parts.prompt, session));
    return auth->Execute(m_parts.hubPassword);
}

void TSettingsDialogs::ShowPassword()
{
    // Nothing new is made without a hub, nor while a password dialog is already registered.
    if (!m_parts.comm || m_parts.dialogs.BringToFront(kDialogPassword))
        return;
    auto *dialog = new TfrmPassword(m_parts.lang, m_parts.prompt, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogPassword);
    dialog->Start(m_parts.comm->EventQue(), *m_parts.comm, m_parts.hubPassword, m_parts.settings);
}

void TSettingsDialogs::ShowAbout()
{
    // A box of its own each time, without an owner, as a separate window.
    CloseAbout();
    // CloseAbout has just deleted any previous box, so at most one about box exists; m_about is a
    // QPointer and turns null if the box is destroyed elsewhere.
    auto *about = new TAbout(m_parts.lang, m_parts.appName(), nullptr);
    m_about = about;
    const std::shared_ptr<const TObjResManager> branding = m_parts.branding();
    about->Start(m_parts.webAddress(), branding.get());
}

// Deleting a null pointer does nothing, so this can be called with no box open, or after the box
// was destroyed and the QPointer went null.
void TSettingsDialogs::CloseAbout() { delete m_about.data(); }

void TSettingsDialogs::ShowTodayPage()
{
    if (!m_parts.comm || m_parts.dialogs.BringToFront(kDialogTodayPage))
        return;
    const std::string motd = m_parts.comm->MotdURL();
    // An empty message-of-the-day address from the hub falls back to the service's web-site
    // constant.
    const QString address = motd.empty() ? QString::fromLatin1(kServiceWebSite) : QString::fromLatin1(motd);
    auto *dialog = new TfrmZelvoToday(m_parts.lang, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogTodayPage);
    dialog->Start(m_parts.comm->EventQue(), m_parts.settings, address);
}

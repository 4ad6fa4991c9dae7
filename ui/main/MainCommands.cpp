// Wires the main window's menu commands to the pieces that own them (the status items and
// the smaller commands are TMainMenuCommands', the account's TMainAccount's); the window's
// own dialogs and the session's questions; see Main.h.
#include "ui/main/Main.h"
#include "ui/pages/OwnStatusPanel.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/runtime/SysUtils.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_ActVoiceMail.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VoiceMail.h"
#include "ui/main/ClipboardAccess.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

void TMainForm::WireMainCommands()
{
    m_menus.tray_logout->setEnabled(true);
    connect(m_menus.tray_logout, &QAction::triggered, this, &TMainForm::mnu_switchuserClick);
    m_commands = std::make_unique<TMainMenuCommands>(TMainMenuCommands::Parts{
        *this, m_menus, *m_persistent, *m_pages.phonePage, m_pages.ownStatus->Picture(),
        [this] { return OwnPresence(); }, [this] { return m_loggedIn; }, [this] { UpdateCaption(); }});
    for (QMenu *menu : {m_menus.mnu_phone, m_menus.mnu_tools})
        connect(menu, &QMenu::aboutToShow, m_account.get(), &TMainAccount::UpdateCommandStates);

    WireContacts();
}

void TMainForm::EnableMainCommands(bool loggedIn)
{
    m_commands->Enable(loggedIn);
    m_account->EnableCommands(loggedIn);
    m_calls->EnableCommands(loggedIn);
}

void TMainForm::CloseSessionDialogs()
{
    // Every registered dialog shows or changes the signed-in user's data, and some hold
    // the session's models: none of them may outlive the session, or the next user would
    // see the last one's. Closed, not deleted: a dialog may be the one whose handler runs.
    const std::vector<OpenDialogRec> open = m_dialogRegistry.Entries();
    for (const OpenDialogRec &entry : open)
        if (entry.Form)
            entry.Form->close();
    // The SMS dialogs are not registered: several may be open.
    for (TfrmSendSMS *sms : findChildren<TfrmSendSMS *>(Qt::FindDirectChildrenOnly))
        sms->close();
}

void TMainForm::AskAboutSession(const QString &text, std::function<void()> onYes)
{
    if (!m_sessionWindow)
        return;
    m_prompt->question(m_sessionWindow, m_appName, text,
                       [this, session = m_sessionNumber, onYes = std::move(onYes)](PromptService::Answer answer) {
                           if (answer == PromptService::Answer::Yes && session == m_sessionNumber && m_session)
                               onYes();
                       });
}

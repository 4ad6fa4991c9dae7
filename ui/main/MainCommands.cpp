// The main window's status menu and the smaller commands of the "Start", "Phone" and tray
// menus; see Main.h. The account's commands are TMainAccount's.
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
#include <QTabWidget>

namespace {

// Runs a handler when the watched widget is pressed with the mouse.
class MainCmdPressFilter : public QObject {
public:
    MainCmdPressFilter(QObject *parent, std::function<void()> onPress) : QObject(parent), m_onPress(std::move(onPress))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_onPress();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

void TMainForm::WireMainCommands()
{
    const std::pair<const char *, void (TMainForm::*)()> commands[] = {
        {"tray_logout", &TMainForm::mnu_switchuserClick},
        {"mnu_silent", &TMainForm::mnu_silentClick},
        {"mnu_clearhist", &TMainForm::mnu_clearhistClick},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    for (int status = 0; status < 5; ++status) {
        m_menus.pop_ol[status]->setEnabled(true);
        connect(m_menus.pop_ol[status], &QAction::triggered, this,
                [this, status] { SetStatus(static_cast<Presence>(status)); });
    }
    connect(m_menus.mnu_status, &QMenu::aboutToShow, this, &TMainForm::mnu_statusClick);
    for (QMenu *menu : {m_menus.mnu_phone, m_menus.mnu_tools})
        connect(menu, &QMenu::aboutToShow, m_account.get(), &TMainAccount::UpdateCommandStates);

    connect(PageParent, &QTabWidget::currentChanged, this, &TMainForm::PageParentChange);
    WireContacts();

    // The sound settings of the desktop, when it has any.
    QAction *audio = child<QAction>("mnu_aud_opt");
    audio->setEnabled(platform::soundSettingsInstalled());
    connect(audio, &QAction::triggered, this, [] { ShowAudioProperties(); });

    // The status pop-up under the own status picture.
    auto *onlineMenu = new QMenu(this);
    onlineMenu->setObjectName(QStringLiteral("OnlineMenu"));
    connect(onlineMenu, &QMenu::aboutToShow, this, [this, onlineMenu] {
        mnu_statusClick();
        CopyMenuItems(m_menus.mnu_status, onlineMenu);
    });
    QLabel &picture = m_ownStatus->Picture();
    picture.installEventFilter(new MainCmdPressFilter(&picture, [this, onlineMenu, &picture] {
        if (m_loggedIn)
            onlineMenu->popup(picture.mapToGlobal(QPoint(0, picture.height())));
    }));
}

void TMainForm::EnableMainCommands(bool loggedIn)
{
    m_menus.mnu_status->menuAction()->setEnabled(loggedIn);
    m_account->EnableCommands(loggedIn);
    child<QAction>("mnu_silent")->setChecked(m_persistent->GetSilent());
    EnableCallJoins(loggedIn);
}

void TMainForm::PageParentChange()
{
    QWidget *page = PageParent->currentWidget();
    if (page == Tab2)
        m_contactsPage->PageShown();
    else if (page == Tab3)
        PhonebookPage().PageShown();
    // The content pages are where the dial pad and the transfers page lead back to.
    if (page == Tab1 || page == Tab2 || page == Tab3 || page == TabNews)
        m_returnPage = PageParent->currentIndex();
    m_menus.mnu_dialpad->setChecked(PageParent->isTabVisible(PageParent->indexOf(tab_dialpad)));
    m_menus.mnu_FileTransfers->setChecked(PageParent->isTabVisible(PageParent->indexOf(tab_filetransfers)));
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
    m_prompt->question(this, m_appName, text,
                       [this, session = m_sessionNumber, onYes = std::move(onYes)](PromptService::Answer answer) {
                           if (answer == PromptService::Answer::Yes && session == m_sessionNumber && m_session)
                               onYes();
                       });
}

void TMainForm::mnu_silentClick()
{
    QAction *silent = child<QAction>("mnu_silent");
    m_persistent->SetSilent(silent->isChecked());
    UpdateCaption();
}

void TMainForm::mnu_clearhistClick() { m_phonePage->ClearDialHistory(); }

void TMainForm::mnu_statusClick()
{
    const TOwnPresence *presence = OwnPresence();
    for (int status = 0; status < 5; ++status)
        m_menus.pop_ol[status]->setChecked(presence && status == ToWire(presence->Current()));
}

void TMainForm::CopyMenuItems(QMenu *source, QMenu *target)
{
    target->clear();
    for (QAction *item : source->actions()) {
        if (item->isSeparator()) {
            target->addSeparator();
            continue;
        }
        QAction *copy = target->addAction(item->icon(), item->text());
        copy->setObjectName(item->objectName() + QStringLiteral("_copy"));
        copy->setData(item->data());
        copy->setCheckable(item->isCheckable());
        copy->setChecked(item->isChecked());
        copy->setEnabled(item->isEnabled());
        connect(copy, &QAction::triggered, item, [item] { item->trigger(); });
    }
}

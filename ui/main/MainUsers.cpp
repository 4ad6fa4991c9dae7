// The main window's user commands: finding and adding users, the blocked users and the
// pending requests (each dialog at most once), adding a contact, a user's web profile,
// and the user menu that the search dialog shows for one of its results; see Main.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "ui/dialogs/dlg_BlockedUsers.h"
#include "ui/dialogs/dlg_UserAdd.h"
#include "ui/dialogs/dlg_UserPending.h"
#include "ui/dialogs/dlg_UserSearch.h"
#include "ui/main/MainPageRoles.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <string>

namespace {

// The Tags of the block items: 0 and 1 belong to the contact tree's menu.
constexpr int kUserMenuBlockTag = 2;
constexpr int kUserMenuUnblockTag = 3;

} // namespace

void TMainForm::WireUserCommands()
{
    OpenChatWith = [this](const Contact &contact) { m_pageRoles->contacts.ContactsChat(contact); };
    const std::pair<const char *, void (TMainForm::*)()> commands[] = {
        {"mnu_find", &TMainForm::mnu_findClick},       {"tb_find", &TMainForm::mnu_findClick},
        {"mnu_adduser", &TMainForm::mnu_adduserClick}, {"tb_adduser", &TMainForm::mnu_adduserClick},
        {"mnu_blocked", &TMainForm::mnu_blockedClick}, {"mnu_pending", &TMainForm::mnu_pendingClick},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }

    UserMenu = new QMenu(this);
    UserMenu->setObjectName(QStringLiteral("UserMenu"));
    const auto item = [this](const char *name) {
        QAction *action = UserMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    usr_SendMess = item("usr_SendMess");
    usr_PhoneCall = item("usr_PhoneCall");
    usr_profile = item("usr_profile");
    usr_addbuddy = item("usr_addbuddy");
    UserMenu->addSeparator();
    usr_unblock = item("usr_unblock");
    usr_block = item("usr_block");
    connect(usr_SendMess, &QAction::triggered, this, &TMainForm::usr_SendMessClick);
    connect(usr_PhoneCall, &QAction::triggered, this, &TMainForm::usr_PhoneCallClick);
    connect(usr_profile, &QAction::triggered, this, [this] { ShowWebProfile(m_popupContact.UID); });
    connect(usr_addbuddy, &QAction::triggered, this, [this] {
        AddContact(m_popupContact.UID, m_popupContact.Age, m_popupContact.Username, m_popupContact.Gender);
    });
    connect(usr_block, &QAction::triggered, this, [this] { pop_blockClick(kUserMenuBlockTag); });
    connect(usr_unblock, &QAction::triggered, this, [this] { pop_blockClick(kUserMenuUnblockTag); });
    connect(UserMenu, &QMenu::aboutToShow, this, &TMainForm::UserMenuPopup);
}

// ---- The dialogs ---------------------------------------------------------------------

void TMainForm::mnu_findClick()
{
    TObjContactList *contacts = ContactList();
    if (!m_comm || !contacts || BringDialogToFront(kDialogUserSearch))
        return;
    auto *dialog = new TfrmUserSearch(m_lang, *m_prompt, *this, m_scheduler, this);
    RegisterDialog(dialog, kDialogUserSearch);
    dialog->Start(m_comm->EventQue(), *m_comm, m_comm->UID(), *contacts);
}

void TMainForm::mnu_adduserClick()
{
    if (!m_comm || !ContactList() || BringDialogToFront(kDialogUserAdd))
        return;
    auto *dialog = new TfrmUserAdd(m_lang, *m_prompt, *this, this);
    RegisterDialog(dialog, kDialogUserAdd);
    dialog->Start(m_comm->EventQue(), *m_comm);
}

void TMainForm::mnu_blockedClick()
{
    TObjContactList *contacts = ContactList();
    if (!m_comm || !contacts || BringDialogToFront(kDialogBlockedUsers))
        return;
    auto *dialog = new TfrmBlockedUsers(m_lang, this);
    RegisterDialog(dialog, kDialogBlockedUsers);
    dialog->Start(m_comm->EventQue(), *contacts);
}

void TMainForm::mnu_pendingClick()
{
    TObjContactList *contacts = ContactList();
    if (!m_comm || !contacts || BringDialogToFront(kDialogUserPending))
        return;
    // A window of its own, without an owner.
    auto *dialog = new TfrmUserPending(m_lang, *m_prompt, *this, nullptr);
    RegisterDialog(dialog, kDialogUserPending);
    dialog->Start(m_comm->EventQue(), m_comm->TransExec(), *contacts);
}

// ---- Users ---------------------------------------------------------------------------

bool TMainForm::AddContact(int32_t uid, int32_t age, const QString &userName, int32_t gender)
{
    TObjContactList *contacts = ContactList();
    if (!contacts || !m_comm || uid == m_comm->UID())
        return false;
    if (contacts->IsContact(uid)) {
        m_prompt->information(
            this, m_appName,
            BoxText(ReplacePlaceholder(Text(LangKey::info_user_already_in_list), QStringLiteral("[TEXT]"), userName)));
        return false;
    }
    Contact contact;
    contact.UID = uid;
    contact.Username = userName;
    contact.Age = age;
    contact.Gender = gender;
    contact.Status = PresenceValue::kOffline;
    contacts->AddContact(contact);
    m_comm->TransExec().AddContact(uid);
    m_prompt->information(
        this, m_appName,
        BoxText(ReplacePlaceholder(Text(LangKey::info_user_added), QStringLiteral("[TEXT]"), userName)));
    return true;
}

void TMainForm::ShowWebProfile(int32_t uid) { m_account->ShowWebProfile(uid); }

// ---- The user menu -------------------------------------------------------------------

void TMainForm::SetPopupContact(const Contact &contact) { m_popupContact = contact; }

void TMainForm::PopupUserMenu(const QPoint &globalPos) { UserMenu->popup(globalPos); }

void TMainForm::UserMenuPopup()
{
    const TObjContactList *contacts = ContactList();
    if (!contacts)
        return;
    const Contact &user = m_popupContact;
    const bool online = user.Status > PresenceValue::kOffline;
    const bool blocked = contacts->IsBlocked(user.UID);
    usr_SendMess->setText(ReplacePlaceholder(Text(LangKey::cap_pop_send_im), QStringLiteral("[TEXT]"), user.Username));
    usr_PhoneCall->setText(ReplacePlaceholder(Text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), user.Username));
    // Chats come with the chat window; until it is there the item cannot be used.
    usr_SendMess->setEnabled(online && static_cast<bool>(OpenChatWith));
    usr_addbuddy->setEnabled(!contacts->IsContact(user.UID));
    usr_PhoneCall->setEnabled(IsPhoneIdle() && online);
    usr_block->setVisible(!blocked);
    usr_unblock->setVisible(blocked);
}

void TMainForm::usr_SendMessClick()
{
    if (OpenChatWith && m_popupContact.UID >= 0)
        OpenChatWith(m_popupContact);
}

void TMainForm::usr_PhoneCallClick()
{
    // Event 37 starts the call, as any call to a user does.
    if (!m_comm || m_popupContact.UID < 0)
        return;
    const Contact &user = m_popupContact;
    m_comm->InternalEvent().PostCallUser(user.UID, user.Age, user.Username.toLatin1().toStdString(), user.Status,
                                         user.Gender);
}

void TMainForm::pop_blockClick(int tag)
{
    // The user menu's Tags, with the contact it was opened for; the contact tree's pop-up
    // (Tags 0 and 1) is the contacts page's.
    TObjContactList *contacts = ContactList();
    if (!contacts || m_popupContact.UID < 0)
        return;
    if (tag == kUserMenuBlockTag)
        contacts->BlockUser(m_popupContact.UID, m_popupContact.Username);
    else if (tag == kUserMenuUnblockTag)
        contacts->UnblockUser(m_popupContact.UID);
    m_phonePage->UpdateCallButtons();
}

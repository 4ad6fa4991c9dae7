// The main window's user commands and the user menu; see MainUsers.h.
#include "ui/main/MainUsers.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/AnsiText.h"
#include "ui/dialogs/dlg_BlockedUsers.h"
#include "ui/dialogs/dlg_UserAdd.h"
#include "ui/dialogs/dlg_UserPending.h"
#include "ui/dialogs/dlg_UserSearch.h"
#include "ui/main/DialogRegistry.h"
#include "ui/pages/PhonePage.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <string>
#include <utility>

namespace {

// The Tags of the block items: 0 and 1 belong to the contact tree's menu.
constexpr int kUserMenuBlockTag = 2;
// The block and unblock items pass these to pop_blockClick, which tells them apart from the tree
// menu's 0 and 1.
constexpr int kUserMenuUnblockTag = 3;

} // namespace

// Every name in the table must be an action below the window, since the lookup's result is used
// without a check. Each is enabled and tied to its handler.
TMainUsers::TMainUsers(Parts parts) : m_parts(std::move(parts))
{
    // Find and add-user each have a menu entry and a tool-bar button sharing one handler.
    const std::pair<const char *, void (TMainUsers::*)()> commands[] = {
        {"mnu_find", &TMainUsers::mnu_findClick},       {"tb_find", &TMainUsers::mnu_findClick},
        {"mnu_adduser", &TMainUsers::mnu_adduserClick}, {"tb_adduser", &TMainUsers::mnu_adduserClick},
        {"mnu_blocked", &TMainUsers::mnu_blockedClick}, {"mnu_pending", &TMainUsers::mnu_pendingClick},
    };
    for (const auto &[name, handler] : commands) {
        auto *action = m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    BuildUserMenu();
}

QString TMainUsers::Text(std::string_view key) const { return m_parts.lang.GetText(key); }

void TMainUsers::BuildUserMenu()
{
    // Owned by the main window, so it outlives sessions; EndSession only hides it.
    UserMenu = new QMenu(&m_parts.window);
    UserMenu->setObjectName(QStringLiteral("UserMenu"));
    // Items start without text; UserMenuPopup sets their captions each time the menu opens.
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
    connect(usr_SendMess, &QAction::triggered, this, &TMainUsers::usr_SendMessClick);
    connect(usr_PhoneCall, &QAction::triggered, this, &TMainUsers::usr_PhoneCallClick);
    // Profile and add-user act only for a contact with a UID of 0 or more.
    connect(usr_profile, &QAction::triggered, this, [this] {
        if (m_popupContact.UID >= 0)
            ShowWebProfile(m_popupContact.UID);
    });
    connect(usr_addbuddy, &QAction::triggered, this, [this] {
        if (m_popupContact.UID >= 0)
            AddContact(m_popupContact.UID, m_popupContact.Age, m_popupContact.Username, m_popupContact.Gender);
    });
    // Only one of block and unblock is visible at a time, as set in UserMenuPopup.
    connect(usr_block, &QAction::triggered, this, [this] { pop_blockClick(kUserMenuBlockTag); });
    connect(usr_unblock, &QAction::triggered, this, [this] { pop_blockClick(kUserMenuUnblockTag); });
    // Texts and states are worked out again on each opening, from whatever contact m_popupContact
    // holds then.
    connect(UserMenu, &QMenu::aboutToShow, this, &TMainUsers::UserMenuPopup);
}

// ---- The dialogs ---------------------------------------------------------------------

void TMainUsers::mnu_findClick()
{
    TObjContactList *contacts = m_parts.contacts();
    const std::unique_ptr<TObjComm> &comm = m_parts.comm;
    // Without a hub or contact list nothing opens; a search dialog already open is only brought to
    // the front.
    if (!comm || !contacts || m_parts.dialogs.BringToFront(kDialogUserSearch))
        return;
    auto *dialog = new TfrmUserSearch(m_parts.lang, m_parts.prompt, *this, m_parts.scheduler, &m_parts.window);
    // Registered under its kind, so a second click finds it through BringToFront.
    m_parts.dialogs.RegisterDialog(dialog, kDialogUserSearch);
    dialog->Start(comm->EventQue(), *comm, comm->UID(), *contacts);
}

void TMainUsers::mnu_adduserClick()
{
    const std::unique_ptr<TObjComm> &comm = m_parts.comm;
    // The same guards as find: no hub, no contact list, or a dialog already open.
    if (!comm || !m_parts.contacts() || m_parts.dialogs.BringToFront(kDialogUserAdd))
        return;
    auto *dialog = new TfrmUserAdd(m_parts.lang, m_parts.prompt, *this, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogUserAdd);
    dialog->Start(comm->EventQue(), *comm);
}

void TMainUsers::mnu_blockedClick()
{
    TObjContactList *contacts = m_parts.contacts();
    if (!m_parts.comm || !contacts || m_parts.dialogs.BringToFront(kDialogBlockedUsers))
        return;
    // Parented to the main window and given only the event queue and the contact list.
    auto *dialog = new TfrmBlockedUsers(m_parts.lang, &m_parts.window);
    m_parts.dialogs.RegisterDialog(dialog, kDialogBlockedUsers);
    dialog->Start(m_parts.comm->EventQue(), *contacts);
}

void TMainUsers::mnu_pendingClick()
{
    TObjContactList *contacts = m_parts.contacts();
    const std::unique_ptr<TObjComm> &comm = m_parts.comm;
    if (!comm || !contacts || m_parts.dialogs.BringToFront(kDialogUserPending))
        return;
    // A window of its own, without an owner.
    auto *dialog = new TfrmUserPending(m_parts.lang, m_parts.prompt, *this, nullptr);
    m_parts.dialogs.RegisterDialog(dialog, kDialogUserPending);
    // Unlike the other dialogs, it also gets the hub's transaction executor.
    dialog->Start(comm->EventQue(), comm->TransExec(), *contacts);
}

// ---- Users ---------------------------------------------------------------------------

bool TMainUsers::AddContact(int32_t uid, int32_t age, const QString &userName, int32_t gender)
{
    TObjContactList *contacts = m_parts.contacts();
    const std::unique_ptr<TObjComm> &comm = m_parts.comm;
    // Adding oneself, or adding with no contact list or hub, fails silently.
    if (!contacts || !comm || uid == comm->UID())
        return false;
    // A user already in the list gets an information box and nothing is sent.
    if (contacts->IsContact(uid)) {
        m_parts.prompt.information(
            &m_parts.window, m_parts.appName(),
            BoxText(ReplacePlaceholder(Text(LangKey::info_user_already_in_list), QStringLiteral("[TEXT]"), userName)));
        return false;
    }
    Contact contact;
    contact.UID = uid;
    contact.Username = userName;
    contact.Age = age;
    contact.Gender = gender;
    // The new contact starts offline; the local list is updated before the server request goes
    // out.
    contact.Status = PresenceValue::kOffline;
    contacts->AddContact(contact);
    comm->TransExec().AddContact(uid);
    // The confirmation box is shown after the request is handed to the executor; true means only
    // that it was handed over.
    m_parts.prompt.information(
        &m_parts.window, m_parts.appName(),
        BoxText(ReplacePlaceholder(Text(LangKey::info_user_added), QStringLiteral("[TEXT]"), userName)));
    return true;
}

void TMainUsers::ShowWebProfile(int32_t uid) { m_parts.webProfile(uid); }

// ---- The user menu -------------------------------------------------------------------

void TMainUsers::PopupUserMenu(const QPoint &globalPos) { UserMenu->popup(globalPos); }

// Called when a session ends, so nothing from the menu can act on the next session.
void TMainUsers::EndSession()
{
    // The menu belongs to the main window, which stays; its user was a search result of
    // the session that ended, and an item picked now would act on the next one.
    UserMenu->hide();
    // The reset contact fails the UID checks of the item handlers if one is still triggered.
    m_popupContact = Contact();
}

void TMainUsers::UserMenuPopup()
{
    const TObjContactList *contacts = m_parts.contacts();
    if (!contacts)
        return;
    const Contact &user = m_popupContact;
    // Any status above kOffline counts as online.
    const bool online = user.Status > PresenceValue::kOffline;
    const bool blocked = contacts->IsBlocked(user.UID);
    usr_SendMess->setText(ReplacePlaceholder(Text(LangKey::cap_pop_send_im), QStringLiteral("[TEXT]"), user.Username));
    usr_PhoneCall->setText(ReplacePlaceholder(Text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), user.Username));
    // Chats come with the chat window; until it is there the item cannot be used.
    usr_SendMess->setEnabled(online && static_cast<bool>(OpenChatWith));
    usr_addbuddy->setEnabled(!contacts->IsContact(user.UID));
    // A call needs both an idle phone and an online user.
    usr_PhoneCall->setEnabled(m_parts.phoneIdle() && online);
    usr_block->setVisible(!blocked);
    usr_unblock->setVisible(blocked);
}

void TMainUsers::usr_SendMessClick()
{
    // Checked again here, since the item can be triggered without the menu having just opened.
    if (OpenChatWith && m_popupContact.UID >= 0)
        OpenChatWith(m_popupContact);
}

void TMainUsers::usr_PhoneCallClick()
{
    // Event 37 starts the call, as any call to a user does.
    if (!m_parts.comm || m_popupContact.UID < 0)
        return;
    const Contact &user = m_popupContact;
    // Posts the internal call event with the user's details, the name converted to ANSI.
    m_parts.comm->InternalEvent().PostCallUser(user.UID, user.Age, QStringToAnsi(user.Username), user.Status,
                                               user.Gender);
}

void TMainUsers::pop_blockClick(int tag)
{
    // The user menu's Tags, with the contact it was opened for; the contact tree's pop-up
    // (Tags 0 and 1) is the contacts page's.
    TObjContactList *contacts = m_parts.contacts();
    // Nothing happens without a contact list or for a reset contact.
    if (!contacts || m_popupContact.UID < 0)
        return;
    if (tag == kUserMenuBlockTag)
        contacts->BlockUser(m_popupContact.UID, m_popupContact.Username);
    else if (tag == kUserMenuUnblockTag)
        contacts->UnblockUser(m_popupContact.UID);
    // The phone page's call buttons are updated once the block state has changed.
    m_parts.phone.UpdateCallButtons();
}

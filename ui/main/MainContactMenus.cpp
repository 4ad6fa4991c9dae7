// The contact sub-menus "Send Instant Message to..." and "Make Phone Call to..." of the
// main menu and the tray menu, the overview's online-contacts link and the large status
// icons of the contact tree; see Main.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "ui/main/ContactTree.h"
#include "ui/widgets/MainIcons.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace {

// The object name of the item a contact sub-menu shows while no contact is online.
constexpr const char *kContactMenuPlaceholder = "fld_na";

} // namespace

// Each menu gets its own connection, and the loop copies menu and handler into that menu's lambda.
void TMainForm::WireContactMenus()
{
    // Each sub-menu is filled afresh as it opens, so it never offers a contact who left,
    // and only then: a presence change costs the menus nothing.
    const std::pair<QMenu *, void (TMainForm::*)(int32_t)> menus[] = {
        {mnu_im, &TMainForm::ChatWithContactFromMenu},
        {tray_im, &TMainForm::ChatWithContactFromMenu},
        {mnu_call, &TMainForm::CallContactFromMenu},
        {tray_phonecall, &TMainForm::CallContactFromMenu},
    };
    for (const auto &entry : menus) {
        QMenu *menu = entry.first;
        void (TMainForm::*handler)(int32_t) = entry.second;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, handler] { BuildContactMenu(menu, handler); });
    }
    // Built once now as well, so each menu already holds its placeholder before it first opens.
    BuildContactMenus();


    mnu_largeBuddyIcons->setEnabled(true);
    // toggled drives the tree on any check change, including setChecked from code. triggered fires
    // only when the user picks the item, so only the user's choice is saved to the settings.
    connect(mnu_largeBuddyIcons, &QAction::toggled, Buddies, &TContactTree::SetLargeIcons);
    connect(mnu_largeBuddyIcons, &QAction::triggered, this, [this](bool on) { m_persistent->SetLargeIcons(on); });
}

void TMainForm::BuildContactMenus()
{
    BuildContactMenu(mnu_im, &TMainForm::ChatWithContactFromMenu);
    BuildContactMenu(tray_im, &TMainForm::ChatWithContactFromMenu);
    BuildContactMenu(mnu_call, &TMainForm::CallContactFromMenu);
    BuildContactMenu(tray_phonecall, &TMainForm::CallContactFromMenu);
}

void TMainForm::RetitleContactMenus()
{
    // Only the placeholder needs a new text; contact names are not translated. A menu that was
    // never built has no placeholder and is skipped.
    for (QMenu *menu : {mnu_im, tray_im, mnu_call, tray_phonecall})
        if (QAction *placeholder = menu->findChild<QAction *>(QLatin1String(kContactMenuPlaceholder)))
            placeholder->setText(Text(LangKey::fld_na));
}

void TMainForm::BuildContactMenu(QMenu *menu, void (TMainForm::*handler)(int32_t))
{
    // The placeholder is found by object name and reused; it is made only the first time.
    QAction *placeholder = menu->findChild<QAction *>(QLatin1String(kContactMenuPlaceholder));
    if (!placeholder) {
        placeholder = menu->addAction(QString());
        placeholder->setObjectName(QLatin1String(kContactMenuPlaceholder));
        placeholder->setEnabled(false);
    }
    placeholder->setText(Text(LangKey::fld_na));
    placeholder->setVisible(true);
    // actions() returns a copy, so removing items during the loop is allowed. deleteLater defers
    // each deletion to the event loop.
    for (QAction *item : menu->actions())
        if (item != placeholder) {
            menu->removeAction(item);
            item->deleteLater();
        }

    const TObjContactList *contacts = ContactList();
    // Without a contact list the loop runs zero times and only the placeholder remains.
    for (int index = 0; contacts && index < contacts->Count(); ++index) {
        const Contact &contact = contacts->ContactAt(index);
        if (contact.Status == PresenceValue::kOffline)
            continue;
        QAction *item = menu->addAction(
            ContactPictureIcon(TObjContactList::StatusImageIndex(contact.Status, contact.Gender)), contact.Username);
        const int32_t uid = contact.UID;
        item->setData(uid);
        // Only the UID is captured. The handlers look the contact up again, since the list may
        // change before the item is chosen.
        connect(item, &QAction::triggered, this, [this, handler, uid] { (this->*handler)(uid); });
    }
    // For example, if all three contacts are offline, the menu holds just the placeholder (size 1)
    // and shows it. With one contact online the size is 2 and it hides.
    placeholder->setVisible(menu->actions().size() == 1);
}

void TMainForm::ChatWithContactFromMenu(int32_t uid)
{
    const TObjContactList *contacts = ContactList();
    if (const Contact *contact = contacts ? contacts->FindContact(uid) : nullptr)
        ShowChatWin(*contact, {}, false);
}

void TMainForm::CallContactFromMenu(int32_t uid)
{
    const TObjContactList *contacts = ContactList();
    const Contact *contact = contacts ? contacts->FindContact(uid) : nullptr;
    // While the phone is not idle, the choice is silently ignored.
    if (contact && IsPhoneIdle())
        CallContact(contact->UID, contact->Username);
}

void TMainForm::fr_ol_lblAnchorClick()
{
    // The tab is switched first, even when there is no contact list.
    PageParent->setCurrentWidget(Tab2);
    TObjContactList *contacts = ContactList();
    if (!contacts)
        return;
    // Only the first group with Tag -1 that is marked Online is expanded; if none matches, only
    // the tab changes.
    for (int group = 0; group < contacts->rowCount(); ++group) {
        const ContactGroup &info = contacts->Group(group);
        if (info.Tag == -1 && info.Online) {
            Buddies->expand(contacts->GroupIndex(group));
            return;
        }
    }
}

// The main window's side of the contacts page (ui/pages/ContactsPage.h) and of the contact
// sub-menus (ui/pages/ContactMenus.h): the "Contacts" menu's options for the tree, the
// sub-menus of the "Contacts", "Phone" and tray menus, and the overview's online-contacts
// link; see Main.h.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/ContactMenus.h"
#include "ui/pages/ContactsPage.h"
#include "ui/widgets/ContactTree.h"

#include <QAction>
#include <QMenu>

void TMainForm::WireContacts()
{
    TContactTree &tree = m_pages.contactsPage->Tree();
    m_menus.mnu_clr_unames->setEnabled(true);
    connect(m_menus.mnu_clr_unames, &QAction::toggled, &tree, &TContactTree::SetColorNames);
    connect(m_menus.mnu_clr_unames, &QAction::triggered, this, [this](bool on) { m_persistent->SetClrUnames(on); });
    m_menus.mnu_largeBuddyIcons->setEnabled(true);
    connect(m_menus.mnu_largeBuddyIcons, &QAction::toggled, &tree, &TContactTree::SetLargeIcons);
    connect(m_menus.mnu_largeBuddyIcons, &QAction::triggered, this,
            [this](bool on) { m_persistent->SetLargeIcons(on); });

    TMainContactsRole &contacts = m_pageRoles->contacts;
    m_pages.contactMenus = new TContactMenus(m_lang,
                                             {[this] { return static_cast<const TObjContactList *>(ContactList()); },
                                              [&contacts](const Contact &contact) { contacts.ContactsChat(contact); },
                                              [&contacts](int32_t uid) { contacts.ContactsCall(uid); }},
                                             this);
    m_pages.contactMenus->AddChatMenu(*m_menus.mnu_im);
    m_pages.contactMenus->AddChatMenu(*m_menus.tray_im);
    m_pages.contactMenus->AddCallMenu(*m_menus.mnu_call);
    m_pages.contactMenus->AddCallMenu(*m_menus.tray_phonecall);
}

void TMainForm::fr_ol_lblAnchorClick()
{
    m_tabs->ShowContacts();
    m_pages.contactsPage->ShowOnlineGroup();
}

// The main window's menus; see MainMenus.h.
#include "ui/main/MainMenus.h"

#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// The action is parented to the menu and appended after its existing items.
QAction *addAction(QMenu *menu, const char *name)
{
    auto *action = named(new QAction(menu), name);
    menu->addAction(action);
    return action;
}

// The sub-menu is a child of parent and appears at parent's current end.
QMenu *addMenu(QMenu *parent, const char *name)
{
    auto *menu = named(new QMenu(parent), name);
    parent->addMenu(menu);
    return menu;
}

// A top-level menu is parented to the window and appended to its menu bar, left to right in call
// order.
QMenu *barMenu(QMainWindow &window, const char *name)
{
    auto *menu = named(new QMenu(&window), name);
    window.menuBar()->addMenu(menu);
    return menu;
}

} // namespace

// The order of the calls is the order of the items on screen; captions and handlers are added
// later, by name.
void TMainMenus::Build(QMainWindow &window)
{
    mnu_start = barMenu(window, "mnu_start");
    mnu_status = addMenu(mnu_start, "mnu_status");
    const char *statusNames[] = {"pop_ol_0", "pop_ol_1", "pop_ol_2", "pop_ol_3", "pop_ol_4"};
    // The loop order puts status 0 last in the menu while pop_ol stays indexed by value: pop_ol[0]
    // is named "pop_ol_0" and is the fifth item.
    for (int status : {1, 2, 3, 4, 0}) {
        pop_ol[status] = addAction(mnu_status, statusNames[status]);
        // The status value is also kept as the item's data, which CopyStatusItems passes on to the
        // copies.
        pop_ol[status]->setData(status);
        pop_ol[status]->setCheckable(true);
        pop_ol[status]->setIcon(StatusIcon(status));
    }
    mnu_zelvotoday = addAction(mnu_start, "mnu_zelvotoday");
    mnu_zelvotoday->setVisible(false);
    // No pointer is kept for these items; the pieces that own them find them by name.
    for (const char *name : {"mnu_prepaid", "mnu_refreshAccount", "mnu_profile", "mnu_vminbox"})
        addAction(mnu_start, name);
    mnu_settings = addMenu(mnu_start, "mnu_settings");
    for (const char *name :
         {"mnu_preferences", "mnu_origin", "mnu_voicemail", "mnu_editprofile", "mnu_cpass", "mnu_aud_opt"})
        addAction(mnu_settings, name);
    mnu_start->addSeparator();
    QMenu *language = addMenu(mnu_start, "mnu_language");
    // Both are checkable; WireMenus connects them to SetLanguage with the numbers 1 and 2.
    mnu_lang1 = addAction(language, "mnu_lang1");
    mnu_lang2 = addAction(language, "mnu_lang2");
    mnu_lang1->setCheckable(true);
    mnu_lang2->setCheckable(true);
    mnu_updates = addAction(mnu_start, "mnu_updates");
    mnu_start->addSeparator();
    QMenu *closeMenu = addMenu(mnu_start, "mnu_closemenu");
    mnu_close = addAction(closeMenu, "mnu_close");
    mnu_switchuser = addAction(closeMenu, "mnu_switchuser");
    mnu_quit = addAction(closeMenu, "mnu_quit");
    // The platform's standard quit key sequence.
    mnu_quit->setShortcut(QKeySequence::Quit);
    // Made but hidden, so that a lookup by its name still finds it.
    addAction(mnu_start, "LoadSkin1")->setVisible(false);

    mnu_contacts = barMenu(window, "mnu_contacts");
    addAction(mnu_contacts, "mnu_adduser")->setIcon(GlyphIcon(TGlyph::AddUser));
    addAction(mnu_contacts, "mnu_find")->setIcon(GlyphIcon(TGlyph::Search));
    addAction(mnu_contacts, "mnu_blocked");
    addAction(mnu_contacts, "mnu_pending");
    mnu_contacts->addSeparator();
    mnu_im = addMenu(mnu_contacts, "mnu_im");
    mnu_contacts->addSeparator();
    addAction(mnu_contacts, "mnu_pb_add");
    addAction(mnu_contacts, "AddphonebookentryfromVCard1")->setVisible(false);
    mnu_contacts->addSeparator();
    mnu_clr_unames = addAction(mnu_contacts, "mnu_clr_unames");
    mnu_largeBuddyIcons = addAction(mnu_contacts, "mnu_largeBuddyIcons");

    mnu_phone = barMenu(window, "mnu_phone");
    mnu_call = addMenu(mnu_phone, "mnu_call");
    addAction(mnu_phone, "mnu_sms");
    addAction(mnu_phone, "mnu_cforward");
    addAction(mnu_phone, "mnu_phonelog")->setIcon(GlyphIcon(TGlyph::PhoneLog));
    addAction(mnu_phone, "mnu_clearhist");
    mnu_phone->addSeparator();
    addAction(mnu_phone, "mnu_mute")->setCheckable(true);
    // The silent item's checked state is what TMainMenuCommands stores as the silent setting.
    addAction(mnu_phone, "mnu_silent")->setCheckable(true);
    mnu_phone->addSeparator();
    addAction(mnu_phone, "mnu_phncall");
    addAction(mnu_phone, "mnu_phnhangup");
    addAction(mnu_phone, "mnu_phnignore");
    mnu_phone->addSeparator();
    addAction(mnu_phone, "mnu_usbphone");

    mnu_tools = barMenu(window, "mnu_tools");
    mnu_dialpad = addAction(mnu_tools, "mnu_dialpad");
    mnu_dialpad->setCheckable(true);
    mnu_FileTransfers = addAction(mnu_tools, "mnu_FileTransfers");
    mnu_FileTransfers->setCheckable(true);
    QMenu *view = addMenu(mnu_tools, "mnu_view");
    mnu_toolbar = addAction(view, "mnu_toolbar");
    mnu_tabtext = addAction(view, "mnu_tabtext");
    mnu_statusbar = addAction(view, "mnu_statusbar");
    addAction(mnu_tools, "mnu_sync_pb")->setVisible(false);
    addAction(mnu_tools, "mnu_import_contacts");
    mnu_tools->addSeparator();
    addMenu(mnu_tools, "mnu_dev_play");
    addMenu(mnu_tools, "mnu_dev_rec");
    // The two contact-list toggles and the three view toggles become checkable in one pass;
    // WireMenus reads the view toggles' new state from triggered(bool).
    for (QAction *check : {mnu_clr_unames, mnu_largeBuddyIcons, mnu_toolbar, mnu_tabtext, mnu_statusbar})
        check->setCheckable(true);

    mnu_helpmenu = barMenu(window, "mnu_helpmenu");
    mnu_help = addAction(mnu_helpmenu, "mnu_help");
    mnu_help->setShortcut(QKeySequence::HelpContents);
    mnu_homepage = addAction(mnu_helpmenu, "mnu_homepage");
    mnu_help_forums = addAction(mnu_helpmenu, "mnu_help_forums");
    // This separator is hidden, like the support item after it.
    QAction *supportSeparator = mnu_helpmenu->addSeparator();
    supportSeparator->setVisible(false);
    addAction(mnu_helpmenu, "mnu_support")->setVisible(false);
    mnu_helpmenu->addSeparator();
    addAction(mnu_helpmenu, "mnu_about");

    // The tray menu is a child of the window but is not placed in the menu bar.
    TrayPop = named(new QMenu(&window), "TrayPop");
    tray_ol = addMenu(TrayPop, "tray_ol");
    tray_im = addMenu(TrayPop, "tray_im");
    tray_phonecall = addMenu(TrayPop, "tray_phonecall");
    tray_logout = addAction(TrayPop, "tray_logout");
    TrayPop->addSeparator();
    tray_pop_leave = addAction(TrayPop, "tray_pop_leave");
    tray_pop_open = addAction(TrayPop, "tray_pop_open");
    // Qt shows the default action in bold.
    TrayPop->setDefaultAction(tray_pop_open);
}

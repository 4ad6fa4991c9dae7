#pragma once
// TMainMenus: the main window's menu bar and tray menu, every item with its object name
// (the captions come with the window's language pass, the handlers with the pieces that
// own the commands, which find them by name). It keeps the menus and items the window
// itself wires or switches; the window owns what it builds.

#include <QString>

class QAction;
class QMainWindow;
class QMenu;

struct TMainMenus {
    // Builds the menu bar of window and the tray menu (a child of window).
    void Build(QMainWindow &window);

    QMenu *mnu_start = nullptr;
    QMenu *mnu_status = nullptr;
    QMenu *mnu_contacts = nullptr;
    QMenu *mnu_phone = nullptr;
    QMenu *mnu_tools = nullptr;
    QMenu *mnu_helpmenu = nullptr;
    QMenu *mnu_im = nullptr;
    QMenu *mnu_call = nullptr;
    QMenu *mnu_settings = nullptr;
    QAction *mnu_zelvotoday = nullptr;
    QAction *mnu_lang1 = nullptr;
    QAction *mnu_lang2 = nullptr;
    QAction *mnu_updates = nullptr;
    QAction *mnu_close = nullptr;
    QAction *mnu_switchuser = nullptr;
    QAction *mnu_quit = nullptr;
    QAction *mnu_clr_unames = nullptr;
    QAction *mnu_tabtext = nullptr;
    QAction *mnu_toolbar = nullptr;
    QAction *mnu_statusbar = nullptr;
    QAction *mnu_largeBuddyIcons = nullptr;
    QAction *mnu_dialpad = nullptr;
    QAction *mnu_FileTransfers = nullptr;
    QAction *mnu_help = nullptr;
    QAction *mnu_homepage = nullptr;
    QAction *mnu_help_forums = nullptr;
    // The own status items, at their status value.
    QAction *pop_ol[5] = {};
    QMenu *TrayPop = nullptr;
    QMenu *tray_ol = nullptr;
    QMenu *tray_im = nullptr;
    QMenu *tray_phonecall = nullptr;
    QAction *tray_logout = nullptr;
    QAction *tray_pop_leave = nullptr;
    QAction *tray_pop_open = nullptr;
};

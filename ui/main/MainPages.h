#pragma once
// TMainPages: the main window's bars and pages as it builds them (MainLayout.cpp), each
// page under its object name. The widgets are the window's children; this only keeps
// where they are for the window and its pieces to reach.

#include <vector>

class QLabel;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QWidget;
class TArtPanel;
class TContactMenus;
class TContactsPage;
class TLoginPage;
class TNewsPage;
class TOverviewPage;
class TOwnStatusPanel;
class TPhonePage;
class TPhonebookPage;

struct TMainPages {
    QToolBar *toolbar_main = nullptr;
    TOwnStatusPanel *ownStatus = nullptr; // pnl_MyZelvo
    QTabWidget *PageParent = nullptr;
    TLoginPage *loginPage = nullptr; // TabLogin
    QWidget *Tab1 = nullptr;
    QWidget *Tab2 = nullptr;
    QWidget *Tab3 = nullptr;
    TPhonebookPage *phonebookPage = nullptr; // Tab3, made on its first use
    QWidget *TabNews = nullptr;
    TNewsPage *newsPage = nullptr; // TabNews
    QWidget *tab_dialpad = nullptr;
    QWidget *tab_filetransfers = nullptr;
    TPhonePage *phonePage = nullptr; // TabPhone
    TArtPanel *pnl_tab1 = nullptr;
    TOverviewPage *overview = nullptr;
    TContactsPage *contactsPage = nullptr; // Tab2
    TContactMenus *contactMenus = nullptr;
    QStatusBar *Statusbar = nullptr;
    QLabel *imgUDP = nullptr;
    // The panels that show the branding's art.
    std::vector<TArtPanel *> artPanels;
};

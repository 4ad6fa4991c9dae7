// The main window's controls: the menus' handlers, tool bar, own-status panel's place, the page control and
// its pages, the bottom bars and the status bar, each with its object name. Pages and
// commands without a handler stay hidden or disabled.
#include "ui/main/Main.h"

#include "core/brand/LangMod.h"
#include "ui/main/MainCallRoles.h"
#include "ui/main/MainPageRoles.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/LoginPage.h"
#include "ui/pages/NewsPage.h"
#include "ui/pages/OwnStatusPanel.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/ZelvoAdPanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QWidget *makePage(const char *name)
{
    auto *page = named(new QWidget, name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

} // namespace

void TMainForm::WireMenus()
{
    m_menus.Build(*this);
    for (auto [action, number] : {std::pair{m_menus.mnu_lang1, 1}, std::pair{m_menus.mnu_lang2, 2}})
        connect(action, &QAction::triggered, this, [this, number = number] { SetLanguage(number); });
    connect(m_menus.mnu_updates, &QAction::triggered, this, &TMainForm::StartUpdateProgram);
    connect(m_menus.mnu_close, &QAction::triggered, this, [this] { close(); });
    connect(m_menus.mnu_switchuser, &QAction::triggered, this, &TMainForm::mnu_switchuserClick);
    connect(m_menus.mnu_quit, &QAction::triggered, this, &TMainForm::tray_pop_leaveClick);
    connect(m_menus.tray_pop_leave, &QAction::triggered, this, &TMainForm::tray_pop_leaveClick);
    connect(m_menus.tray_pop_open, &QAction::triggered, this, &TMainForm::tray_pop_openClick);
    // The view options store their new value at once.
    connect(m_menus.mnu_toolbar, &QAction::triggered, this, [this](bool on) {
        m_pages.toolbar_main->setVisible(on);
        m_persistent->SetToolbar(on);
    });
    connect(m_menus.mnu_statusbar, &QAction::triggered, this, [this](bool on) {
        m_pages.Statusbar->setVisible(on);
        m_persistent->SetStatusBar(on);
    });
    connect(m_menus.mnu_tabtext, &QAction::triggered, this, [this](bool on) {
        m_tabs->SetTabCaptions(on);
        m_persistent->SetCapOnTab(on);
    });
    connect(m_menus.mnu_help, &QAction::triggered, this, [this] { OpenWebLink(m_helpLink); });
    // The same address as the about box's: the branding's, the login's, else the service's.
    connect(m_menus.mnu_homepage, &QAction::triggered, this, [this] { OpenWebLink(WebBaseAddress()); });
    connect(m_menus.mnu_help_forums, &QAction::triggered, this,
            [this] { OpenWebLink(m_linkForum.isEmpty() ? QString::fromLatin1(kServiceForumPage) : m_linkForum); });
}

void TMainForm::BuildToolBar()
{
    m_pages.toolbar_main = named(new QToolBar(this), "toolbar_main");
    m_pages.toolbar_main->setMovable(false);
    m_pages.toolbar_main->setFloatable(false);
    m_pages.toolbar_main->setIconSize(QSize(20, 20));
    m_pages.toolbar_main->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pages.toolbar_main->toggleViewAction()->setVisible(false);
    const std::pair<const char *, TGlyph> buttons[] = {{"tb_find", TGlyph::Search},
                                                       {"tb_adduser", TGlyph::AddUser},
                                                       {"tb_phonelog", TGlyph::PhoneLog},
                                                       {"tb_dialpad", TGlyph::Dialpad}};
    for (const auto &[name, glyph] : buttons) {
        QAction *action = named(new QAction(GlyphIcon(glyph), QString(), m_pages.toolbar_main), name);
        m_pages.toolbar_main->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_pages.toolbar_main);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TMainForm::BuildPages()
{
    auto *central = named(new QWidget(this), "pnl_central");
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The own-status panel above the pages.
    m_pages.ownStatus = new TOwnStatusPanel(m_lang, central);
    layout->addWidget(m_pages.ownStatus);

    m_pages.PageParent = named(new QTabWidget(central), "PageParent");
    m_pages.PageParent->setDocumentMode(true);
    // Tabs show their whole captions; those the window's width has no room for are
    // reached with the bar's scroll buttons, so a new tab never widens the window.
    m_pages.PageParent->setUsesScrollButtons(true);
    m_pages.PageParent->setElideMode(Qt::ElideNone);
    m_pages.PageParent->tabBar()->setExpanding(false);
    layout->addWidget(m_pages.PageParent, 1);

    // The phone page makes the dial pad's page and the dial bar, placed below.
    m_phoneHost = std::make_unique<TMainPhoneHost>(
        TMainPhoneHost::Parts{*this, *m_prompt, m_comm, *m_pages.ownStatus, m_tabs, m_account, m_settingsDialogs,
                              m_devices, m_calls, [this] { return m_appName; }, [this] { return DefaultPicture(); },
                              [this] { BringMainToFront(); }, [this] { return SessionWindow(); }});
    m_pages.phonePage = named(new TPhonePage(m_lang, *m_prompt, *m_persistent, *m_phoneHost), "TabPhone");
    m_pages.loginPage = new TLoginPage(m_lang);
    m_pages.PageParent->addTab(m_pages.loginPage, GlyphIcon(TGlyph::Login), QString());
    BuildOverviewPage();
    BuildContentPages();
    BuildPhonePage();

    setCentralWidget(central);
    BuildBottomBars();
}

void TMainForm::BuildOverviewPage()
{
    // The overview's lines need more height than a window of the default size has left
    // under the ad strip of a branding that shows one: the page scrolls then.
    m_pages.Tab1 = named(new QWidget, "Tab1");
    m_pages.pnl_tab1 = MakeScrolledPagePanel(m_pages.Tab1, "OverviewScroller", "pnl_tab1");
    auto *layout = new QVBoxLayout(m_pages.pnl_tab1);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages.overview = new TOverviewPage(m_lang, m_scheduler, m_pageRoles->overview, m_pageRoles->overview, *m_alerts,
                                         m_pages.pnl_tab1);
    layout->addWidget(m_pages.overview);
    connect(m_pages.overview, &TOverviewPage::tabIconLit, this, [this](bool lit) {
        m_pages.PageParent->setTabIcon(m_pages.PageParent->indexOf(m_pages.Tab1),
                                       lit ? StatusIcon(2) : GlyphIcon(TGlyph::Overview));
    });
    m_pages.PageParent->addTab(m_pages.Tab1, GlyphIcon(TGlyph::Overview), QString());
}

void TMainForm::BuildContentPages()
{
    m_pages.Tab2 = m_pages.contactsPage =
        named(new TContactsPage(m_pageRoles->contacts, m_lang, *m_persistent), "Tab2");
    m_pages.PageParent->addTab(m_pages.Tab2, GlyphIcon(TGlyph::Contacts), QString());

    // The phonebook page itself is made when the tab is first shown or a login binds it.
    m_pages.Tab3 = makePage("Tab3");
    m_pages.PageParent->addTab(m_pages.Tab3, GlyphIcon(TGlyph::Phonebook), QString());

    m_pages.TabNews = m_pages.newsPage =
        named(new TNewsPage(m_scheduler, m_lang, *m_persistent,
                            {m_options.rssMinuteMs, m_options.adMinuteMs,
                             m_options.adUrl.empty() ? std::string(kAdUrl) : m_options.adUrl}),
              "TabNews");
    m_pages.PageParent->addTab(m_pages.TabNews, GlyphIcon(TGlyph::News), QString());

    m_pages.tab_dialpad = &m_pages.phonePage->DialPad();
    m_pages.PageParent->addTab(m_pages.tab_dialpad, GlyphIcon(TGlyph::Dialpad), QString());

    // The transfers' view comes with the connection's transfers (InitComObj).
    m_pages.tab_filetransfers = makePage("tab_filetransfers");
    m_pages.PageParent->addTab(m_pages.tab_filetransfers, GlyphIcon(TGlyph::FileTransfers), QString());
}

TPhonebookPage &TMainForm::PhonebookPage()
{
    if (!m_pages.phonebookPage) {
        m_pages.phonebookPage =
            named(new TPhonebookPage(m_pageRoles->phonebook, m_lang, *m_persistent, m_pages.Tab3), "pnl_phonebook");
        m_pages.phonebookPage->AddAction().setIcon(GlyphIcon(TGlyph::AddUser));
        m_pages.phonebookPage->PrintAction().setIcon(GlyphIcon(TGlyph::Phonebook));
        // The page comes late to the language pass the rest of the window had.
        ApplyFormTexts(m_pages.phonebookPage, m_lang.ActiveLanguage());
        m_pages.Tab3->layout()->addWidget(m_pages.phonebookPage);
        m_pages.phonebookPage->show();
    }
    return *m_pages.phonebookPage;
}

void TMainForm::BuildPhonePage() { m_pages.PageParent->addTab(m_pages.phonePage, GlyphIcon(TGlyph::Phone), QString()); }

void TMainForm::BuildBottomBars()
{
    auto *central = centralWidget();
    auto *layout = static_cast<QVBoxLayout *>(central->layout());

    layout->addWidget(&m_pages.phonePage->DialBar());

    layout->addWidget(m_pages.newsPage->MakeAdPanel(central));

    m_pages.Statusbar = named(new QStatusBar(this), "Statusbar");
    m_pages.Statusbar->setSizeGripEnabled(true);
    m_pages.Statusbar->addWidget(&m_pages.phonePage->SearchLine(), 1);
    auto *udpText = named(new QLabel(m_pages.Statusbar), "StatusPan_1");
    m_pages.imgUDP = named(new QLabel(m_pages.Statusbar), "imgUDP");
    m_pages.imgUDP->setFixedSize(16, 16);
    m_pages.Statusbar->addPermanentWidget(udpText);
    m_pages.Statusbar->addPermanentWidget(m_pages.imgUDP);
    setStatusBar(m_pages.Statusbar);
}

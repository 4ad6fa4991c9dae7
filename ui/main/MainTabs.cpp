// The main window's page control; see MainTabs.h.
#include "ui/main/MainTabs.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/settings/ObjPersistent.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainPages.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/LoginPage.h"
#include "ui/pages/NewsPage.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/PhonePage.h"
#include "ui/pages/PhonebookPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <string_view>
#include <utility>

TMainTabs::TMainTabs(Parts parts) : m_parts(std::move(parts))
{
    TMainPages &pages = m_parts.pages;
    connect(pages.PageParent, &QTabWidget::currentChanged, this, &TMainTabs::PageParentChange);
    connect(pages.phonePage, &TPhonePage::viewOpened, this, &TMainTabs::OpenPhoneTab);
    connect(pages.phonePage, &TPhonePage::viewClosed, this, &TMainTabs::ClosePhoneTab);
    connect(pages.phonePage, &TPhonePage::captionShown, this, &TMainTabs::SetPhoneTabCaption);
    connect(pages.phonePage, &TPhonePage::arrowShown, this, &TMainTabs::SetPhoneTabIcon);
    for (QAction *toggle :
         {m_parts.menus.mnu_dialpad, pages.toolbar_main->findChild<QAction *>(QStringLiteral("tb_dialpad"))}) {
        if (!toggle)
            continue;
        connect(toggle, &QAction::triggered, this, &TMainTabs::btn_dialpadClick);
        toggle->setEnabled(true);
    }
    connect(m_parts.menus.mnu_tools, &QMenu::aboutToShow, this, &TMainTabs::CheckToolItems);
}

void TMainTabs::CheckToolItems()
{
    const QTabWidget &tabs = *m_parts.pages.PageParent;
    m_parts.menus.mnu_dialpad->setChecked(tabs.isTabVisible(tabs.indexOf(m_parts.pages.tab_dialpad)));
    m_parts.menus.mnu_FileTransfers->setChecked(tabs.isTabVisible(tabs.indexOf(m_parts.pages.tab_filetransfers)));
}

void TMainTabs::SetPageVisible(QWidget *page, bool visible)
{
    QTabWidget &tabs = *m_parts.pages.PageParent;
    tabs.setTabVisible(tabs.indexOf(page), visible);
    // The bar scrolls to the tab in front when that changes, but hiding the last tab sends
    // it back to its start, the tab in front out of sight; laid out again as for a new
    // size, it scrolls to the tab in front once more.
    QTabBar *bar = tabs.tabBar();
    QResizeEvent relayout(bar->size(), bar->size());
    QCoreApplication::sendEvent(bar, &relayout);
}

void TMainTabs::ShowContacts() { m_parts.pages.PageParent->setCurrentWidget(m_parts.pages.Tab2); }

void TMainTabs::ShowOfflineView()
{
    TMainPages &pages = m_parts.pages;
    QTabWidget &tabs = *pages.PageParent;
    for (int i = 0; i < tabs.count(); ++i)
        tabs.setTabVisible(i, tabs.widget(i) == pages.loginPage);
    tabs.setCurrentWidget(pages.loginPage);
    tabs.tabBar()->hide();
}

void TMainTabs::ShowOnlineView()
{
    TMainPages &pages = m_parts.pages;
    pages.PageParent->setCurrentWidget(pages.Tab1);
    SetPageVisible(pages.Tab1, true);
    SetPageVisible(pages.loginPage, false);
    SetPageVisible(pages.phonePage, false);
    SetPageVisible(pages.Tab2, true);
    SetPageVisible(pages.Tab3, true);
    SetPageVisible(pages.tab_dialpad, m_parts.settings.GetDialPad());
    m_returnPage = pages.PageParent->indexOf(pages.Tab1);
    pages.PageParent->tabBar()->show();
    // The overview came to the front before the dial pad's page was shown or not.
    CheckToolItems();
}

void TMainTabs::SetTabCaptions(bool on)
{
    TMainPages &pages = m_parts.pages;
    QTabWidget &tabs = *pages.PageParent;
    const auto text = [this](std::string_view key) { return m_parts.lang.GetText(key); };
    tabs.setTabText(tabs.indexOf(pages.loginPage), text(LangKey::TabLogin));
    // While a call shows, the phone tab is named after its party.
    const int phone = tabs.indexOf(pages.phonePage);
    if (!tabs.isTabVisible(phone))
        tabs.setTabText(phone, text(LangKey::TabPhone));
    const std::pair<QWidget *, std::string_view> captioned[] = {
        {pages.Tab1, LangKey::TabOverview},       {pages.Tab2, LangKey::TabContacts},
        {pages.Tab3, LangKey::TabPhonebook},      {pages.TabNews, LangKey::TabNews},
        {pages.tab_dialpad, LangKey::TabDialpad}, {pages.tab_filetransfers, LangKey::TabFileTransfers}};
    for (const auto &[page, key] : captioned) {
        const int index = tabs.indexOf(page);
        tabs.setTabText(index, on ? text(key) : QString());
        tabs.setTabToolTip(index, text(key));
    }
}

void TMainTabs::btn_dialpadClick()
{
    TMainPages &pages = m_parts.pages;
    const int index = pages.PageParent->indexOf(pages.tab_dialpad);
    const bool shown = !pages.PageParent->isTabVisible(index);
    if (shown) {
        SetPageVisible(pages.tab_dialpad, true);
        pages.PageParent->setCurrentIndex(index);
    } else {
        HideGivingBack(pages.tab_dialpad, m_returnPage > 0);
    }
    m_parts.menus.mnu_dialpad->setChecked(shown);
    m_parts.settings.SetDialPad(shown);
}

bool TMainTabs::OverviewInView() const
{
    return m_parts.pages.PageParent->currentWidget() == m_parts.pages.Tab1 || m_returnPage <= 0;
}

void TMainTabs::OpenPhoneTab(const QString &caption)
{
    TMainPages &pages = m_parts.pages;
    pages.PageParent->setTabText(pages.PageParent->indexOf(pages.phonePage), caption);
    m_returnPage = pages.PageParent->currentIndex();
    SetPageVisible(pages.phonePage, true);
    pages.PageParent->setCurrentWidget(pages.phonePage);
}

void TMainTabs::SetPhoneTabCaption(const QString &caption)
{
    QTabWidget &tabs = *m_parts.pages.PageParent;
    const int phone = tabs.indexOf(m_parts.pages.phonePage);
    if (tabs.isTabVisible(phone))
        tabs.setTabText(phone, caption);
}

void TMainTabs::SetPhoneTabIcon(const QIcon &icon)
{
    m_parts.pages.PageParent->setTabIcon(m_parts.pages.PageParent->indexOf(m_parts.pages.phonePage), icon);
}

void TMainTabs::ClosePhoneTab()
{
    HideGivingBack(m_parts.pages.phonePage, true);
    // The party's name goes with its call.
    QTabWidget &tabs = *m_parts.pages.PageParent;
    tabs.setTabText(tabs.indexOf(m_parts.pages.phonePage), m_parts.lang.GetText(LangKey::TabPhone));
}

void TMainTabs::HideGivingBack(QWidget *page, bool giveBack)
{
    // The page to return to comes to the front before the page goes: hiding the tab in
    // front would make its neighbour current, which would then count as the page to
    // return to.
    QTabWidget &tabs = *m_parts.pages.PageParent;
    if (giveBack && tabs.currentIndex() != m_returnPage)
        tabs.setCurrentIndex(m_returnPage);
    SetPageVisible(page, false);
}

void TMainTabs::PageParentChange()
{
    TMainPages &pages = m_parts.pages;
    QWidget *page = pages.PageParent->currentWidget();
    if (page == pages.Tab2)
        pages.contactsPage->PageShown();
    else if (page == pages.Tab3)
        m_parts.phonebookPage().PageShown();
    else if (page == pages.TabNews)
        pages.newsPage->ApplyTopicHeight();
    // The content pages are where the phone tab and the dial pad lead back to.
    if (page == pages.Tab1 || page == pages.Tab2 || page == pages.Tab3 || page == pages.TabNews)
        m_returnPage = pages.PageParent->currentIndex();
    // Looking at the overview is what its blink asks for.
    if (page == pages.Tab1)
        pages.overview->SetBlink(false);
    CheckToolItems();
}

// The main window's side of the news tab (ui/pages/NewsPage.h): the page becomes usable
// (its controls, made on first use, get their captions then), takes the login's store
// and the channels of the login's feature list (the server's later ones, event 603, it
// takes from the session's router itself). See Main.h.
#include "ui/main/Main.h"

#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjFeatures.h"
#include "ui/main/ClientSession.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/NewsPage.h"
#include "ui/widgets/UnreadableFileNotice.h"

void TMainForm::BuildNews()
{
    // The page's controls are made on first use, after the window's language pass.
    connect(m_pages.newsPage, &TNewsPage::widgetsMade, this,
            [this] { ApplyFormTexts(m_pages.newsPage, m_lang.ActiveLanguage()); });
    m_pages.TabNews->setEnabled(true);
    m_pages.newsPage->ResetCommands();
}

void TMainForm::NewsLoggedIn()
{
    // A store that could not be read would show as no feeds and say nothing.
    if (const std::optional<platform::UnreadableFile> unreadable = m_pages.newsPage->OpenStore())
        ShowUnreadableFile(*m_prompt, this, m_lang, m_appName, *unreadable);
    const TObjFeatures *features = m_comm ? m_comm->Features() : nullptr;
    const bool useRss = features && features->UseRss();
    // The server's channels come with the login's news only.
    if (m_session)
        m_pages.newsPage->Follow(m_session->Events(), useRss);
    if (!useRss)
        return;
    m_tabs->SetPageVisible(m_pages.TabNews, true);
    for (const std::string &url : features->RssUrls())
        m_pages.newsPage->AddChannel(url, true);
}

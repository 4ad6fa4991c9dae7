#pragma once
// TNewsPage: the news tab. Its tool bar adds, refreshes and removes channels; below it a
// splitter holds the RSS tree and, once a topic was chosen, the topic view, whose height
// is kept in the settings. It owns the RSS engine, whose store is the login's, and it
// makes the ad panel that the branding switches on (the window places that panel).
//
// The engine and the ad panel live from the start; the tool bar, the tree and the
// splitter are made when the page is first shown or first needed: before the engine can
// take a channel (from the caller, the store or the tool bar), so the tree sees every one.
// During a session it takes the server's news channels (event 603) from the session's
// router, where the login's features have news.
//
// Needs: the scheduler, the language module and the settings slice outlive it. Main
// thread only.

#include "core/protocol/EventRouter.h"
#include "platform/FileIo.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NewsSettings;
class QAction;
class QSplitter;
class Scheduler;
class TLangMod;
class TRssEngine;
class TRssTopicView;
class TRssTree;
class TZelvoAd;
struct TRssTopic;

class TNewsPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The length of a feed's ttl minute and of an ad minute (tests shorten them).
        int rssMinuteMs = 60000;
        int adMinuteMs = 60000;
        // The ad list's address when the branding names no server of its own.
        std::string adUrl;
    };

    TNewsPage(Scheduler &scheduler, TLangMod &lang, NewsSettings &settings, Options options, QWidget *parent = nullptr);
    ~TNewsPage() override;

    // Whoever takes the engine may add channels to it: the tree is made first.
    TRssEngine &RssEngine();
    TRssTree &Tree();
    // Null until a topic was chosen.
    TRssTopicView *TopicView() { return m_topicView; }
    // The tool bar, tree and splitter exist.
    bool WidgetsMade() const { return rssTree != nullptr; }

    // Add enabled, refresh and remove as the tree's selection allows (after a pass that
    // disabled every command of the window); nothing before the tool bar is made.
    void ResetCommands();
    // A login began: the news store is the login's own (the tree is made first when the
    // store holds channels). Gives the store when it could not be read, for the caller
    // to tell the user (see TRssEngine::SetFilename).
    std::optional<platform::UnreadableFile> OpenStore();
    // A channel of the feature list or of the server's news event.
    void AddChannel(const std::string &url, bool isStatic);
    // The session's news channels from now on, until that session ends; without news in
    // the login's features they are not taken.
    void Follow(EventRouter &events, bool useRss);
    // The "Add News Feed" command: asks for an address and adds it.
    void btn_rssAddClick();
    // Gives the topic view its stored height (when the page becomes the shown one).
    void ApplyTopicHeight();

    // The ad panel, made once, hidden until activated; the caller places it.
    TZelvoAd *MakeAdPanel(QWidget *parent);
    // Shows the panel and starts it for the customer; a server the branding names wins
    // over the built-in address.
    void ActivateAdPanel(int custId, const std::string &adServer);

signals:
    // The tool bar, tree and splitter were just made: they missed the window's passes
    // over its controls (captions).
    void widgetsMade();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void MakeWidgets();
    void rssTreeSelectionChange(bool anySelection, bool topLevelSelection, bool isStatic);
    void rssTreeItemSelect(const TRssTopic &topic);

    Scheduler &m_scheduler;
    TLangMod &m_lang;
    NewsSettings &m_settings;
    Options m_options;
    std::unique_ptr<TRssEngine> m_rssEngine;
    QAction *btn_rssAdd = nullptr;
    QAction *btn_rssRefresh = nullptr;
    QAction *btn_rssRemove = nullptr;
    QSplitter *splitter_rssTopicView = nullptr;
    TRssTree *rssTree = nullptr;
    TRssTopicView *m_topicView = nullptr;
    QPointer<TZelvoAd> m_adPanel;
    EventRouter::Route m_events;
};

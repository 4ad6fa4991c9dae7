// The news page built alone, with no window and no login: its controls wait for the first
// showing or the first channel (also one of the store); a channel added from a loopback
// feed fills the tree, the tool bar follows the selection, a chosen topic opens the
// topic view at the stored height and its page lands in the temporary folder; the ad
// panel is made once and shows only when activated.
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include "core/brand/LangMod.h"
#include "core/news/RssEngine.h"
#include "core/runtime/QtScheduler.h"
#include "core/settings/SettingsSlices.h"
#include "platform/FileIo.h"
#include "tests/support/Waits.h"
#include "ui/pages/NewsPage.h"
#include "ui/widgets/RssTopicView.h"
#include "ui/widgets/RssTree.h"
#include "ui/widgets/ZelvoAdPanel.h"

#include <QAction>
#include <QSplitter>
#include <QTest>

#include <string>

namespace {

class FakeNewsSettings final : public NewsSettings {
public:
    explicit FakeNewsSettings(std::string home) : m_home(std::move(home)) {}
    int32_t GetRssTopicHeight() const override { return topicHeight; }
    void SetRssTopicHeight(int32_t value) override { topicHeight = value; }
    std::string GetMiscFolder() const override { return m_home; }
    std::string GetTempFolder() const override { return m_home; }
    int32_t topicHeight = 120;

private:
    std::string m_home;
};

class NewsPageTest : public TempHomeTest {
protected:
    QAction *action(const char *name) { return page.findChild<QAction *>(QString::fromLatin1(name)); }

    QtScheduler scheduler;
    TLangMod lang;
    FakeNewsSettings settings{m_home.path()};
    TNewsPage page{scheduler, lang, settings, {}};
    LoopbackHttpServer feeds;
};

TEST_F(NewsPageTest, AChannelFillsTheTreeAndATopicOpensTheView)
{
    int made = 0;
    QObject::connect(&page, &TNewsPage::widgetsMade, [&] { ++made; });
    // No store yet: the controls still wait.
    page.OpenStore();
    EXPECT_FALSE(page.WidgetsMade());
    EXPECT_EQ(action("btn_rssAdd"), nullptr);

    feeds.serve("/news.xml", {.body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed</title>"
                                      "<item><title>First story</title><description>Told here.</description></item>"
                                      "</channel></rss>"});
    page.AddChannel(feeds.url("/news.xml"), false);
    ASSERT_TRUE(page.WidgetsMade());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(action("btn_rssAdd")->isEnabled());
    EXPECT_FALSE(action("btn_rssRefresh")->isEnabled());
    EXPECT_FALSE(action("btn_rssRemove")->isEnabled());
    EXPECT_EQ(page.RssEngine().Filename(), m_home.path() + "newsdatastore.dat");
    page.resize(300, 400);
    page.show();
    EXPECT_EQ(made, 1);
    TRssTree &tree = page.Tree();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree.topLevelItemCount() == 1 && tree.topLevelItem(0)->childCount() == 1; }, kEventWaitMs));
    // A channel of the user's own can be refreshed and removed.
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_TRUE(action("btn_rssRefresh")->isEnabled());
    EXPECT_TRUE(action("btn_rssRemove")->isEnabled());

    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    ASSERT_NE(page.TopicView(), nullptr);
    EXPECT_TRUE(page.TopicView()->toPlainText().contains(QStringLiteral("Told here.")));
    EXPECT_EQ(page.TopicView()->height(), 120);
    const std::string written = platform::readFile(m_home.path() + "rssTmp.tmp").value_or("");
    EXPECT_NE(written.find("First story"), std::string::npos);
    // Moving the splitter keeps the view's new height.
    auto *splitter = page.findChild<QSplitter *>(QStringLiteral("splitter_rssTopicView"));
    splitter->setSizes({200, 180});
    emit splitter->splitterMoved(200, 1);
    EXPECT_EQ(settings.topicHeight, page.TopicView()->height());
}

TEST_F(NewsPageTest, ShowingThePageOrAStoreWithChannelsMakesTheTree)
{
    // Shown first: the controls are there for its first paint.
    page.resize(300, 400);
    page.show();
    ASSERT_TRUE(page.WidgetsMade());
    EXPECT_TRUE(page.findChild<QSplitter *>(QStringLiteral("splitter_rssTopicView"))->isVisible());
    EXPECT_TRUE(action("btn_rssAdd")->isEnabled());

    // A later login's store names a channel of the user's: a page not yet shown takes it
    // into its tree.
    const std::string store = m_home.path() + "newsdatastore.dat";
    ASSERT_TRUE(platform::writeFileAtomically(store, "[FEEDS]\nhttp://127.0.0.1:1/stored.xml=0\n"));
    TNewsPage later{scheduler, lang, settings, {}};
    later.OpenStore();
    ASSERT_TRUE(later.WidgetsMade());
    ASSERT_EQ(later.RssEngine().Channels().size(), 1u);
    EXPECT_EQ(later.Tree().topLevelItemCount(), 1);
}

TEST_F(NewsPageTest, TheAdPanelIsMadeOnceAndShowsWhenActivated)
{
    QWidget frame;
    TZelvoAd *panel = page.MakeAdPanel(&frame);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(page.MakeAdPanel(&frame), panel);
    EXPECT_EQ(panel->parent(), &frame);
    frame.show();
    EXPECT_FALSE(panel->isVisible());
    page.ActivateAdPanel(7, "");
    EXPECT_TRUE(panel->isVisible());
}

} // namespace

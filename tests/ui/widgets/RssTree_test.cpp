// The news tree over the engine: against a loopback feed server with the real fetcher,
// and with a fetcher that never answers for the tree's own rules.
#include "ui/widgets/RssTree.h"

#include "core/news/RssEngine.h"
#include "platform/FileIo.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

LoopbackHttpResponse reply(std::string body, int status = 200)
{
    LoopbackHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

constexpr int kMinute = 50;

// Stories 1 to items, newest first, under those onTop.
std::string feed(int items, const std::string &ttl = "1", const std::vector<std::string> &onTop = {})
{
    std::string text =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Title</title><ttl>" + ttl + "</ttl>";
    for (const std::string &title : onTop)
        text += "<item><title>" + title + "</title></item>";
    for (int i = 1; i <= items; ++i)
        text += "<item><title>Story " + std::to_string(i) + "</title><link>http://news.example/" + std::to_string(i)
                + "</link></item>";
    return text + "</channel></rss>";
}

// A fetcher whose jobs never finish: channels stay as they were added.
class SilentFetcher final : public TRssFetcher {
public:
    void SetResultHandler(ResultHandler handler) override { handlerSet = bool(handler); }
    void Queue(TRssJob) override {}
    void Drop(int) override {}
    bool handlerSet = false;
};

struct TreeRig {
    explicit TreeRig(std::unique_ptr<TRssFetcher> fetcher)
        : engine(scheduler, std::move(fetcher), kMinute), tree(scheduler)
    {
        tree.SetRssImages(TRssTree::DefaultImages());
        tree.ImgIdxRead = 8;
        tree.ImgIdxUnread = 9;
        tree.ImgIdxError = 10;
        tree.SetRssEngine(&engine);
        tree.OnItemSelect = [this](const TRssTopic &topic) { topics.push_back(topic); };
    }
    QString nodeText(int index = 0) { return tree.topLevelItem(index)->text(0); }

    ManualScheduler scheduler;
    TRssEngine engine;
    TRssTree tree;
    std::vector<TRssTopic> topics;
};

class RssTreeLoopbackTest : public TempHomeTest {
protected:
    DirectConnection m_direct;
    LoopbackHttpServer m_server;
};

TEST_F(RssTreeLoopbackTest, CountsMarksRestoresAndRecovers)
{
    const std::string store = m_home.path() + "newsdatastore.dat";
    m_server.serve("/feed.xml", reply(feed(3)));
    const std::string url = m_server.url("/feed.xml");
    {
        TreeRig rig(std::make_unique<TRssHttpFetcher>());
        rig.engine.SetFilename(store);
        rig.engine.AddChannel(url, false);
        ASSERT_EQ(rig.tree.topLevelItemCount(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (3/3)"; }, kEventWaitMs))
            << rig.nodeText().toStdString();
        QTreeWidgetItem *node = rig.tree.topLevelItem(0);
        EXPECT_TRUE(node->font(0).bold());

        // One more item at the next refresh comes last; the others stay.
        m_server.serve("/feed.xml", reply(feed(4)));
        rig.scheduler.advance(kMinute);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (4/4)"; }, kEventWaitMs))
            << rig.nodeText().toStdString();
        ASSERT_EQ(node->childCount(), 4);
        EXPECT_EQ(node->child(3)->text(0), "Story 4");

        // Four seconds on an item make it read, once.
        rig.tree.setCurrentItem(node->child(1));
        ASSERT_FALSE(rig.topics.empty());
        EXPECT_EQ(rig.topics.back().title, "Story 2");
        EXPECT_EQ(rig.topics.back().link, "http://news.example/2");
        rig.scheduler.advance(TRssTree::kMarkReadMs - 1);
        EXPECT_EQ(rig.nodeText(), "Title (4/4)");
        rig.scheduler.advance(1);
        EXPECT_EQ(rig.nodeText(), "Title (3/4)");
        EXPECT_FALSE(node->child(1)->font(0).bold());
        EXPECT_TRUE(node->child(0)->font(0).bold());
        EXPECT_NE(platform::readFile(store).value_or("").find(Md5Hex("Story 2") + "=1"), std::string::npos);
    }
    {
        // A new start on the same file brings back the channel and its read mark.
        TreeRig rig(std::make_unique<TRssHttpFetcher>());
        rig.engine.SetFilename(store);
        ASSERT_EQ(rig.tree.topLevelItemCount(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (3/4)"; }, kEventWaitMs))
            << rig.nodeText().toStdString();

        // A server fault turns the node red; Refresh works again afterwards.
        m_server.serve("/feed.xml", reply("oops", 500));
        rig.tree.setCurrentItem(rig.tree.topLevelItem(0));
        rig.tree.RefreshSelected();
        QTreeWidgetItem *node = rig.tree.topLevelItem(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return node->foreground(0).color() == QColor(Qt::red); }, kEventWaitMs));
        EXPECT_EQ(rig.nodeText(), "Title (3/4)"); // the old text stays
        m_server.serve("/feed.xml", reply(feed(5)));
        rig.tree.RefreshSelected();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (4/5)"; }, kEventWaitMs))
            << rig.nodeText().toStdString();
        EXPECT_NE(node->foreground(0).color(), QColor(Qt::red));
    }
}

// The tree mirrors the channel's capped list. A feed longer than the cap fills it with
// its top items; when the feed adds 100 on top (and lets its oldest 100 go), the 100
// come last and the oldest listed ones lose their nodes (a selection on one moves to
// the channel); read marks stay.
TEST_F(RssTreeLoopbackTest, NodesFollowTheCappedItemList)
{
    const int cap = static_cast<int>(kRssMaxItems);
    // A day's ttl: no refresh of its own while the test's clock runs.
    m_server.serve("/feed.xml", reply(feed(cap + 100, "1440")));
    TreeRig rig(std::make_unique<TRssHttpFetcher>());
    rig.engine.AddChannel(m_server.url("/feed.xml"), false);
    const QString full = QStringLiteral("Title (%1/%1)").arg(cap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == full; }, kEventWaitMs)) << rig.nodeText().toStdString();
    QTreeWidgetItem *node = rig.tree.topLevelItem(0);
    ASSERT_EQ(node->childCount(), cap);
    EXPECT_EQ(node->child(cap - 1)->text(0), QStringLiteral("Story %1").arg(cap));
    // The user reads the newest story, then looks at the oldest.
    rig.tree.setCurrentItem(node->child(0));
    rig.scheduler.advance(TRssTree::kMarkReadMs);
    const QString oneRead = QStringLiteral("Title (%1/%2)").arg(cap - 1).arg(cap);
    ASSERT_EQ(rig.nodeText(), oneRead);
    rig.tree.setCurrentItem(node->child(cap - 1));

    std::vector<std::string> fresh;
    for (int i = 1; i <= 100; ++i)
        fresh.push_back("New " + std::to_string(i));
    m_server.serve("/feed.xml", reply(feed(cap, "1440", fresh)));
    rig.engine.RefreshChannel(-1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return node->childCount() == cap && node->child(cap - 1)->text(0) == QStringLiteral("New 100"); },
        kEventWaitMs));
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("Story 1"));
    EXPECT_EQ(node->child(cap - 101)->text(0), QStringLiteral("Story %1").arg(cap - 100));
    EXPECT_EQ(node->child(cap - 100)->text(0), QStringLiteral("New 1"));
    EXPECT_TRUE(node->child(cap - 100)->font(0).bold());
    EXPECT_FALSE(node->child(0)->font(0).bold());
    EXPECT_EQ(rig.nodeText(), oneRead);
    EXPECT_EQ(rig.tree.currentItem(), node);
}

// Items of equal title each have their row and their own topic; reading one makes it
// alone read, also through the next refresh.
TEST_F(RssTreeLoopbackTest, ItemsOfEqualTitleEachHaveTheirRow)
{
    const std::string store = m_home.path() + "newsdatastore.dat";
    const std::string feedText =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Title</title>"
        "<ttl>1440</ttl><item><title>Weekly show</title><link>http://pod.example/2</link></item>"
        "<item><title>Other</title></item>"
        "<item><title>Weekly show</title><link>http://pod.example/1</link></item>";
    m_server.serve("/feed.xml", reply(feedText + "</channel></rss>"));
    TreeRig rig(std::make_unique<TRssHttpFetcher>());
    rig.engine.SetFilename(store);
    rig.engine.AddChannel(m_server.url("/feed.xml"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (3/3)"; }, kEventWaitMs))
        << rig.nodeText().toStdString();
    QTreeWidgetItem *node = rig.tree.topLevelItem(0);
    ASSERT_EQ(node->childCount(), 3);
    EXPECT_EQ(node->child(0)->text(0), "Weekly show");
    EXPECT_EQ(node->child(2)->text(0), "Weekly show");

    // The second of the two, chosen with the mouse, shows its own topic.
    rig.tree.resize(300, 400);
    rig.tree.expandAll();
    QTest::mouseClick(rig.tree.viewport(), Qt::LeftButton, {}, rig.tree.visualItemRect(node->child(2)).center());
    ASSERT_EQ(rig.tree.currentItem(), node->child(2));
    EXPECT_EQ(rig.topics.back().link, "http://pod.example/1");
    rig.scheduler.advance(TRssTree::kMarkReadMs);
    EXPECT_EQ(rig.nodeText(), "Title (2/3)");
    EXPECT_FALSE(node->child(2)->font(0).bold());
    EXPECT_TRUE(node->child(0)->font(0).bold());

    rig.tree.setCurrentItem(node->child(0));
    EXPECT_EQ(rig.topics.back().link, "http://pod.example/2");
    rig.tree.setCurrentItem(nullptr);
    m_server.serve("/feed.xml", reply(feedText + "<item><title>Newer</title></item></channel></rss>"));
    rig.engine.RefreshChannel(-1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return node->childCount() == 4; }, kEventWaitMs));
    EXPECT_EQ(rig.nodeText(), "Title (3/4)");
    EXPECT_TRUE(node->child(0)->font(0).bold());
    EXPECT_FALSE(node->child(2)->font(0).bold());
}

TEST(RssTree, ShortensTitlesPast37Characters)
{
    const QString exact(37, QLatin1Char('a'));
    EXPECT_EQ(TRssTree::ShortTitle(exact), exact);
    EXPECT_EQ(TRssTree::ShortTitle(exact + QLatin1Char('b')), exact + QStringLiteral("..."));
}

TEST(RssTree, StaticChannelsComeFirstAndCannotBeRemoved)
{
    TreeRig rig(std::make_unique<SilentFetcher>());
    rig.engine.AddChannel("http://user.example/a.xml", false);
    rig.engine.AddChannel("http://server.example/1.xml", true);
    rig.engine.AddChannel("http://user.example/b.xml", false);
    rig.engine.AddChannel("http://server.example/2.xml", true);
    ASSERT_EQ(rig.tree.topLevelItemCount(), 4);
    const QStringList expected = {"http://server.example/1.xml", "http://server.example/2.xml",
                                  "http://user.example/a.xml", "http://user.example/b.xml"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.nodeText(i), expected[i]);

    std::vector<std::tuple<bool, bool, bool>> selections;
    rig.tree.OnSelectionChange = [&](bool any, bool top, bool isStatic) {
        selections.emplace_back(any, top, isStatic);
    };
    rig.tree.setCurrentItem(rig.tree.topLevelItem(0));
    EXPECT_EQ(selections.back(), std::make_tuple(true, true, true));
    rig.tree.RemoveSelected();
    EXPECT_EQ(rig.tree.topLevelItemCount(), 4);
    rig.tree.setCurrentItem(rig.tree.topLevelItem(2));
    EXPECT_EQ(selections.back(), std::make_tuple(true, true, false));
    rig.tree.RemoveSelected();
    EXPECT_EQ(rig.tree.topLevelItemCount(), 3);
    EXPECT_EQ(rig.engine.Channels().size(), 3u);
}

TEST_F(RssTreeLoopbackTest, SelectingAChannelShowsItsFirstItemWithoutMarkingIt)
{
    m_server.serve("/feed.xml", reply(feed(2)));
    TreeRig rig(std::make_unique<TRssHttpFetcher>());
    rig.engine.AddChannel(m_server.url("/feed.xml"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.nodeText() == "Title (2/2)"; }, kEventWaitMs));
    rig.tree.setCurrentItem(rig.tree.topLevelItem(0));
    ASSERT_FALSE(rig.topics.empty());
    EXPECT_EQ(rig.topics.back().title, "Story 1");
    rig.scheduler.advance(3 * TRssTree::kMarkReadMs);
    EXPECT_EQ(rig.nodeText(), "Title (2/2)");

    // A press outside every node clears the selection and the topic.
    rig.tree.resize(200, 300);
    QTest::mouseClick(rig.tree.viewport(), Qt::LeftButton, {}, QPoint(100, 290));
    EXPECT_EQ(rig.tree.currentItem(), nullptr);
    EXPECT_TRUE(rig.topics.back().title.isEmpty());
}

} // namespace

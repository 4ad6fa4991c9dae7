// The news engine with a hand-run fetcher and a fake clock, and the real fetcher once
// against a loopback server.
#include "core/news/RssEngine.h"

#include "platform/FileIo.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Builds a loopback reply with the given body and HTTP status, 200 unless another is passed; the
// real-fetcher test at the end serves its feed with it.
LoopbackHttpResponse reply(std::string body, int status = 200)
{
    LoopbackHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Keeps the queued jobs; the test finishes them with the bytes it likes.
class HandFetcher final : public TRssFetcher {
public:
    // Keeps the handler the engine installs, so finish can pass results back the way a real
    // fetcher would.
    void SetResultHandler(ResultHandler handler) override { m_handler = std::move(handler); }
    // Only records the job: nothing completes until the test calls finish, so each test picks the
    // order and moment of every result.
    void Queue(TRssJob job) override { jobs.push_back(std::move(job)); }
    // Records the channel id but leaves that channel's queued jobs in place, which is what lets
    // ResultOfARemovedChannelIsDropped deliver a late result.
    void Drop(int channelId) override { dropped.push_back(channelId); }

    // Finishes the first queued job of that target.
    bool finish(TRssJob::Target target, bool fetched, std::string_view bytes)
    {
        // Scans in queue order, so the oldest job of the target wins; with a Feed job then an Icon
        // job queued, finish(Icon) takes the second.
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            if (it->target != target)
                continue;
            // Copies the job before erase invalidates the iterator, and takes it out of the queue
            // before the handler runs, so a job the handler queues (the next cycle's) is the only
            // one left for that target.
            const TRssJob job = *it;
            jobs.erase(it);
            // FinishRssJob turns the raw outcome into the result the engine receives; fetched
            // false stands for a failed download.
            m_handler(FinishRssJob(job, fetched, bytes));
            return true;
        }
        // False when no job of that target is queued; tests assert on this to catch an engine that
        // queued no fetch.
        return false;
    }
    // A successful download of the oldest queued feed job.
    bool finishFeed(std::string_view bytes) { return finish(TRssJob::Target::Feed, true, bytes); }

    std::vector<TRssJob> jobs;
    std::vector<int> dropped;

private:
    ResultHandler m_handler;
};

// Builds a minimal RSS 2.0 document: channel title Chan, a ttl element only when ttl is non-empty,
// then one item per title in order; titles go in unescaped, so they must hold no markup.
std::string feed(const std::vector<std::string> &titles, const std::string &ttl = "")
{
    std::string text = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Chan</title>";
    if (!ttl.empty())
        text += "<ttl>" + ttl + "</ttl>";
    for (const std::string &title : titles)
        text += "<item><title>" + title + "</title></item>";
    return text + "</channel></rss>";
}

// Item titles in the channel's stored order, so whole lists can be compared.
std::vector<std::string> titles(const TObjChannel &channel)
{
    std::vector<std::string> out;
    for (const auto &item : channel.Items())
        out.push_back(item->title);
    return out;
}

// Each test gets a fresh engine over a manual scheduler and a HandFetcher; the raw pointer stays
// valid because the engine owns the fetcher as long as the fixture lives.
class RssEngineTest : public TempHomeTest {
protected:
    RssEngineTest()
    {
        auto owned = std::make_unique<HandFetcher>();
        // The raw pointer is taken before the move hands ownership to the engine.
        fetcher = owned.get();
        // One minute is kMinute = 100 scheduler ticks, so a 15-minute ttl is reached by
        // advance(1500).
        engine = std::make_unique<TRssEngine>(scheduler, std::move(owned), kMinute);
        // Both callbacks only log channel ids, letting tests count finished and started cycles.
        engine->OnChannelDone = [this](TObjChannel &channel) { done.push_back(channel.Id()); };
        engine->OnChannelWorking = [this](TObjChannel &channel) { working.push_back(channel.Id()); };
    }

    static constexpr int kMinute = 100;
    ManualScheduler scheduler;
    HandFetcher *fetcher = nullptr;
    std::unique_ptr<TRssEngine> engine;
    std::vector<int> done;
    std::vector<int> working;
};

TEST_F(RssEngineTest, CyclesAppendNewItemsAndFollowTheTtl)
{
    engine->AddChannel("http://feeds.example/a.xml", false);
    // Differs only in letter case, so no second channel is made.
    engine->AddChannel("HTTP://FEEDS.EXAMPLE/A.XML", false); // same address
    ASSERT_EQ(engine->Channels().size(), 1u);
    TObjChannel &channel = *engine->Channels()[0];
    EXPECT_TRUE(channel.Busy());
    // Adding queues two jobs: the feed, then the icon at the root of the feed's host.
    ASSERT_EQ(fetcher->jobs.size(), 2u);
    EXPECT_EQ(fetcher->jobs[1].url, "http://feeds.example/favicon.ico");

    // First cycle: equal titles are both kept.
    ASSERT_TRUE(fetcher->finishFeed(feed({"one", "two", "two"}, "15")));
    // Stored in feed order, the repeated title included: three items.
    EXPECT_EQ(titles(channel), (std::vector<std::string>{"one", "two", "two"}));
    EXPECT_FALSE(channel.Busy());
    // ttl 15 gives 15 * kMinute = 1500 ticks until the next cycle.
    EXPECT_EQ(channel.RefreshInterval(), 15 * kMinute);
    EXPECT_EQ(done, std::vector<int>{channel.Id()});

    // The timer starts the next cycle, which adds only the new item, at the end.
    scheduler.advance(15 * kMinute);
    // Two starts: the one the add began and the one the timer began.
    EXPECT_EQ(working.size(), 2u);
    ASSERT_TRUE(fetcher->finishFeed(feed({"zero", "one", "two", "three", "three"})));
    // Stored were one, two, two; of zero, one, two, three, three only zero and one three are new,
    // and they follow the stored items in feed order.
    EXPECT_EQ(titles(channel), (std::vector<std::string>{"one", "two", "two", "zero", "three"}));
    // Without a ttl the interval falls back to 60 minutes, 6000 ticks.
    EXPECT_EQ(channel.RefreshInterval(), 60 * kMinute); // no ttl
}

// A channel keeps the newest kRssMaxItems: the first cycle takes the top of the feed,
// and later ones make room by letting go of listed items the feed no longer carries,
// then of those the feed lists last.
TEST_F(RssEngineTest, ItemsPerChannelAreCappedKeepingTheNewest)
{
    const int cap = static_cast<int>(kRssMaxItems);
    const auto story = [](int i) { return "s" + std::to_string(i); };
    std::vector<std::string> first;
    // The first feed lists cap + 10 stories, s0 to s(cap+9), newest first.
    for (int i = 0; i < cap + 10; ++i)
        first.push_back(story(i));
    engine->AddChannel("http://feeds.example/a.xml", false);
    TObjChannel &channel = *engine->Channels()[0];
    ASSERT_TRUE(fetcher->finishFeed(feed(first)));
    // Only the top cap stories, s0 to s(cap-1), are taken.
    ASSERT_EQ(channel.Items().size(), kRssMaxItems);
    EXPECT_EQ(channel.Items().back()->title, story(cap - 1));
    // Items are looked up by id, the Md5Hex of the title.
    EXPECT_FALSE(channel.Item(Md5Hex(story(cap))));

    // Five new stories on top; the feed's last five listed ones are gone from it.
    std::vector<std::string> second = {"n0", "n1", "n2", "n3", "n4"};
    // The second feed is n0 to n4 over s0 to s(cap-6): s(cap-5) to s(cap-1), five stored items,
    // are no longer in it.
    for (int i = 0; i < cap - 5; ++i)
        second.push_back(story(i));
    engine->RefreshChannel(channel.Id());
    ASSERT_TRUE(fetcher->finishFeed(feed(second)));
    ASSERT_EQ(channel.Items().size(), kRssMaxItems);
    // Those five go and the five new ones follow the kept ones: s0 to s(cap-6) sit at 0 to cap-6,
    // n0 to n4 at cap-5 to cap-1.
    EXPECT_EQ(channel.Items()[0]->title, story(0));
    EXPECT_EQ(channel.Items()[cap - 6]->title, story(cap - 6));
    EXPECT_EQ(channel.Items()[cap - 5]->title, "n0");
    EXPECT_EQ(channel.Items().back()->title, "n4");
    EXPECT_FALSE(channel.Item(Md5Hex(story(cap - 1))));
    EXPECT_TRUE(channel.Item(Md5Hex("n2")));

    // A feed that still carries every listed item: its new one is listed, the item it
    // lists last goes.
    second.insert(second.begin(), "late");
    // Every listed item is still in this feed, so making room for late drops the one it lists
    // last, s(cap-6).
    engine->RefreshChannel(channel.Id());
    ASSERT_TRUE(fetcher->finishFeed(feed(second)));
    EXPECT_EQ(channel.Items().size(), kRssMaxItems);
    EXPECT_EQ(channel.Items().back()->title, "late");
    EXPECT_FALSE(channel.Item(Md5Hex(story(cap - 6))));
    EXPECT_TRUE(channel.Item(Md5Hex(story(cap - 7))));
    // Serials stay unique across the cycles.
    std::set<int> serials;
    // A repeated serial would shrink the set below kRssMaxItems.
    for (const auto &item : channel.Items())
        serials.insert(item->serial);
    EXPECT_EQ(serials.size(), kRssMaxItems);
}

// Two items of equal title are two items: each is found by its serial, and the one the
// user read stays the only one read through later cycles (the store marks their id, so a
// new start shows both read).
TEST_F(RssEngineTest, ItemsOfEqualTitleAreReadOneByOne)
{
    const std::string file = m_home.path() + "newsdatastore.dat";
    engine->SetFilename(file);
    engine->AddChannel("http://feeds.example/a.xml", false);
    TObjChannel &channel = *engine->Channels()[0];
    // Both Same items share the id Md5Hex("Same") and are both stored.
    ASSERT_TRUE(fetcher->finishFeed(feed({"Same", "Other", "Same"})));
    ASSERT_EQ(channel.Items().size(), 3u);
    TObjChannelItem &twin = *channel.Items()[2];
    EXPECT_NE(channel.Items()[0]->serial, twin.serial);
    EXPECT_EQ(channel.ItemBySerial(twin.serial), &twin);
    // Lookup by id finds the first of equal items, so only the serial tells the twin apart.
    EXPECT_EQ(channel.Item(twin.id), channel.Items()[0].get());

    engine->MarkItemRead(channel.Id(), twin.id);
    // The in-memory flag is set on the twin itself; of three items one then counts as read,
    // leaving two unread.
    twin.read = true;
    EXPECT_EQ(channel.UnreadCount(), 2);
    engine->RefreshChannel(channel.Id());
    // Newer comes after the three stored items; the read mark stays on the twin at index 2, so
    // three of four are unread.
    ASSERT_TRUE(fetcher->finishFeed(feed({"Newer", "Same", "Other", "Same"})));
    ASSERT_EQ(channel.Items().size(), 4u);
    EXPECT_FALSE(channel.Items()[0]->read);
    EXPECT_TRUE(channel.Items()[2]->read);
    EXPECT_EQ(channel.UnreadCount(), 3);
}

TEST_F(RssEngineTest, EveryFailedCycleEndsAndStopsTimerRefreshes)
{
    engine->AddChannel("http://feeds.example/a.xml", false);
    TObjChannel &channel = *engine->Channels()[0];
    // A failed download, an empty body, bytes that are no XML, and an rss root with no channel
    // first: each must end the cycle with an error.
    const std::pair<bool, std::string> failures[] = {
        {false, ""}, {true, ""}, {true, "not xml"}, {true, "<rss><error>gone</error></rss>"}};
    for (const auto &[fetched, bytes] : failures) {
        SCOPED_TRACE(bytes);
        // The first pass finishes the job the add queued, later passes the one RefreshChannel
        // queued.
        ASSERT_TRUE(fetcher->finish(TRssJob::Target::Feed, fetched, bytes));
        EXPECT_TRUE(channel.Error());
        EXPECT_FALSE(channel.Busy());
        // A failed channel is not refreshed by its timer, but on request.
        scheduler.advance(61 * kMinute);
        // The icon job queued by the add is never finished here and may still be first.
        EXPECT_TRUE(fetcher->jobs.empty() || fetcher->jobs[0].target == TRssJob::Target::Icon);
        // A refresh on request clears the error and starts a cycle whose feed job the next pass
        // finishes.
        engine->RefreshChannel(channel.Id());
        EXPECT_TRUE(channel.Busy());
        EXPECT_FALSE(channel.Error());
    }
}

TEST_F(RssEngineTest, StaticChannelsStayOutOfTheStoreAndCannotBeRemoved)
{
    const std::string file = m_home.path() + "newsdatastore.dat";
    engine->SetFilename(file);
    engine->AddChannel("http://server.example/static.xml", true);
    engine->AddChannel("http://user.example/feed.xml", false);
    const int staticId = engine->Channels()[0]->Id();
    const int userId = engine->Channels()[1]->Id();
    // The store is read as text: the static channel's address must not appear in it at all.
    const std::string text = platform::readFile(file).value_or("");
    EXPECT_EQ(text.find("static.xml"), std::string::npos);
    // A user channel is stored as a line of its address followed by =0.
    EXPECT_NE(text.find("http://user.example/feed.xml=0"), std::string::npos);

    // A static channel refuses removal; removing a user channel twice fails the second time, once
    // it is gone.
    EXPECT_FALSE(engine->RemoveChannel(staticId));
    EXPECT_TRUE(engine->RemoveChannel(userId));
    EXPECT_FALSE(engine->RemoveChannel(userId));
    // Drop went to the fetcher once, for the user channel only.
    EXPECT_EQ(fetcher->dropped, std::vector<int>{userId});
    // value_or("x") means a missing file passes as well as one rewritten without the channel.
    EXPECT_EQ(platform::readFile(file).value_or("x").find("user.example"), std::string::npos);
}

TEST_F(RssEngineTest, ResultOfARemovedChannelIsDropped)
{
    engine->AddChannel("http://user.example/feed.xml", false);
    const int id = engine->Channels()[0]->Id();
    // HandFetcher keeps dropped jobs, so both the feed and icon jobs are still queued here.
    ASSERT_TRUE(engine->RemoveChannel(id));
    // The download was already running when the channel went.
    EXPECT_TRUE(fetcher->finishFeed(feed({"late"})));
    EXPECT_TRUE(fetcher->finish(TRssJob::Target::Icon, true, "not an icon"));
    // Neither late result reaches the callbacks or brings the channel back.
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(engine->Channels().empty());
}

TEST_F(RssEngineTest, StoreKeepsFeedsAndReadMarksAcrossARestart)
{
    const std::string file = m_home.path() + "newsdatastore.dat";
    // The address holds ?, & and =, and must come back whole from a store whose lines use =.
    const std::string url = "http://user.example/feed.php?id=5&a=b";
    engine->SetFilename(file);
    engine->AddChannel(url, false);
    ASSERT_TRUE(fetcher->finishFeed(feed({"one", "two"})));
    TObjChannel &channel = *engine->Channels()[0];
    int saves = 0;
    // Set after the first cycle, so only the two marks are counted.
    engine->OnSaveRequest = [&](TRssEngine &) { ++saves; };
    engine->MarkItemRead(channel.Id(), channel.Items()[1]->id);
    engine->MarkItemRead(channel.Id(), channel.Items()[1]->id); // already read: no save
    EXPECT_EQ(saves, 1);

    ManualScheduler otherScheduler;
    auto owned = std::make_unique<HandFetcher>();
    HandFetcher *otherFetcher = owned.get();
    // A second engine with its own scheduler and fetcher reads the same file when its filename is
    // set.
    TRssEngine restarted(otherScheduler, std::move(owned), kMinute);
    restarted.SetFilename(file);
    ASSERT_EQ(restarted.Channels().size(), 1u);
    EXPECT_EQ(restarted.Channels()[0]->Url(), url);
    // The channel restored from the store gets items only from its first cycle; the read mark is
    // applied as the item arrives.
    ASSERT_TRUE(otherFetcher->finishFeed(feed({"one", "two"})));
    const auto &items = restarted.Channels()[0]->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0]->read);
    EXPECT_TRUE(items[1]->read);
    EXPECT_EQ(restarted.Channels()[0]->UnreadCount(), 1);
}

// A store that cannot be read gives no channels and is never written over: it goes aside
// whole and the first new feed starts a new store; where it cannot be moved (every name
// beside it taken) nothing is saved to it at all.
TEST_F(RssEngineTest, AnUnreadableStoreIsNeverWrittenOver)
{
    const std::string file = m_home.path() + "newsdatastore.dat";
    // The first case is a file refused as too large, as the reason checked below shows.
    const UnreadableFileCase large = unreadableFileCases()[0];
    const std::string stored = "[FEEDS]\r\nhttp://kept.example/rss=0\r\n";
    // Returns the bytes the unreadable file holds, to compare with what is left later.
    const std::string before = makeUnreadableFile(large, file, stored);
    engine->SetFilename(file);
    EXPECT_TRUE(engine->Channels().empty());
    ASSERT_TRUE(engine->UnreadableStore());
    EXPECT_EQ(engine->UnreadableStore()->reason, "File too large");
    EXPECT_EQ(engine->UnreadableStore()->keptAs, file + ".unreadable");
    engine->AddChannel("http://new.example/rss", false);
    // The new store holds only the new feed: CRLF lines and a trailing blank line.
    EXPECT_EQ(platform::readFile(file), "[FEEDS]\r\nhttp://new.example/rss=0\r\n\r\n");
    EXPECT_TRUE(unreadableFileBytes(large, file + ".unreadable") == before) << "the original bytes";

    // A later store that reads well says nothing.
    ManualScheduler otherScheduler;
    TRssEngine restarted(otherScheduler, std::make_unique<HandFetcher>(), kMinute);
    restarted.SetFilename(file);
    EXPECT_FALSE(restarted.UnreadableStore());
    EXPECT_EQ(restarted.Channels().size(), 1u);

    // With .unreadable already taken, this fills .unreadable-2 to .unreadable-99, so no name is
    // left to move the store aside to.
    for (int n = 2; n <= 99; ++n)
        ASSERT_TRUE(platform::writeFileAtomically(file + ".unreadable-" + std::to_string(n), "x"));
    makeUnreadableFile(large, file, stored);
    ManualScheduler stuckScheduler;
    auto owned = std::make_unique<HandFetcher>();
    HandFetcher *stuckFetcher = owned.get();
    TRssEngine stuck(stuckScheduler, std::move(owned), kMinute);
    stuck.SetFilename(file);
    ASSERT_TRUE(stuck.UnreadableStore());
    EXPECT_TRUE(stuck.UnreadableStore()->leftInPlace());
    // Adding a feed, finishing its cycle and marking an item read would each save to a readable
    // store; none may touch this one.
    stuck.AddChannel("http://other.example/rss", false);
    ASSERT_TRUE(stuckFetcher->finishFeed(feed({"one"})));
    stuck.MarkItemRead(stuck.Channels()[0]->Id(), stuck.Channels()[0]->Items()[0]->id);
    EXPECT_TRUE(unreadableFileBytes(large, file) == before) << "the original bytes";
}

TEST_F(RssEngineTest, AStoreKilledWhileBeingWrittenStaysWholeAndItsTemporariesGo)
{
    const std::string file = m_home.path() + "newsdatastore.dat";
    engine->SetFilename(file);
    for (int i = 0; i < 200; ++i)
        engine->AddChannel("http://user.example/feed" + std::to_string(i), false);
    for (int kill = 0; kill < 3; ++kill)
        ASSERT_TRUE(killWriterWhen([&] { engine->SaveStore(); }, [&] { return std::filesystem::exists(file); }));
    // One more as a killed write would leave it, and names that are not the store's.
    for (const char *name : {"newsdatastore.dat.tmp-Kil1ed", "newsdatastore.dat.tmp-long1234", "other.dat.tmp-abc123"})
        std::ofstream(m_home.path() + name) << "torn";

    // Whatever the kills left, the restarted engine reads all 200 channels.
    ManualScheduler otherScheduler;
    TRssEngine restarted(otherScheduler, std::make_unique<HandFetcher>(), kMinute);
    restarted.SetFilename(file);
    EXPECT_EQ(restarted.Channels().size(), 200u);
    // Collects every temporary-looking name left in the home directory.
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(m_home.path()))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the store's temporary with a six-character suffix goes; the longer suffix and the other
    // file's temporary stay.
    EXPECT_EQ(left, (std::vector<std::string>{"newsdatastore.dat.tmp-long1234", "other.dat.tmp-abc123"}));
}

TEST_F(RssEngineTest, IconLandsInTheIconListOnlyWhenItDecodes)
{
    engine->AddChannel("http://a.example/feed.xml", false);
    engine->AddChannel("http://b.example/feed.xml", false);
    std::vector<int> iconEvents;
    // Logs the icon index each time an icon result is handled.
    engine->OnIconFetched = [&](TObjChannel &channel) { iconEvents.push_back(channel.IconIndex()); };
    // A 32 by 32 red image encoded to PNG in memory.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The first queued icon job, channel a's, gets bytes that do not decode.
    ASSERT_TRUE(fetcher->finish(TRssJob::Target::Icon, true, "garbage"));
    ASSERT_TRUE(fetcher->finish(TRssJob::Target::Icon, true, std::string_view(png.constData(), png.size())));
    // The event fires for both: -1 for the icon that failed, 0 for the first icon added to the
    // list.
    EXPECT_EQ(iconEvents, (std::vector<int>{-1, 0}));
    ASSERT_EQ(engine->ChannelIcons().size(), 1u);
    // The 32 by 32 image is kept at 16 by 16.
    EXPECT_EQ(engine->ChannelIcons()[0].size(), QSize(16, 16));
}

TEST(RssHttpFetcher, DownloadsParsesAndReportsOnTheMainThread)
{
    DirectConnection direct;
    LoopbackHttpServer server;
    server.serve("/feed.xml", reply(feed({"a", "b"})));
    LoopbackHttpResponse big;
    // One byte over kRssFeedMaxBytes.
    big.generatedLength = kRssFeedMaxBytes + 1;
    server.serve("/big.xml", big);
    TRssHttpFetcher fetcher;
    std::vector<TRssJobResult> results;
    // The indices below expect results in the order the jobs were queued.
    fetcher.SetResultHandler([&](TRssJobResult result) { results.push_back(std::move(result)); });
    fetcher.Queue({1, server.url("/feed.xml"), TRssJob::Target::Feed});
    fetcher.Queue({2, server.url("/missing.xml"), TRssJob::Target::Feed});
    fetcher.Queue({3, server.url("/big.xml"), TRssJob::Target::Feed});
    // Waits while the event loop runs, up to kEventWaitMs, for all three results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, kEventWaitMs));
    EXPECT_TRUE(results[0].fetched);
    ASSERT_TRUE(results[0].feed);
    EXPECT_EQ(results[0].feed->items.size(), 2u);
    EXPECT_FALSE(results[1].fetched); // 404
    EXPECT_FALSE(results[2].fetched); // over the cap
}

} // namespace

// The news tab's main-thread work for one feed: what the engine and the tree do with a
// parsed feed on its first load and on a refresh that brings ten new items. Parsing runs
// on a worker in the program and is left out of the timing. Each size should cost about
// its share of the largest; 20,000 items well under 200 ms.
#include "core/news/RssEngine.h"
#include "tests/support/ManualScheduler.h"
#include "ui/widgets/RssTree.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "zelvo_bench";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QApplication application(argc, argv);
    }
}

std::string feedBytes(int items, int fresh)
{
    std::string text = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Bench</title><ttl>60</ttl>";
    for (int i = 0; i < fresh; ++i)
        text += "<item><title>Fresh " + std::to_string(i) + "</title><description>New</description></item>";
    for (int i = 0; i < items; ++i)
        text += "<item><title>Story number " + std::to_string(i) + "</title><link>http://news.example/"
              + std::to_string(i) + "</link><description>Some text about story " + std::to_string(i)
              + "</description></item>";
    return text + "</channel></rss>";
}

// Hands the engine's jobs back when told to.
class HeldFetcher final : public TRssFetcher {
public:
    void SetResultHandler(ResultHandler handler) override { m_handler = std::move(handler); }
    void Queue(TRssJob job) override
    {
        if (job.target == TRssJob::Target::Feed)
            feedJob = job;
    }
    void Drop(int) override {}
    void deliver(TRssJobResult result) { m_handler(std::move(result)); }

    TRssJob feedJob;

private:
    ResultHandler m_handler;
};

struct NewsRig {
    NewsRig() : engine(scheduler, std::unique_ptr<TRssFetcher>(fetcher = new HeldFetcher)), tree(scheduler)
    {
        tree.SetRssImages(TRssTree::DefaultImages());
        tree.ImgIdxRead = 8;
        tree.ImgIdxUnread = 9;
        tree.SetRssEngine(&engine);
        engine.AddChannel("http://news.example/feed.xml", false);
    }
    ManualScheduler scheduler;
    HeldFetcher *fetcher = nullptr;
    TRssEngine engine;
    TRssTree tree;
};

// Times only the hand-over of a parsed feed to the engine and the tree; with refresh, a
// first load of the same feed comes before it, untimed.
void deliverFeed(benchmark::State &state, bool refresh)
{
    ensureApplication();
    const int items = static_cast<int>(state.range(0));
    const std::string first = feedBytes(items, 0);
    const std::string second = feedBytes(items, refresh ? 10 : 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<NewsRig>();
        if (refresh) {
            rig->fetcher->deliver(FinishRssJob(rig->fetcher->feedJob, true, first));
            rig->engine.RefreshChannel(-1);
        }
        TRssJobResult parsed = FinishRssJob(rig->fetcher->feedJob, true, second);
        state.ResumeTiming();
        rig->fetcher->deliver(std::move(parsed));
        state.PauseTiming();
        benchmark::DoNotOptimize(rig->tree.topLevelItem(0)->childCount());
        rig.reset();
        state.ResumeTiming();
    }
}

void RssFeedLoad(benchmark::State &state) { deliverFeed(state, false); }
void RssFeedRefresh(benchmark::State &state) { deliverFeed(state, true); }

} // namespace

BENCHMARK(RssFeedLoad)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(RssFeedRefresh)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

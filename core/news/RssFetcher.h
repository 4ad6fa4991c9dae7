#pragma once
// The news engine's downloads: a queue of jobs (a feed or a site icon of a channel)
// worked off the main thread, each result parsed or decoded there too and handed back to
// the main thread as plain data. TRssHttpFetcher is the program's, one worker thread with
// its own HTTP client; tests put a fetcher of their own in its place.

#include "core/news/RssParser.h"
#include "core/runtime/WorkerThread.h"

#include <QImage>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class HttpClient;
}

inline constexpr int64_t kRssFeedMaxBytes = int64_t(5) << 20;
inline constexpr int64_t kRssIconMaxBytes = int64_t(256) << 10;
inline constexpr int kRssIconSize = 16;

struct TRssJob {
    enum class Target { Feed, Icon };
    int channelId = -1;
    std::string url;
    Target target = Target::Feed;
};

struct TRssJobResult {
    TRssJob job;
    bool fetched = false;
    // Feed: nothing when the bytes held no document.
    std::optional<TRssSnapshot> feed;
    // Icon: 16 x 16, null when nothing usable arrived.
    QImage icon;
};

// The worker's half of a job once its download ended: parses a feed, or decodes an
// icon and scales it to 16 x 16. Any thread.
TRssJobResult FinishRssJob(const TRssJob &job, bool fetched, std::string_view bytes);

class TRssFetcher {
public:
    // Runs on the main thread with each finished job.
    using ResultHandler = std::function<void(TRssJobResult)>;

    virtual ~TRssFetcher() = default;
    virtual void SetResultHandler(ResultHandler handler) = 0;
    // Jobs run in the order queued.
    virtual void Queue(TRssJob job) = 0;
    // Forgets the queued jobs of a channel; one already running still reports.
    virtual void Drop(int channelId) = 0;
};

class TRssHttpFetcher final : public TRssFetcher {
public:
    TRssHttpFetcher();
    // Cuts a running download short and joins the worker; nothing is reported after.
    ~TRssHttpFetcher() override;

    void SetResultHandler(ResultHandler handler) override { m_handler = std::move(handler); }
    void Queue(TRssJob job) override;
    void Drop(int channelId) override;

private:
    void Run();
    std::optional<TRssJob> Take();

    ResultHandler m_handler;
    std::mutex m_mutex;
    std::deque<TRssJob> m_jobs;
    std::unique_ptr<platform::HttpClient> m_client;
    WorkerThread m_worker; // last: stopped before the rest goes
};

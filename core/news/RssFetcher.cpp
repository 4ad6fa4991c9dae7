// The news engine's downloads; see RssFetcher.h.
#include "core/news/RssFetcher.h"

#include "platform/HttpClient.h"

#include <QByteArray>

#include <algorithm>

namespace {

constexpr const char *kUserAgent = "Zelvo/1.0 (news reader)";
constexpr long kConnectTimeoutMs = 20000;
// The connect step may take 20 s and the whole download two minutes.
constexpr long kTotalTimeoutMs = 120000;

} // namespace

// A failed download returns only the job and fetched false. The feed stays empty and the icon
// stays null.
TRssJobResult FinishRssJob(const TRssJob &job, bool fetched, std::string_view bytes)
{
    TRssJobResult result;
    result.job = job;
    result.fetched = fetched;
    if (!fetched)
        return result;
    if (job.target == TRssJob::Target::Feed) {
        result.feed = ParseRssFeed(bytes);
    } else {
        QImage image;
        // An empty body skips decoding. Bytes that decode as no image leave the icon null. Scaling
        // ignores the aspect ratio, so a 32 x 24 icon is squeezed to 16 x 16.
        if (!bytes.empty() && image.loadFromData(QByteArray(bytes.data(), qsizetype(bytes.size()))))
            result.icon = image.scaled(kRssIconSize, kRssIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    }
    return result;
}

TRssHttpFetcher::TRssHttpFetcher() : m_client(std::make_unique<platform::HttpClient>()) {}

TRssHttpFetcher::~TRssHttpFetcher()
{
    // The download is aborted before the join, so a worker blocked in get can return instead of
    // being waited out.
    m_client->abort();
    m_worker.stop();
}

void TRssHttpFetcher::Queue(TRssJob job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // The thread starts with the first job: a client without feeds runs none.
    if (!m_worker.running())
        m_worker.start([this] { Run(); });
    // The wake comes after the push, so a worker sleeping in Run finds the job on waking.
    m_worker.wake();
}

void TRssHttpFetcher::Drop(int channelId)
{
    std::lock_guard lock(m_mutex);
    // Only queued jobs go; the one Run already took still posts its result.
    std::erase_if(m_jobs, [channelId](const TRssJob &job) { return job.channelId == channelId; });
}

std::optional<TRssJob> TRssHttpFetcher::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_jobs.empty())
        return std::nullopt;
    TRssJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void TRssHttpFetcher::Run()
{
    while (!m_worker.stopRequested()) {
        // Take holds the mutex only while popping, so Queue and Drop never wait on a download.
        std::optional<TRssJob> job = Take();
        if (!job) {
            m_worker.waitForWake(-1);
            continue;
        }
        platform::HttpRequest request;
        request.url = job->url;
        request.userAgent = kUserAgent;
        request.connectTimeoutMs = kConnectTimeoutMs;
        request.totalTimeoutMs = kTotalTimeoutMs;
        // Feeds may be up to 5 MiB (5242880 bytes) and icons up to 256 KiB (262144 bytes).
        request.maxBytes = job->target == TRssJob::Target::Feed ? kRssFeedMaxBytes : kRssIconMaxBytes;
        std::string body;
        const platform::HttpResult answer = m_client->get(request, body);
        // Parsing or decoding runs here on the worker, not on the main thread.
        TRssJobResult result = FinishRssJob(*job, answer.ok(), body);
        // The result moves into the posted call; m_handler is read only when that call runs.
        m_worker.post([this, result = std::move(result)] {
            if (m_handler)
                m_handler(result);
        });
    }
}

// The download component and its worker; see HTTPGet.h. The worker never waits for the
// main thread: it posts at most one progress item at a time (the main thread reads the
// latest counts when it runs) and one final item, after which it only returns.
#include "updater/HTTPGet.h"

#include "core/runtime/WorkerThread.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A connection that does not come up, or a body that stops moving, ends the transfer;
// a slow but moving download of a large file may take as long as it needs.
constexpr long kConnectTimeoutMs = 20000;
constexpr long kStallWindowMs = 60000;
// Installers are large and some users are on slow links; still, no download runs forever.
constexpr long kTotalTimeoutMs = 60L * 60 * 1000;
constexpr int kMaxRedirects = 5;

} // namespace

class THTTPGetThread {
public:
    THTTPGetThread(THTTPGet *owner, uint64_t generation, THTTPGet::Settings settings)
        : m_owner(owner), m_generation(generation), m_settings(std::move(settings))
    {}
    ~THTTPGetThread() { join(); }

    bool start()
    {
        return m_thread.start([this] { run(); });
    }
    // The transfer waits in the HTTP client, which has a wake of its own.
    void stop()
    {
        m_thread.requestStop();
        m_client.abort();
    }
    // Waits for the transfer to end; what it posted and was not run yet is dropped.
    void join() { m_thread.join(); }

    uint64_t generation() const { return m_generation; }
    const THTTPGet::Settings &settings() const { return m_settings; }
    // Valid once joined.
    const platform::HttpResult &result() const { return m_result; }

    // Shared with the main thread's progress handler.
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_soFar{0};
    std::atomic<bool> m_progressPending{false};

private:
    void run();
    bool writeBlock(std::string_view block);
    void reportProgress(int64_t contentLength, int64_t soFar);
    void fail(platform::HttpError error, const std::string &message);
    void post(std::function<void()> call);

    THTTPGet *m_owner;
    const uint64_t m_generation;
    const THTTPGet::Settings m_settings;
    platform::HttpClient m_client;
    platform::HttpResult m_result;
    int m_fd = -1;
    // Last, so it is joined before the members its run uses go away.
    WorkerThread m_thread;
};

void THTTPGetThread::post(std::function<void()> call)
{
    // Runs on the owner's thread while this transfer is the owner's: the worker thread is
    // this object's, and what it posted dies unrun with it.
    m_thread.post(std::move(call));
}

void THTTPGetThread::fail(platform::HttpError error, const std::string &message)
{
    m_result.error = error;
    m_result.message = message;
}

bool THTTPGetThread::writeBlock(std::string_view block)
{
    while (!block.empty()) {
        const ssize_t n = ::write(m_fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        block.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void THTTPGetThread::reportProgress(int64_t contentLength, int64_t soFar)
{
    const int64_t total = contentLength >= 0 ? contentLength : std::max<int64_t>(m_settings.expectedSize, 0);
    m_total.store(total);
    m_soFar.store(soFar);
    if (!m_progressPending.exchange(true))
        post([owner = m_owner, generation = m_generation] { owner->workerProgressed(generation); });
}

void THTTPGetThread::run()
{
    const std::string &target = m_settings.fileName;
    // The body goes to a temporary file beside the target, which only a complete answer
    // replaces: an error page or half a file never takes the target's name.
    std::string temporary = target + std::string(kPartialDownloadInfix) + "XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    if (target.empty()) {
        fail(platform::HttpError::Sink, "no target file given");
    } else if ((m_fd = ::mkostemp(name.data(), O_CLOEXEC)) < 0) {
        fail(platform::HttpError::Sink, "cannot create " + temporary + ": " + std::strerror(errno));
    } else {
        temporary = name.data();
        ::fchmod(m_fd, 0644);

        platform::HttpRequest request;
        request.url = m_settings.url;
        request.postBody = m_settings.postQuery;
        request.userAgent = m_settings.agent;
        request.referer = m_settings.referer;
        request.accept = m_settings.acceptTypes;
        request.userName = m_settings.userName;
        request.password = m_settings.password;
        request.bypassCache = !m_settings.useCache;
        request.http10 = true;
        request.connectTimeoutMs = kConnectTimeoutMs;
        request.lowSpeedWindowMs = kStallWindowMs;
        request.totalTimeoutMs = kTotalTimeoutMs;
        request.maxRedirects = kMaxRedirects;
        // The index and the program files it lists: what a server offers over https is
        // never taken over plain http. A server listed as http stays usable.
        request.refuseDowngrade = true;
        request.maxBytes = m_settings.expectedSize > 0 ? m_settings.expectedSize : kMaxDownloadBytes;
        if (m_settings.maxSize > 0)
            request.maxBytes = std::min(request.maxBytes, m_settings.maxSize);
        m_result = m_client.perform(
            request, [this](std::string_view block) { return writeBlock(block); },
            [this](int64_t contentLength, int64_t soFar) { reportProgress(contentLength, soFar); });

        if (m_result.ok() && m_settings.expectedSize > 0 && m_result.bytes != m_settings.expectedSize)
            fail(platform::HttpError::ShortBody, "received " + std::to_string(m_result.bytes) + " of "
                                                     + std::to_string(m_settings.expectedSize) + " bytes");
        if (m_result.ok() && ::fsync(m_fd) != 0)
            fail(platform::HttpError::Sink, "cannot write " + temporary + ": " + std::strerror(errno));
        if (::close(m_fd) != 0 && m_result.ok())
            fail(platform::HttpError::Sink, "cannot write " + temporary + ": " + std::strerror(errno));
        m_fd = -1;
        if (m_result.ok() && ::rename(temporary.c_str(), target.c_str()) != 0)
            fail(platform::HttpError::Sink, "cannot replace " + target + ": " + std::strerror(errno));
        if (!m_result.ok())
            ::unlink(temporary.c_str());
    }
    // The last thing this thread does: after the post it only returns.
    post([owner = m_owner, generation = m_generation] { owner->workerEnded(generation); });
}

THTTPGet::THTTPGet(QObject *parent) : QObject(parent) {}

THTTPGet::~THTTPGet()
{
    if (m_worker) {
        m_worker->stop();
        m_worker->join();
        m_worker.reset();
    }
}

void THTTPGet::GetFile()
{
    if (m_worker)
        return;
    m_reported = 0;
    m_worker = std::make_unique<THTTPGetThread>(this, ++m_generation, m_settings);
    if (!m_worker->start()) {
        m_worker.reset();
        m_last = platform::HttpResult();
        m_last.error = platform::HttpError::Sink;
        m_last.message = "cannot start the download thread";
        if (TOnErrorEvent handler = m_onError)
            handler(this);
        return;
    }
    if (m_settings.waitThread) {
        // The worker posts and never waits for this thread, so joining here cannot hang;
        // the items it posted find no matching transfer later and are dropped.
        m_worker->join();
        finishTransfer();
    }
}

void THTTPGet::Abort()
{
    if (m_worker)
        m_worker->stop();
}

void THTTPGet::workerProgressed(uint64_t generation)
{
    if (!m_worker || m_worker->generation() != generation)
        return;
    m_worker->m_progressPending.store(false);
    const int64_t soFar = m_worker->m_soFar.load();
    const int64_t total = m_worker->m_total.load();
    const int64_t block = soFar - m_reported;
    if (block <= 0)
        return;
    m_reported = soFar;
    if (TOnProgressEvent handler = m_onProgress)
        handler(this, total, block, soFar);
}

void THTTPGet::workerEnded(uint64_t generation)
{
    if (!m_worker || m_worker->generation() != generation)
        return;
    m_worker->join();
    finishTransfer();
}

void THTTPGet::finishTransfer()
{
    const std::string fileName = m_worker->settings().fileName;
    m_last = m_worker->result();
    m_worker.reset(); // idle before any handler runs
    if (!m_last.ok()) {
        if (TOnErrorEvent handler = m_onError)
            handler(this);
        return;
    }
    const QPointer<THTTPGet> alive(this);
    if (TOnDoneFileEvent handler = m_onDoneFile)
        handler(this, fileName, m_last.bytes);
    if (!alive)
        return;
    if (TOnDoneStringEvent handler = m_onDoneString)
        handler(this, std::string());
}

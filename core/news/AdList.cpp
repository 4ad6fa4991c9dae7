// The ad list and its rotation; see AdList.h.
#include "core/news/AdList.h"

#include "core/news/RssParser.h"
#include "platform/HttpClient.h"
#include "platform/XmlTree.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// Trims blanks at both ends, then needs from_chars to take the whole rest as a finite,
// non-negative number: " 2.5\n" gives 2.5, while "5m", "-1" and an all-blank text give false.
bool parseMinutes(std::string text, double &value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    const char *first = text.data() + start;
    const char *last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last && std::isfinite(value) && value >= 0;
}

} // namespace

std::string AdListAddress(std::string_view adServer)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!adServer.empty() && blank(adServer.front()))
        adServer.remove_prefix(1);
    while (!adServer.empty() && blank(adServer.back()))
        adServer.remove_suffix(1);
    if (adServer.empty())
        return {};
    std::string address(adServer);
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        address = "http://" + address;
    const size_t hostStart = address.find("://") + 3;
    const size_t path = address.find_first_of("/?#", hostStart);
    if (path == std::string::npos)
        return address + "/ads/gen_ads.php";
    if (address.compare(path, std::string::npos, "/") == 0)
        return address.substr(0, path) + "/ads/gen_ads.php";
    return address;
}

// Only positive values are added, each after "?" or "&": custId 7, age 0, gender 2 gives
// "url?cust_id=7&gender=2". With none positive no "?" is added, so back() is reached only after
// one was.
std::string AdListQuery(std::string_view adUrl, int custId, int age, int gender)
{
    std::string address(adUrl);
    if (custId > 0 || age > 0 || gender > 0)
        address += '?';
    const std::pair<const char *, int> pairs[] = {{"cust_id=", custId}, {"age=", age}, {"gender=", gender}};
    for (const auto &[name, value] : pairs) {
        if (value <= 0)
            continue;
        if (address.back() != '?')
            address += '&';
        address += name + std::to_string(value);
    }
    return address;
}

// Any character outside the alphabet is skipped, "=" padding and line breaks included. Each kept
// character adds 6 bits, and a byte is emitted once 8 wait: four characters give 24 bits and three
// bytes, two give one byte, and their last 4 bits are dropped. Only the low bits of the
// accumulator are read, so its overflow does no harm.
std::string AdBase64Decode(std::string_view text)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Under 20 bytes is Unknown. The tests run in order: Flash signatures at 0, "PNG" at 1, "JFIF" at
// 6 and "GIF" at 0. A JPEG without JFIF at that place is Unknown.
TAdKind SniffAdPicture(std::string_view bytes)
{
    if (bytes.size() < 20)
        return TAdKind::Unknown;
    if (bytes.substr(0, 3) == "FWS" || bytes.substr(0, 3) == "CWS")
        return TAdKind::Flash;
    if (bytes.substr(1, 3) == "PNG")
        return TAdKind::Png;
    if (bytes.substr(6, 4) == "JFIF")
        return TAdKind::Jpeg;
    if (bytes.substr(0, 3) == "GIF")
        return TAdKind::Gif;
    return TAdKind::Unknown;
}

// A sixtieth of the minute, at least 1 ms: a 60000 ms minute gives 1000, and a 30 ms minute gives
// 1.
int64_t AdShortestIntervalMs(int minuteMs) { return std::max(minuteMs / 60, 1); }

// An unreadable document returns the default result. A digest equal to the previous one returns
// Unchanged with no ads. Otherwise the root's children are walked in order.
TAdListParse ParseAdList(std::string_view bytes, std::string_view previousDigest, int minuteMs)
{
    TAdListParse result;
    std::optional<platform::XmlDocument> document = platform::readXmlDocument(bytes);
    if (!document)
        return result;
    const std::string digest = Md5Hex(bytes);
    if (!previousDigest.empty() && digest == previousDigest) {
        result.outcome = TAdListParse::Outcome::Unchanged;
        return result;
    }
    result.outcome = TAdListParse::Outcome::Read;
    for (const platform::XmlElement &element : document->root.children) {
        if (element.name == "ttl") {
            double minutes = kAdDefaultTtl;
            // A blank ttl keeps kAdDefaultTtl. A text that does not parse returns Fault at once,
            // with the ads gathered so far and no digest. A ttl of 0.5 becomes the default, and a
            // huge one is capped at INT_MAX / 2.
            if (element.text().find_first_not_of(" \t\r\n") != std::string::npos
                && !parseMinutes(std::string(element.text()), minutes)) {
                result.outcome = TAdListParse::Outcome::Fault;
                return result;
            }
            // A list that lives less than a minute would be fetched again on every answer
            // (the rotation counts whole minutes): it lives as long as an unset one.
            result.ttl = minutes < 1 ? kAdDefaultTtl : static_cast<int>(std::min(minutes, double(INT_MAX / 2)));
        } else if (element.name == "ad") {
            // An ad with no children ends the walk: later ads and any later ttl are ignored, and
            // the outcome stays Read.
            if (element.children.empty())
                break;
            double minutes = 0;
            if (!parseMinutes(element.childText("interval"), minutes)) {
                result.outcome = TAdListParse::Outcome::Fault;
                return result;
            }
            TAdRecord ad;
            // 0 keeps the ad up; any other interval shows it for a second at least, so
            // that a tiny one cannot turn the rotation into a busy loop.
            ad.intervalMs = minutes > 0 ? std::max<int64_t>(std::llround(std::min(minutes * minuteMs, double(INT_MAX))),
                                                            AdShortestIntervalMs(minuteMs))
                                        : 0;
            ad.title = AdBase64Decode(element.childText("title"));
            ad.url = AdBase64Decode(element.childText("url"));
            ad.img = AdBase64Decode(element.childText("img"));
            result.ads.push_back(std::move(ad));
        }
    }
    // Set only when the walk ends normally, so a Fault list is parsed again even if the same bytes
    // come back.
    result.digest = digest;
    return result;
}

// Only the header is read for the size. An invalid or empty size, or more pixels than maxPixels,
// returns a null image; the product is taken in 64 bits, so 50000 by 50000 cannot overflow.
// keepPixels false returns a 1-by-1 transparent image, which only tells the caller the size
// passed.
QImage DecodeAdPicture(const QByteArray &bytes, int64_t maxPixels, bool keepPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header alone names the size; nothing is decoded for a picture that is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || int64_t(size.width()) * size.height() > maxPixels)
        return {};
    if (!keepPixels) {
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        return mark;
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// ---- The fetcher -------------------------------------------------------------------

TAdHttpFetcher::TAdHttpFetcher() : m_client(std::make_unique<platform::HttpClient>()) {}

// The client is aborted before the worker is stopped, since Run may be inside m_client->get when
// the stop comes.
TAdHttpFetcher::~TAdHttpFetcher()
{
    m_client->abort();
    m_worker.stop();
}

// A job with done set and decoded empty is a download; Run tells the two kinds apart by decoded.
void TAdHttpFetcher::Fetch(const std::string &url, int64_t maxBytes, Done done)
{
    Job job;
    job.url = url;
    job.maxBytes = maxBytes;
    job.done = std::move(done);
    Queue(std::move(job));
}

void TAdHttpFetcher::Decode(QByteArray bytes, bool keepPixels, Decoded done)
{
    Job job;
    job.picture = std::move(bytes);
    job.keepPixels = keepPixels;
    job.decoded = std::move(done);
    Queue(std::move(job));
}

// The lock covers only the push. The wake comes after it, so a Run waiting on an empty queue finds
// the job.
void TAdHttpFetcher::Queue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // The thread starts with the first download: an unbranded client runs none.
    if (!m_worker.running())
        m_worker.start([this] { Run(); });
    m_worker.wake();
}

// Takes one job at a time, in the order queued, and waits without limit while the queue is empty.
// Each result goes back through m_worker.post instead of being handed on from this thread.
void TAdHttpFetcher::Run()
{
    while (!m_worker.stopRequested()) {
        std::optional<Job> job;
        {
            std::lock_guard lock(m_mutex);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (!job) {
            m_worker.waitForWake(-1);
            continue;
        }
        if (job->decoded) {
            QImage picture = DecodeAdPicture(job->picture, kAdMaxPixels, job->keepPixels);
            m_worker.post([done = job->decoded, picture = std::move(picture)] { done(picture); });
            continue;
        }
        platform::HttpRequest request;
        request.url = job->url;
        request.userAgent = "Zelvo/1.0";
        request.maxBytes = job->maxBytes;
        request.connectTimeoutMs = 20000;
        request.totalTimeoutMs = 60000;
        std::string body;
        // The body is handed on only when the request succeeded; otherwise the callback gets
        // nothing.
        const bool ok = m_client->get(request, body).ok();
        m_worker.post([done = job->done, ok, body = std::move(body)] {
            done(ok ? std::optional<std::string>(body) : std::nullopt);
        });
    }
}

// ---- The rotation -------------------------------------------------------------------

TAdRotator::TAdRotator(Scheduler &scheduler, std::unique_ptr<TAdFetcher> fetcher, std::function<int64_t()> clockMs,
                       int minuteMs)
    : m_scheduler(scheduler), m_fetcher(std::move(fetcher)), m_clock(std::move(clockMs)),
      m_minuteMs(std::max(minuteMs, 1))
{
    // Ticks once a minute until Show sets an ad's interval. minuteMs was clamped to 1 or more,
    // since RotateAd divides by it.
    m_timer = m_scheduler.repeatingTimer([this] { RotateAd(); });
    m_timer->setInterval(m_minuteMs);
}

// Clearing the flag first makes every callback that comes later do nothing. Resetting the fetcher
// then stops its worker.
TAdRotator::~TAdRotator()
{
    *m_alive = false;
    m_timer->stop();
    m_fetcher.reset();
}

const TAdRecord *TAdRotator::Current() const
{
    // Null before the first Show and after a new list resets m_current to -1.
    return m_current >= 0 && m_current < static_cast<int>(m_ads.size()) ? &m_ads[m_current] : nullptr;
}

// Only a change does anything. Deactivating stops the timer, but a fetch that is out still reaches
// ListArrived.
void TAdRotator::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        FetchAds();
    else
        m_timer->stop();
}

void TAdRotator::FetchAds()
{
    // Without an address, or with a fetch already out, nothing is asked for; ListArrived clears
    // m_fetching.
    if (AdUrl.empty() || m_fetching)
        return;
    m_fetching = true;
    std::weak_ptr<bool> alive = m_alive;
    m_fetcher->Fetch(AdListQuery(AdUrl, CustID, UserAge, UserGender), kAdListMaxBytes,
                     [this, alive](std::optional<std::string> bytes) {
                         if (alive.lock() && *alive.lock())
                             ListArrived(std::move(bytes));
                     });
}

// A failed download, a body of one byte or less, an Unchanged list or unreadable XML keeps the old
// ads. Read and Fault replace them, reset m_current, and raise m_generation so that picture and
// decode callbacks for the old list are ignored. Only Read keeps the digest.
void TAdRotator::ListArrived(std::optional<std::string> bytes)
{
    m_fetching = false;
    if (bytes && bytes->size() > 1) {
        TAdListParse list = ParseAdList(*bytes, m_digest, m_minuteMs);
        if (list.outcome == TAdListParse::Outcome::Read || list.outcome == TAdListParse::Outcome::Fault) {
            m_ads = std::move(list.ads);
            m_ttl = list.ttl;
            m_current = -1;
            ++m_generation;
            m_pictureFetching = false;
            if (list.outcome == TAdListParse::Outcome::Read)
                m_digest = list.digest;
        }
    }
    // With no ads the rotation stops, and a later SetActive(true) fetches again.
    if (m_ads.empty()) {
        SetActive(false);
        return;
    }
    // The ttl is counted from here, and the first ad is shown at once instead of after a tick.
    m_fetchTime = m_clock();
    m_timer->start();
    RotateAd();
}

void TAdRotator::RotateAd()
{
    // Guards against a RotateAd reached from inside itself, as through FetchAds and ListArrived
    // should a fetcher answer at once.
    if (m_rotating)
        return;
    m_rotating = true;
    // Whole minutes since the list came: 150000 ms with a 60000 ms minute is 2, so a ttl of 2
    // makes the list be fetched again.
    const int64_t minutes = (m_clock() - m_fetchTime) / m_minuteMs;
    if (minutes < m_ttl) {
        if (!m_ads.empty())
            Show(m_current < 0 || m_current + 1 >= static_cast<int>(m_ads.size()) ? 0 : m_current + 1,
                 static_cast<int>(m_ads.size()));
    } else {
        m_active = false;
        m_timer->stop();
        FetchAds();
    }
    m_rotating = false;
}

// skipsLeft bounds the walk past Flash ads to the list's size. With three ads, all Flash, the call
// moves on twice and stops with m_current on the last one tried, instead of recursing without end.
void TAdRotator::Show(int index, int skipsLeft)
{
    m_current = index;
    TAdRecord &ad = m_ads[index];
    // Flash is not played here; its ad gives way to the next one.
    if (ad.kind == TAdKind::Flash) {
        if (skipsLeft > 1)
            Show(index + 1 >= static_cast<int>(m_ads.size()) ? 0 : index + 1, skipsLeft - 1);
        return;
    }
    // An interval of 0 keeps this ad up until the next list.
    if (ad.intervalMs > 0)
        m_timer->start(static_cast<int>(std::min<int64_t>(ad.intervalMs, INT_MAX)));
    else if (ad.intervalMs == 0)
        m_timer->stop();
    if (ad.loaded) {
        Present(index);
        return;
    }
    // Only one picture download runs at a time. The ad that waited shows when its turn comes
    // again.
    if (m_pictureFetching || ad.img.empty())
        return;
    m_pictureFetching = true;
    std::weak_ptr<bool> alive = m_alive;
    const uint64_t generation = m_generation;
    // The generation and index ride along, so a picture for a list that has since been replaced is
    // dropped.
    m_fetcher->Fetch(ad.img, kAdPictureMaxBytes, [this, alive, generation, index](std::optional<std::string> bytes) {
        if (alive.lock() && *alive.lock())
            PictureArrived(generation, index, std::move(bytes));
    });
}

void TAdRotator::PictureArrived(uint64_t generation, int index, std::optional<std::string> bytes)
{
    // A stale reply leaves m_pictureFetching alone, since ListArrived already cleared it for the
    // new list.
    if (generation != m_generation)
        return;
    m_pictureFetching = false;
    // A failed download leaves the ad unloaded, so it is fetched again when the ad comes up next.
    if (!bytes || index >= static_cast<int>(m_ads.size()))
        return;
    TAdRecord &ad = m_ads[index];
    ad.kind = SniffAdPicture(*bytes);
    switch (ad.kind) {
    case TAdKind::Jpeg:
    case TAdKind::Png:
    case TAdKind::Gif:
        // Kept as it came; decoded (and its size checked) only when it is shown.
        ad.data = QByteArray(bytes->data(), qsizetype(bytes->size()));
        ad.loaded = true;
        break;
    case TAdKind::Flash: break;
    case TAdKind::Unknown: break;
    }
    // A picture for an ad no longer on show stays loaded for its next turn.
    if (index != m_current)
        return;
    if (ad.kind == TAdKind::Flash) {
        // Recognized as Flash only now: Show skips it and moves on to the next ad.
        Show(index, static_cast<int>(m_ads.size()));
        return;
    }
    if (ad.loaded)
        Present(index);
}

// The picture of the ad on show is decoded off the main thread; the panel gets it
// only if that ad is still the one on show. An ad whose decode is under way waits for
// it: short intervals and large pictures would otherwise pile decodes up.
void TAdRotator::Present(int index)
{
    TAdRecord &ad = m_ads[index];
    if (ad.decoding)
        return;
    ad.decoding = true;
    std::weak_ptr<bool> alive = m_alive;
    const uint64_t generation = m_generation;
    // A GIF is only size-checked. OnShow then gets a null image for it, and the ad's bytes stay in
    // data.
    m_fetcher->Decode(ad.data, ad.kind != TAdKind::Gif, [this, alive, generation, index](QImage picture) {
        if (alive.lock() && *alive.lock())
            Decoded(generation, index, std::move(picture));
    });
}

void TAdRotator::Decoded(uint64_t generation, int index, QImage picture)
{
    if (generation != m_generation || index >= static_cast<int>(m_ads.size()))
        return;
    TAdRecord &ad = m_ads[index];
    // Cleared even when the ad is no longer on show, so its next turn can decode again.
    ad.decoding = false;
    if (index != m_current)
        return;
    if (picture.isNull()) {
        // Too large or not a picture after all: dropped like one that was not recognized,
        // and tried again when the ad comes up next.
        ad.loaded = false;
        ad.data.clear();
        return;
    }
    if (OnShow)
        OnShow(ad, ad.kind == TAdKind::Gif ? QImage() : picture);
}

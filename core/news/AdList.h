#pragma once
// The ad panel's model: the ad list the ad server sends (parsed here), the rotation of
// its banners on the ads' own intervals and the refetch once the list's ttl ran out.
// Downloads and picture decoding run one at a time in a TAdFetcher off the main thread;
// ads keep their pictures compressed and only the ad on show is decoded. The panel
// widget only shows what OnShow hands it.

#include "core/runtime/Scheduler.h"
#include "core/runtime/WorkerThread.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class HttpClient;
}

inline constexpr int64_t kAdListMaxBytes = int64_t(1) << 20;
inline constexpr int64_t kAdPictureMaxBytes = int64_t(2) << 20;
inline constexpr int kAdDefaultTtl = 60;
// A banner is 234 x 60; a picture of more pixels than this is refused undecoded.
inline constexpr int64_t kAdMaxPixels = 4000000;

enum class TAdKind { Unknown = 0, Jpeg = 1, Png = 3, Gif = 4, Flash = 5 };

struct TAdRecord {
    int64_t intervalMs = 0;
    std::string title; // decoded
    std::string img;
    std::string url;
    TAdKind kind = TAdKind::Unknown;
    bool loaded = false;
    bool decoding = false; // a decode of its picture is under way
    QByteArray data;       // the picture as downloaded (JPEG, PNG or GIF); decoded only to be shown
};

// The ad list's address on an ad server named by the branding archive: a bare host
// (with a port, if any) gets "http://" and the list's path "/ads/gen_ads.php"; a full
// address keeps its own path, or gets the list's path when it has none. Empty for an
// empty name.
std::string AdListAddress(std::string_view adServer);
// AdUrl, then "?" and "cust_id=", "age=", "gender=" for each value above 0, joined by "&".
std::string AdListQuery(std::string_view adUrl, int custId, int age, int gender);
// Base64 of the standard alphabet; "=", blanks and line breaks are skipped.
std::string AdBase64Decode(std::string_view text);
// The kind a picture's first bytes name; Unknown for fewer than 20 bytes.
TAdKind SniffAdPicture(std::string_view bytes);

struct TAdListParse {
    enum class Outcome { NoDocument, Unchanged, Read, Fault };
    Outcome outcome = Outcome::NoDocument;
    // Read and Fault: the list in document order, up to the first empty "ad" or the fault.
    std::vector<TAdRecord> ads;
    int ttl = kAdDefaultTtl;
    // MD5 of the bytes; the list to compare the next one with (Read only).
    std::string digest;
};
// The shortest interval an ad is shown for: a second of a minute of minuteMs.
int64_t AdShortestIntervalMs(int minuteMs);
// minuteMs: the length of an interval minute. A ttl under a minute counts as
// kAdDefaultTtl; an interval above 0 is AdShortestIntervalMs at least.
TAdListParse ParseAdList(std::string_view bytes, std::string_view previousDigest, int minuteMs = 60000);

// Checks a picture's size from its header and decodes it only when it has at most
// maxPixels; a null image for anything else. keepPixels false: only the check (a GIF's
// frames are decoded by its player), and a 1 x 1 image stands for a good picture.
QImage DecodeAdPicture(const QByteArray &bytes, int64_t maxPixels, bool keepPixels = true);

class TAdFetcher {
public:
    using Done = std::function<void(std::optional<std::string> bytes)>;
    using Decoded = std::function<void(QImage picture)>;
    virtual ~TAdFetcher() = default;
    // One download; done runs on the main thread with the body, or nothing on a failure.
    virtual void Fetch(const std::string &url, int64_t maxBytes, Done done) = 0;
    // DecodeAdPicture(bytes, kAdMaxPixels, keepPixels) off the main thread; done runs on
    // the main thread.
    virtual void Decode(QByteArray bytes, bool keepPixels, Decoded done) = 0;
};

// One worker thread with its own HTTP client; downloads run one after the other.
class TAdHttpFetcher final : public TAdFetcher {
public:
    TAdHttpFetcher();
    ~TAdHttpFetcher() override;
    void Fetch(const std::string &url, int64_t maxBytes, Done done) override;
    void Decode(QByteArray bytes, bool keepPixels, Decoded done) override;

private:
    struct Job {
        std::string url; // empty: a decode
        int64_t maxBytes = 0;
        Done done;
        QByteArray picture;
        bool keepPixels = true;
        Decoded decoded;
    };
    void Queue(Job job);
    void Run();

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::unique_ptr<platform::HttpClient> m_client;
    WorkerThread m_worker; // last: stopped before the rest goes
};

class TAdRotator {
public:
    TAdRotator(Scheduler &scheduler, std::unique_ptr<TAdFetcher> fetcher, std::function<int64_t()> clockMs,
               int minuteMs = 60000);
    ~TAdRotator();

    int CustID = 13;
    int UserAge = -1;
    int UserGender = -1;
    std::string AdUrl;
    // A loaded ad to show now, with its decoded picture (null for a GIF, which the
    // panel plays from the ad's data).
    std::function<void(const TAdRecord &ad, const QImage &picture)> OnShow;

    bool Active() const { return m_active; }
    void SetActive(bool active);
    void FetchAds();
    void RotateAd();

    const std::vector<TAdRecord> &Ads() const { return m_ads; }
    int CurrentIndex() const { return m_current; }
    const TAdRecord *Current() const;
    int Ttl() const { return m_ttl; }
    bool TimerActive() const { return m_timer->isActive(); }

private:
    void ListArrived(std::optional<std::string> bytes);
    void Show(int index, int skipsLeft);
    void PictureArrived(uint64_t generation, int index, std::optional<std::string> bytes);
    void Present(int index);
    void Decoded(uint64_t generation, int index, QImage picture);

    Scheduler &m_scheduler;
    std::unique_ptr<TAdFetcher> m_fetcher;
    std::function<int64_t()> m_clock;
    int m_minuteMs;
    std::unique_ptr<Scheduler::Timer> m_timer;
    bool m_active = false;
    bool m_rotating = false;
    bool m_fetching = false;
    bool m_pictureFetching = false;
    uint64_t m_generation = 0; // a new list makes earlier picture downloads stale
    std::vector<TAdRecord> m_ads;
    int m_current = -1;
    int m_ttl = -1;
    int64_t m_fetchTime = 0;
    std::string m_digest;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

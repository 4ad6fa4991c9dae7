// The ad list: query, decoder, sniffing, parsing, and the rotation on a fake clock.
#include "core/news/AdList.h"

#include "core/text/TextCodec.h"
#include "tests/support/ManualScheduler.h"

#include <QBuffer>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// This is the length of a list minute on the fake clock; intervals and ttls in a list are given in
// minutes and scaled by it.
constexpr int kMinute = 100;

std::string pngBytes(QColor colour, QSize size = QSize(234, 60))
{
    // A two-colour picture keeps large test pictures small in memory and on the wire.
    QImage image(size, size.width() * size.height() > 234 * 60 ? QImage::Format_Mono : QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving into the buffer as PNG gives the bytes that a picture request would download.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Title, url and img are Base64-encoded while the interval stays plain text, matching what the
// parser decodes.
std::string adElement(const std::string &interval, const std::string &title, const std::string &img,
                      const std::string &url = "https://ads.example/")
{
    return "<ad><interval>" + interval + "</interval><title>" + StrToBase64(title) + "</title><url>" + StrToBase64(url)
           + "</url><img>" + StrToBase64(img) + "</img></ad>";
}

TEST(AdList, QueryTable)
{
    // Each row holds customer id, age, gender and the expected address. A value of 0 or below adds
    // no parameter, and the parameters kept are joined with & after a ?.
    const std::tuple<int, int, int, const char *> cases[] = {
        {13, -1, -1, "http://a.example/ads/gen_ads.php?cust_id=13"},
        {13, 30, 2, "http://a.example/ads/gen_ads.php?cust_id=13&age=30&gender=2"},
        {-1, 30, -1, "http://a.example/ads/gen_ads.php?age=30"},
        {0, 0, 0, "http://a.example/ads/gen_ads.php"},
    };
    for (const auto &[cust, age, gender, expected] : cases)
        EXPECT_EQ(AdListQuery("http://a.example/ads/gen_ads.php", cust, age, gender), expected);
}

TEST(AdList, DecoderAndSniffingTables)
{
    // Line breaks and spaces inside the Base64 text are skipped, so "aGVs\r\n bG8=" still gives
    // "hello"; empty input gives empty output.
    const std::pair<const char *, const char *> decoded[] = {
        {"aGVsbG8=", "hello"}, {"aGVs\r\n bG8=", "hello"}, {"aHR0cHM6Ly94Lw==", "https://x/"}, {"", ""}};
    for (const auto &[in, out] : decoded)
        EXPECT_EQ(AdBase64Decode(in), out) << in;

    const std::string pad(20, 'x');
    // The kind is read from the leading bytes: CWS or FWS means Flash, \x89PNG means PNG, FF D8 FF
    // or JFIF at offset 6 means JPEG, and GIF89a means GIF. The 19-byte GIF still gives Unknown,
    // while every recognised case here is 23 bytes or more, and other headers give Unknown.
    const std::pair<std::string, TAdKind> kinds[] = {
        {"CWSPNG" + pad, TAdKind::Flash},
        {"FWS" + pad, TAdKind::Flash},
        {"\x89PNG" + pad, TAdKind::Png},
        {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + pad, TAdKind::Jpeg},
        {"xxxxxxJFIF" + pad, TAdKind::Jpeg},
        {"GIF89a" + pad, TAdKind::Gif},
        {std::string("GIF89a") + std::string(13, 'x'), TAdKind::Unknown}, // 19 bytes
        {"BM" + pad, TAdKind::Unknown}};
    for (const auto &[bytes, kind] : kinds)
        EXPECT_EQ(SniffAdPicture(bytes), kind) << bytes.substr(0, 10);
}

TEST(AdList, ParseTable)
{
    // Three ads follow the ttl, but the empty <ad/> between the second ad and "Late" ends the
    // list.
    const std::string list = "<zelvo_ad><ttl>5</ttl>" + adElement("1", "One", "http://i/1")
                             + adElement("0.5", "Two", "http://i/2") + "<ad/>" + adElement("1", "Late", "http://i/3")
                             + "</zelvo_ad>";
    const TAdListParse first = ParseAdList(list, "", kMinute);
    ASSERT_EQ(first.outcome, TAdListParse::Outcome::Read);
    EXPECT_EQ(first.ttl, 5);
    ASSERT_EQ(first.ads.size(), 2u); // the empty ad ends the list
    EXPECT_EQ(first.ads[0].title, "One");
    EXPECT_EQ(first.ads[0].img, "http://i/1");
    // An interval in minutes is scaled by the minute length passed in, so 1 gives kMinute (100)
    // and 0.5 gives 50.
    EXPECT_EQ(first.ads[0].intervalMs, kMinute);
    EXPECT_EQ(first.ads[1].intervalMs, kMinute / 2);
    // Passing the first parse's digest back in makes the same text Unchanged.
    EXPECT_EQ(ParseAdList(list, first.digest, kMinute).outcome, TAdListParse::Outcome::Unchanged);

    // A different text is Read even with an old digest, and a list with no ttl gets 60.
    const TAdListParse noTtl = ParseAdList("<zelvo_ad>" + adElement("2", "A", "x") + "</zelvo_ad>", first.digest);
    EXPECT_EQ(noTtl.outcome, TAdListParse::Outcome::Read);
    EXPECT_EQ(noTtl.ttl, 60);

    // A ttl under a minute is taken as none; an interval above 0 lasts a second at least.
    const std::pair<const char *, int> ttls[] = {{"0", 60}, {"0.5", 60}, {"0.99", 60}, {"1", 1}, {"2.5", 2}};
    // A ttl of a minute or more is cut to whole minutes, so 2.5 gives 2 and 0.99 still counts as
    // none.
    for (const auto &[ttl, minutes] : ttls)
        EXPECT_EQ(
            ParseAdList(std::string("<zelvo_ad><ttl>") + ttl + "</ttl>" + adElement("1", "A", "x") + "</zelvo_ad>", "")
                .ttl,
            minutes)
            << ttl;
    // With a 60000 ms minute, 0.00002 minutes is 1.2 ms and is raised to 1000; 0 stays 0, and 0.5
    // gives 30000.
    const TAdListParse tiny = ParseAdList("<zelvo_ad>" + adElement("0.00002", "A", "x") + adElement("0", "B", "y")
                                              + adElement("0.5", "C", "z") + "</zelvo_ad>",
                                          "", 60000);
    ASSERT_EQ(tiny.ads.size(), 3u);
    EXPECT_EQ(tiny.ads[0].intervalMs, 1000);
    EXPECT_EQ(tiny.ads[1].intervalMs, 0);
    EXPECT_EQ(tiny.ads[2].intervalMs, 30000);

    // A non-numeric interval makes the parse a Fault. The ads read before it ("A") are kept, and
    // no digest is produced.
    const TAdListParse fault =
        ParseAdList("<zelvo_ad>" + adElement("1", "A", "x") + adElement("soon", "B", "y") + "</zelvo_ad>", "");
    EXPECT_EQ(fault.outcome, TAdListParse::Outcome::Fault);
    EXPECT_EQ(fault.ads.size(), 1u);
    EXPECT_TRUE(fault.digest.empty());
    // Text that is not XML at all is NoDocument rather than Fault.
    EXPECT_EQ(ParseAdList("not xml", "").outcome, TAdListParse::Outcome::NoDocument);
}

TEST(AdList, AddressOfTheBrandsAdServer)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"  ", ""},
        {"ads.example", "http://ads.example/ads/gen_ads.php"},
        {"ads.example:8080", "http://ads.example:8080/ads/gen_ads.php"},
        {" https://ads.example/\r\n", "https://ads.example/ads/gen_ads.php"},
        {"http://ads.example/custom/list.php", "http://ads.example/custom/list.php"},
        {"http://ads.example?x=1", "http://ads.example?x=1"},
    };
    for (const auto &[server, address] : cases)
        EXPECT_EQ(AdListAddress(server), address) << server;
}

TEST(AdList, PicturesOverTheCapAreRefusedUndecoded)
{
    const QByteArray banner = QByteArray::fromStdString(pngBytes(Qt::red));
    // The banner has 234 × 60 = 14040 pixels. It passes the real cap, even without keeping pixels,
    // but a cap one pixel below its size refuses it.
    EXPECT_EQ(DecodeAdPicture(banner, kAdMaxPixels).size(), QSize(234, 60));
    EXPECT_FALSE(DecodeAdPicture(banner, kAdMaxPixels, false).isNull());
    EXPECT_TRUE(DecodeAdPicture(banner, 234 * 60 - 1).isNull());

    // 2100 × 2000 = 4200000 pixels compress to under 100000 bytes, so the pixel cap, not the size
    // of the bytes, has to refuse it.
    const QByteArray huge = QByteArray::fromStdString(pngBytes(Qt::white, QSize(2100, 2000)));
    EXPECT_LT(huge.size(), 100000);
    EXPECT_TRUE(DecodeAdPicture(huge, kAdMaxPixels).isNull());
    EXPECT_TRUE(DecodeAdPicture(huge, kAdMaxPixels, false).isNull());
    // A GIF header alone does not make a decodable picture; the result is a null image.
    EXPECT_TRUE(DecodeAdPicture(QByteArray("GIF89a but not really a picture at all"), kAdMaxPixels).isNull());
}

// Parks each fetch until the test answers it, and runs or holds each decode, so a test decides
// when every callback comes.
class HandAdFetcher final : public TAdFetcher {
public:
    struct Request {
        std::string url;
        Done done;
    };
    // The second parameter is ignored.
    void Fetch(const std::string &url, int64_t, Done done) override { requests.push_back({url, std::move(done)}); }
    // Decodes at once, on the test's thread, and counts; with holdDecodes set, only
    // when finishDecodes says so.
    void Decode(QByteArray bytes, bool keepPixels, Decoded done) override
    {
        ++decodes;
        if (holdDecodes) {
            held.push_back([bytes, keepPixels, done] { done(DecodeAdPicture(bytes, kAdMaxPixels, keepPixels)); });
            return;
        }
        done(DecodeAdPicture(bytes, kAdMaxPixels, keepPixels));
    }
    void finishDecodes()
    {
        // std::exchange empties held before the callbacks run, so a decode started from inside one
        // lands in a fresh list, not the one being walked.
        for (auto &finish : std::exchange(held, {}))
            finish();
    }
    // Answers the oldest open request.
    std::string answer(std::optional<std::string> bytes)
    {
        // The request is taken out before done runs, because done may start a new fetch that
        // pushes onto requests.
        Request request = std::move(requests.front());
        requests.erase(requests.begin());
        request.done(std::move(bytes));
        return request.url;
    }
    std::vector<Request> requests;
    int decodes = 0;
    bool holdDecodes = false;
    std::vector<std::function<void()>> held;
};

class AdRotationTest : public ::testing::Test {
protected:
    AdRotationTest() { makeRotator(); }
    // A fresh rotator with a fresh fetcher.
    void makeRotator()
    {
        // The old rotator, and the fetcher it owns, are destroyed before fetcher is pointed at the
        // new one.
        rotator.reset();
        shown.clear();
        auto owned = std::make_unique<HandAdFetcher>();
        fetcher = owned.get();
        // The rotator reads time from the manual scheduler, so ttl expiry follows
        // scheduler.advance, and its last argument makes a list minute kMinute long.
        rotator = std::make_unique<TAdRotator>(
            scheduler, std::move(owned), [this] { return scheduler.now(); }, kMinute);
        rotator->AdUrl = "http://ads.example/ads/gen_ads.php";
        rotator->OnShow = [this](const TAdRecord &ad, const QImage &picture) {
            shown.push_back(ad.title);
            // Every show must come with a decoded picture.
            EXPECT_FALSE(picture.isNull());
        };
    }
    // Answers picture requests with a PNG until none is open.
    void answerPictures()
    {
        while (!fetcher->requests.empty() && fetcher->requests.front().url.rfind("http://i/", 0) == 0)
            fetcher->answer(pngBytes(Qt::red));
    }

    ManualScheduler scheduler;
    HandAdFetcher *fetcher = nullptr;
    std::unique_ptr<TAdRotator> rotator;
    std::vector<std::string> shown;
};

TEST_F(AdRotationTest, RotatesRestartsOnANewListAndRefetchesAfterTheTtl)
{
    const std::string list = "<zelvo_ad><ttl>10</ttl>" + adElement("1", "1", "http://i/1")
                             + adElement("1", "2", "http://i/2") + adElement("1", "3", "http://i/3") + "</zelvo_ad>";
    rotator->SetActive(true);
    // Switching on issues exactly one request, for the list, with cust_id=13 already in its
    // address.
    ASSERT_EQ(fetcher->requests.size(), 1u);
    EXPECT_EQ(fetcher->answer(list), "http://ads.example/ads/gen_ads.php?cust_id=13");
    // The first ad, "1", is shown as soon as its picture arrives.
    answerPictures();
    // Each minute moves to the next ad and answers its picture request, giving 2, 3 and then 1
    // again.
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(kMinute);
        answerPictures();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3", "1"}));

    // A changed list starts again at its first ad; the same list changes nothing.
    rotator->FetchAds();
    fetcher->answer(list);
    // The same list again leaves the rotation where it was, so CurrentIndex stays 1.
    EXPECT_EQ(rotator->CurrentIndex(), 1);
    rotator->FetchAds();
    // A different list starts at its first ad, "new", as soon as its picture arrives.
    fetcher->answer("<zelvo_ad><ttl>10</ttl>" + adElement("1", "new", "http://i/9") + "</zelvo_ad>");
    answerPictures();
    EXPECT_EQ(shown.back(), "new");

    // Once the ttl ran out the next tick fetches the list again.
    scheduler.advance(10 * kMinute);
    ASSERT_FALSE(fetcher->requests.empty());
    EXPECT_EQ(fetcher->requests.front().url, "http://ads.example/ads/gen_ads.php?cust_id=13");
}

// A list that lives under a minute is not fetched again at once: its ads are shown, and
// it lives an hour.
TEST_F(AdRotationTest, AListWithATtlUnderAMinuteIsShownAndKept)
{
    // Each ttl gets a fresh rotator; both values count as no ttl.
    for (const char *ttl : {"0", "0.5"}) {
        SCOPED_TRACE(ttl);
        makeRotator();
        rotator->SetActive(true);
        fetcher->answer(std::string("<zelvo_ad><ttl>") + ttl + "</ttl>" + adElement("1", "one", "http://i/1")
                        + "</zelvo_ad>");
        answerPictures();
        EXPECT_TRUE(fetcher->requests.empty());
        EXPECT_EQ(shown, std::vector<std::string>{"one"});
        // The single one-minute ad is shown at the start and then once a minute, 60 times within
        // 59 minutes, with no list request, since the list lives 60 minutes.
        scheduler.advance(59 * kMinute);
        EXPECT_TRUE(fetcher->requests.empty());
        EXPECT_EQ(shown.size(), 60u);
        scheduler.advance(kMinute);
        // At minute 60 the list is requested again.
        ASSERT_EQ(fetcher->requests.size(), 1u);
    }
}

// While the picture of an ad is being decoded, its turns add no decode of their own;
// the one under way shows it.
TEST_F(AdRotationTest, NoSecondDecodeWhileOneIsUnderWayForTheAd)
{
    fetcher->holdDecodes = true;
    rotator->SetActive(true);
    // At 0.00001 minutes the ad's turn comes due on a single unit of advance, as the last step of
    // this test shows.
    fetcher->answer("<zelvo_ad><ttl>10</ttl>" + adElement("0.00001", "big", "http://i/1") + "</zelvo_ad>");
    answerPictures();
    EXPECT_EQ(fetcher->decodes, 1);
    for (int i = 0; i < 50; ++i)
        scheduler.advance(1);
    EXPECT_EQ(fetcher->decodes, 1);
    // Nothing is shown until the held decode finishes.
    EXPECT_TRUE(shown.empty());
    fetcher->finishDecodes();
    EXPECT_EQ(shown, std::vector<std::string>{"big"});
    scheduler.advance(1);
    // With the decode finished, the next turn decodes the picture again.
    EXPECT_EQ(fetcher->decodes, 2);
}

TEST_F(AdRotationTest, ZeroIntervalKeepsTheAdAndAnEmptyListSwitchesOff)
{
    rotator->SetActive(true);
    fetcher->answer("<zelvo_ad>" + adElement("0", "still", "http://i/1") + adElement("1", "never", "http://i/2")
                    + "</zelvo_ad>");
    answerPictures();
    // An interval of 0 leaves the rotation timer off, so the first ad stays and the second is
    // never shown.
    EXPECT_FALSE(rotator->TimerActive());
    scheduler.advance(100 * kMinute);
    EXPECT_EQ(shown, std::vector<std::string>{"still"});
}

TEST_F(AdRotationTest, NoAdsSwitchThePanelOff)
{
    // A list with no ads and a failed fetch (no bytes) both switch the rotator off. Each round
    // switches it on again, which issues a fresh list request.
    for (const std::optional<std::string> &answer :
         {std::optional<std::string>("<zelvo_ad><ttl>1</ttl></zelvo_ad>"), std::optional<std::string>()}) {
        rotator->SetActive(true);
        ASSERT_EQ(fetcher->requests.size(), 1u);
        fetcher->answer(answer);
        EXPECT_FALSE(rotator->Active());
        EXPECT_FALSE(rotator->TimerActive());
    }
}

// Every ad keeps its picture as downloaded; only the one on show is decoded, and one
// over the pixel cap is never shown.
TEST_F(AdRotationTest, OnlyTheShownPictureIsDecodedAndHugeOnesAreSkipped)
{
    rotator->SetActive(true);
    fetcher->answer("<zelvo_ad><ttl>10</ttl>" + adElement("1", "small", "http://i/1")
                    + adElement("1", "huge", "http://h/2") + "</zelvo_ad>");
    // This answers the picture of "small", which is decoded and shown.
    fetcher->answer(pngBytes(Qt::red));
    EXPECT_EQ(fetcher->decodes, 1);
    scheduler.advance(kMinute);
    ASSERT_EQ(fetcher->requests.size(), 1u);
    fetcher->answer(pngBytes(Qt::white, QSize(2100, 2000)));
    EXPECT_EQ(fetcher->decodes, 2);
    EXPECT_EQ(shown, std::vector<std::string>{"small"});
    EXPECT_FALSE(rotator->Ads()[1].loaded);
    // The refused ad keeps neither its bytes nor a loaded mark.
    EXPECT_TRUE(rotator->Ads()[1].data.isEmpty());

    // The turn after the refused ad shows "small" again by decoding its kept bytes a third time,
    // without downloading them again.
    scheduler.advance(kMinute);
    EXPECT_EQ(shown, (std::vector<std::string>{"small", "small"}));
    EXPECT_EQ(fetcher->decodes, 3);
    EXPECT_TRUE(fetcher->requests.empty()); // the first picture is not downloaded again
    EXPECT_FALSE(rotator->Ads()[0].data.isEmpty());
}

} // namespace

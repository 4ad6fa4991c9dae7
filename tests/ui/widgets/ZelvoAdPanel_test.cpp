// The ad strip against a loopback ad server: the list request, a PNG, a GIF, a Flash ad
// that is skipped, and where clicks go.
#include "ui/widgets/ZelvoAdPanel.h"

#include "core/text/TextCodec.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"

#include <QLabel>
#include <QMovie>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kAdPanelMinute = 100;

LoopbackHttpResponse adReply(std::string body)
{
    LoopbackHttpResponse response;
    response.body = std::move(body);
    return response;
}

std::string pngBytes() { return BannerBytes(QColor(0x33, 0x66, 0xcc)); }

// A 1 x 1 GIF.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);

std::string adElement(const std::string &title, const std::string &img, const std::string &url,
                      const std::string &interval = "1")
{
    return "<ad><interval>" + interval + "</interval><title>" + StrToBase64(title) + "</title><url>" + StrToBase64(url)
           + "</url><img>" + StrToBase64(img) + "</img></ad>";
}

// A shown panel on the hand-driven clock, switched on for the list at listUrl.
std::unique_ptr<TZelvoAd> startPanel(ManualScheduler &scheduler, const std::string &listUrl, int custId,
                                     int minuteMs = kAdPanelMinute)
{
    auto panel = std::make_unique<TZelvoAd>(
        scheduler, std::make_unique<TAdHttpFetcher>(), [&scheduler] { return scheduler.now(); }, minuteMs);
    panel->resize(300, TZelvoAd::kPanelHeight);
    panel->show();
    panel->SetAdUrl(listUrl);
    panel->SetCustID(custId);
    panel->SetActive(true);
    return panel;
}

TEST(ZelvoAdPanel, ShowsPngThenGifSkipsFlashAndOpensOnlyWebLinks)
{
    DirectConnection direct;
    LoopbackHttpServer server;
    FakeShell shell;
    server.serve("/img/a.png", adReply(pngBytes()));
    server.serve("/img/b.gif", adReply(kGif));
    server.serve("/img/c.swf", adReply("FWS" + std::string(40, '\x01')));
    server.serve("/ads/gen_ads.php",
                 adReply("<zelvo_ad><ttl>60</ttl>"
                         + adElement("Cheap calls", server.url("/img/a.png"), "https://ads.example/go?x=1&y=2")
                         + adElement("Animated", server.url("/img/b.gif"), "javascript:alert(1)")
                         + adElement("Flash", server.url("/img/c.swf"), "https://ads.example/flash") + "</zelvo_ad>"));

    ManualScheduler scheduler;
    auto owned = startPanel(scheduler, server.url("/ads/gen_ads.php"), 13);
    TZelvoAd &panel = *owned;

    QLabel *picture = panel.PictureControl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isVisible() && !picture->pixmap().isNull(); }, kEventWaitMs));
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests()[0].target, "/ads/gen_ads.php?cust_id=13");
    EXPECT_TRUE(picture->toolTip().contains(QStringLiteral("Cheap calls"))) << picture->toolTip().toStdString();
    EXPECT_EQ(picture->geometry(), panel.BannerRect());
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_TRUE(shell.waitForCalls(1));
    EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{"https://ads.example/go?x=1&y=2"});

    scheduler.advance(kAdPanelMinute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.GifControl()->isVisible(); }, kEventWaitMs));
    ASSERT_TRUE(panel.Movie());
    EXPECT_TRUE(panel.Movie()->isValid());
    EXPECT_FALSE(picture->isVisible());
    QTest::mouseClick(panel.GifControl(), Qt::LeftButton);

    // The Flash ad gives way to the first one again.
    scheduler.advance(kAdPanelMinute);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount("/img/c.swf") == 1 && picture->isVisible(); }, kEventWaitMs));
    EXPECT_EQ(panel.Rotator().CurrentIndex(), 0);
    EXPECT_EQ(shell.calls().size(), 1u); // the javascript: link was never opened
}

// A small file that unpacks to 5,500 x 5,500 pixels is refused from its header; the
// banner before it stays up and the strip keeps rotating.
TEST(ZelvoAdPanel, APictureOverThePixelCapIsNeverShown)
{
    DirectConnection direct;
    LoopbackHttpServer server;
    QImage huge(5500, 5500, QImage::Format_Mono);
    huge.fill(0);
    server.serve("/img/a.png", adReply(pngBytes()));
    server.serve("/img/huge.png", adReply(ImageBytes(huge)));
    server.serve("/ads/gen_ads.php",
                 adReply("<zelvo_ad><ttl>60</ttl>"
                         + adElement("Small", server.url("/img/a.png"), "https://ads.example/")
                         + adElement("Huge", server.url("/img/huge.png"), "https://ads.example/") + "</zelvo_ad>"));
    ManualScheduler scheduler;
    auto owned = startPanel(scheduler, server.url("/ads/gen_ads.php"), 13);
    TZelvoAd &panel = *owned;
    QLabel *picture = panel.PictureControl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isVisible() && !picture->pixmap().isNull(); }, kEventWaitMs));
    const qint64 shownKey = picture->pixmap().cacheKey();

    scheduler.advance(kAdPanelMinute);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/img/huge.png") == 1; }, kEventWaitMs));
    // Give the worker time to look at the picture; nothing may reach the strip.
    QTest::qWait(300);
    EXPECT_TRUE(picture->toolTip().contains(QStringLiteral("Small"))) << picture->toolTip().toStdString();
    EXPECT_EQ(picture->pixmap().cacheKey(), shownKey);
    EXPECT_FALSE(panel.Rotator().Ads()[1].loaded);
}

// An ad server whose list lives less than a minute and whose ad asks for a tiny
// interval: the list is fetched once, its banner shows, and the strip turns at most once
// a second.
TEST(ZelvoAdPanel, AShortLivedListAndATinyIntervalAskTheServerOnce)
{
    for (const char *ttl : {"0", "0.5"}) {
        SCOPED_TRACE(ttl);
        DirectConnection direct;
        LoopbackHttpServer server;
        server.serve("/img/a.png", adReply(pngBytes()));
        server.serve("/ads/gen_ads.php",
                     adReply(std::string("<zelvo_ad><ttl>") + ttl + "</ttl>"
                             + adElement("Fast", server.url("/img/a.png"), "https://ads.example/", "0.00002")
                             + "</zelvo_ad>"));
        ManualScheduler scheduler;
        // Minutes of real length: the shortest interval is a real second.
        auto owned = startPanel(scheduler, server.url("/ads/gen_ads.php"), 13, 60000);
        QLabel *picture = owned->PictureControl();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isVisible() && !picture->pixmap().isNull(); }, kEventWaitMs));
        EXPECT_EQ(scheduler.runningIntervals(), std::vector<int>{1000});
        EXPECT_EQ(scheduler.advance(999), 0);
        EXPECT_EQ(scheduler.advance(1), 1);
        QTest::qWait(300);
        EXPECT_EQ(server.requestCount("/ads/gen_ads.php"), 1);
        EXPECT_EQ(server.requestCount("/img/a.png"), 1);
        EXPECT_TRUE(picture->isVisible());
    }
}

} // namespace

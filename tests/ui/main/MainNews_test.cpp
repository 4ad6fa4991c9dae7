// The news tab of the main window after a login whose feature list switches the news
// reader on, against a loopback feed; keeps a picture of the tab in the test artefacts.
#include "tests/ui/main/MainFormFixture.h"

#include "core/brand/LangKeys.h"
#include "core/news/RssEngine.h"
#include "platform/FileIo.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Waits.h"
#include "tools/ZipWriter.h"
#include "ui/dialogs/dlg_RssChnlAdd.h"
#include "ui/pages/NewsPage.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/RssTopicView.h"
#include "ui/widgets/RssTree.h"
#include "ui/widgets/ZelvoAdPanel.h"

#include <QAction>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <filesystem>

namespace {

std::string featureLoginReply(const std::string &features)
{
    std::string line = loginReplyLine(200);
    line.insert(line.find("</TRANS>"), "<FEATURES>" + StrToBase64(features) + "</FEATURES>");
    return line;
}

LoopbackHttpResponse newsReply(std::string body)
{
    LoopbackHttpResponse response;
    response.body = std::move(body);
    return response;
}

// What a label or tool-tip of Qt's shows of a text: the text itself, or what its markup
// stands for when it looks like markup.
QString shownText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

class MainNewsTest : public MainFormTest {
protected:
    DirectConnection m_direct;
    LoopbackHttpServer m_feeds;
};

TEST_F(MainNewsTest, FeatureListOpensTheNewsTabWithItsStaticChannels)
{
    m_feeds.serve("/news.xml",
                  newsReply("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Zelvo news</title>"
                            "<item><title>New rates to Sweden</title><link>https://www.zelvo.example/rates</link>"
                            "<description>&lt;p&gt;Calls to &lt;b&gt;Sweden&lt;/b&gt; now cost less.&lt;/p&gt;"
                            "</description><pubDate>Sun, 13 Dec 2026 10:00:00 GMT</pubDate></item>"
                            "<item><title>A much longer headline that does not fit the tree</title></item>"
                            "<item><title>Third story</title></item></channel></rss>"));
    const std::string feedUrl = m_feeds.url("/news.xml");
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {featureLoginReply("use=" + StrToBase64("rss") + ",rss=" + StrToBase64(feedUrl))});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_TRUE(tabVisible("TabNews"));
    EXPECT_EQ(form.NewsPage().RssEngine().Filename(), m_settings->GetMiscFolder() + "newsdatastore.dat");

    auto *tree = child<TRssTree>("rssTree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->text(0) == "Zelvo news (3/3)"; },
        kEventWaitMs));

    // The server's channel can be refreshed, not removed.
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("TabNews"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(child<QAction>("btn_rssRefresh")->isEnabled());
    EXPECT_FALSE(child<QAction>("btn_rssRemove")->isEnabled());
    EXPECT_TRUE(child<QAction>("btn_rssAdd")->isEnabled());
    auto *view = child<TRssTopicView>("rssTopicView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->toPlainText().contains("Calls to Sweden now cost less."));
    // The page also lands in the temporary folder, line by line.
    const std::string page = platform::readFile(m_settings->GetTempFolder() + "rssTmp.tmp").value_or("");
    EXPECT_NE(page.find("\r\nNew rates to Sweden\r\n"), std::string::npos);
    // Moving the splitter stores the topic view's height.
    auto *splitter = child<QSplitter>("splitter_rssTopicView");
    splitter->resize(300, 400);
    splitter->setSizes({250, 150});
    emit splitter->splitterMoved(250, 1);
    EXPECT_EQ(m_settings->GetRssTopicHeight(), view->height());
    EXPECT_EQ(view->height(), 150);

    // Event 603 adds a further channel only while the feature list allows news.
    m_feeds.serve("/more.xml", newsReply("<rss><channel><title>More</title></channel></rss>"));
    auto event = std::make_unique<TObjEvent>(603);
    event->AddTag("URL", m_feeds.url("/more.xml"));
    event->AddTag("STATIC", "1");
    m_comm->PostEvent(std::move(event));
    EXPECT_EQ(form.NewsPage().RssEngine().Channels().size(), 2u);

    form.resize(320, 520);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/main-news.png");
    ASSERT_TRUE(form.grab().save(path, "PNG"));
}

// Remove takes the chosen channel and leaves nothing chosen: a second click removes none
// of the others, and Refresh and Remove wait for the next choice.
TEST_F(MainNewsTest, RemovingAChannelLeavesNothingSelected)
{
    for (const char *path : {"/a.xml", "/b.xml", "/c.xml"})
        m_feeds.serve(path, newsReply(std::string("<rss><channel><title>Feed ") + path[1]
                                      + "</title><item><title>Story</title></item></channel></rss>"));
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {featureLoginReply("use=" + StrToBase64("rss"))});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(tabVisible("TabNews"));
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("TabNews"));
    for (const char *path : {"/a.xml", "/b.xml", "/c.xml"})
        form.NewsPage().AddChannel(m_feeds.url(path), false);
    auto *tree = child<TRssTree>("rssTree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (!tree->topLevelItem(i)->text(0).endsWith("(1/1)"))
                    return false;
            return tree->topLevelItemCount() == 3;
        },
        kEventWaitMs));

    auto *refresh = child<QAction>("btn_rssRefresh");
    auto *remove = child<QAction>("btn_rssRemove");
    QWidget *removeButton = child<QToolBar>("tb_news")->widgetForAction(remove);
    ASSERT_TRUE(removeButton);
    // The middle channel, chosen with the mouse.
    const QRect middle = tree->visualItemRect(tree->topLevelItem(1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, middle.center());
    ASSERT_EQ(tree->currentItem(), tree->topLevelItem(1));
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(removeButton, Qt::LeftButton);

    const auto titles = [&] {
        QStringList shown;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            shown << tree->topLevelItem(i)->text(0);
        return shown;
    };
    EXPECT_EQ(titles(), (QStringList{"Feed a (1/1)", "Feed c (1/1)"}));
    EXPECT_EQ(form.NewsPage().RssEngine().Channels().size(), 2u);
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // A second click finds nothing to remove.
    QTest::mouseClick(removeButton, Qt::LeftButton);
    remove->trigger();
    EXPECT_EQ(titles(), (QStringList{"Feed a (1/1)", "Feed c (1/1)"}));
    EXPECT_EQ(form.NewsPage().RssEngine().Channels().size(), 2u);
}

// A feed without a channel (a podcast feed that lost its <channel>, an Atom feed) shows
// as a failed channel, as one the server answers with "error" does: red, its address as
// its text, not busy; a Refresh once the feed is mended shows it.
TEST_F(MainNewsTest, AFeedWithoutAChannelShowsAsAFailedChannel)
{
    const std::string podcast = "<?xml version=\"1.0\"?><rss version=\"2.0\"><title>Pod</title>"
                                "<item><title>Episode 1</title></item></rss>";
    m_feeds.serve("/pod.xml", newsReply(podcast));
    m_feeds.serve("/error.xml", newsReply("<rss><error>gone</error></rss>"));
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {featureLoginReply("use=" + StrToBase64("rss"))});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("TabNews"));
    const QString pod = QString::fromStdString(m_feeds.url("/pod.xml"));
    const QString error = QString::fromStdString(m_feeds.url("/error.xml"));
    form.NewsPage().AddChannel(pod.toStdString(), false);
    form.NewsPage().AddChannel(error.toStdString(), false);
    TRssEngine &engine = form.NewsPage().RssEngine();
    auto *tree = child<TRssTree>("rssTree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return engine.Channels().size() == 2 && !engine.Channels()[0]->Busy() && !engine.Channels()[1]->Busy(); },
        kEventWaitMs));
    const QImage failedPicture = TRssTree::DefaultImages()[10].pixmap(16, 16).toImage();
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        SCOPED_TRACE(node->text(0).toStdString());
        EXPECT_TRUE(engine.Channels()[i]->Error());
        EXPECT_EQ(node->text(0), i == 0 ? pod : error);
        EXPECT_EQ(node->foreground(0).color(), QColor(Qt::red));
        EXPECT_EQ(node->childCount(), 0);
        EXPECT_EQ(node->icon(0).pixmap(16, 16).toImage(), failedPicture);
    }
    // Chosen, it can be refreshed or removed, as any failed channel of the user's.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_TRUE(child<QAction>("btn_rssRefresh")->isEnabled());
    EXPECT_TRUE(child<QAction>("btn_rssRemove")->isEnabled());
    form.resize(320, 400);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/main-news-failed.png"), "PNG"));

    m_feeds.serve("/pod.xml", newsReply("<rss version=\"2.0\"><channel><title>Pod</title>"
                                        "<item><title>Episode 1</title></item></channel></rss>"));
    child<QAction>("btn_rssRefresh")->trigger();
    QTreeWidgetItem *node = tree->topLevelItem(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return node->text(0) == "Pod (1/1)"; }, kEventWaitMs));
    EXPECT_NE(node->foreground(0).color(), QColor(Qt::red));
}

// A news store the client cannot read (larger than a store can be, a folder in its place,
// no read permission) shows no feeds; the user is told which file it was and where it was
// kept, and a feed added through "Add News Feed" starts a new store beside the untouched
// original, whose feeds and read marks stay as they were.
TEST_F(MainNewsTest, AnUnreadableNewsStoreIsKeptWholeAndTheUserTold)
{
    m_feeds.serve("/new.xml", newsReply("<rss><channel><title>New feed</title><item><title>Story</title></item>"
                                        "</channel></rss>"));
    const std::string path = platform::dataDir() + "Misc/newsdatastore.dat";
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {featureLoginReply("use=" + StrToBase64("rss"))});
    for (const UnreadableFileCase &c : unreadableFileCases()) {
        SCOPED_TRACE(c.what);
        const std::string before =
            makeUnreadableFile(c, path,
                               "[FEEDS]\r\nhttp://kept.example/rss=0\r\n\r\n[HTTP://KEPT.EXAMPLE/RSS]\r\n"
                               "0123456789ABCDEF0123456789ABCDEF=1\r\n\r\n");

        TMainForm &form = start(serverArguments());
        ASSERT_TRUE(waitLoggedIn());
        EXPECT_TRUE(m_prompt.shown(unreadableFileText(path, c.reason)));
        child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("TabNews"));
        auto *tree = child<TRssTree>("rssTree");
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->topLevelItemCount(), 0);

        // "Add News Feed", the address typed and confirmed.
        QTimer::singleShot(0, m_form.get(), [&] {
            auto *dialog = qobject_cast<TfrmAddRSSChannel *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QLineEdit *>(QStringLiteral("edt_url"))
                ->setText(QString::fromStdString(m_feeds.url("/new.xml")));
            dialog->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
        });
        child<QAction>("btn_rssAdd")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->text(0) == "New feed (1/1)"; },
            kEventWaitMs));
        EXPECT_EQ(form.NewsPage().RssEngine().Filename(), path);
        EXPECT_EQ(platform::readFile(path), "[FEEDS]\r\n" + m_feeds.url("/new.xml") + "=0\r\n\r\n");
        EXPECT_TRUE(unreadableFileBytes(c, path + ".unreadable") == before) << "the original bytes";
        std::filesystem::remove_all(path + ".unreadable");
    }
}

TEST_F(MainNewsTest, WithoutTheFeatureTheNewsTabStaysHidden)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    EXPECT_FALSE(tabVisible("TabNews"));
    auto event = std::make_unique<TObjEvent>(603);
    event->AddTag("URL", "http://127.0.0.1:1/x.xml");
    event->AddTag("STATIC", "1");
    m_comm->PostEvent(std::move(event));
    EXPECT_TRUE(form.NewsPage().RssEngine().Channels().empty());
}

TEST_F(MainNewsTest, BrandingWithAdBoxShowsTheAdPanel)
{
    // The ad server's title is the banner's hint as it stands, brackets and all.
    const std::string kTitle = "Cheap <b>calls</b> & <i>more</i>";
    m_feeds.serve("/banner.png", newsReply(BannerBytes(QColor(0xe0, 0x60, 0x10))));
    m_feeds.serve("/ads/gen_ads.php",
                  newsReply("<zelvo_ad><ttl>60</ttl><ad><interval>1</interval><title>" + StrToBase64(kTitle)
                            + "</title><url>" + StrToBase64("https://ads.example/") + "</url><img>"
                            + StrToBase64(m_feeds.url("/banner.png")) + "</img></ad></zelvo_ad>"));
    const std::string archive = m_home.path() + "resdata.zlr";
    tools::ZipWriter writer;
    ASSERT_TRUE(writer.open(archive));
    // The brand names its ad server by host and port; the list's path is the panel's.
    ASSERT_TRUE(writer.add("settings.dat",
                           "CUST_ID=27\nAD_BOX=1\nAD_SERVER=127.0.0.1:" + std::to_string(m_feeds.port()) + "\n"));
    ASSERT_TRUE(writer.commit());

    TMainForm::Options opts = options({});
    m_form = std::make_unique<TMainForm>(m_lang, std::move(opts));
    m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
    m_form->SetResourceFile(archive);
    m_form->show();
    auto *panel = child<TZelvoAd>("ZelvoAd");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PictureControl()->isVisible(); }, kEventWaitMs));
    EXPECT_EQ(m_feeds.requests()[0].target, "/ads/gen_ads.php?cust_id=27");
    QLabel *picture = panel->PictureControl();
    const QPoint inside(10, 10);
    QHelpEvent hover(QEvent::ToolTip, inside, picture->mapToGlobal(inside));
    QApplication::sendEvent(picture, &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(shownText(QToolTip::text()), QString::fromStdString(kTitle));
    QToolTip::hideText();
    m_form->resize(320, 520);
    QApplication::processEvents();
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    const QImage shot = m_form->grab().toImage();
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/main-ad.png"), "PNG"));
    // The strip draws no border: its edges are the colour of its inside, and only the
    // banner has a frame.
    const QRect strip(panel->mapTo(m_form.get(), QPoint(0, 0)), panel->size());
    const QColor fill = shot.pixelColor(strip.topLeft() + QPoint(3, 3));
    for (int x = strip.left(); x <= strip.right(); ++x) {
        ASSERT_EQ(shot.pixelColor(x, strip.top()), fill) << x;
        ASSERT_EQ(shot.pixelColor(x, strip.bottom()), fill) << x;
    }
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        ASSERT_EQ(shot.pixelColor(strip.left(), y), fill) << y;
        ASSERT_EQ(shot.pixelColor(strip.right(), y), fill) << y;
    }
    const QRect frame = panel->BannerRect().translated(strip.topLeft());
    EXPECT_EQ(shot.pixelColor(frame.left() - 1, frame.center().y()), QColor(Qt::black));
}

// "Add News Feed" opens its dialog under a header with the feed sign, the text asking for
// the address and the program's picture, in the language of the moment.
TEST_F(MainNewsTest, AddFeedDialogShowsItsHeaderInBothLanguages)
{
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {featureLoginReply("use=" + StrToBase64("rss"))});
    start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("TabNews"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QAction>("btn_rssAdd") != nullptr; }, kEventWaitMs));
    ASSERT_TRUE(child<QAction>("btn_rssAdd")->isEnabled());
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    QStringList shown;
    for (const char *language : {"mnu_lang1", "mnu_lang2"}) {
        child<QAction>(language)->trigger();
        QString title;
        QString info;
        int pictures = 0;
        // The dialog is modal: it is looked at from within its own loop, then cancelled.
        QTimer::singleShot(0, m_form.get(), [&] {
            auto *dialog = qobject_cast<TfrmAddRSSChannel *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            if (auto *header = dialog->findChild<TKPanelMvGrad *>(QStringLiteral("infoBox"))) {
                for (const char *name : {"Image1", "Image2"}) {
                    auto *picture = header->findChild<QLabel *>(QString::fromLatin1(name));
                    pictures += picture && !picture->pixmap().isNull() ? 1 : 0;
                }
                if (auto *text = header->findChild<QLabel *>(QStringLiteral("dlg_text")))
                    info = text->text();
            }
            QApplication::processEvents();
            dialog->grab().save(folder
                                    + QStringLiteral("/dlg-rss-add-%1.png")
                                          .arg(QLatin1String(language == std::string("mnu_lang1") ? "en" : "sv")),
                                "PNG");
            dialog->reject();
        });
        child<QAction>("btn_rssAdd")->trigger();
        EXPECT_EQ(title, text(LangKey::rss_add_caption)) << language;
        EXPECT_EQ(info, text(LangKey::rss_add_info)) << language;
        EXPECT_EQ(pictures, 2) << language;
        shown << info;
    }
    EXPECT_NE(shown[0], shown[1]);
}

} // namespace

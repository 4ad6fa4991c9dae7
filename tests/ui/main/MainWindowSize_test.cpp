// The main window at the size it is stored with (280 x 400 by default), in English and in
// Swedish: never narrower than its content; the overview's lines readable above the ad
// strip of a branding that shows one; tabs with their whole captions that scroll
// when the window has no room for them, so that a new tab never widens it; the dial pad
// and both kinds of call page inside the page without a scroll bar, nothing overlapping
// and nothing cut. Pictures land in the build folder.
#include "core/brand/ObjResManager.h"
#include "core/protocol/RequestTypes.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "tools/ZipWriter.h"
#include "ui/calls/CallController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

constexpr QSize kDefaultSize(280, 400);

struct Language {
    const char *action;
    const char *code;
};
constexpr Language kLanguages[] = {{"mnu_lang1", "en"}, {"mnu_lang2", "sv"}};

QString artefact(const QString &name)
{
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

std::string describe(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
           + std::to_string(rect.height());
}

// At least gap pixels lie between the two.
bool apart(const QRect &a, const QRect &b, int gap) { return !a.adjusted(-gap, -gap, gap, gap).intersects(b); }

class MainWindowSizeTest : public MainFormTest {
protected:
    // Signs in with a feature list that shows the News tab (without channels) and an active
    // account with a balance; the call timers run on the test's clock.
    TMainForm &logIn()
    {
        m_callScheduler = &m_clock;
        std::string reply = loginReplyLine(200);
        reply.insert(reply.find("</TRANS>"), "<FEATURES>" + StrToBase64("use=" + StrToBase64("rss")) + "</FEATURES>");
        m_server.greet({helloLine()});
        m_server.answer("TYPE=\"1\"", {reply});
        m_server.answer("TYPE=\"257\"",
                        {"<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>1</CURRENCY>"
                         "<STATE>100</STATE><NUMBER>"
                         + StrToBase64("+46701234567") + "</NUMBER></TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        return form;
    }

    void speak(const Language &language)
    {
        child<QAction>(language.action)->trigger();
        QApplication::processEvents();
    }

    // Spins the loop and the call clock until done.
    bool spin(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(
            [&] {
                m_clock.runPosted();
                m_clock.advance(100);
                return done();
            },
            kEventWaitMs);
    }
    int callState() { return m_form->Calls() ? m_form->Calls()->State() : 0; }

    // A telephone number calls in; its tab opens.
    void numberCallsIn(const std::string &number)
    {
        m_server.sendLine("<TRANS TYPE=\"" + std::to_string(RequestType::kCallNumber) + "\"><DISPLAY>"
                          + StrToBase64("Shop") + "</DISPLAY><SELECTED_NUMBER>" + StrToBase64("+46555")
                          + "</SELECTED_NUMBER><UDP>0</UDP><CALLER>" + StrToBase64(number) + "</CALLER></TRANS>");
        ASSERT_TRUE(spin([&] { return callState() == kCallRinging && tabVisible("TabPhone"); }));
    }
    // Hangs up and waits for the phone tab to close.
    void hangUp()
    {
        m_form->Phone().PhoneNO();
        ASSERT_TRUE(spin([&] { return callState() == kCallIdle && !tabVisible("TabPhone"); }));
    }

    // Where a widget lies in the window.
    QRect inWindow(const QWidget *widget) { return QRect(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size()); }
    // The part of a scrolled page the user sees.
    QRect seen(const char *scroller) { return inWindow(child<QScrollArea>(scroller)->viewport()); }

    // Each is shown, lies wholly inside area and at least gap pixels from every other;
    // a label is as large as its text needs.
    void expectLaidOut(const std::vector<const char *> &names, const QRect &area, int gap)
    {
        std::vector<QRect> rects;
        for (const char *name : names) {
            SCOPED_TRACE(name);
            auto *widget = child<QWidget>(name);
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->isVisible());
            rects.push_back(inWindow(widget));
            EXPECT_TRUE(area.contains(rects.back())) << describe(area) << " " << describe(rects.back());
            if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            }
        }
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_TRUE(apart(rects[i], rects[j], gap)) << names[i] << " " << names[j];
    }

    ManualScheduler m_clock;
};

TEST_F(MainWindowSizeTest, TheWindowIsNeverNarrowerThanItsContent)
{
    TMainForm &form = logIn();
    auto *account = child<QLabel>("lbl_accInfo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account->text().isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(m_settings->GetWinWidth(), kDefaultSize.width());
    EXPECT_EQ(form.size(), kDefaultSize);
    auto *status = child<QLabel>("lbl_status");
    EXPECT_GE(status->width(), status->sizeHint().width());
    // The account lines get the height their wrapped text needs.
    EXPECT_GE(account->height(), account->heightForWidth(account->width()));
    EXPECT_GE(form.width(), form.minimumSizeHint().width());
    EXPECT_TRUE(form.grab().save(artefact(QStringLiteral("main-default-size.png")), "PNG"));

    // Made as narrow as the user can: still everything fits.
    form.resize(100, 300);
    QApplication::processEvents();
    EXPECT_GE(form.width(), form.minimumSizeHint().width());
    EXPECT_GE(status->width(), status->sizeHint().width());
}

// A branding with the ad strip (AD_BOX=1) leaves the overview the window's height less
// the strip's 89 pixels: every line of it can still be read at the default size, on the
// page or by scrolling to it, in both languages.
TEST_F(MainWindowSizeTest, TheOverviewCanBeReadWholeAboveTheAdStrip)
{
    DirectConnection direct;
    LoopbackHttpServer ads;
    ads.serve("/banner.png", {.body = BannerBytes(QColor(0x30, 0x70, 0xc0))});
    ads.serve("/ads/gen_ads.php",
              {.body = "<zelvo_ad><ttl>60</ttl><ad><interval>1</interval><title>" + StrToBase64("Ad") + "</title><url>"
                       + StrToBase64("https://ads.example/") + "</url><img>" + StrToBase64(ads.url("/banner.png"))
                       + "</img></ad></zelvo_ad>"});
    // The build's branding with the strip switched on and its ad server here.
    TObjResManager built;
    built.LoadResourceFile(platform::programDir() + "resdata.zlr");
    ASSERT_TRUE(built.Problems().isEmpty());
    const std::string corner = ImageBytes(built.TabBackground(), "BMP");
    ASSERT_FALSE(corner.empty());
    m_resourceFile = m_home.path() + "resdata.zlr";
    tools::ZipWriter writer;
    ASSERT_TRUE(writer.open(m_resourceFile));
    ASSERT_TRUE(
        writer.add("settings.dat", "CUST_ID=27\nCUST_NAME=Zelvo\nTAB_COLOR=$00F8F6F4\nAD_BOX=1\nAD_SERVER=127.0.0.1:"
                                       + std::to_string(ads.port()) + "\n"));
    ASSERT_TRUE(writer.add("img_tab_bg.bmp", corner));
    ASSERT_TRUE(writer.commit());

    // An empty contact list still counts its online contacts.
    m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
    m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\"></TRANS>"});
    TMainForm &form = logIn();
    auto *strip = child<QWidget>("ZelvoAd");
    ASSERT_TRUE(strip && strip->isVisible());
    auto *account = child<QLabel>("lbl_accInfo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->text().contains(QStringLiteral("#copynum")); }, kEventWaitMs));
    // Every line the overview has: a call missed, a contact request waiting.
    m_server.sendLine("<TRANS TYPE=\"" + std::to_string(RequestType::kCallUser) + "\"><USERNAME>" + StrToBase64("eve")
                      + "</USERNAME><UID>90</UID><AGE>30</AGE><GENDER>1</GENDER><STATUS>1</STATUS></TRANS>");
    ASSERT_TRUE(spin([&] { return callState() == kCallRinging; }));
    m_server.sendLine("<TRANS TYPE=\"" + std::to_string(RequestType::kHangUp) + "\"><UID>90</UID></TRANS>");
    ASSERT_TRUE(spin([&] { return callState() == kCallIdle && !child<QLabel>("lbl_missed_calls")->isHidden(); }));
    m_server.sendLine("<TRANS TYPE=\"207\"><USER><UID>99</UID><USERNAME>" + StrToBase64("stranger")
                      + "</USERNAME><AGE>20</AGE><GENDER>2</GENDER></USER></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !child<QLabel>("fr_auth_lbl")->isHidden() && !child<QLabel>("fr_ol_lbl")->isHidden(); },
        kEventWaitMs));
    auto *pages = child<QTabWidget>("PageParent");
    pages->setCurrentWidget(child<QWidget>("Tab1"));
    std::vector<QLabel *> lines;
    for (const char *name : {"lbl_missed_calls", "fr_ol_lbl", "fr_auth_lbl", "lbl_new_wm", "lbl_accInfo"})
        lines.push_back(child<QLabel>(name));
    // Each label as tall as its wrapped text, so that no line of it is cut, once the
    // layout has followed the new texts.
    const auto wholeTexts = [&] {
        return std::all_of(lines.begin(), lines.end(),
                           [](QLabel *label) { return label->height() >= label->heightForWidth(label->width()); });
    };
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.code);
        speak(language);
        EXPECT_EQ(form.size(), kDefaultSize);
        EXPECT_TRUE(QTest::qWaitFor(wholeTexts, kEventWaitMs));
        const QRect page = inWindow(child<QWidget>("Tab1")) & form.rect();
        EXPECT_FALSE(page.intersects(inWindow(strip)));
        auto *scroller = child<QScrollArea>("OverviewScroller");
        ASSERT_TRUE(scroller);
        const QRect area = page & seen("OverviewScroller");
        for (QLabel *label : lines) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_TRUE(label->isVisible());
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            if (!area.contains(inWindow(label))) {
                // Out of view: the scroll bar shows and reaches it.
                EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
                scroller->ensureWidgetVisible(label, 0, 0);
            }
            EXPECT_TRUE(area.contains(inWindow(label))) << describe(area) << " " << describe(inWindow(label));
        }
        scroller->verticalScrollBar()->setValue(0);
        EXPECT_TRUE(form.grab().save(artefact(QStringLiteral("overview-ads-%1.png").arg(language.code)), "PNG"));
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        EXPECT_TRUE(
            form.grab().save(artefact(QStringLiteral("overview-ads-%1-scrolled.png").arg(language.code)), "PNG"));
    }
}

TEST_F(MainWindowSizeTest, NewTabsScrollAndTheWindowKeepsItsWidth)
{
    TMainForm &form = logIn();
    ASSERT_TRUE(tabVisible("TabNews"));
    // Captions on the tabs, as "Show Captions on Tabs" gives them.
    auto *captions = child<QAction>("mnu_tabtext");
    if (!captions->isChecked())
        captions->trigger();
    QTabBar *tabs = child<QTabWidget>("PageParent")->tabBar();
    // The part of the bar its scroll buttons leave to the tabs.
    const auto tabRoom = [&] {
        int right = tabs->width();
        for (auto *button : tabs->findChildren<QToolButton *>())
            if (button->isVisible())
                right = std::min(right, button->x());
        return right;
    };
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.code);
        speak(language);
        EXPECT_EQ(form.size(), kDefaultSize);
        child<QAction>("tb_dialpad")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(form.size(), kDefaultSize);
        numberCallsIn("+46701234567890123");
        QApplication::processEvents();
        EXPECT_EQ(form.size(), kDefaultSize);

        // The tabs keep their whole captions; the bar scrolls to the one in front.
        int together = 0;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            EXPECT_FALSE(tabs->tabText(i).isEmpty());
            const int caption = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + tabs->iconSize().width();
            EXPECT_GT(tabs->tabRect(i).width(), caption);
            together += tabs->tabRect(i).width();
        }
        EXPECT_GT(together, tabs->width()) << "the tabs fit without scrolling";
        const QRect front = tabs->tabRect(tabs->currentIndex());
        auto *pages = child<QTabWidget>("PageParent");
        EXPECT_EQ(pages->currentWidget(), child<QWidget>("TabPhone"));
        EXPECT_GE(front.left(), 0);
        EXPECT_LE(front.right(), tabRoom());
        EXPECT_TRUE(form.grab().save(artefact(QStringLiteral("tabs-scrolled-%1.png").arg(language.code)), "PNG"));

        // The page the call came on comes back to the front, its tab in view.
        hangUp();
        QApplication::processEvents();
        EXPECT_EQ(pages->currentWidget(), child<QWidget>("tab_dialpad"));
        EXPECT_GE(tabs->tabRect(tabs->currentIndex()).left(), 0);
        EXPECT_LE(tabs->tabRect(tabs->currentIndex()).right(), tabRoom());
        child<QAction>("tb_dialpad")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(form.size(), kDefaultSize);
    }
    // A width of the user's own stays as well.
    form.resize(360, kDefaultSize.height());
    child<QAction>("tb_dialpad")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form.width(), 360);
}

TEST_F(MainWindowSizeTest, TheDialPadShowsEveryKeyApartAtTheDefaultSize)
{
    TMainForm &form = logIn();
    child<QAction>("tb_dialpad")->trigger();
    ASSERT_EQ(child<QTabWidget>("PageParent")->currentWidget(), child<QWidget>("tab_dialpad"));
    auto *pad = child<QWidget>("pnl_tabDialpad");
    const std::vector<const char *> buttons = {"btn_dp_1", "btn_dp_2",  "btn_dp_3",    "btn_dp_4", "btn_dp_5",
                                               "btn_dp_6", "btn_dp_7",  "btn_dp_8",    "btn_dp_9", "btn_dp_10",
                                               "btn_dp_0", "btn_dp_11", "btn_dp_clear"};
    const auto centreX = [&](const char *name) {
        const QWidget *button = child<QWidget>(name);
        return button->mapTo(pad, button->rect().center()).x();
    };
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.code);
        speak(language);
        EXPECT_EQ(form.size(), kDefaultSize);
        EXPECT_FALSE(child<QScrollArea>("DialpadScroller")->verticalScrollBar()->isVisible());
        // Every key and the clear button whole, on the page and apart.
        expectLaidOut(buttons, seen("DialpadScroller"), 4);
        for (const char *name : buttons) {
            const auto *button = child<QPushButton>(name);
            EXPECT_GE(button->height(), button->sizeHint().height()) << name;
        }
        // The middle column centred, the others one button width and 6 pixels to each side.
        const int middle = centreX("btn_dp_2");
        EXPECT_LE(std::abs(middle - pad->width() / 2), 1);
        const int step = child<QWidget>("btn_dp_2")->width() + 6;
        const char *rows[][3] = {{"btn_dp_1", "btn_dp_2", "btn_dp_3"},
                                 {"btn_dp_4", "btn_dp_5", "btn_dp_6"},
                                 {"btn_dp_7", "btn_dp_8", "btn_dp_9"},
                                 {"btn_dp_10", "btn_dp_0", "btn_dp_11"}};
        for (const auto &row : rows) {
            EXPECT_EQ(centreX(row[1]), middle) << row[1];
            EXPECT_EQ(centreX(row[0]), middle - step) << row[0];
            EXPECT_EQ(centreX(row[2]), middle + step) << row[2];
        }
        EXPECT_LE(std::abs(centreX("btn_dp_clear") - middle), 1);
        EXPECT_GT(child<QWidget>("btn_dp_clear")->y(), child<QWidget>("btn_dp_0")->y());
        EXPECT_TRUE(form.grab().save(artefact(QStringLiteral("dialpad-%1.png").arg(language.code)), "PNG"));
    }

    // A window made shorter than the pad scrolls it rather than piling the keys up.
    form.resize(kDefaultSize.width(), 300);
    QApplication::processEvents();
    EXPECT_TRUE(child<QScrollArea>("DialpadScroller")->verticalScrollBar()->isVisible());
    expectLaidOut(buttons, inWindow(pad), 4);
}

TEST_F(MainWindowSizeTest, TheCallPageFitsTheDefaultSizeForBothCallKinds)
{
    TMainForm &form = logIn();
    const std::vector<const char *> common = {"img_phone_photo", "ImgPhoneDir",    "PhoneStatTitle", "PhoneTitle",
                                              "PhoneStatus",     "btn_phn_ignore", "btn_phn_mute",   "btn_phn_im",
                                              "btn_phn_profile", "lbl_prefCodec",  "lbl_connType",   "gBox_out"};
    const auto expectWholePage = [&](std::vector<const char *> names, const QString &picture) {
        QApplication::processEvents();
        EXPECT_EQ(form.size(), kDefaultSize);
        EXPECT_FALSE(child<QScrollArea>("PhoneScroller")->verticalScrollBar()->isVisible());
        expectLaidOut(names, seen("PhoneScroller"), 0);
        // The volume bar whole inside its box, under the device's name.
        auto *box = child<QGroupBox>("gBox_out");
        EXPECT_TRUE(box->contentsRect().contains(child<QSlider>("c_trackBar_outMain")->geometry()));
        EXPECT_GE(box->width(), box->minimumSizeHint().width());
        EXPECT_TRUE(form.grab().save(artefact(picture), "PNG"));
    };
    // The longest lines a call shows once it talks.
    const auto talking = [&] {
        TPhonePage &phone = form.Phone();
        phone.ShowCodec(text("info_codec_low"));
        phone.ShowConnection(text("info_phn_conn_udp"));
        phone.ShowCallStatus(text("info_call_dur").replace(QStringLiteral("[NR]"), QStringLiteral("00:12:34")));
    };
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.code);
        speak(language);

        m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
        ASSERT_TRUE(spin([&] { return callState() == kCallOutRinging && tabVisible("TabPhone"); }));
        talking();
        EXPECT_FALSE(child<QWidget>("AccountBox")->isVisible());
        expectWholePage(common, QStringLiteral("call-user-%1.png").arg(language.code));
        hangUp();

        // A number call adds the account's lines: the cost per minute and the balance.
        numberCallsIn("+46701234");
        m_server.sendLine("<TRANS TYPE=\"-" + std::to_string(RequestType::kCallNumber)
                          + "\"><SUCCESS>1</SUCCESS><COST>0.02</COST><START_COST>0.1</START_COST></TRANS>");
        ASSERT_TRUE(spin([&] { return !child<QLabel>("lbl_cost_min")->text().isEmpty(); }));
        ASSERT_FALSE(child<QLabel>("lbl_acc_balance")->text().isEmpty());
        talking();
        std::vector<const char *> number = common;
        number.insert(number.end(), {"lbl_cost_min", "lbl_acc_balance"});
        expectWholePage(number, QStringLiteral("call-number-%1.png").arg(language.code));
        hangUp();
    }
}

} // namespace

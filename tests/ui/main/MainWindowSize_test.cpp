// The main window at the size it is stored with (280 x 400 by default): never narrower
// than its content, so no tab caption or status text is cut; and the dial pad's columns,
// evenly spaced and centred. Pictures of both land in the build folder.
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>

namespace {

QString artefact(const char *name)
{
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QLatin1String(name);
}

TEST_F(MainFormTest, TheWindowIsNeverNarrowerThanItsContent)
{
    answerLogins();
    m_server.answer("TYPE=\"257\"",
                    {"<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>1</CURRENCY>"
                     "<STATE>100</STATE><NUMBER>"
                     + StrToBase64("+46701234567") + "</NUMBER></TRANS>"});
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    auto *account = child<QLabel>("lbl_accInfo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account->text().isEmpty(); }, kEventWaitMs));
    // Captions on the tabs, as "Show Captions on Tabs" gives them.
    auto *captions = child<QAction>("mnu_tabtext");
    ASSERT_NE(captions, nullptr);
    if (!captions->isChecked())
        captions->trigger();
    QApplication::processEvents();
    EXPECT_EQ(m_settings->GetWinWidth(), 280);
    auto *pages = child<QTabWidget>("PageParent");
    QTabBar *tabs = pages->tabBar();
    int visible = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        ++visible;
        EXPECT_FALSE(tabs->tabText(i).isEmpty()) << i;
        const int caption = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + tabs->iconSize().width();
        EXPECT_GT(tabs->tabRect(i).width(), caption) << tabs->tabText(i).toStdString();
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << tabs->tabText(i).toStdString();
    }
    EXPECT_GE(visible, 3);
    auto *status = child<QLabel>("lbl_status");
    EXPECT_GE(status->width(), status->sizeHint().width());
    // The account lines get the height their wrapped text needs.
    EXPECT_GE(account->height(), account->heightForWidth(account->width()));
    EXPECT_GE(form.width(), form.minimumSizeHint().width());
    EXPECT_TRUE(form.grab().save(artefact("main-default-size.png"), "PNG"));

    // Made as narrow as the user can: still everything fits.
    form.resize(100, 300);
    QApplication::processEvents();
    EXPECT_GE(form.width(), form.minimumSizeHint().width());
    const int last = tabs->count() - 1;
    for (int i = last; i >= 0; --i)
        if (tabs->isTabVisible(i)) {
            EXPECT_LE(tabs->tabRect(i).right(), tabs->width());
            break;
        }
}

TEST_F(MainFormTest, TheDialPadsColumnsAreEvenAndCentred)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    child<QAction>("tb_dialpad")->trigger();
    auto *pad = child<QWidget>("pnl_tabDialpad");
    ASSERT_EQ(child<QTabWidget>("PageParent")->currentWidget(), child<QWidget>("tab_dialpad"));
    QApplication::processEvents();
    const auto centreX = [&](const char *name) {
        const QWidget *button = child<QWidget>(name);
        return button->mapTo(pad, button->rect().center()).x();
    };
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
    EXPECT_TRUE(form.grab().save(artefact("dialpad.png"), "PNG"));
}

} // namespace

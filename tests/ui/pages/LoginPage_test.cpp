// The login page built alone: what each button mode shows and which press it reports,
// the progress label across mode changes, the countdown text and a language change.
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "platform/Paths.h"
#include "ui/pages/LoginPage.h"
#include "ui/widgets/ArtPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each test gets its own language module and login page, so modes set in one test never carry into
// another.
class LoginPageTest : public ::testing::Test {
protected:
    // Loads the language pack beside the program, so the keys return real texts; the first test
    // asserts this before comparing captions.
    LoginPageTest() { lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }

    QPushButton *button() { return page.findChild<QPushButton *>(QStringLiteral("btn_login")); }
    QLabel *progress() { return page.findChild<QLabel *>(QStringLiteral("lbl_comProgress")); }

    TLangMod lang;
    // Declared after lang, so the module exists before the page that is built from it.
    TLoginPage page{lang};
};

TEST_F(LoginPageTest, EachModeShowsItsCaptionAndReportsItsPress)
{
    ASSERT_FALSE(lang.GetText(LangKey::btn_login).isEmpty());
    ASSERT_NE(lang.GetText(LangKey::btn_login), lang.GetText(LangKey::btn_cancel_login));
    EXPECT_EQ(page.objectName(), QStringLiteral("TabLogin"));
    EXPECT_EQ(page.findChild<TArtPanel *>(QStringLiteral("pnl_tabLogin")), &page.Panel());

    struct Case {
        int mode;
        int tag;
        std::string_view caption;
        bool cancels;
        bool keepsProgress;
    };
    // The cases run in order, login mode between two cancel modes, so the last case checks that
    // the cancel mode comes back after the login mode. Mode 1 gives tag 2, keeps the progress text
    // and reports cancel; mode 0 gives tag 1, empties the progress text and reports login.
    const Case cases[] = {
        {1, 2, LangKey::btn_cancel_login, true, true},
        {0, 1, LangKey::btn_login, false, false},
        {1, 2, LangKey::btn_cancel_login, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before every mode change, so the check below shows whether that change alone emptied
        // it.
        page.SetProgressText(QStringLiteral("Connecting..."));
        page.SetLoginButton(c.mode);
        EXPECT_EQ(page.LoginTag(), c.tag);
        EXPECT_EQ(button()->text(), lang.GetText(c.caption));
        EXPECT_EQ(page.ProgressText().isEmpty(), !c.keepsProgress);

        // Made anew in each case, so the counts hold only this case's single press.
        QSignalSpy logins(&page, &TLoginPage::loginClicked);
        QSignalSpy cancels(&page, &TLoginPage::cancelClicked);
        button()->click();
        EXPECT_EQ(logins.count(), c.cancels ? 0 : 1);
        EXPECT_EQ(cancels.count(), c.cancels ? 1 : 0);
        // A press changes nothing on the page by itself: the window answers it.
        EXPECT_EQ(page.LoginTag(), c.tag);
    }
}

TEST_F(LoginPageTest, CountdownAndLanguageChangeKeepTheMode)
{
    page.SetLoginButton(1);
    page.ShowCountdown(7);
    const QString countdown = lang.GetText(LangKey::info_reconn_timer);
    ASSERT_TRUE(countdown.contains(QStringLiteral("[NR]")));
    // With 7 the label is the template with its [NR] replaced by "7".
    EXPECT_EQ(progress()->text(), QString(countdown).replace(QStringLiteral("[NR]"), QStringLiteral("7")));
    page.ShowCountdown(1);
    // For one second a fixed English sentence is expected, not the template with "1", while
    // English is still active.
    EXPECT_EQ(progress()->text(), QStringLiteral("Connecting again in 1 second..."));

    const QString english = button()->text();
    // Switched while the cancel mode is set: after RefreshTexts the caption is the Swedish cancel
    // text and the tag is still 2.
    ASSERT_TRUE(lang.SetActiveLanguage(TLangMod::kSwedish));
    page.RefreshTexts();
    EXPECT_EQ(button()->text(), lang.GetText(LangKey::btn_cancel_login));
    EXPECT_NE(button()->text(), english);
    EXPECT_EQ(page.LoginTag(), 2);

    // Empties the label that the countdown filled.
    page.ClearProgress();
    EXPECT_TRUE(progress()->text().isEmpty());
}

} // namespace

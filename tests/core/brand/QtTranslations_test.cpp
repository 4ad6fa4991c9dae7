// Qt's own texts and locale follow the active language, and go back when the follower ends.
#include "core/brand/LangMod.h"
#include "core/brand/QtTranslations.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(QtTranslations, TextsAndLocaleFollowTheLanguage)
{
    const QLocale before;
    TLangMod lang;
    lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
    {
        QtTranslations qtTexts(lang);
        EXPECT_EQ(QLocale().language(), QLocale::English);
        lang.SetActiveLanguage(TLangMod::kSwedish);
        EXPECT_EQ(QLocale().language(), QLocale::Swedish);
        // Standard buttons and the edit menu of multi-line fields, filed under their older
        // names in Qt's single Swedish catalogue, and a text filed under its own.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
        EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Undo"), "&Ångra");
        EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                  QCoreApplication::translate("QLineEdit", "Select All"));
        EXPECT_NE(QCoreApplication::translate("QLineEdit", "Select All"), "Select All");
        lang.SetActiveLanguage(TLangMod::kEnglish);
        EXPECT_EQ(QLocale().language(), QLocale::English);
        EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Undo"), "&Undo");
        lang.SetActiveLanguage(TLangMod::kSwedish);
    }
    EXPECT_EQ(QLocale(), before);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

} // namespace

// Date-times on the screen follow the locale of the language.
#include "core/text/ShownDateTime.h"

#include "core/text/DateTimeText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ShownDateTimeTest, TheLocaleWritesDateAndTimeWithoutAZone)
{
    // value() throws if the text does not parse. The date-time is a day count whose fraction is
    // the time of day, so 0.75 / 86400 adds three quarters of a second. That rounds 23:59:59 up
    // into the next year.
    const double afternoon = TextToDayDateTime("2024-03-05 14:03:07").value();
    // Part of a second rounds to the nearest, as the stored text does.
    const double lateAtNight = TextToDayDateTime("1999-12-31 23:59:59").value() + 0.75 / 86400;
    struct Case {
        QLocale locale;
        double dateTime;
        const char *shown;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), afternoon, "3/5/24 2:03:07 PM"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), afternoon, "2024-03-05 14:03:07"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), afternoon, "05/03/2024 14:03:07"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), lateAtNight, "2000-01-01 00:00:00"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, "12/30/99 12:00:00 AM"},
    };
    // The default locale is process-wide. It is saved here and set back after the loop, and
    // failing EXPECTs do not stop the loop, so later tests see the original locale.
    const QLocale before;
    for (const Case &c : cases) {
        // Both forms read the default locale, so it is set before each call.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(ShownDateTime(c.dateTime).toStdString(), c.shown) << c.locale.name().toStdString();
        // The Latin-1 string form must equal the QString form character for character.
        EXPECT_EQ(ShownDateTimeLatin1(c.dateTime), c.shown) << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

} // namespace

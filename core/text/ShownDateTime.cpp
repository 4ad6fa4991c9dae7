// Date-times in the language's format; see ShownDateTime.h.
#include "core/text/ShownDateTime.h"

#include "core/text/DateTimeText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// The locale's long time format less its time zone: our date-times carry none.
QString shownTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString ShownDateTime(double dateTime)
{
    // The fixed text already rounds to the second and keeps the value within the calendar.
    // Date and time go apart: a wall-clock time that a change to summer time skipped is
    // still the time the value says.
    const QString fixed = QString::fromLatin1(DayDateTimeToText(dateTime));
    const QDate date = QDate::fromString(fixed.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(fixed.mid(11), QStringLiteral("HH:mm:ss"));
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(time, shownTimeFormat(locale));
}

std::string ShownDateTimeLatin1(double dateTime)
{
    QString text = ShownDateTime(dateTime);
    for (QChar &c : text) {
        if (c.unicode() > 0xFF && c.isSpace())
            c = QLatin1Char(' ');
    }
    return text.toLatin1().toStdString();
}

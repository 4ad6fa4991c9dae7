// The user's order of names; see CollateText.h.
#include "core/text/CollateText.h"

#include <QCollator>
#include <QLocale>

namespace {

QCollator collatorFor(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

int CollateText(const QString &a, const QString &b)
{
    // Making a collator costs far more than a comparison, and one sort makes many: it is
    // kept, and made anew only once the language, and with it the locale, has changed.
    static QLocale locale;
    static QCollator collator = collatorFor(locale);
    if (locale != QLocale()) {
        locale = QLocale();
        collator = collatorFor(locale);
    }
    return collator.compare(a, b);
}

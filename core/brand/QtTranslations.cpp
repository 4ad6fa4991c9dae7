// Qt's own texts in the active language; see QtTranslations.h.
#include "core/brand/QtTranslations.h"

#include "core/brand/LangMod.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcQtTexts, "zelvo.lang")

namespace {

// Some languages still come as Qt's older single catalogue ("qt_sv"), which files some
// texts under the names their classes had then: the standard buttons under the button
// box, where Qt 6 asks its platform theme, and the edit menu of multi-line text fields
// (undo, cut, paste, ...) under QTextControl, where Qt 6 asks QWidgetTextControl. Those
// are looked up under the older name too.
constexpr struct {
    const char *context;
    const char *older;
} kOlderContexts[] = {
    {"QPlatformTheme", "QDialogButtonBox"},
    {"QWidgetTextControl", "QTextControl"},
};

class QtCatalogue : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty() || !context)
            return text;
        for (const auto &renamed : kOlderContexts) {
            if (qstrcmp(context, renamed.context) == 0)
                return QTranslator::translate(renamed.older, sourceText, disambiguation, n);
        }
        return text;
    }
};

// The locale of a language: the desktop's own when it speaks that language (its country's
// dates and numbers), else the language's home country.
QLocale localeFor(QLocale::Language language, QLocale::Country home)
{
    const QLocale desktop = QLocale::system();
    return desktop.language() == language ? desktop : QLocale(language, home);
}

} // namespace

QtTranslations::QtTranslations(const TLangMod &lang, QObject *parent)
    : QObject(parent), m_lang(lang), m_folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
      m_localeBefore(QLocale())
{
    connect(&m_lang, &TLangMod::languageChanged, this, &QtTranslations::apply);
    apply();
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(m_installed.get());
    QLocale::setDefault(m_localeBefore);
}

void QtTranslations::apply()
{
    if (m_installed) {
        QCoreApplication::removeTranslator(m_installed.get());
        m_installed.reset();
    }
    const bool swedish = m_lang.ActiveLanguage() == TLangMod::kSwedish;
    // Dates, numbers and sorting in Qt's widgets follow the language as its texts do.
    QLocale::setDefault(swedish ? localeFor(QLocale::Swedish, QLocale::Sweden)
                                : localeFor(QLocale::English, QLocale::UnitedStates));
    // Windows already open take the new default too (those that set no locale of their own).
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QEvent changed(QEvent::LocaleChange);
        QCoreApplication::sendEvent(application, &changed);
    }
    if (!swedish)
        return;
    auto catalogue = std::make_unique<QtCatalogue>();
    // The catalogue of Qt's widgets first; the older one of all of Qt where that is all there is.
    const QLocale sweden(QLocale::Swedish, QLocale::Sweden);
    if (!catalogue->load(sweden, QStringLiteral("qtbase"), QStringLiteral("_"), m_folder)
        && !catalogue->load(sweden, QStringLiteral("qt"), QStringLiteral("_"), m_folder)) {
        qCInfo(lcQtTexts).noquote() << QStringLiteral("no Swedish catalogue of Qt's texts in %1").arg(m_folder);
        return;
    }
    QCoreApplication::installTranslator(catalogue.get());
    m_installed = std::move(catalogue);
}

// Qt's own texts in the active language; see QtTranslations.h.
#include "core/brand/QtTranslations.h"

#include "core/brand/LangMod.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcQtTexts, "zelvo.lang")

namespace {

// Some languages still come as Qt's older single catalogue ("qt_sv"), which names the
// standard buttons after the button box, where Qt 6 asks its platform theme: those are
// looked up under the older name too.
class QtCatalogue : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && context && qstrcmp(context, "QPlatformTheme") == 0)
            text = QTranslator::translate("QDialogButtonBox", sourceText, disambiguation, n);
        return text;
    }
};

} // namespace

QtTranslations::QtTranslations(const TLangMod &lang, QObject *parent)
    : QObject(parent), m_lang(lang), m_folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
{
    connect(&m_lang, &TLangMod::languageChanged, this, &QtTranslations::apply);
    apply();
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(m_installed.get());
}

void QtTranslations::apply()
{
    if (m_installed) {
        QCoreApplication::removeTranslator(m_installed.get());
        m_installed.reset();
    }
    if (m_lang.ActiveLanguage() != TLangMod::kSwedish)
        return;
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    auto catalogue = std::make_unique<QtCatalogue>();
    // The catalogue of Qt's widgets first; the older one of all of Qt where that is all there is.
    if (!catalogue->load(swedish, QStringLiteral("qtbase"), QStringLiteral("_"), m_folder)
        && !catalogue->load(swedish, QStringLiteral("qt"), QStringLiteral("_"), m_folder)) {
        qCInfo(lcQtTexts).noquote() << QStringLiteral("no Swedish catalogue of Qt's texts in %1").arg(m_folder);
        return;
    }
    QCoreApplication::installTranslator(catalogue.get());
    m_installed = std::move(catalogue);
}

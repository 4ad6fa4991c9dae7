// Language module; see LangMod.h.
#include "core/brand/LangMod.h"

#include "core/text/StrUtils.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLang, "zelvo.lang")

QString ReplacePlaceholder(const QString &text, const QString &token, const QString &value)
{
    if (token.isEmpty())
        return text;
    QString result = text;
    return result.replace(token, value, Qt::CaseInsensitive);
}

QString ShownNumber(std::string_view number)
{
    // The formatted number is plain ASCII, so Latin-1 reads it as it stands; every occurrence of
    // the process-wide separator becomes the default locale's decimal point, e.g. "12.50" with
    // separator '.' under a Swedish locale gives "12,50", and a number already using that locale's
    // point comes back unchanged.
    return QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()))
        .replace(QLatin1Char(DecimalSeparator()), QLocale().decimalPoint());
}

TLangMod::TLangMod(QObject *parent) : QObject(parent) {}

bool TLangMod::SetLanguageFile(const std::string &path)
{
    // The path is stored before loading, so GetText treats texts as looked for (and reports gaps)
    // even when the load fails.
    m_file = path;
    // Cleared so that gaps in the newly read pack are logged again, not silenced by reports made
    // for the previous one.
    m_reported.clear();
    LangPack pack;
    QStringList problems;
    const bool ok = pack.loadFile(path, &problems);
    for (const QString &problem : problems)
        qCWarning(lcLang).noquote() << problem;
    // A failed load leaves an empty pack rather than any languages partly read, so every text
    // reads as empty instead of mixing stale and new texts.
    m_pack = ok ? std::move(pack) : LangPack();
    return ok;
}

bool TLangMod::HoldsEveryText() const
{
    // Only the two offered languages are checked, against every key of the table; a text of
    // nothing but whitespace counts as missing.
    for (const int language : {kEnglish, kSwedish}) {
        for (const LangKeyEntry &entry : LangKeyTable()) {
            const QString *text = m_pack.text(language, entry.key);
            if (!text || text->trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

QString TLangMod::LanguageName(int number)
{
    switch (number) {
    case kEnglish: return QStringLiteral("ENGLISH");
    case kSwedish: return QStringLiteral("SWEDISH");
    default: return QString();
    }
}

bool TLangMod::SetActiveLanguage(int number)
{
    // Any number LanguageName does not name is refused and m_active stays as it was.
    if (LanguageName(number).isEmpty()) {
        qCWarning(lcLang) << "language" << number << "is not offered; keeping" << m_active;
        return false;
    }
    // The signal is emitted only on a real change; asking again for the active language returns
    // true without making windows re-apply their texts.
    if (number != m_active) {
        m_active = number;
        emit languageChanged(number);
    }
    return true;
}

QString TLangMod::GetText(std::string_view key) const
{
    if (const QString *text = m_pack.text(m_active, key))
        return *text;
    // The main window asks for texts while it is built, before it is given the pack:
    // nothing is missing yet.
    if (m_file.empty())
        return QString();
    // The set's insert reports false for a (language, key) pair seen before, so each gap is warned
    // about once per loaded file; the set is mutable because GetText is const.
    if (m_reported.emplace(m_active, std::string(key)).second)
        qCWarning(lcLang).noquote() << QStringLiteral("no text for \"%1\" in language %2")
                                           .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))
                                           .arg(m_active);
    return QString();
}

QString TLangMod::GetCharCountText(int limit, int used) const
{
    QString text = GetText(LangKey::fld_char_cnt);
    // Both tokens match in any case: a text "[val1] of [VAL2]" with used 12 and limit 80 becomes
    // "12 of 80".
    text = ReplacePlaceholder(text, QStringLiteral("[VAL1]"), QString::number(used));
    return ReplacePlaceholder(text, QStringLiteral("[VAL2]"), QString::number(limit));
}

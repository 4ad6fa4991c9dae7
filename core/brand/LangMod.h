#pragma once
// The language module: the texts of the translation pack in the active language, looked
// up by key (see LangKeys.h), and the signal that makes every open window re-apply its
// texts when the language changes. The settings store keeps the language number; the main
// window reads it from there and hands it to SetActiveLanguage.

#include "core/brand/LangPack.h"

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <string_view>
#include <utility>

// text with every occurrence of token replaced by value, letters matching in any case;
// inserted values are not scanned again. An empty token changes nothing.
QString ReplacePlaceholder(const QString &text, const QString &token, const QString &value);

// A number as the formatting routines write it (FormatFloatFixed, FormatFileSize: the
// process-wide decimal separator, which follows what the server sends) as the user reads
// it, with the decimal point of the language's locale: "12,50" in Swedish.
QString ShownNumber(std::string_view number);

class TLangMod : public QObject {
    Q_OBJECT

public:
    static constexpr int kEnglish = 1;
    static constexpr int kSwedish = 2;

    explicit TLangMod(QObject *parent = nullptr);

    // Reads the pack; false (and every text empty) when it cannot be read. Damaged lines
    // are skipped and logged.
    bool SetLanguageFile(const std::string &path);
    const std::string &LanguageFile() const { return m_file; }
    // Whether the pack read holds a text that is not blank for every key the client looks
    // up, in each language it offers. The pack the build writes does; one cut short or
    // overwritten does not, and would leave labels empty.
    bool HoldsEveryText() const;

    // The languages the client offers: ENGLISH (1) and SWEDISH (2).
    static QString LanguageName(int number);
    int ActiveLanguage() const { return m_active; }
    // Makes number the active language; a number the client does not offer is ignored
    // (false). Windows hear of a change through languageChanged.
    bool SetActiveLanguage(int number);

    // The text of key in the active language. A key the pack lacks gives an empty text and
    // is logged once; before any pack was given every text is empty without a word.
    QString GetText(std::string_view key) const;
    // "fld_char_cnt" with [VAL1] = used and [VAL2] = limit.
    QString GetCharCountText(int limit, int used) const;

signals:
    void languageChanged(int number);

private:
    LangPack m_pack;
    std::string m_file;
    int m_active = kEnglish;
    mutable std::set<std::pair<int, std::string>> m_reported;
};

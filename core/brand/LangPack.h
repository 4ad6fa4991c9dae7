#pragma once
// The translation pack "lang_pack.sib" and its sources in assets/lang/: a UTF-8 text
// format of our own, one section per language number, one "key = text" per line:
//
//   ZELVO LANGUAGE PACK 1        (first line of a pack; sources have no header)
//   # comment
//   [2]
//   LANGUAGE_NAME = SWEDISH
//   info_hits = [HITS] användare hittades
//
// Blanks around keys and texts are dropped. In texts, "\n", "\t" and "\r" stand for line
// breaks and tabs, "\s" for a blank kept at either end and "\\" for one backslash; any
// other backslash is taken as it stands. Also the check of a pack against the key list.

#include "core/brand/LangKeys.h"

#include <QString>
#include <QStringList>

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr std::string_view kLangPackHeader = "ZELVO LANGUAGE PACK 1";
inline constexpr size_t kMaxLangPackBytes = 4u << 20;

class LangPack {
public:
    struct Language {
        QString name;
        std::vector<std::string> order; // keys in file order
        std::unordered_map<std::string, QString> texts;
    };

    // Reads a pack (isSource false: the header line must come first) or a source. Lines
    // that cannot be read are skipped and described in problems as "origin:line: what";
    // the result is false when there was any problem.
    bool parse(std::string_view bytes, const QString &origin, bool isSource, QStringList *problems = nullptr);
    // Reads a pack file; false when it cannot be read or is not a pack at all.
    bool loadFile(const std::string &path, QStringList *problems = nullptr);
    // Takes over the languages of other; a language number that both hold is a problem.
    bool merge(const LangPack &other, QStringList *problems = nullptr);
    // The pack form of this pack, which parse reads back unchanged.
    std::string toPackText() const;

    bool isEmpty() const { return m_languages.empty(); }
    bool hasLanguage(int number) const { return m_languages.count(number) != 0; }
    std::vector<int> languageNumbers() const;
    const Language *language(int number) const;
    // The text of key in the language, or null when the pack has none.
    const QString *text(int number, std::string_view key) const;

private:
    std::map<int, Language> m_languages;
};

// The placeholders (a word of letters, digits and "_" in square brackets) of a text,
// upper-cased, in order of appearance.
QStringList PlaceholdersOf(const QString &text);

// What is wrong with the pack for the given languages: a language or key that is missing,
// an empty text, a placeholder that a text lacks or that its key does not know, a key
// that is not on the list. Empty when all is well.
QStringList CheckLangPack(const LangPack &pack, std::span<const LangKeyEntry> keys, std::span<const int> languages);

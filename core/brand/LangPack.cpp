// Reading, writing and checking the translation pack; see LangPack.h.
#include "core/brand/LangPack.h"

#include "platform/FileIo.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <charconv>

namespace {

// Lines with this key set the section's name and are kept out of its texts and key order, so the
// key checks never see them.
constexpr std::string_view kNameKey = "LANGUAGE_NAME";

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Keys are ASCII letters, digits, "_" and "."; the dot admits the "form.key" names LangKeys builds
// for form keys.
bool isKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Undoes escape: "\\n" becomes a line break, "\\\\" one backslash; an unknown pair such as "\\q"
// keeps both characters, and a lone backslash at the end stays.
std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        // continue skips the ++i below, so the character after the backslash is copied on the next
        // pass as an ordinary character.
        default: out += '\\'; continue; // not an escape: the backslash stays, the next character follows
        }
        ++i;
    }
    return out;
}

// Only spaces at either end become "\\s", because parse trims blanks around texts; inner spaces
// stay. "  a b " becomes "\\s\\sa b\\s", and a text of spaces only is escaped throughout.
std::string escape(const QString &text)
{
    const std::string utf8 = text.toStdString();
    size_t first = 0;
    size_t last = utf8.size();
    while (first < last && utf8[first] == ' ')
        ++first;
    while (last > first && utf8[last - 1] == ' ')
        --last;
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == ' ' && (i < first || i >= last))
            out += "\\s";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A text's UTF-8 as it stands. QString::fromUtf8 would drop a U+FEFF at its start as a
// byte-order mark; in a text it is a character, and a pack written and read again must
// keep it.
QString packTextOf(std::string_view utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString describe(const QString &origin, int line, const QString &what)
{
    return QStringLiteral("%1:%2: %3").arg(origin).arg(line).arg(what);
}

} // namespace

bool LangPack::parse(std::string_view bytes, const QString &origin, bool isSource, QStringList *problems)
{
    int problemCount = 0;
    // Problems are counted even without a list to collect them, so the result is false whenever
    // anything was skipped.
    const auto problem = [&](int line, const QString &what) {
        ++problemCount;
        if (problems)
            problems->append(describe(origin, line, what));
    };
    // A UTF-8 byte-order mark before the first line is dropped so the header comparison sees the
    // header itself.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    std::vector<std::string_view> lines;
    // The loop runs while start <= size, so text ending in "\n" yields a final empty line and
    // empty input yields one empty line; line i is file line i + 1, which keeps the reported
    // numbers right. "\r" is stripped so CRLF files read the same.
    for (size_t start = 0; start <= bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    size_t first = 0;
    if (!isSource) {
        if (lines.empty() || trimmed(lines.front()) != kLangPackHeader) {
            problem(1, QStringLiteral("not a language pack"));
            return false;
        }
        first = 1;
    }

    Language *current = nullptr;
    QSet<int> sectionsSeen;
    for (size_t i = first; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const std::string_view line = trimmed(lines[i]);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        // Each line is decoded on its own and stateless, so a bad byte sequence costs only its own
        // line, section lines included.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        if (decoder.hasError()) {
            problem(lineNumber, QStringLiteral("not UTF-8 text"));
            continue;
        }
        if (line.front() == '[') {
            // "[2]" and "[ 2 ]" give 2; "[2" yields an empty inner part and "[2x]" stops
            // from_chars early, both refused, as are numbers outside 1..9999.
            const std::string_view inner = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
            int number = 0;
            const auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), number);
            if (inner.empty() || error != std::errc() || end != inner.data() + inner.size() || number < 1
                || number > 9999) {
                problem(lineNumber, QStringLiteral("a section is a language number in brackets: %1").arg(decoded));
                // After a bad header, keys until the next good one are reported as outside a
                // section instead of joining the previous language.
                current = nullptr;
                continue;
            }
            // A repeated section is reported but still used: m_languages[number] returns the
            // existing language, so its keys join it and repeats hit the "given twice" check.
            if (sectionsSeen.contains(number))
                problem(lineNumber, QStringLiteral("section [%1] appears twice").arg(number));
            sectionsSeen.insert(number);
            current = &m_languages[number];
            continue;
        }
        // The first "=" splits, so a text may itself contain "=".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(lineNumber, QStringLiteral("expected \"key = text\": %1").arg(decoded));
            continue;
        }
        const std::string key(trimmed(line.substr(0, equals)));
        if (!isKey(key)) {
            problem(lineNumber, QStringLiteral("not a key: \"%1\"").arg(QString::fromStdString(key)));
            continue;
        }
        if (!current) {
            problem(lineNumber,
                    QStringLiteral("%1 stands outside a language section").arg(QString::fromStdString(key)));
            continue;
        }
        // The value is trimmed before unescaping, so "\\s" at its ends survives: "  \\sx  "
        // becomes " x".
        const std::string value = unescape(trimmed(line.substr(equals + 1)));
        const QString text = packTextOf(value);
        // A later LANGUAGE_NAME line replaces an earlier one without a problem being reported.
        if (key == kNameKey) {
            current->name = text;
            continue;
        }
        if (current->texts.count(key)) {
            problem(lineNumber,
                    QStringLiteral("%1 is given twice; the first text counts").arg(QString::fromStdString(key)));
            continue;
        }
        // order and texts are filled together, which toPackText relies on when it looks up each
        // key of order with at().
        current->order.push_back(key);
        current->texts.emplace(key, text);
    }
    // Languages read so far stay in the pack even when the result is false.
    return problemCount == 0;
}

bool LangPack::loadFile(const std::string &path, QStringList *problems)
{
    const QString origin = QString::fromStdString(path);
    const std::optional<std::string> bytes = platform::readFile(path, kMaxLangPackBytes);
    if (!bytes) {
        if (problems)
            problems->append(QStringLiteral("%1: cannot be read (missing, unreadable or too large)").arg(origin));
        return false;
    }
    // Cleared only once the file was read, so an unreadable file leaves the previous contents;
    // parse's result is ignored, so damaged lines do not stop a load, and false means no language
    // came through.
    m_languages.clear();
    parse(*bytes, origin, false, problems);
    return !m_languages.empty();
}

bool LangPack::merge(const LangPack &other, QStringList *problems)
{
    bool ok = true;
    // On a clash this pack keeps its own language; the other's remaining languages are still taken
    // over.
    for (const auto &[number, language] : other.m_languages) {
        if (m_languages.count(number)) {
            ok = false;
            if (problems)
                problems->append(QStringLiteral("language %1 is given by more than one source").arg(number));
            continue;
        }
        m_languages.emplace(number, language);
    }
    return ok;
}

std::string LangPack::toPackText() const
{
    // Sections come out in ascending number (std::map order), each with its name line first and
    // keys in file order.
    std::string out(kLangPackHeader);
    out += '\n';
    for (const auto &[number, language] : m_languages) {
        out += "\n[" + std::to_string(number) + "]\n";
        if (!language.name.isEmpty())
            out += std::string(kNameKey) + " = " + escape(language.name) + '\n';
        for (const std::string &key : language.order)
            out += key + " = " + escape(language.texts.at(key)) + '\n';
    }
    return out;
}

std::vector<int> LangPack::languageNumbers() const
{
    std::vector<int> numbers;
    for (const auto &entry : m_languages)
        numbers.push_back(entry.first);
    return numbers;
}

const LangPack::Language *LangPack::language(int number) const
{
    const auto it = m_languages.find(number);
    return it == m_languages.end() ? nullptr : &it->second;
}

const QString *LangPack::text(int number, std::string_view key) const
{
    const Language *lang = language(number);
    if (!lang)
        return nullptr;
    const auto it = lang->texts.find(std::string(key));
    return it == lang->texts.end() ? nullptr : &it->second;
}

QStringList PlaceholdersOf(const QString &text)
{
    // The bracketed word must start with a letter; the static pattern is compiled once.
    // Upper-casing lets "[hits]" count as HITS.
    static const QRegularExpression pattern(QStringLiteral("\\[[A-Za-z][A-Za-z0-9_]*\\]"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(0).toUpper());
    return found;
}

QStringList CheckLangPack(const LangPack &pack, std::span<const LangKeyEntry> keys, std::span<const int> languages)
{
    QStringList problems;
    QSet<QString> known;
    for (const LangKeyEntry &entry : keys)
        known.insert(QString::fromUtf8(entry.key.data(), static_cast<qsizetype>(entry.key.size())));

    for (int number : languages) {
        const LangPack::Language *language = pack.language(number);
        if (!language) {
            problems.append(QStringLiteral("language %1 is missing").arg(number));
            continue;
        }
        for (const LangKeyEntry &entry : keys) {
            const QString key = QString::fromUtf8(entry.key.data(), static_cast<qsizetype>(entry.key.size()));
            const QString *text = pack.text(number, entry.key);
            if (!text) {
                problems.append(QStringLiteral("[%1] %2: missing").arg(number).arg(key));
                continue;
            }
            if (text->trimmed().isEmpty()) {
                problems.append(QStringLiteral("[%1] %2: empty text").arg(number).arg(key));
                continue;
            }
            // Names from the key list are compared as written while found ones are upper-cased, so
            // only upper-case list names can match. With "HITS ?NAME", the text "[X] found" lacks
            // HITS and X is reported as unknown.
            QSet<QString> required;
            QSet<QString> allowed;
            const QString list =
                QString::fromUtf8(entry.placeholders.data(), static_cast<qsizetype>(entry.placeholders.size()));
            for (const QString &item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const bool optional = item.startsWith(QLatin1Char('?'));
                const QString name = optional ? item.mid(1) : item;
                allowed.insert(name);
                if (!optional)
                    required.insert(name);
            }
            const QStringList present = PlaceholdersOf(*text);
            for (const QString &name : required) {
                if (!present.contains(name))
                    problems.append(QStringLiteral("[%1] %2: lacks %3").arg(number).arg(key, name));
            }
            for (const QString &name : present) {
                // Each occurrence is checked, so an unknown placeholder used twice is reported
                // twice.
                if (!allowed.contains(name))
                    problems.append(
                        QStringLiteral("[%1] %2: %3 is not a placeholder of this key").arg(number).arg(key, name));
            }
        }
        // Walks the file order, so unknown keys are reported in the order they appear;
        // LANGUAGE_NAME is never in order and so never flagged.
        for (const std::string &key : language->order) {
            if (!known.contains(QString::fromStdString(key)))
                problems.append(QStringLiteral("[%1] %2: not a key the client looks up")
                                    .arg(number)
                                    .arg(QString::fromStdString(key)));
        }
    }
    return problems;
}

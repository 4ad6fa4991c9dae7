// In-memory ini store; see StreamIniFile.h.
#include "core/text/StreamIniFile.h"

#include "core/text/NumberText.h"

#include "core/text/StrUtils.h"

#include <charconv>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

namespace {

enum class Field { Section, Name, Value };

// The bytes TrimText strips from both ends of a line, so a name or value that starts or ends with
// one would lose it when read back.
bool isEdgeByte(unsigned char c) { return c <= ' '; }

// Writes one byte as "\x" and two upper-case hex digits, high nibble first; for example '=' (0x3D)
// becomes "\x3D" and a tab becomes "\x09".
void appendHexEscape(std::string &out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

// Whether the text reads back as it stands from a line without escapes. A backslash
// does: only a text behind the marker gives it a meaning.
bool readsBackPlain(std::string_view text, Field field)
{
    // An empty text passes. A one-byte text is at both edges, so a lone blank fails.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool atEdge = i == 0 || i + 1 == text.size();
        if (c == '\r' || c == '\n' || (atEdge && isEdgeByte(c)))
            return false;
        // Only names get these rules: the reader splits a line at its first "=", and a trimmed
        // line starting with ";" or "[" is taken as a comment or a section header.
        if (field == Field::Name && (c == '=' || (i == 0 && (c == ';' || c == '['))))
            return false;
    }
    return true;
}

// Backslash is tested first and always doubled, because behind the marker the reader decodes every
// escape; "C:\new" becomes "C:\\new" and reads back as written instead of holding a newline.
std::string escapeText(std::string_view text, Field field)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool atEdge = i == 0 || i + 1 == text.size();
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (atEdge && isEdgeByte(c))
            appendHexEscape(out, c); // reading trims these
        else if (field == Field::Name && c == '=')
            appendHexEscape(out, c); // the first "=" ends the name
        else if (field == Field::Name && i == 0 && (c == ';' || c == '['))
            appendHexEscape(out, c); // would read as a comment or a section
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// Accepts both digit cases and returns -1 for any other character, which callers test before
// combining two digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A backslash that starts no known escape stays as it stands.
std::string unescapeEscapes(std::string_view text)
{
    // A text without a backslash is copied as it stands.
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash in the last byte has nothing after it and is kept as a literal backslash.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == 'r' || next == 'n') {
                out.push_back(next == '\\' ? '\\' : next == 'r' ? '\r' : '\n');
                ++i;
                continue;
            }
            // "\x" needs two hex digits after it; "\xG1" or a "\x" near the end is kept byte for
            // byte.
            if (next == 'x' && i + 3 < text.size() && hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
                out.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Looks only at the first line. Trimming drops the CR of the writer's CR LF ending, so ";
// zelvo-ini-escaped\r\n..." matches.
bool startsWithMarker(std::string_view text)
{
    const size_t end = text.find('\n');
    return TrimText(text.substr(0, end)) == TStreamIniFile::kEscapeMarker;
}

} // namespace

// A null stream empties the store. clear() resets eof or fail flags left by earlier reads so that
// seekg(0) can work, and the whole stream is read from its start, wherever it was positioned.
void TStreamIniFile::LoadFromStream(std::istream *stream)
{
    if (!stream) {
        Clear();
        return;
    }
    stream->clear();
    stream->seekg(0);
    SetText(std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()));
}

void TStreamIniFile::SetText(std::string_view text)
{
    // The loaded text replaces the content rather than merging with it.
    Clear();
    // Escapes mean something only in a text our own writer marked; any other text (the
    // server blob, the update index) is taken exactly as its bytes say.
    const bool escaped = startsWithMarker(text);
    const auto unescapeText = [escaped](std::string_view part) {
        return escaped ? unescapeEscapes(part) : std::string(part);
    };
    // current is set again right after each push_back, because growing m_sections may move the
    // sections it points to.
    Section *current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Trimming removes the CR of CR LF endings, so both LF and CR LF files parse alike.
        const std::string line = TrimText(text.substr(start, end - start));
        start = end + 1;
        // Comment lines are skipped here, and that includes the marker line.
        if (line.empty() || line.front() == ';')
            continue;
        // A header needs both brackets. "[abc" with no "]" falls through and becomes an entry
        // named "[abc" in the current section. A repeated header adds a second section; lookups
        // find only the first one.
        if (line.front() == '[' && line.back() == ']') {
            m_sections.push_back({unescapeText(TrimText(std::string_view(line).substr(1, line.size() - 2))), {}});
            current = &m_sections.back();
            continue;
        }
        if (!current)
            continue; // lines before the first section belong to nothing
        // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c". A line without "="
        // becomes an entry with an empty value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            current->entries.push_back({unescapeText(line), std::string()});
        } else {
            // Trimming comes before unescaping, so a blank written as "\x20" at an edge survives.
            current->entries.push_back({unescapeText(TrimText(std::string_view(line).substr(0, equals))),
                                        unescapeText(TrimText(std::string_view(line).substr(equals + 1)))});
        }
    }
}

// One text that would not read back plainly is enough to switch the whole output to escaped form.
bool TStreamIniFile::needsEscapes() const
{
    for (const Section &section : m_sections) {
        if (!readsBackPlain(section.name, Field::Section))
            return true;
        for (const Entry &entry : section.entries) {
            if (!readsBackPlain(entry.name, Field::Name) || !readsBackPlain(entry.value, Field::Value))
                return true;
        }
    }
    return false;
}

std::string TStreamIniFile::GetText() const
{
    // Plain ini text whenever it reads back as it is, so other programs that share the
    // format (other clients of the account, the update server's tools) read what we wrote.
    const bool escaped = needsEscapes();
    const auto write = [escaped](std::string &out, std::string_view part, Field field) {
        out += escaped ? escapeText(part, field) : std::string(part);
    };
    std::string text;
    // The marker must be the first line, because startsWithMarker looks nowhere else.
    if (escaped) {
        text += kEscapeMarker;
        text += "\r\n";
    }
    for (const Section &section : m_sections) {
        text += '[';
        write(text, section.name, Field::Section);
        text += "]\r\n";
        for (const Entry &entry : section.entries) {
            write(text, entry.name, Field::Name);
            text += '=';
            write(text, entry.value, Field::Value);
            text += "\r\n";
        }
        // Empty line after each section; SetText skips empty lines.
        text += "\r\n";
    }
    return text;
}

// clear() drops stale state flags so that seekp(0) takes effect before writing.
void TStreamIniFile::UpdateFile(std::ostream &stream) const
{
    stream.clear();
    stream.seekp(0);
    const std::string text = GetText();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
}

// Linear scan with Latin-1 case-insensitive compare; with duplicate section names the first one
// wins.
const TStreamIniFile::Section *TStreamIniFile::findSection(std::string_view name) const
{
    for (const Section &section : m_sections) {
        if (SameText(section.name, name))
            return &section;
    }
    return nullptr;
}

TStreamIniFile::Section *TStreamIniFile::findSection(std::string_view name)
{
    // Shares the search with the const overload; the cast is sound because this object is not
    // const here.
    return const_cast<Section *>(static_cast<const TStreamIniFile *>(this)->findSection(name));
}

// Entry lookup inside the first matching section only; an entry in a later section of the same
// name is never found.
const TStreamIniFile::Entry *TStreamIniFile::findEntry(std::string_view section, std::string_view ident) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    for (const Entry &entry : found->entries) {
        if (SameText(entry.name, ident))
            return &entry;
    }
    return nullptr;
}

std::string TStreamIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    const Entry *entry = findEntry(section, ident);
    // A present entry with an empty value returns "", not def.
    return entry ? entry->value : std::string(def);
}

void TStreamIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    // New sections and entries keep the spelling the caller gave. An existing entry keeps its
    // stored name spelling and only gets the new value.
    Section *found = findSection(section);
    if (!found) {
        m_sections.push_back({std::string(section), {}});
        found = &m_sections.back();
    }
    for (Entry &entry : found->entries) {
        if (SameText(entry.name, ident)) {
            entry.value = std::string(value);
            return;
        }
    }
    found->entries.push_back({std::string(ident), std::string(value)});
}

int32_t TStreamIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return def;
    // A value TextToInt cannot read yields def.
    return TextToInt(entry->value).value_or(def);
}

void TStreamIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value)
{
    WriteString(section, ident, std::to_string(value));
}

bool TStreamIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const
{
    // Any non-zero number reads as true, for example "2". When the text is not a number, def is
    // mapped to 1 or 0 and comes back unchanged.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TStreamIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

double TStreamIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return def;
    const std::string text = TrimText(entry->value);
    double value = 0;
    // from_chars always expects '.', whatever DecimalSeparator is set to, and the whole trimmed
    // text must be used: "1.5x" and "1,5" both give def, because parsing stops after "1.5" or "1".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : def;
}

void TStreamIniFile::WriteFloat(std::string_view section, std::string_view ident, double value)
{
    char buffer[64];
    // to_chars writes the shortest form that reads back to the same double, for example 0.1 as
    // "0.1", well within 64 bytes. A failure stores "0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, ident, ec == std::errc() ? std::string_view(buffer, static_cast<size_t>(end - buffer)) : "0");
}

QDate TStreamIniFile::ReadDate(std::string_view section, std::string_view ident, QDate def) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return def;
    // Stored bytes are Latin-1, hence fromLatin1. An unparsable or invalid date gives def.
    const QDate date = QDate::fromString(QString::fromLatin1(TrimText(entry->value)), Qt::ISODate);
    return date.isValid() ? date : def;
}

void TStreamIniFile::WriteDate(std::string_view section, std::string_view ident, QDate value)
{
    // ISO text is ASCII, so the UTF-8 from toStdString is byte for byte the same in Latin-1.
    WriteString(section, ident, value.toString(Qt::ISODate).toStdString());
}

QTime TStreamIniFile::ReadTime(std::string_view section, std::string_view ident, QTime def) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return def;
    const QTime time = QTime::fromString(QString::fromLatin1(TrimText(entry->value)), Qt::ISODateWithMs);
    return time.isValid() ? time : def;
}

void TStreamIniFile::WriteTime(std::string_view section, std::string_view ident, QTime value)
{
    WriteString(section, ident, value.toString(Qt::ISODateWithMs).toStdString());
}

QDateTime TStreamIniFile::ReadDateTime(std::string_view section, std::string_view ident, const QDateTime &def) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return def;
    const QDateTime value = QDateTime::fromString(QString::fromLatin1(TrimText(entry->value)), Qt::ISODateWithMs);
    return value.isValid() ? value : def;
}

void TStreamIniFile::WriteDateTime(std::string_view section, std::string_view ident, const QDateTime &value)
{
    WriteString(section, ident, value.toString(Qt::ISODateWithMs).toStdString());
}

std::string TStreamIniFile::ReadBinaryStream(std::string_view section, std::string_view ident) const
{
    const Entry *entry = findEntry(section, ident);
    if (!entry)
        return {};
    const std::string &hex = entry->value;
    // An odd digit count gives an empty result, as does any non-hex pair: "0A1" and "4G" both
    // yield "", while "4142" yields the bytes 0x41 0x42.
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

void TStreamIniFile::WriteBinaryStream(std::string_view section, std::string_view ident, std::string_view bytes)
{
    // Two upper-case digits per byte, high nibble first; for example 0x0A is written "0A", so the
    // output is twice the input length.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    WriteString(section, ident, hex);
}

bool TStreamIniFile::SectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool TStreamIniFile::ValueExists(std::string_view section, std::string_view ident) const
{
    return findEntry(section, ident) != nullptr;
}

// Only the first section of that name is read.
std::vector<std::string> TStreamIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> names;
    if (const Section *found = findSection(section)) {
        for (const Entry &entry : found->entries)
            names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> TStreamIniFile::ReadSections() const
{
    std::vector<std::string> names;
    // Duplicate section names each appear, in file order.
    for (const Section &section : m_sections)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> TStreamIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const Section *found = findSection(section)) {
        for (const Entry &entry : found->entries)
            lines.push_back(entry.name + "=" + entry.value);
    }
    return lines;
}

void TStreamIniFile::EraseSection(std::string_view section)
{
    // Only the first matching section is removed; the loop returns at once because erase
    // invalidates the iterator. A later section of the same name then becomes the one that lookups
    // find.
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (SameText(it->name, section)) {
            m_sections.erase(it);
            return;
        }
    }
}

void TStreamIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
    Section *found = findSection(section);
    if (!found)
        return;
    // Removes only the first matching entry and returns before the invalidated iterator is used
    // again.
    for (auto it = found->entries.begin(); it != found->entries.end(); ++it) {
        if (SameText(it->name, ident)) {
            found->entries.erase(it);
            return;
        }
    }
}

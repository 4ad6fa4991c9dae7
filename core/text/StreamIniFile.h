#pragma once
// An ini store held wholly in memory and loaded from or saved to a stream or a text
// (the server-stored settings blob, the news store, the call-forward number cache).
//
// Sections and entries keep their order; names compare without regard to letter case
// and the first match wins. Numbers and dates are written in one fixed form, whatever
// the user's locale.
//
// Texts from elsewhere (the server-stored blob that other clients of the account write,
// the update server's index) are read exactly as their bytes say: "C:\new" stays
// "C:\new". Only when the content would not read back as plain ini text (an "=" in a
// name, CR or LF anywhere, blanks at either end, a name that looks like a comment or a
// section) does the writer put kEscapeMarker on the first line and write every text
// with backslash escapes (\\, \r, \n, \xHH); the reader undoes escapes only behind
// that marker.

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class TStreamIniFile {
public:
    // A comment line, so programs that read plain ini text skip it.
    static constexpr std::string_view kEscapeMarker = "; zelvo-ini-escaped";

    TStreamIniFile() = default;

    // Replaces the whole content by the stream's text, read from its start; a null or
    // empty stream leaves the store empty.
    void LoadFromStream(std::istream *stream);
    void LoadFromStream(std::istream &stream) { LoadFromStream(&stream); }
    void SetText(std::string_view text);
    // The whole content as ini text, lines ending in CR LF; escaped behind the marker
    // only when it has to be.
    std::string GetText() const;
    // Writes GetText into the stream from its start.
    void UpdateFile(std::ostream &stream) const;
    void Clear() { m_sections.clear(); }

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    // Creates the section and the entry when missing, else replaces the entry in place.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    // Decimal, or hexadecimal after "0x", "0X" or "$"; the default for anything else.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
    // Written "1" and "0", read as an integer: non-zero is true.
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    void WriteBool(std::string_view section, std::string_view ident, bool value);
    double ReadFloat(std::string_view section, std::string_view ident, double def) const;
    void WriteFloat(std::string_view section, std::string_view ident, double value);
    // ISO 8601: 2024-05-01, 13:45:10.250, 2024-05-01T13:45:10.250.
    QDate ReadDate(std::string_view section, std::string_view ident, QDate def) const;
    void WriteDate(std::string_view section, std::string_view ident, QDate value);
    QTime ReadTime(std::string_view section, std::string_view ident, QTime def) const;
    void WriteTime(std::string_view section, std::string_view ident, QTime value);
    QDateTime ReadDateTime(std::string_view section, std::string_view ident, const QDateTime &def) const;
    void WriteDateTime(std::string_view section, std::string_view ident, const QDateTime &value);
    // Bytes as hexadecimal digits; empty when missing or not hexadecimal.
    std::string ReadBinaryStream(std::string_view section, std::string_view ident) const;
    void WriteBinaryStream(std::string_view section, std::string_view ident, std::string_view bytes);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;
    // The entry names of the first section of that name, in order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    // The entries of the section as "name=value".
    std::vector<std::string> ReadSectionValues(std::string_view section) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view ident);

private:
    struct Entry {
        std::string name;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    bool needsEscapes() const;
    const Section *findSection(std::string_view name) const;
    Section *findSection(std::string_view name);
    const Entry *findEntry(std::string_view section, std::string_view ident) const;

    std::vector<Section> m_sections;
};

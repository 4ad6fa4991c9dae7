#pragma once
// The reader of the branding archive's "settings.dat": KEY=VALUE lines kept in file order,
// looked up by exact key. Texts are bytes as they stand in the file.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text before the line's first "=" and the text after it; a line without "=" has an
// empty key and the whole line as its value.
std::pair<std::string, std::string> SplitKeyValue(std::string_view line);

class TObjSimpleDat {
public:
    // Replaces the lines by those of the stream's bytes (CR LF, LF or CR line ends; a
    // leading UTF-8 byte-order mark is dropped).
    void LoadFromStream(std::string_view stream);

    // The value of the first line whose key equals key exactly; empty when none.
    std::string GetValue(std::string_view key) const;
    // As GetValue, but def when the result is empty.
    std::string GetValueDef(std::string_view key, std::string_view def) const;
    // Appends every line's key, in file order.
    void GetKeys(std::vector<std::string> &list) const;

    const std::vector<std::string> &Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

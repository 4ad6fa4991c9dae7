// KEY=VALUE lines of "settings.dat"; see ObjSimpleDat.h.
#include "core/brand/ObjSimpleDat.h"

// Splits at the first "=", so "A=b=c" gives key "A" and value "b=c".
std::pair<std::string, std::string> SplitKeyValue(std::string_view line)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {std::string(), std::string(line)};
    return {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

void TObjSimpleDat::LoadFromStream(std::string_view stream)
{
    m_lines.clear();
    // Only a mark at the very start is dropped; one found later stays in that line's text.
    if (stream.substr(0, 3) == "\xEF\xBB\xBF")
        stream.remove_prefix(3);
    size_t start = 0;
    while (start < stream.size()) {
        // Each CR, LF or CR LF ends a line: "A=1\r\n\r\nB=2\n" gives "A=1", an empty line and
        // "B=2"; a final line end adds no empty line, because the loop stops at the end of the
        // stream.
        size_t end = stream.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            m_lines.emplace_back(stream.substr(start));
            break;
        }
        m_lines.emplace_back(stream.substr(start, end - start));
        if (stream[end] == '\r' && end + 1 < stream.size() && stream[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// The first matching line wins. A line without "=" has an empty key, so asking for "" returns the
// first such line whole, or the value of an earlier line that starts with "=".
std::string TObjSimpleDat::GetValue(std::string_view key) const
{
    for (const std::string &line : m_lines) {
        const size_t equals = line.find('=');
        const std::string_view lineKey =
            equals == std::string::npos ? std::string_view() : std::string_view(line).substr(0, equals);
        if (lineKey == key)
            return equals == std::string::npos ? line : line.substr(equals + 1);
    }
    return std::string();
}

std::string TObjSimpleDat::GetValueDef(std::string_view key, std::string_view def) const
{
    std::string value = GetValue(key);
    return value.empty() ? std::string(def) : value;
}

void TObjSimpleDat::GetKeys(std::vector<std::string> &list) const
{
    for (const std::string &line : m_lines)
        list.push_back(SplitKeyValue(line).first);
}

#pragma once
// Builder of one TRANS text: an opening element with TYPE (and ID), one child element
// per field with an upper-cased name, and the closing "</TRANS>". Values are written as
// given: free-form text travels Base64-encoded, so nothing is escaped.

#include <cstdint>
#include <string>
#include <string_view>

class TObjXMLTrans {
public:
    const std::string &Header() const { return m_header; }
    const std::string &Body() const { return m_body; }

    // '<TRANS TYPE="n">', replacing any earlier header.
    void SetType(int32_t type);
    // '<TRANS TYPE="n" ID="id">'.
    void SetTypeId(int32_t type, int32_t id);

    void AddTag(std::string_view name, std::string_view value);
    void AddIntTag(std::string_view name, int32_t value);
    // General format, 15 significant digits, the process decimal separator.
    void AddFloatTag(std::string_view name, float value);
    void AddB64Tag(std::string_view name, std::string_view value);
    // Latin-1 text turned into UTF-8, then Base64.
    void AddUtf8B64Tag(std::string_view name, std::string_view value);

    // Header + body + "</TRANS>".
    std::string GetTrans() const;
    // "<XML>" + body + "</XML>", without the TRANS header.
    std::string GetXml() const;

private:
    std::string m_header;
    std::string m_body;
};

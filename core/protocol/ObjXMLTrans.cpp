// TRANS text builder; see ObjXMLTrans.h.
#include "core/protocol/ObjXMLTrans.h"

#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"

// Replaces the header, so the last SetType or SetTypeId wins; before either is called the header
// is empty.
void TObjXMLTrans::SetType(int32_t type) { m_header = "<TRANS TYPE=\"" + std::to_string(type) + "\">"; }

void TObjXMLTrans::SetTypeId(int32_t type, int32_t id)
{
    m_header = "<TRANS TYPE=\"" + std::to_string(type) + "\" ID=\"" + std::to_string(id) + "\">";
}

void TObjXMLTrans::AddTag(std::string_view name, std::string_view value)
{
    // Upper-casing makes "uid" and "UID" write the same element; the 5 reserved extra bytes are
    // '<', '>', "</" and '>'.
    const std::string upper = AnsiUpperCase(name);
    m_body.reserve(m_body.size() + 2 * upper.size() + value.size() + 5);
    m_body += '<';
    m_body += upper;
    m_body += '>';
    m_body += value;
    m_body += "</";
    m_body += upper;
    m_body += '>';
}

// Decimal text: -5 is written as "-5", with no padding.
void TObjXMLTrans::AddIntTag(std::string_view name, int32_t value) { AddTag(name, std::to_string(value)); }

void TObjXMLTrans::AddFloatTag(std::string_view name, float value) { AddTag(name, FloatToStrGeneral(value)); }

void TObjXMLTrans::AddB64Tag(std::string_view name, std::string_view value) { AddTag(name, StrToBase64(value)); }

void TObjXMLTrans::AddUtf8B64Tag(std::string_view name, std::string_view value)
{
    // The UTF-8 conversion comes first, so the Base64 covers the converted bytes.
    AddTag(name, StrToBase64(Latin1ToUtf8(value)));
}

// The body is not cleared, so repeated calls return the same text; with no header set, the text
// starts directly with the body.
std::string TObjXMLTrans::GetTrans() const { return m_header + m_body + "</TRANS>"; }

// Uses the same body as GetTrans, so one builder can give both forms.
std::string TObjXMLTrans::GetXml() const { return "<XML>" + m_body + "</XML>"; }

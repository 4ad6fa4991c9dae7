// Events and their tag tree; see ObjEvent.h.
#include "core/protocol/ObjEvent.h"

#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "platform/XmlReader.h"

#include <new>
#include <vector>

using platform::XmlReader;

TObjEvent::TObjEvent(int32_t id) : m_id(id) {}

void TObjEvent::LoadXml(std::string_view text)
{
    m_xml.assign(text);
    XmlReader reader(m_xml);
    if (reader.next() == XmlReader::Token::StartElement)
        loadFromReader(m_xml, reader);
}

void TObjEvent::loadFromReader(std::string_view text, XmlReader &reader)
{
    if (m_xml.data() != text.data())
        m_xml.assign(text);
    try {
        // Tags of the open elements below the root; the root itself is no tag.
        std::vector<TObjEventTag *> open;
        for (;;) {
            const XmlReader::Token token = reader.next();
            if (token == XmlReader::Token::StartElement) {
                auto tag = std::make_unique<TObjEventTag>(std::string(reader.name()), std::string(reader.text()));
                const auto &attributes = reader.attributes();
                if (!attributes.empty()) {
                    auto list = std::make_unique<TObjEventTag>("ATTRIBUTES", std::to_string(attributes.size()));
                    for (const auto &attribute : attributes)
                        list->AddChild(std::make_unique<TObjEventTag>(std::string(attribute.name),
                                                                      std::string(attribute.value)));
                    tag->AddChild(std::move(list));
                }
                TObjEventTag *raw = tag.get();
                if (open.empty())
                    m_tags.Add(std::move(tag));
                else
                    open.back()->AddChild(std::move(tag));
                open.push_back(raw);
            } else if (token == XmlReader::Token::EndElement && !open.empty()) {
                open.pop_back();
            } else {
                break; // the root's end, the end of the text, or a fault
            }
        }
    } catch (const std::bad_alloc &) {
        // Out of memory while building: the tags made so far stay.
    }
}

void TObjEvent::AddTag(std::string name, std::string value)
{
    m_tags.Add(std::make_unique<TObjEventTag>(std::move(name), std::move(value)));
}

void TObjEvent::AddTag(std::unique_ptr<TObjEventTag> tag) { m_tags.Add(std::move(tag)); }

void TObjEvent::AddIntTag(std::string name, int32_t value) { AddTag(std::move(name), std::to_string(value)); }

void TObjEvent::AddB64Tag(std::string name, std::string_view value)
{
    m_tags.Add(TObjEventTag::CreateB64(std::move(name), value));
}

const TObjEventTag *TObjEvent::FindTag(std::string_view name) const { return m_tags.Find(name); }

int32_t TObjEvent::GetInt(std::string_view name) const
{
    const TObjEventTag *tag = FindTag(name);
    int32_t value = -1;
    if (!tag || !TryStrToInt(tag->Value(), value))
        return -1;
    return value;
}

float TObjEvent::GetFloat(std::string_view name) const
{
    const TObjEventTag *tag = FindTag(name);
    if (!tag || tag->Value().empty())
        return -1.0f;
    SetDecimalSeparator(tag->Value().find(',') != std::string::npos ? ',' : '.');
    float value = -1.0f;
    if (!TryStrToFloat(tag->Value(), value))
        return -1.0f;
    return value;
}

std::string TObjEvent::GetStr(std::string_view name) const { return GetStrB64Utf8(name, false, false); }

std::string TObjEvent::GetStrB64(std::string_view name, bool base64) const
{
    return GetStrB64Utf8(name, base64, false);
}

std::string TObjEvent::GetStrB64Utf8(std::string_view name, bool base64, bool utf8) const
{
    const TObjEventTag *tag = FindTag(name);
    return tag ? DecodeTagValue(tag->Value(), base64, utf8) : std::string();
}

bool TObjEvent::GetBool(std::string_view name) const
{
    const TObjEventTag *tag = FindTag(name);
    return tag && tag->Value() == "1";
}

std::unique_ptr<TObjEvent> TObjEvent::Clone() const
{
    auto clone = std::make_unique<TObjEvent>(m_id);
    clone->LoadXml(m_xml);
    return clone;
}

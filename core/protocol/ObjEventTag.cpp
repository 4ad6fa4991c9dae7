// Tags and tag lists of events; see ObjEventTag.h.
#include "core/protocol/ObjEventTag.h"

#include "core/text/NumberText.h"
#include "core/text/TextCodec.h"

TObjEventTag *TObjEventTagList::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

void TObjEventTagList::Add(std::unique_ptr<TObjEventTag> tag)
{
    if (tag)
        m_items.push_back(std::move(tag));
}

const TObjEventTag *TObjEventTagList::Find(std::string_view name) const
{
    for (const auto &tag : m_items) {
        if (tag->Name() == name)
            return tag.get();
    }
    return nullptr;
}

TObjEventTag::TObjEventTag(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value))
{
}

std::unique_ptr<TObjEventTag> TObjEventTag::CreateB64(std::string name, std::string_view value)
{
    return std::make_unique<TObjEventTag>(std::move(name), StrToBase64(value));
}

void TObjEventTag::AddChild(std::unique_ptr<TObjEventTag> tag) { m_children.Add(std::move(tag)); }

const TObjEventTag *TObjEventTag::FindChild(std::string_view name) const { return m_children.Find(name); }

int32_t TObjEventTag::GetChildInt(std::string_view name) const
{
    const TObjEventTag *child = FindChild(name);
    return child ? StrToInt(child->Value()) : -1;
}

std::string TObjEventTag::GetChildStr(std::string_view name) const { return GetChildStrB64Utf8(name, false, false); }

std::string TObjEventTag::GetChildStrB64(std::string_view name, bool base64) const
{
    return GetChildStrB64Utf8(name, base64, false);
}

std::string TObjEventTag::GetChildStrB64Utf8(std::string_view name, bool base64, bool utf8) const
{
    const TObjEventTag *child = FindChild(name);
    return child ? DecodeTagValue(child->Value(), base64, utf8) : std::string();
}

std::string TObjEventTag::GetValueB64() const { return Base64ToStr(m_value); }

std::string DecodeTagValue(std::string_view value, bool base64, bool utf8)
{
    if (!base64 && !utf8)
        return std::string(value);
    if (!utf8)
        return Base64ToStr(value);
    if (!base64)
        return Utf8ToLatin1(value);
    return Utf8ToLatin1(Base64ToStr(value));
}

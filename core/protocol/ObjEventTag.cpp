// Tags and tag lists of events; see ObjEventTag.h.
#include "core/protocol/ObjEventTag.h"

#include "core/text/NumberText.h"
#include "core/text/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The source is left with no block and a count of 0, so a later AddBlock on it takes the leading
// run again.
TObjEventTagList::TObjEventTagList(TObjEventTagList &&other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)), m_blockCount(std::exchange(other.m_blockCount, 0)),
      m_count(std::exchange(other.m_count, 0)), m_added(std::move(other.m_added))
{}

TObjEventTagList &TObjEventTagList::operator=(TObjEventTagList &&other) noexcept
{
    if (this != &other) {
        m_block = std::exchange(other.m_block, nullptr);
        m_blockCount = std::exchange(other.m_blockCount, 0);
        m_count = std::exchange(other.m_count, 0);
        m_added = std::move(other.m_added);
    }
    return *this;
}

void TObjEventTagList::Add(std::unique_ptr<TObjEventTag> tag)
{
    if (!tag)
        return;
    if (!m_added)
        m_added = std::make_unique<Added>();
    // Room is made first, so a failure here changes nothing. The push_back into items then cannot
    // throw after the tag's ownership has moved into owned, which keeps items and owned in step.
    m_added->items.reserve(m_added->items.size() + 1);
    m_added->owned.push_back(std::move(tag));
    m_added->items.push_back(m_added->owned.back().get());
    ++m_count;
}

void TObjEventTagList::AddBlock(TObjEventTag *first, int count)
{
    if (count <= 0)
        return;
    // An empty list takes the run as its leading block, read by index with no pointer per tag. A
    // non-empty list gets one unowned pointer per tag in items. For example, AddBlock(tags, 3) on
    // an empty list followed by Add(x) gives GetItem(2) == tags + 2 and GetItem(3) == x.
    if (m_count == 0) {
        m_block = first;
        m_blockCount = count;
    } else {
        if (!m_added)
            m_added = std::make_unique<Added>();
        m_added->items.reserve(m_added->items.size() + static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            m_added->items.push_back(first + i);
    }
    m_count += count;
}

namespace {

// Tag names are short and mostly differ in length or first letter; this spares a
// library call for every tag passed over.
inline bool sameName(std::string_view tagName, std::string_view name)
{
    // An empty name matches only an empty tag name, such as the one kept for a made-up element
    // name.
    return tagName.size() == name.size()
           && (name.empty() || (tagName[0] == name[0] && std::memcmp(tagName.data(), name.data(), name.size()) == 0));
}

} // namespace

const TObjEventTag *TObjEventTagList::Find(std::string_view name) const
{
    // The leading block also comes first in index order, so the first match here is the lowest
    // index.
    for (int i = 0; i < m_blockCount; ++i) {
        if (sameName(m_block[i].Name(), name))
            return m_block + i;
    }
    if (m_added) {
        for (const TObjEventTag *tag : m_added->items) {
            if (sameName(tag->Name(), name))
                return tag;
        }
    }
    return nullptr;
}

TObjEventTag::TObjEventTag(std::string name, std::string value)
    : m_owned(std::make_unique<Owned>(Owned{std::move(name), std::move(value)}))
{
    // The views point into the separately allocated Owned, so they stay valid for as long as the
    // tag keeps it.
    m_name = m_owned->name;
    m_value = m_owned->value;
}

TObjEventTag::~TObjEventTag() = default;

void TObjEventTag::setOwnedValue(std::string_view name, std::string value)
{
    // Only the value is owned. The name remains a view into the event's text or static storage,
    // and any earlier owned data is replaced.
    m_owned = std::make_unique<Owned>(Owned{std::string(), std::move(value)});
    m_name = name;
    m_value = m_owned->value;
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
    // A missing child and a child whose value is "-1" both give -1. A non-decimal value raises
    // from StrToInt instead.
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

std::string_view NameValueStart(std::string_view value, bool base64, bool utf8)
{
    // UTF-8 gives a kept byte at most two bytes, Base64 three bytes four characters ("="
    // and characters outside its alphabet give fewer, never more).
    const size_t bytes = utf8 ? 2 * kMaxNameBytes : kMaxNameBytes;
    // With both flags, bytes is 512 and characters is 514 / 3 * 4 = 684. With Base64 only it is
    // 258 / 3 * 4 = 344, with UTF-8 only 512, and with neither 256. Rounding up to whole Base64
    // groups keeps a group from being cut.
    const size_t characters = base64 ? (bytes + 2) / 3 * 4 : bytes;
    return value.substr(0, std::min(value.size(), characters));
}

void DecodeNameInto(std::string_view value, bool base64, bool utf8, std::string &out)
{
    value = NameValueStart(value, base64, utf8);
    if (base64)
        Base64DecodeInto(value, out);
    else
        out.assign(value);
    // UTF-8 is undone after Base64, the same order DecodeTagValue uses.
    if (utf8)
        Utf8ToLatin1InPlace(out);
    // A character that the cut start left half is beyond the kept bytes.
    if (out.size() > kMaxNameBytes)
        out.resize(kMaxNameBytes);
}

std::string DecodeNameValue(std::string_view value, bool base64, bool utf8)
{
    std::string name;
    DecodeNameInto(value, base64, utf8, name);
    return name;
}

std::string DecodeTagValue(std::string_view value, bool base64, bool utf8)
{
    // Each path does only the decoding steps its flags ask for; with both set, Base64 is decoded
    // before the UTF-8 conversion.
    if (!base64 && !utf8)
        return std::string(value);
    if (!utf8)
        return Base64ToStr(value);
    if (!base64)
        return Utf8ToLatin1(value);
    return Utf8ToLatin1(Base64ToStr(value));
}

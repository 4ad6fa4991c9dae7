// Events and their tag tree; see ObjEvent.h.
#include "core/protocol/ObjEvent.h"

#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "platform/XmlReader.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

using platform::XmlReader;

TObjEvent::TObjEvent(int32_t id) : m_id(id) {}

void TObjEvent::keepText(std::string_view text)
{
    if (m_block) {
        // Tags of the earlier load refer into the earlier text.
        auto older = std::make_unique<std::string>();
        older->swap(m_xml);
        m_olderTexts.push_back(std::move(older));
    }
    // Past the small-string size, so the characters never sit inside m_xml itself.
    m_xml.reserve(std::max<size_t>(text.size(), 32));
    m_xml.assign(text);
}

void TObjEvent::LoadXml(std::string_view text)
{
    keepText(text);
    XmlReader reader(m_xml);
    if (reader.next() == XmlReader::Token::StartElement)
        loadFromReader(m_xml, reader);
}

namespace {

// An element as read, before its tag exists.
struct ReadElement {
    std::string_view name;
    std::string_view text;
    uint32_t firstAttribute; // into the attribute list
    uint32_t attributeCount;
    int32_t parent;          // -1 below the root
    uint32_t childCount = 0; // elements directly inside
    uint32_t slot = 0;       // its tag's place in the block
    uint32_t firstChild = 0; // where its child tags start in the block
    uint32_t nextChild = 0;  // while placing: the next free child place
};

// Working lists kept from line to line, so reading allocates nothing once warm.
struct ReadScratch {
    std::vector<ReadElement> elements;
    std::vector<platform::XmlAttribute> attributes;
    std::vector<int32_t> open;
};

ReadScratch &scratch()
{
    thread_local ReadScratch lists;
    return lists;
}

constexpr std::string_view kTransId = "TRANS_ID";
constexpr std::string_view kAttributes = "ATTRIBUTES";
constexpr std::string_view kUnnamed = "";
// The "ATTRIBUTES" value of elements with few attributes, without a string per tag.
constexpr std::string_view kSmallCounts[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

} // namespace

void TObjEvent::loadFromReader(std::string_view text, XmlReader &reader, const std::string_view *transId)
{
    if (m_xml.data() != text.data())
        keepText(text);
    // What the reader hands out lies in text; the tags refer to the same place in the
    // event's own copy.
    const std::string_view own = m_xml;
    const auto rebase = [&](std::string_view view) {
        if (view.empty())
            return std::string_view();
        return own.substr(static_cast<size_t>(view.data() - text.data()), view.size());
    };
    const auto inText = [&](std::string_view view) {
        return view.empty() || (view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size());
    };
    // A name or text the reader made up itself (none does today) is kept by the tag.
    const auto setTagText = [&](TObjEventTag &tag, std::string_view name, std::string_view value) {
        if (!inText(name))
            tag.setOwnedValue(kUnnamed, std::string(value));
        else if (inText(value))
            tag.setText(rebase(name), rebase(value));
        else
            tag.setOwnedValue(rebase(name), std::string(value));
    };
    try {
        // First the elements, as views into the text; then every tag in one block, laid
        // out so that the children of each tag stand side by side: the top-level tags
        // first, then each element's "ATTRIBUTES" tag and child tags, then the tags of
        // the attributes.
        ReadScratch &lists = scratch();
        lists.elements.clear();
        lists.attributes.clear();
        lists.open.clear();
        uint32_t topLevel = transId ? 1 : 0;
        for (;;) {
            const XmlReader::Token token = reader.next();
            if (token == XmlReader::Token::StartElement) {
                const auto &attributes = reader.attributes();
                const int32_t parent = lists.open.empty() ? -1 : lists.open.back();
                lists.elements.push_back({reader.name(), reader.text(), static_cast<uint32_t>(lists.attributes.size()),
                                          static_cast<uint32_t>(attributes.size()), parent});
                lists.attributes.insert(lists.attributes.end(), attributes.begin(), attributes.end());
                if (parent < 0)
                    ++topLevel;
                else
                    ++lists.elements[static_cast<size_t>(parent)].childCount;
                lists.open.push_back(static_cast<int32_t>(lists.elements.size() - 1));
            } else if (token == XmlReader::Token::EndElement && !lists.open.empty()) {
                lists.open.pop_back();
            } else {
                break; // the root's end, the end of the text, or a fault
            }
        }
        if (topLevel == 0)
            return;

        // Places: a parent comes before its children in document order, so its child
        // run is known by the time they are placed.
        uint32_t used = topLevel;
        uint32_t nextTopLevel = transId ? 1 : 0;
        for (ReadElement &element : lists.elements) {
            if (element.parent < 0) {
                element.slot = nextTopLevel++;
            } else {
                ReadElement &parent = lists.elements[static_cast<size_t>(element.parent)];
                element.slot = parent.nextChild++;
            }
            const uint32_t ownTags = element.childCount + (element.attributeCount ? 1 : 0);
            element.firstChild = used;
            element.nextChild = used + (element.attributeCount ? 1 : 0);
            used += ownTags + element.attributeCount;
        }

        auto block = std::unique_ptr<TObjEventTag[]>(new TObjEventTag[used]);
        TObjEventTag *tags = block.get();
        // The tags are fresh: their lists take their runs directly.
        auto setChildren = [](TObjEventTag &tag, TObjEventTag *first, int count) {
            tag.m_children.m_block = count > 0 ? first : nullptr;
            tag.m_children.m_blockCount = count;
            tag.m_children.m_count = count;
        };
        if (transId) {
            if (inText(*transId))
                tags[0].setText(kTransId, rebase(*transId));
            else
                tags[0].setOwnedValue(kTransId, std::string(*transId));
        }
        for (const ReadElement &element : lists.elements) {
            TObjEventTag &tag = tags[element.slot];
            setTagText(tag, element.name, element.text);
            const int ownTags = static_cast<int>(element.childCount + (element.attributeCount ? 1 : 0));
            setChildren(tag, tags + element.firstChild, ownTags);
            if (element.attributeCount) {
                TObjEventTag &list = tags[element.firstChild];
                if (element.attributeCount < std::size(kSmallCounts))
                    list.setText(kAttributes, kSmallCounts[element.attributeCount]);
                else
                    list.setOwnedValue(kAttributes, std::to_string(element.attributeCount));
                const uint32_t first = element.firstChild + static_cast<uint32_t>(ownTags);
                for (uint32_t i = 0; i < element.attributeCount; ++i) {
                    const platform::XmlAttribute &attribute = lists.attributes[element.firstAttribute + i];
                    setTagText(tags[first + i], attribute.name, attribute.value);
                }
                setChildren(list, tags + first, static_cast<int>(element.attributeCount));
            }
        }
        if (m_block)
            m_olderBlocks.push_back(std::move(m_block));
        m_tags.AddBlock(tags, static_cast<int>(topLevel));
        m_block = std::move(block);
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

std::string TObjEvent::GetName(std::string_view name, bool base64, bool utf8) const
{
    const TObjEventTag *tag = FindTag(name);
    return tag ? DecodeNameValue(tag->Value(), base64, utf8) : std::string();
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

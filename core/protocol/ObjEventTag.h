#pragma once
// The tag tree of an event: named text values mirroring the child elements of the XML
// text an event was loaded from, with the lookup rules every listener relies on.
// Lookups compare whole names case-sensitively, take the first match and search one
// level only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObjEventTag;

// An ordered list of tags that owns them.
class TObjEventTagList {
public:
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The tag at a 0-based index; nullptr at or past the count.
    TObjEventTag *GetItem(int index) const;
    void Add(std::unique_ptr<TObjEventTag> tag);

    // First tag of exactly that name, or nullptr.
    const TObjEventTag *Find(std::string_view name) const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TObjEventTag>> m_items;
};

class TObjEventTag {
public:
    TObjEventTag(std::string name, std::string value);
    // A tag whose value is the Base64 text of value.
    static std::unique_ptr<TObjEventTag> CreateB64(std::string name, std::string_view value);

    const std::string &Name() const { return m_name; }
    const std::string &Value() const { return m_value; }
    const TObjEventTagList &Children() const { return m_children; }

    void AddChild(std::unique_ptr<TObjEventTag> tag);
    const TObjEventTag *FindChild(std::string_view name) const;

    // -1 when the child is missing; raises ConvertError when its value is not a
    // decimal integer (callers that read attributes rely on the value being there).
    int32_t GetChildInt(std::string_view name) const;
    // The child's value; empty when it is missing.
    std::string GetChildStr(std::string_view name) const;
    std::string GetChildStrB64(std::string_view name, bool base64) const;
    // Base64-decoded first when base64 is set, then UTF-8 to Latin-1 when utf8 is set.
    std::string GetChildStrB64Utf8(std::string_view name, bool base64, bool utf8) const;
    std::string GetValueB64() const;

private:
    std::string m_name;
    std::string m_value;
    TObjEventTagList m_children;
};

// The decoding chain shared by every string getter: raw, Base64, then UTF-8 to Latin-1.
std::string DecodeTagValue(std::string_view value, bool base64, bool utf8);

#pragma once
// The tag tree of an event: named text values mirroring the child elements of the XML
// text an event was loaded from, with the lookup rules every listener relies on.
// Lookups compare whole names case-sensitively, take the first match and search one
// level only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObjEventTag;

// An ordered list of tags. Tags added one by one are owned by the list; the tags an
// event loads from XML sit in one block that the event owns, and a list refers to its
// run of them (see TObjEvent), which spares one allocation per tag and per list.
class TObjEventTagList {
public:
    // Iterates the tags in order; dereferences to a TObjEventTag pointer.
    class const_iterator {
    public:
        using value_type = TObjEventTag *;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const TObjEventTagList *list, int index) : m_list(list), m_index(index) {}
        TObjEventTag *operator*() const;
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

    private:
        const TObjEventTagList *m_list = nullptr;
        int m_index = 0;
    };

    TObjEventTagList() = default;
    TObjEventTagList(const TObjEventTagList &) = delete;
    TObjEventTagList &operator=(const TObjEventTagList &) = delete;
    // The borrowed tags go along: their owner moves with the list (an event moves its
    // block with its tags).
    TObjEventTagList(TObjEventTagList &&other) noexcept;
    TObjEventTagList &operator=(TObjEventTagList &&other) noexcept;
    ~TObjEventTagList() = default;

    int GetCount() const { return m_count; }
    // The tag at a 0-based index; nullptr at or past the count.
    TObjEventTag *GetItem(int index) const;
    void Add(std::unique_ptr<TObjEventTag> tag);

    // First tag of exactly that name, or nullptr.
    const TObjEventTag *Find(std::string_view name) const;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_count}; }

private:
    friend class TObjEvent;
    // Appends count tags that lie side by side from first on; their owner outlives
    // the list.
    void AddBlock(TObjEventTag *first, int count);

    // Tags behind the leading run; those that came through Add are owned, those of a
    // later block are not. Kept apart so that a loaded tag stays small.
    struct Added {
        std::vector<TObjEventTag *> items;
        std::vector<std::unique_ptr<TObjEventTag>> owned;
    };

    TObjEventTag *m_block = nullptr; // the leading run of borrowed tags
    int m_blockCount = 0;
    int m_count = 0;
    std::unique_ptr<Added> m_added;
};

// A tag made by hand owns its name and value; a tag an event loaded refers to them in
// the event's text, which lives as long as the event (see TObjEvent).
class TObjEventTag {
public:
    TObjEventTag(std::string name, std::string value);
    TObjEventTag(const TObjEventTag &) = delete;
    TObjEventTag &operator=(const TObjEventTag &) = delete;
    ~TObjEventTag();
    // A tag whose value is the Base64 text of value.
    static std::unique_ptr<TObjEventTag> CreateB64(std::string name, std::string_view value);

    std::string_view Name() const { return m_name; }
    std::string_view Value() const { return m_value; }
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
    friend class TObjEvent;
    TObjEventTag() = default; // a slot of an event's block, filled while loading
    // Name and value stay where they are: in the event's text or in static storage.
    void setText(std::string_view name, std::string_view value)
    {
        m_name = name;
        m_value = value;
    }
    // The value is kept by the tag itself.
    void setOwnedValue(std::string_view name, std::string value);

    struct Owned {
        std::string name;
        std::string value;
    };

    std::string_view m_name;
    std::string_view m_value;
    std::unique_ptr<Owned> m_owned; // only for tags made by hand and made-up values
    TObjEventTagList m_children;
};

inline TObjEventTag *TObjEventTagList::GetItem(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return index < m_blockCount ? m_block + index : m_added->items[static_cast<size_t>(index - m_blockCount)];
}

inline TObjEventTag *TObjEventTagList::const_iterator::operator*() const
{
    return m_index < m_list->m_blockCount ? m_list->m_block + m_index : m_list->GetItem(m_index);
}

// The decoding chain shared by every string getter: raw, Base64, then UTF-8 to Latin-1.
std::string DecodeTagValue(std::string_view value, bool base64, bool utf8);

// The most bytes of a user name taken from a message (a peer's line, offer or call, an
// entry of a list the server sends): far above any real name. A longer one keeps its
// start, so that a name of megabytes costs no time, memory or history room.
inline constexpr size_t kMaxNameBytes = 256;
// A user name from a tag's value, decoded as DecodeTagValue does from only the start of
// the value that its first kMaxNameBytes bytes need, and cut to them.
std::string DecodeNameValue(std::string_view value, bool base64, bool utf8);
// The same into out (its storage reused), for loops over many entries.
void DecodeNameInto(std::string_view value, bool base64, bool utf8, std::string &out);
// The start of a name's value that holds all that DecodeNameValue keeps of it.
std::string_view NameValueStart(std::string_view value, bool base64, bool utf8);

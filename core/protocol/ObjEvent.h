#pragma once
// One message for the event queue: an event id, the XML text it was loaded from and
// the tag tree built from that text. Server lines, local API lines and the client's own
// events all arrive as TObjEvent; listeners read them through the typed getters, which
// never need the XML again. Events live on the main thread.

#include "core/protocol/ObjEventTag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class XmlReader;
}

class TObjEvent {
public:
    explicit TObjEvent(int32_t id);
    // The loaded tags refer into the event's text, which sits in storage of its own and
    // so goes along when the event is moved.
    TObjEvent(const TObjEvent &) = delete;
    TObjEvent &operator=(const TObjEvent &) = delete;
    TObjEvent(TObjEvent &&) noexcept = default;
    TObjEvent &operator=(TObjEvent &&) noexcept = default;

    int32_t Id() const { return m_id; }
    const TObjEventTagList &Tags() const { return m_tags; }
    const std::string &GetXml() const { return m_xml; }

    // Keeps the text and appends one top-level tag per child element of its root (child
    // elements below become child tags; attributes become a first child "ATTRIBUTES").
    // A text that cannot be read completely yields the tags read before the fault.
    void LoadXml(std::string_view text);

    void AddTag(std::string name, std::string value);
    // Appends a tag built with its children.
    void AddTag(std::unique_ptr<TObjEventTag> tag);
    void AddIntTag(std::string name, int32_t value);
    void AddB64Tag(std::string name, std::string_view value);

    // Lookups search the top-level tags only; see ObjEventTag.h for the name rules.
    const TObjEventTag *FindTag(std::string_view name) const;
    // -1 when the tag is missing, empty or not a decimal integer.
    int32_t GetInt(std::string_view name) const;
    // -1.0 when the tag is missing, empty or not a number. Sets the process decimal
    // separator to "," when the value holds a comma, else to "."; it stays set and
    // every later float written by the client uses it.
    float GetFloat(std::string_view name) const;
    std::string GetStr(std::string_view name) const;
    std::string GetStrB64(std::string_view name, bool base64) const;
    std::string GetStrB64Utf8(std::string_view name, bool base64, bool utf8) const;
    // A user name (see DecodeNameValue): at most kMaxNameBytes, however long the value.
    std::string GetName(std::string_view name, bool base64, bool utf8 = false) const;
    // True only for the value "1".
    bool GetBool(std::string_view name) const;

    // A new event with the same id loaded from the same XML: tags added by hand (the
    // "TRANS_ID" of server events among them) are not in the clone.
    std::unique_ptr<TObjEvent> Clone() const;

private:
    friend class TTransParser;
    // Builds the tags from a reader that has just handed out the root element of text.
    // With transId, a first top-level tag "TRANS_ID" of that value goes ahead of them.
    void loadFromReader(std::string_view text, platform::XmlReader &reader, const std::string_view *transId = nullptr);

    // Makes text the event's own, keeping an earlier text that tags refer into.
    void keepText(std::string_view text);

    int32_t m_id;
    // The text the loaded tags refer into: always in storage of its own (never inside
    // the string object), so that an earlier text handed to m_olderTexts stays put.
    std::string m_xml;
    std::vector<std::unique_ptr<std::string>> m_olderTexts;
    // The loaded tags in one block (those of an earlier load in m_olderBlocks); declared
    // ahead of m_tags, which refers into them, so they outlive it.
    std::unique_ptr<TObjEventTag[]> m_block;
    std::vector<std::unique_ptr<TObjEventTag[]>> m_olderBlocks;
    TObjEventTagList m_tags;
};

#pragma once
// A whole XML document read into a small tree of our own, over libxml2 in recovery
// mode, for texts from outside (news feeds, ad lists). The reader never touches the
// network, never loads a DTD and never expands entities: a reference to an entity
// that is not one of XML's own five stays in the text as written ("&nbsp;").

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct XmlElement {
    // The qualified name as written ("atom:link").
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;

    // Text and CDATA of the element and everything below it, in document order, UTF-8.
    // The document keeps its text once: an element's text is a stretch of it, valid as
    // long as any element of the document lives.
    std::string_view text() const;

    // The first child of that exact qualified name, or nullptr.
    const XmlElement *child(std::string_view childName) const;
    // The text of the first child of that name; empty without one.
    std::string childText(std::string_view childName) const;
    // The value of the first attribute of that name; empty without one.
    std::string attribute(std::string_view attributeName) const;

private:
    friend struct XmlTextBuilder;
    std::shared_ptr<const std::string> m_documentText;
    size_t m_textBegin = 0;
    size_t m_textLength = 0;
};

struct XmlDocument {
    // The "version" of the XML declaration ("1.0" when the document has none).
    std::string version;
    XmlElement root;
};

// Reads bytes as XML, mending what recovery can mend; nothing when no root element
// could be read. Texts are capped at maxTextBytes each, the tree at maxElements.
std::optional<XmlDocument> readXmlDocument(std::string_view bytes, size_t maxTextBytes = size_t(1) << 20,
                                           size_t maxElements = 200000);

} // namespace platform

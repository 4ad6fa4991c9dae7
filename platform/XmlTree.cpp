// The libxml2 reader behind XmlTree.h.
#include "platform/XmlTree.h"

#include "platform/SharedLibrary.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace platform {
namespace {

#define ZELVO_XMLAPI_FUNCTIONS(X)                                                                                      \
    X(xmlInitParser)                                                                                                   \
    X(xmlReadMemory)                                                                                                   \
    X(xmlDocGetRootElement)                                                                                            \
    X(xmlFreeDoc)

// libxml2 is opened for the first feed or list read, not at start; without it nothing
// can be read, as with a text that is not XML.
ZELVO_LIBRARY_TABLE(XmlApi, libxml, ZELVO_XMLAPI_FUNCTIONS, "libxml2.so.2")

// Recovery mends broken feeds; NONET keeps every external reference off the network.
// NOENT, DTDLOAD and HUGE stay off, so no entity is expanded and no size limit lifted.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string qualifiedName(const xmlNs *ns, const xmlChar *localName)
{
    std::string name;
    if (ns && ns->prefix) {
        name = reinterpret_cast<const char *>(ns->prefix);
        name += ':';
    }
    if (localName)
        name += reinterpret_cast<const char *>(localName);
    return name;
}

} // namespace

// One walk in document order writes every text piece once into the document's text;
// the text of the element being built is then the stretch written while inside it,
// which is exactly its subtree's text. Elements past the cap are walked for their text
// only.
struct XmlTextBuilder {
    size_t maxText;
    size_t elementsLeft;
    std::shared_ptr<std::string> text = std::make_shared<std::string>();

    void append(const char *piece)
    {
        if (piece)
            text->append(piece);
    }

    void walk(const xmlNode *node, XmlElement *element)
    {
        const size_t begin = text->size();
        if (element) {
            element->name = qualifiedName(node->ns, node->name);
            for (const xmlAttr *attribute = node->properties; attribute; attribute = attribute->next) {
                std::string value;
                for (const xmlNode *part = attribute->children; part; part = part->next)
                    if (part->type == XML_TEXT_NODE && part->content && value.size() < maxText)
                        value.append(std::string_view(reinterpret_cast<const char *>(part->content))
                                         .substr(0, maxText - value.size()));
                element->attributes.emplace_back(qualifiedName(attribute->ns, attribute->name), std::move(value));
            }
        }
        for (const xmlNode *child = node->children; child; child = child->next) {
            switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: append(reinterpret_cast<const char *>(child->content)); break;
            case XML_ENTITY_REF_NODE:
                append("&");
                append(reinterpret_cast<const char *>(child->name));
                append(";");
                break;
            case XML_ELEMENT_NODE:
                if (element && elementsLeft > 0) {
                    --elementsLeft;
                    element->children.emplace_back();
                    walk(child, &element->children.back());
                } else {
                    walk(child, nullptr);
                }
                break;
            default: break;
            }
        }
        if (element) {
            element->m_textBegin = begin;
            element->m_textLength = std::min(text->size() - begin, maxText);
        }
    }

    // Every element shares the finished text.
    void share(XmlElement &element, const std::shared_ptr<const std::string> &shared)
    {
        element.m_documentText = shared;
        for (XmlElement &child : element.children)
            share(child, shared);
    }
};

std::string_view XmlElement::text() const
{
    if (!m_documentText)
        return {};
    return std::string_view(*m_documentText).substr(m_textBegin, m_textLength);
}

const XmlElement *XmlElement::child(std::string_view childName) const
{
    for (const XmlElement &element : children)
        if (element.name == childName)
            return &element;
    return nullptr;
}

std::string XmlElement::childText(std::string_view childName) const
{
    const XmlElement *element = child(childName);
    return element ? std::string(element->text()) : std::string();
}

std::string XmlElement::attribute(std::string_view attributeName) const
{
    for (const auto &[name, value] : attributes)
        if (name == attributeName)
            return value;
    return {};
}

std::optional<XmlDocument> readXmlDocument(std::string_view bytes, size_t maxTextBytes, size_t maxElements)
{
    if (!libxml().ok)
        return std::nullopt;
    static std::once_flag initialised;
    std::call_once(initialised, [] { libxml().xmlInitParser(); });
    if (bytes.empty() || bytes.size() > size_t(INT_MAX))
        return std::nullopt;
    xmlDoc *doc = libxml().xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
    if (!doc)
        return std::nullopt;
    std::optional<XmlDocument> result;
    if (const xmlNode *root = libxml().xmlDocGetRootElement(doc)) {
        result.emplace();
        result->version = doc->version ? reinterpret_cast<const char *>(doc->version) : "1.0";
        XmlTextBuilder builder{maxTextBytes, maxElements};
        builder.walk(root, &result->root);
        builder.text->shrink_to_fit();
        builder.share(result->root, builder.text);
    }
    libxml().xmlFreeDoc(doc);
    return result;
}

} // namespace platform

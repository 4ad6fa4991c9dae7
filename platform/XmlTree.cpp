// The libxml2 reader behind XmlTree.h.
#include "platform/XmlTree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace platform {

namespace {

// Recovery mends broken feeds; NONET keeps every external reference off the network.
// NOENT, DTDLOAD and HUGE stay off, so no entity is expanded and no size limit lifted.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct Builder {
    size_t maxText;
    size_t elementsLeft;

    void appendText(std::string &target, const char *text)
    {
        if (!text)
            return;
        const std::string_view piece(text);
        if (target.size() < maxText)
            target.append(piece.substr(0, maxText - target.size()));
    }

    // Text below node, without descending into entity references.
    void collectText(const xmlNode *node, std::string &target)
    {
        for (const xmlNode *child = node->children; child; child = child->next) {
            switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: appendText(target, reinterpret_cast<const char *>(child->content)); break;
            case XML_ENTITY_REF_NODE:
                appendText(target, "&");
                appendText(target, reinterpret_cast<const char *>(child->name));
                appendText(target, ";");
                break;
            case XML_ELEMENT_NODE: collectText(child, target); break;
            default: break;
            }
        }
    }

    static std::string qualifiedName(const xmlNs *ns, const xmlChar *localName)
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

    void build(const xmlNode *node, XmlElement &element)
    {
        element.name = qualifiedName(node->ns, node->name);
        for (const xmlAttr *attribute = node->properties; attribute; attribute = attribute->next) {
            std::string value;
            for (const xmlNode *part = attribute->children; part; part = part->next)
                if (part->type == XML_TEXT_NODE)
                    appendText(value, reinterpret_cast<const char *>(part->content));
            element.attributes.emplace_back(qualifiedName(attribute->ns, attribute->name), std::move(value));
        }
        collectText(node, element.text);
        for (const xmlNode *child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (elementsLeft == 0)
                return;
            --elementsLeft;
            element.children.emplace_back();
            build(child, element.children.back());
        }
    }
};

} // namespace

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
    return element ? element->text : std::string();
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
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (bytes.empty() || bytes.size() > size_t(INT_MAX))
        return std::nullopt;
    xmlDoc *doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
    if (!doc)
        return std::nullopt;
    std::optional<XmlDocument> result;
    if (const xmlNode *root = xmlDocGetRootElement(doc)) {
        result.emplace();
        result->version = doc->version ? reinterpret_cast<const char *>(doc->version) : "1.0";
        Builder builder{maxTextBytes, maxElements};
        builder.build(root, result->root);
    }
    xmlFreeDoc(doc);
    return result;
}

} // namespace platform

#pragma once
// A small, tolerant pull reader for the one-line XML texts of the server protocol and
// the local API. It reads elements, attributes and the first run of text of each
// element; it decodes nothing, never throws, and stops at the first fault, so a caller
// keeps every element it was handed before the fault.

#include <string_view>
#include <vector>

namespace platform {

struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

// Reading rules:
// - The first element of the text is the root; blanks, "<?...?>", comments and a
//   DOCTYPE may stand before it, anything else there is a fault. What follows the
//   root's end is ignored.
// - An element's text is what stands between its opening tag and the next "<",
//   without leading and trailing blanks and control characters. When that is empty
//   and a CDATA section follows, the section's content (trimmed the same way) is the
//   text instead. Entities and character references stay as written ("&lt;").
// - Attribute values stand in double or single quotes and stay as written.
// - "<A/>" is an element without text that ends at once.
// - An element is handed out only once its opening tag and its text are complete, so
//   a cut-off line never yields a cut-off value.
// - An end tag closes the innermost open element of the same name, compared without
//   regard to case, and every element opened inside it (each gets its EndElement, in
//   order); an end tag that matches no open element is passed over. Servers that
//   misspell one end tag thus lose none of the siblings that follow it.
// - A start tag deeper than the depth cap, an unterminated tag, comment or CDATA
//   section and the end of the text inside the root are faults.
// All views point into the text given to the reader and stay valid as long as it does.
class XmlReader {
public:
    static constexpr int kDefaultMaxDepth = 64;

    enum class Token { StartElement, EndElement, EndOfDocument, Fault };

    XmlReader() = default;
    explicit XmlReader(std::string_view text, int maxDepth = kDefaultMaxDepth);

    // Starts over on a new text; keeps the buffers of earlier texts.
    void reset(std::string_view text, int maxDepth = kDefaultMaxDepth);

    // The next token. After EndOfDocument or Fault the same token repeats.
    Token next();

    // Of the current StartElement or EndElement token.
    std::string_view name() const { return m_name; }
    // Of the current StartElement token.
    std::string_view text() const { return m_text; }
    const std::vector<XmlAttribute> &attributes() const { return m_attributes; }
    // The value of the first attribute of that exact name, or nullptr.
    const XmlAttribute *findAttribute(std::string_view name) const;
    // Nesting depth of the current element; the root is 1.
    int depth() const { return static_cast<int>(m_open.size()); }
    bool failed() const { return m_state == State::Failed; }

private:
    enum class State { Prolog, Content, Done, Failed };

    Token fail();
    Token readStartTag();
    bool readEndTag(); // false on a malformed end tag; sets m_closeTo
    bool skipMarkup(); // "<?", "<!--", "<!DOCTYPE", at m_pos; false on a fault
    void skipBlanks();
    bool startsWith(std::string_view prefix) const;

    std::string_view m_input;
    size_t m_pos = 0;
    int m_maxDepth = kDefaultMaxDepth;
    State m_state = State::Done;
    size_t m_closeTo = 0; // open elements above this depth still owe their EndElement
    std::string_view m_name;
    std::string_view m_text;
    std::vector<XmlAttribute> m_attributes;
    std::vector<std::string_view> m_open;
};

} // namespace platform

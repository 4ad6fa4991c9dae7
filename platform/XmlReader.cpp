// Tolerant XML pull reader; see XmlReader.h.
#include "platform/XmlReader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";

// Blanks and control characters: everything at or below the space.
inline bool isBlank(unsigned char c) { return c <= 0x20; }

constexpr std::array<bool, 256> makeNameTable()
{
    std::array<bool, 256> table{};
    for (int c = 0x21; c < 256; ++c)
        table[c] = true;
    for (unsigned char c : std::string_view("/>=<\"'"))
        table[c] = false;
    return table;
}

constexpr std::array<bool, 256> kNameChar = makeNameTable();

inline bool isNameChar(char c) { return kNameChar[static_cast<unsigned char>(c)]; }

std::string_view trimmed(std::string_view s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isBlank(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && isBlank(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

// The position of c at or after from, or npos. Values and the gaps between tags are
// mostly a few dozen bytes long, where eight bytes at a time in a register beat a library
// call, which pays for its set-up first; longer runs go to the library.
[[gnu::always_inline]] inline size_t findChar(std::string_view s, size_t from, char c)
{
    const size_t size = s.size();
    const size_t shortEnd = from + 64 < size ? from + 64 : size;
    size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighs = 0x8080808080808080ULL;
        const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
        for (; i + 8 <= shortEnd; i += 8) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            const uint64_t diff = word ^ pattern; // a zero byte where c stands
            // The lowest flagged byte is the first zero one: a borrow only flags bytes
            // above a zero one.
            if (const uint64_t zero = (diff - kOnes) & ~diff & kHighs)
                return i + static_cast<size_t>(std::countr_zero(zero) / 8);
        }
    }
    for (; i < shortEnd; ++i) {
        if (s[i] == c)
            return i;
    }
    if (shortEnd == size)
        return std::string_view::npos;
    const void *hit = std::memchr(s.data() + shortEnd, c, size - shortEnd);
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - s.data()) : std::string_view::npos;
}

// Whether the bytes at text are those of name. Element names are a few bytes long, too
// short to be worth a library call.
[[gnu::always_inline]] inline bool sameBytes(const char *text, std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i)
        if (text[i] != name[i])
            return false;
    return true;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

} // namespace

XmlReader::XmlReader(std::string_view text, int maxDepth) { reset(text, maxDepth); }

void XmlReader::reset(std::string_view text, int maxDepth)
{
    m_input = text;
    m_pos = 0;
    m_maxDepth = maxDepth;
    m_state = State::Prolog;
    m_closeTo = 0;
    m_name = {};
    m_text = {};
    m_attributes.clear();
    m_open.clear();
}

const XmlAttribute *XmlReader::findAttribute(std::string_view name) const
{
    for (const XmlAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

XmlReader::Token XmlReader::fail()
{
    m_state = State::Failed;
    m_name = {};
    m_text = {};
    m_attributes.clear();
    return Token::Fault;
}

bool XmlReader::startsWith(std::string_view prefix) const { return m_input.substr(m_pos, prefix.size()) == prefix; }

void XmlReader::skipBlanks()
{
    while (m_pos < m_input.size() && isBlank(static_cast<unsigned char>(m_input[m_pos])))
        ++m_pos;
}

bool XmlReader::skipMarkup()
{
    auto skipPast = [this](std::string_view terminator) {
        const size_t end = m_input.find(terminator, m_pos);
        if (end == std::string_view::npos)
            return false;
        m_pos = end + terminator.size();
        return true;
    };
    if (startsWith("<?"))
        return skipPast("?>");
    if (startsWith("<!--"))
        return skipPast("-->");
    if (startsWith(kCdataOpen))
        return skipPast("]]>");
    // "<!DOCTYPE ...>", possibly with an internal subset in brackets.
    int brackets = 0;
    for (size_t i = m_pos + 2; i < m_input.size(); ++i) {
        const char c = m_input[i];
        if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '>' && brackets <= 0) {
            m_pos = i + 1;
            return true;
        }
    }
    return false;
}

XmlReader::Token XmlReader::next()
{
    switch (m_state) {
    case State::Done: return Token::EndOfDocument;
    case State::Failed: return Token::Fault;
    case State::Prolog:
    case State::Content: break;
    }

    if (m_open.size() > m_closeTo) {
        m_name = m_open.back();
        m_open.pop_back();
        m_text = {};
        m_attributes.clear();
        if (m_open.empty())
            m_state = State::Done;
        return Token::EndElement;
    }

    for (;;) {
        if (m_state == State::Prolog) {
            skipBlanks();
            if (m_pos >= m_input.size() || m_input[m_pos] != '<')
                return fail(); // no root, or text before it
        } else {
            // Text after an element's first child is not part of any element's text.
            const size_t lt = findChar(m_input, m_pos, '<');
            if (lt == std::string_view::npos)
                return fail(); // the text ends inside the root
            m_pos = lt;
        }

        if (m_pos + 1 >= m_input.size())
            return fail();
        const char c = m_input[m_pos + 1];
        if (c == '/') {
            if (m_state == State::Prolog)
                return fail();
            if (!readEndTag())
                return fail();
            if (m_open.size() > m_closeTo)
                return next();
            continue; // it closed nothing
        }
        if (c == '?' || c == '!') {
            // Only comments and processing instructions belong among elements; a
            // DOCTYPE only before the root; a CDATA section there is not an element's
            // first text and is passed over.
            if (m_state == State::Content && c == '!' && !startsWith("<!--") && !startsWith(kCdataOpen))
                return fail();
            if (m_state == State::Prolog && startsWith(kCdataOpen))
                return fail();
            if (!skipMarkup())
                return fail();
            continue;
        }
        return readStartTag();
    }
}

XmlReader::Token XmlReader::readStartTag()
{
    const size_t size = m_input.size();
    size_t pos = m_pos + 1;
    const size_t nameBegin = pos;
    while (pos < size && isNameChar(m_input[pos]))
        ++pos;
    if (pos == nameBegin)
        return fail();
    const std::string_view name = m_input.substr(nameBegin, pos - nameBegin);

    m_attributes.clear();
    bool empty = false;
    for (;;) {
        while (pos < size && isBlank(static_cast<unsigned char>(m_input[pos])))
            ++pos;
        if (pos >= size)
            return fail();
        const char c = m_input[pos];
        if (c == '>') {
            ++pos;
            break;
        }
        if (c == '/') {
            if (pos + 1 >= size || m_input[pos + 1] != '>')
                return fail();
            pos += 2;
            empty = true;
            break;
        }
        const size_t attrBegin = pos;
        while (pos < size && isNameChar(m_input[pos]))
            ++pos;
        if (pos == attrBegin)
            return fail();
        const std::string_view attrName = m_input.substr(attrBegin, pos - attrBegin);
        while (pos < size && isBlank(static_cast<unsigned char>(m_input[pos])))
            ++pos;
        if (pos >= size || m_input[pos] != '=')
            return fail();
        ++pos;
        while (pos < size && isBlank(static_cast<unsigned char>(m_input[pos])))
            ++pos;
        if (pos >= size || (m_input[pos] != '"' && m_input[pos] != '\''))
            return fail();
        const char quote = m_input[pos++];
        const size_t valueEnd = findChar(m_input, pos, quote);
        if (valueEnd == std::string_view::npos)
            return fail();
        m_attributes.push_back({attrName, m_input.substr(pos, valueEnd - pos)});
        pos = valueEnd + 1;
    }

    if (static_cast<int>(m_open.size()) >= m_maxDepth)
        return fail();

    std::string_view text;
    if (!empty) {
        const size_t textEnd = findChar(m_input, pos, '<');
        if (textEnd == std::string_view::npos)
            return fail(); // the text is not complete
        text = trimmed(m_input.substr(pos, textEnd - pos));
        pos = textEnd;
        if (text.empty() && m_input.substr(pos, kCdataOpen.size()) == kCdataOpen) {
            const size_t contentBegin = pos + kCdataOpen.size();
            const size_t end = m_input.find("]]>", contentBegin);
            if (end == std::string_view::npos)
                return fail();
            text = trimmed(m_input.substr(contentBegin, end - contentBegin));
            pos = end + 3;
        }
    }

    m_pos = pos;
    m_name = name;
    m_text = text;
    m_open.push_back(name);
    m_closeTo = empty ? m_open.size() - 1 : m_open.size();
    m_state = State::Content;
    return Token::StartElement;
}

bool XmlReader::readEndTag()
{
    const size_t size = m_input.size();
    size_t pos = m_pos + 2;
    // The usual case: the end tag of the innermost element, spelt as it was opened.
    if (!m_open.empty()) {
        const std::string_view innermost = m_open.back();
        const size_t end = pos + innermost.size();
        if (end < size && m_input[end] == '>' && sameBytes(m_input.data() + pos, innermost)) {
            m_pos = end + 1;
            m_closeTo = m_open.size() - 1;
            return true;
        }
    }
    const size_t nameBegin = pos;
    while (pos < size && isNameChar(m_input[pos]))
        ++pos;
    const std::string_view name = m_input.substr(nameBegin, pos - nameBegin);
    while (pos < size && isBlank(static_cast<unsigned char>(m_input[pos])))
        ++pos;
    if (pos >= size || m_input[pos] != '>')
        return false;
    m_pos = pos + 1;
    for (size_t depth = m_open.size(); depth > 0; --depth) {
        if (sameName(m_open[depth - 1], name)) {
            m_closeTo = depth - 1;
            break;
        }
    }
    return true;
}

} // namespace platform

// The vCard reader; see VCardParser.h.
#include "contacts/phonebook/VCardParser.h"

#include "core/text/AnsiText.h"
#include "platform/PercentText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// Upper-cases byte by byte; the unsigned char cast keeps bytes above 0x7F valid for toupper, so
// names, parameters and the BEGIN/END tests match without regard to case.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Strips only spaces and tabs; line breaks are already gone after splitLines.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Removes one pair of double quotes only when both ends of the trimmed text carry one; "\"HOME\""
// gives HOME, a lone quote stays.
std::string_view unquote(std::string_view text)
{
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// Physical lines, any of CR LF, LF or CR ending them.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // A CR directly followed by LF counts as one ending, an empty line between two endings is kept
    // as an empty view, and text after the last ending forms a final line: "A\r\nB\rC\n" gives A,
    // B and C.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// An "=" followed by two hex digits becomes that byte, "=41" giving "A"; an "=" with fewer than
// two characters after it, or with non-hex ones, is copied as it is, except a lone "=" at the very
// end, which is dropped.
std::string decodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && platform::hexDigitValue(text[i + 1]) >= 0
            && platform::hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::hexDigitValue(text[i + 1]) * 16 + platform::hexDigitValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '=' && i + 1 == text.size()) {
            // a soft break left at the very end
        } else {
            out += text[i];
        }
    }
    return out;
}

// One content line: [group.]name[;param...]:value; colons inside quoted parameter values
// do not end the name part.
struct ContentLine {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params; // upper-case name ("" for bare), value
    std::string_view value;
    // False when no colon stands outside quotes or the name is empty; parse then skips the line.
    bool ok = false;
};

ContentLine splitContentLine(std::string_view line)
{
    ContentLine result;
    bool quoted = false;
    size_t colon = std::string_view::npos;
    // The first colon outside quotes ends the head, so colons inside a quoted parameter and all
    // colons of the value are kept.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos)
        return result;
    const std::string_view head = line.substr(0, colon);
    result.value = line.substr(colon + 1);
    // Split the head at ";" outside quotes.
    std::vector<std::string_view> parts;
    size_t start = 0;
    quoted = false;
    // Running up to head.size() inclusive pushes the last part as well, so parts always holds at
    // least one element for front() below.
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"')
            quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            parts.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string_view name = trim(parts.front());
    // The group prefix ends at the last dot: "item1.TEL" gives TEL.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    if (name.empty())
        return result;
    result.name = upper(name);
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = trim(parts[i]);
        if (part.empty())
            continue;
        // A parameter without "=" is a bare value such as HOME, stored under an empty name; a
        // named one keeps its raw value, which parse unquotes and upper-cases.
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            result.params.emplace_back(std::string(), std::string(unquote(part)));
        else
            result.params.emplace_back(upper(trim(part.substr(0, eq))), std::string(part.substr(eq + 1)));
    }
    result.ok = true;
    return result;
}

} // namespace

namespace vcard {

// Decodes each UTF-8 sequence to a code point and passes it through AnsiByte; out is assigned only
// on success, so a false return leaves it untouched. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
bool utf8ToAnsiStrict(std::string_view text, std::string &out)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            result += static_cast<char>(lead);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // Leads 0x80 to 0xC1 are continuation bytes or overlong two-byte forms and fall to the
        // false branch, as do leads from 0xF5 up.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        result += AnsiByte(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    out = std::move(result);
    return true;
}

std::vector<VCard> parse(std::string_view text)
{
    const std::vector<std::string_view> physical = splitLines(text);
    std::vector<VCard> cards;
    VCard *card = nullptr;
    for (size_t i = 0; i < physical.size(); ++i) {
        // Unfold: a line that starts with a blank continues the one before; in a
        // quoted-printable value a closing "=" is a soft break that joins the next line.
        std::string logical(physical[i]);
        // Decided once from the head of the first physical line, so soft breaks are followed only
        // for properties that declare quoted-printable there.
        const bool qpLine =
            upper(std::string_view(logical).substr(0, logical.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
        while (i + 1 < physical.size()) {
            const std::string_view next = physical[i + 1];
            // A soft break drops the "=" and appends the next line whole; a folded line loses
            // exactly one leading blank. The soft-break test comes first, so a quoted-printable
            // continuation that starts with a blank keeps it.
            if (qpLine && !logical.empty() && logical.back() == '=') {
                logical.pop_back();
                logical.append(next);
            } else if (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
                logical.append(next.substr(1));
            } else {
                break;
            }
            ++i;
        }
        if (trim(logical).empty())
            continue;
        ContentLine line = splitContentLine(logical);
        if (!line.ok)
            continue;

        bool quotedPrintable = false;
        bool base64 = false;
        std::string charset;
        std::set<std::string> types;
        // Bare values set an encoding or add a type, ENCODING also accepts B, and TYPE lists split
        // at commas, HOME,CELL giving two types; all values are upper-cased.
        for (const auto &[name, value] : line.params) {
            const std::string v = upper(unquote(value));
            if (name.empty()) {
                if (v == "QUOTED-PRINTABLE")
                    quotedPrintable = true;
                else if (v == "BASE64")
                    base64 = true;
                else
                    types.insert(v);
            } else if (name == "ENCODING") {
                quotedPrintable = quotedPrintable || v == "QUOTED-PRINTABLE";
                base64 = base64 || v == "B" || v == "BASE64";
            } else if (name == "CHARSET") {
                charset = v;
            } else if (name == "TYPE") {
                size_t start = 0;
                for (size_t k = 0; k <= v.size(); ++k) {
                    if (k == v.size() || v[k] == ',') {
                        const std::string_view one = unquote(std::string_view(v).substr(start, k - start));
                        if (!one.empty())
                            types.insert(std::string(one));
                        start = k + 1;
                    }
                }
            }
        }

        std::string value(line.value);
        // Decoding comes before the BEGIN/END tests, so those lines are matched on their decoded
        // text.
        if (quotedPrintable)
            value = decodeQuotedPrintable(value);

        if (line.name == "BEGIN" && upper(trim(value)) == "VCARD") {
            // At the card cap, reading stops altogether and later cards are never looked at.
            if (cards.size() >= kMaxCards)
                break;
            // A BEGIN inside an open card starts a new card; the open one keeps what it already
            // has.
            cards.emplace_back();
            card = &cards.back();
            continue;
        }
        if (line.name == "END" && upper(trim(value)) == "VCARD") {
            card = nullptr;
            continue;
        }
        // Properties outside BEGIN/END, base64 values and those past the per-card cap are dropped.
        if (!card || base64 || card->properties.size() >= kMaxPropertiesPerCard)
            continue;

        VCardProperty property;
        property.name = line.name;
        property.types = std::move(types);
        // Without a charset, or with UTF-8 named, strict conversion is tried and the raw bytes are
        // kept when it fails; any other charset keeps the raw bytes. rawValue stays escaped for
        // text() and components().
        const bool namedUtf8 = charset == "UTF-8" || charset == "UTF8";
        if (charset.empty() || namedUtf8) {
            // Valid UTF-8 is taken as such (3.0 and 4.0 are UTF-8 throughout); anything else
            // is read as the code page's bytes.
            if (!utf8ToAnsiStrict(value, property.rawValue))
                property.rawValue = value;
        } else {
            property.rawValue = value;
        }
        card->properties.push_back(std::move(property));
    }
    return cards;
}

} // namespace vcard

// "\n" and "\N" become CRLF; any other escaped character stands for itself, so "\," gives "," and
// "\\" one backslash. A backslash at the very end is kept.
std::string VCardProperty::text() const
{
    std::string out;
    out.reserve(rawValue.size());
    for (size_t i = 0; i < rawValue.size(); ++i) {
        if (rawValue[i] == '\\' && i + 1 < rawValue.size()) {
            const char next = rawValue[++i];
            if (next == 'n' || next == 'N')
                out += "\r\n";
            else
                out += next;
        } else {
            out += rawValue[i];
        }
    }
    return out;
}

// Splits at unescaped semicolons, keeping each escape inside its piece so that text() unescapes
// it; piece is a scratch property reused for that. "Doe;John;;;" gives five parts, an empty value
// one empty part.
std::vector<std::string> VCardProperty::components() const
{
    std::vector<std::string> parts;
    VCardProperty piece;
    for (size_t i = 0; i <= rawValue.size(); ++i) {
        if (i == rawValue.size() || rawValue[i] == ';') {
            parts.push_back(piece.text());
            piece.rawValue.clear();
            continue;
        }
        if (rawValue[i] == '\\' && i + 1 < rawValue.size()) {
            piece.rawValue += rawValue[i];
            piece.rawValue += rawValue[++i];
            continue;
        }
        piece.rawValue += rawValue[i];
    }
    return parts;
}

// The first property of that name in file order; names are stored upper-cased, so callers pass
// upper case.
const VCardProperty *VCard::find(std::string_view name) const
{
    for (const VCardProperty &property : properties)
        if (property.name == name)
            return &property;
    return nullptr;
}

std::vector<const VCardProperty *> VCard::findAll(std::string_view name) const
{
    std::vector<const VCardProperty *> found;
    for (const VCardProperty &property : properties)
        if (property.name == name)
            found.push_back(&property);
    return found;
}

namespace {

std::string nameComponent(const VCard &card, size_t index)
{
    // N lists the family name first, then the given name; a missing N or a shorter list gives an
    // empty text.
    const VCardProperty *n = card.find("N");
    if (!n)
        return {};
    const std::vector<std::string> parts = n->components();
    return index < parts.size() ? parts[index] : std::string();
}

} // namespace

std::string VCard::givenName() const { return nameComponent(*this, 1); }

std::string VCard::familyName() const { return nameComponent(*this, 0); }

std::string VCard::displayName() const
{
    const VCardProperty *fn = find("FN");
    std::string name = fn ? fn->text() : std::string();
    // Without FN, or with an empty one, the name is built from N: "Doe;John" gives "John Doe".
    if (name.empty())
        name = givenName() + " " + familyName();
    return name;
}

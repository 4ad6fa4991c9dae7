// Outgoing and received chat-line HTML; see ChatLineHtml.h.
#include "contacts/chat/ChatLineHtml.h"

#include "contacts/chat/ObjConvLines.h"
#include "core/text/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace chatline {

namespace {

// "&name;" or "&#123;" at pos: its length, else 0.
size_t chatEntityLength(std::string_view html, size_t pos)
{
    size_t end = pos + 1;
    const bool numeric = end < html.size() && html[end] == '#';
    if (numeric)
        ++end;
    const size_t start = end;
    while (end < html.size() && end - start < 10
           && (numeric ? std::isdigit(static_cast<unsigned char>(html[end]))
                       : std::isalnum(static_cast<unsigned char>(html[end]))))
        ++end;
    if (end == start || end >= html.size() || html[end] != ';')
        return 0;
    return end - pos + 1;
}

// An attribute value as written inside double quotes: entities kept as they are (so that
// a value passes this twice unchanged), every other character that could end the value
// or the tag escaped, control characters dropped.
std::string chatEscapeAttribute(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '&') {
            const size_t length = chatEntityLength(value, i);
            if (length) {
                out += value.substr(i, length);
                i += length - 1;
            } else {
                out += "&amp;";
            }
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (static_cast<unsigned char>(c) >= ' ') {
            out += c;
        }
    }
    return out;
}

struct ChatTag {
    bool closing = false;
    std::string name;                                            // upper case
    std::vector<std::pair<std::string, std::string>> attributes; // names upper case
};

// Reads the tag between '<' and '>' (exclusive); false when it is not a plain tag.
bool chatParseTag(std::string_view inside, ChatTag &tag)
{
    size_t i = 0;
    if (i < inside.size() && inside[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < inside.size() && std::isalpha(static_cast<unsigned char>(inside[i])))
        tag.name += static_cast<char>(std::toupper(static_cast<unsigned char>(inside[i++])));
    if (tag.name.empty())
        return false;
    while (i < inside.size()) {
        while (i < inside.size() && (inside[i] == ' ' || inside[i] == '\t' || inside[i] == '/'))
            ++i;
        if (i >= inside.size())
            break;
        std::string name;
        while (i < inside.size() && (std::isalpha(static_cast<unsigned char>(inside[i])) || inside[i] == '-'))
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(inside[i++])));
        if (name.empty() || i >= inside.size() || inside[i] != '=')
            return false;
        ++i;
        std::string value;
        if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
            const char quote = inside[i++];
            const size_t end = inside.find(quote, i);
            if (end == std::string_view::npos)
                return false;
            value = std::string(inside.substr(i, end - i));
            i = end + 1;
        } else {
            while (i < inside.size() && inside[i] != ' ' && inside[i] != '\t')
                value += inside[i++];
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool chatSafeColor(std::string_view value)
{
    if (value.empty() || value.size() > 20)
        return false;
    for (const char c : value) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#')
            return false;
    }
    return true;
}

// The tag as this client would write it, or empty when it is not one of ours.
std::string chatRebuildTag(const ChatTag &tag)
{
    if (tag.closing) {
        for (const char *name : {"FONT", "DIV", "B", "I", "A"}) {
            if (tag.name == name)
                return "</" + tag.name + ">";
        }
        return {};
    }
    if (tag.name == "B" || tag.name == "I" || tag.name == "BR")
        return tag.attributes.empty() ? "<" + tag.name + ">" : std::string();
    std::string out = "<" + tag.name;
    for (const auto &[name, value] : tag.attributes) {
        if (tag.name == "FONT" && name == "FACE") {
            out += " FACE=\"" + chatEscapeAttribute(value) + "\"";
        } else if (tag.name == "FONT" && name == "COLOR" && chatSafeColor(value)) {
            out += " COLOR=\"" + value + "\"";
        } else if (tag.name == "DIV" && name == "STYLE") {
            int points = 0;
            char tail[4] = {};
            if (std::sscanf(value.c_str(), "font-size: %3dpt%1[;]", &points, tail) < 1 || points <= 0)
                return {};
            out += " STYLE=\"font-size: " + std::to_string(points) + "pt;\"";
        } else if (const std::string target = chatEscapeAttribute(value);
                   tag.name == "A" && name == "HREF" && target.size() > 4 && target.compare(0, 4, "WEB:") == 0) {
            out += " href=\"" + target + "\"";
        } else {
            return {};
        }
    }
    if (tag.name != "FONT" && tag.name != "DIV" && tag.name != "A")
        return {};
    if (tag.name == "A" && out.find("href=") == std::string::npos)
        return {};
    return out + ">";
}

} // namespace

std::string BuildLineHtml(std::string_view typed, const ChatFont &font)
{
    const std::string_view cut = typed.substr(0, std::min<size_t>(typed.size(), kMaxLineLength));
    // Every line end (CR LF, LF or CR; the input gives LF) becomes one carriage return.
    std::string text = ReplaceAll(cut, "\r\n", "\r", true);
    std::replace(text.begin(), text.end(), '\n', '\r');
    text = ReplaceAll(text, "<", "&lt;", true);
    text = ReplaceAll(text, ">", "&gt;", true);
    text = TObjConvLines::MakeLinks(text);
    text = ReplaceAll(text, "\r", "<br>", true);
    text = "<DIV STYLE=\"font-size: " + std::to_string(font.Size) + "pt;\">" + text + "</DIV>";
    text = "<FONT FACE=\"" + font.Name + "\" COLOR=\"" + ColorToHtml(font.Color) + "\">" + text + "</FONT>";
    if (font.Bold)
        text = "<B>" + text + "</B>";
    if (font.Italic)
        text = "<I>" + text + "</I>";
    return text;
}

std::string ReplaceUnknownFace(std::string_view html)
{
    const size_t end = html.find('>');
    ChatTag tag;
    if (html.substr(0, 5) != "<FONT" || end == std::string_view::npos || !chatParseTag(html.substr(1, end - 1), tag)
        || tag.closing || tag.name != "FONT")
        return std::string(html);
    // Only the FACE value of the leading tag changes: the words of the line, and a face
    // name that happens to be one of them, stay as the sender wrote them.
    static constexpr std::string_view kFaces[] = {"ARIAL",  "ARIAL BLACK",     "COMIC SANS MS", "COURIER NEW",
                                                  "IMPACT", "LUCIDA CONSOLE",  "MARLETT",       "SYMBOL",
                                                  "TAHOMA", "TIMES NEW ROMAN", "VERDANA"};
    for (auto &[name, value] : tag.attributes) {
        if (name != "FACE")
            continue;
        const std::string upper = AnsiUpperCase(value);
        if (value.empty() || std::find(std::begin(kFaces), std::end(kFaces), upper) != std::end(kFaces))
            return std::string(html);
        value = "VERDANA";
        const std::string rebuilt = chatRebuildTag(tag);
        return rebuilt.empty() ? std::string(html) : rebuilt + std::string(html.substr(end + 1));
    }
    return std::string(html);
}

std::string SafeLineHtml(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    // Links of ours open now; a link to anywhere else keeps only its text.
    int openLinks = 0;
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            const size_t length = chatEntityLength(html, i);
            out += length ? std::string(html.substr(i, length)) : std::string("&amp;");
            i += length ? length : 1;
            continue;
        }
        if (c == '<') {
            const size_t end = html.find_first_of("<>", i + 1);
            if (end != std::string_view::npos && html[end] == '>') {
                ChatTag tag;
                if (chatParseTag(html.substr(i + 1, end - i - 1), tag)) {
                    std::string rebuilt = chatRebuildTag(tag);
                    if (tag.name == "A") {
                        if (tag.closing && openLinks == 0)
                            rebuilt.clear();
                        else if (!rebuilt.empty())
                            openLinks += tag.closing ? -1 : 1;
                        // Its text shows as text; the tag itself is no part of it.
                        i = end + 1;
                        out += rebuilt;
                        continue;
                    }
                    if (!rebuilt.empty()) {
                        out += rebuilt;
                        i = end + 1;
                        continue;
                    }
                }
            }
            out += "&lt;";
            ++i;
            continue;
        }
        if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c != '\0')
            out += c;
        ++i;
    }
    return out;
}

std::string NoticeFrame(std::string_view html)
{
    // One cell with a border of its own: the view draws a table's border colour, but not a
    // frame made of a table inside a table of another colour.
    return "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"5\" bgcolor=\"#FAF07E\" "
           "style=\"border-color: #736A05; border-style: solid;\"><tr><td> <font color=\"#000000\">"
           + std::string(html) + "</font></td></tr></table>";
}

std::string_view HtmlStart(std::string_view html, size_t maxBytes)
{
    if (html.size() <= maxBytes)
        return html;
    std::string_view start = html.substr(0, maxBytes);
    // A tag or an entity that the cut left open goes: it would show as text.
    if (const size_t open = start.find_last_of('<');
        open != std::string_view::npos && start.find('>', open) == start.npos)
        start = start.substr(0, open);
    if (const size_t amp = start.find_last_of('&');
        amp != std::string_view::npos && start.size() - amp <= 12 && start.find(';', amp) == start.npos)
        start = start.substr(0, amp);
    // So does a UTF-8 character missing its last bytes (a peer may write UTF-8).
    for (size_t back = 1; back <= 3 && back <= start.size(); ++back) {
        const auto c = static_cast<unsigned char>(start[start.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back)
            start = start.substr(0, start.size() - back);
        break;
    }
    return start;
}

} // namespace chatline

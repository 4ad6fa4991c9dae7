// The feed parser; see RssParser.h.
#include "core/news/RssParser.h"

#include "platform/XmlTree.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Feeds write numbers loosely ("88px", a list of <hour> children); anything that is not
// a whole decimal number reads as -1 instead of failing the feed.
int lenientInt(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return -1;
    return value;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view what)
{
    if (text.size() - at < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (lower(text[at + i]) != lower(what[i]))
            return false;
    return true;
}

std::string replaceNoCase(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (startsWithNoCase(text, i, what)) {
            out += with;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string field(const platform::XmlElement &element, std::string_view name) { return element.childText(name); }

// A number child; one that holds elements of its own (skipHours with its <hour> list)
// reads as -1 like any other text that is not a number.
int number(const platform::XmlElement &element, std::string_view name)
{
    const platform::XmlElement *child = element.child(name);
    return child && child->children.empty() ? lenientInt(child->text()) : -1;
}

// Feeds use "&nbsp;" without declaring it, which a strict reader drops; it becomes the
// character reference it means before the document is read.
std::string declareNbsp(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, 6, "&nbsp;") == 0) {
            out += "&#160;";
            i += 6;
        } else {
            out += bytes[i++];
        }
    }
    return out;
}

TObjChannelItem readItem(const platform::XmlElement &element)
{
    TObjChannelItem item;
    const std::string rawTitle = field(element, "title");
    item.title = CleanHtmlEntities(rawTitle);
    item.link = field(element, "link");
    item.description = field(element, "description");
    item.author = field(element, "author");
    item.category = field(element, "category");
    item.comments = field(element, "comments");
    item.guid = field(element, "guid");
    item.pubDate = field(element, "pubDate");
    item.source = field(element, "source");
    if (const platform::XmlElement *enclosure = element.child("enclosure"))
        item.enclosure = TObjEnclosure{enclosure->attribute("url"), lenientInt(enclosure->attribute("length")),
                                       enclosure->attribute("type")};
    item.id = Md5Hex(!rawTitle.empty() ? rawTitle : !item.guid.empty() ? item.guid : item.link);
    return item;
}

} // namespace

std::string Md5Hex(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Md5)
        .toHex()
        .toUpper()
        .toStdString();
}

std::string CleanHtmlEntities(std::string_view text)
{
    std::string out = replaceNoCase(text, "&#34", "&quot;");
    out = replaceNoCase(out, "&#x22", "&quot;");
    out = replaceNoCase(out, "&quot;", "\"");
    // The ellipsis of Windows-1252 (0x85) reaches us as U+0085 once the text is UTF-8.
    out = replaceNoCase(out, "\xC2\x85", "&hellip;");
    out = replaceNoCase(out, "&#8230;", "&hellip;");
    out = replaceNoCase(out, "&#x2026;", "&hellip;");
    out = replaceNoCase(out, "&hellip;", "...");
    out = replaceNoCase(out, "&#39;", "'");
    return out;
}

std::string UrlHost(std::string_view url)
{
    std::string scheme = "http://";
    if (startsWithNoCase(url, 0, "https://")) {
        scheme = "https://";
        url.remove_prefix(8);
    } else if (startsWithNoCase(url, 0, "http://")) {
        url.remove_prefix(7);
    }
    const size_t slash = url.find('/');
    return scheme + std::string(url.substr(0, slash)) + "/";
}

std::optional<TRssSnapshot> ParseRssFeed(std::string_view bytes)
{
    std::optional<platform::XmlDocument> document = platform::readXmlDocument(declareNbsp(bytes));
    if (!document)
        return std::nullopt;
    TRssSnapshot snapshot;
    snapshot.xmlVersion = document->version;
    snapshot.rssVersion = document->root.attribute("version");
    // A document whose first element is no channel (an "error" element, an Atom feed, a
    // feed that lost its channel) has nothing to show: the channel fails as on an error.
    if (document->root.children.empty() || document->root.children.front().name != "channel") {
        snapshot.error = true;
        return snapshot;
    }
    const platform::XmlElement &channel = document->root.children.front();
    snapshot.title = CleanHtmlEntities(field(channel, "title"));
    const std::pair<std::string *, const char *> fields[] = {{&snapshot.link, "link"},
                                                             {&snapshot.description, "description"},
                                                             {&snapshot.language, "language"},
                                                             {&snapshot.copyright, "copyright"},
                                                             {&snapshot.managingEditor, "managingEditor"},
                                                             {&snapshot.webMaster, "webMaster"},
                                                             {&snapshot.pubDate, "pubDate"},
                                                             {&snapshot.lastBuildDate, "lastBuildDate"},
                                                             {&snapshot.category, "category"},
                                                             {&snapshot.generator, "generator"},
                                                             {&snapshot.rating, "rating"},
                                                             {&snapshot.textInput, "textInput"},
                                                             {&snapshot.skipDays, "skipDays"}};
    for (const auto &[target, name] : fields)
        *target = field(channel, name);
    // A refresh interval of 0 or less would spin, and a day is as long as anyone waits.
    if (channel.child("ttl")) {
        const int minutes = number(channel, "ttl");
        snapshot.ttl = minutes <= 0 ? kRssDefaultTtl : std::min(minutes, kRssMaxTtl);
    }
    if (const platform::XmlElement *image = channel.child("image"))
        snapshot.image = TObjImage{CleanHtmlEntities(field(*image, "title")), number(*image, "width"),
                                   number(*image, "height"), field(*image, "link"), field(*image, "url")};
    snapshot.skipHours = number(channel, "skipHours");
    for (const platform::XmlElement &element : channel.children)
        if (element.name == "item")
            snapshot.items.push_back(readItem(element));
    return snapshot;
}

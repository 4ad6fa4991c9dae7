#pragma once
// The news-feed parser: a pure function from the bytes of a feed to a snapshot of its
// channel, safe to run on any thread. It reads RSS 2.0; the channel is the root's first
// child element, which must be named "channel", and children match by qualified name
// ("atom:link" is not "link"), the first match winning. Texts are UTF-8 as the feed gave
// them, with "&nbsp;" (which feeds use without declaring it) as a no-break space. Also
// the two text helpers the engine and the tree share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The "enclosure" element's attributes.
struct TObjEnclosure {
    std::string url;
    int length = -1;
    std::string type;
};

// The channel's "image" element.
struct TObjImage {
    std::string title; // entities cleaned
    int width = -1;
    int height = -1;
    std::string link;
    std::string url;
};

// One item of a channel.
struct TObjChannelItem {
    // 32 upper-case hexadecimal digits: the MD5 of the title, else of the guid, else of
    // the link, so that untitled items stay apart.
    std::string id;
    int channelId = -1;
    std::string title; // entities cleaned
    std::string link;
    std::string description;
    std::string author;
    std::string category;
    std::string comments;
    std::optional<TObjEnclosure> enclosure;
    std::string guid;
    std::string pubDate;
    std::string source;
    bool read = false;
    // The channel's own number for the item while it is listed, unique within the
    // channel: items of equal id (equal titles) stay apart. -1 until listed.
    int serial = -1;
};

// What one parse of a feed found.
struct TRssSnapshot {
    std::string xmlVersion;
    std::string rssVersion;
    // The feed has no channel: the root's first child is not "channel" (an "error"
    // element is how a server reports a failure), or the root has no child at all.
    bool error = false;
    std::string title, link, description, language, copyright, managingEditor, webMaster, pubDate, lastBuildDate,
        category, generator, rating, textInput, skipDays;
    int ttl = 60;       // minutes, 1..1440
    int skipHours = -1; // -1 when empty or not a number
    std::optional<TObjImage> image;
    std::vector<TObjChannelItem> items; // in document order, channelId unset
};

inline constexpr int kRssDefaultTtl = 60;
inline constexpr int kRssMaxTtl = 1440;

// Nothing when the bytes hold no document with a root element.
std::optional<TRssSnapshot> ParseRssFeed(std::string_view bytes);

// The entity clean-up of titles: "&#34" and "&#x22" (without their semicolon) become
// "&quot;", "&quot;" a double quote, U+0085, "&#8230;" and "&#x2026;" "&hellip;",
// "&hellip;" "...", "&#39;" "'" (in that order, letter case ignored). Every other
// entity stays as it is.
std::string CleanHtmlEntities(std::string_view text);

// The scheme and host of a feed address with "/" after it: "https://h/" for https,
// "http://h/" for everything else.
std::string UrlHost(std::string_view url);

// 32 upper-case hexadecimal digits of the MD5 of bytes.
std::string Md5Hex(std::string_view bytes);

// The feed parser over the fixture feeds, and its text helpers.
#include "core/news/RssParser.h"

#include "platform/FileIo.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A loopback reply with the given body and status, 200 unless another is passed.
LoopbackHttpResponse feedReply(std::string body, int status = 200)
{
    LoopbackHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Reads a fixture from the ZELVO_NEWS_FIXTURES directory; a missing file fails the test and yields
// an empty string, which ParseRssFeed refuses.
std::string fixture(const std::string &name)
{
    std::optional<std::string> bytes = platform::readFile(std::string(ZELVO_NEWS_FIXTURES) + "/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(std::string());
}

// Item titles in parsed order.
std::vector<std::string> titles(const TRssSnapshot &snapshot)
{
    std::vector<std::string> out;
    for (const TObjChannelItem &item : snapshot.items)
        out.push_back(item.title);
    return out;
}

// One fixture's expected parse; skipHours is -1 where the table expects none.
struct FeedCase {
    const char *file;
    bool error;
    std::string title;
    int ttl;
    int skipHours;
    std::vector<std::string> items;
};

TEST(RssParser, FixtureTable)
{
    // Blank and zero ttl both give 60 and a huge one 1440; each error case has an empty title.
    const FeedCase cases[] = {
        {"rss2_plain.xml", false, "News 'n' more", 15, -1, {"First\xC2\xA0story", "Second story", "", ""}},
        {"ttl_blank.xml", false, "Blank ttl", 60, -1, {"a"}},
        {"ttl_zero.xml", false, "Zero ttl", 60, -1, {}},
        {"ttl_huge.xml", false, "Huge ttl", 1440, -1, {}},
        {"error_channel.xml", true, "", 60, -1, {}},
        {"comment_first.xml", false, "After a comment", 60, 7, {"Same", "Same"}},
        {"rss1.xml", false, "RSS one", 60, -1, {}},
        // No channel first in the root: nothing to show, as with an "error" channel.
        {"atom.xml", true, "", 60, -1, {}},
        {"no_channel.xml", true, "", 60, -1, {}},
        {"empty_root.xml", true, "", 60, -1, {}},
    };
    for (const FeedCase &c : cases) {
        SCOPED_TRACE(c.file);
        // Every fixture here parses to a snapshot; only the error flag marks one with nothing to
        // show.
        const std::optional<TRssSnapshot> snapshot = ParseRssFeed(fixture(c.file));
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->error, c.error);
        EXPECT_EQ(snapshot->title, c.title);
        EXPECT_EQ(snapshot->ttl, c.ttl);
        EXPECT_EQ(snapshot->skipHours, c.skipHours);
        EXPECT_EQ(titles(*snapshot), c.items);
    }
}

TEST(RssParser, ReadsChannelFieldsImageEnclosureAndIds)
{
    const std::optional<TRssSnapshot> snapshot = ParseRssFeed(fixture("rss2_plain.xml"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->xmlVersion, "1.0");
    EXPECT_EQ(snapshot->rssVersion, "2.0");
    EXPECT_EQ(snapshot->link, "http://site.example/"); // not the atom:link before it
    EXPECT_EQ(snapshot->description, "All the news");
    ASSERT_TRUE(snapshot->image);
    EXPECT_EQ(snapshot->image->width, -1); // "88px"
    EXPECT_EQ(snapshot->image->height, 31);
    EXPECT_EQ(snapshot->image->url, "http://site.example/logo.png");

    ASSERT_EQ(snapshot->items.size(), 4u);
    // The first item of the fixture carries description, enclosure and date.
    const TObjChannelItem &first = snapshot->items[0];
    EXPECT_EQ(first.description, "<p>Body <b>one</b></p>");
    ASSERT_TRUE(first.enclosure);
    EXPECT_EQ(first.enclosure->url, "http://site.example/a.mp3");
    EXPECT_EQ(first.enclosure->length, 1234);
    EXPECT_EQ(first.enclosure->type, "audio/mpeg");
    EXPECT_EQ(first.pubDate, "Mon, 07 Dec 2026 10:00:00 GMT");
    EXPECT_FALSE(snapshot->items[1].enclosure);
    // Untitled items take their id from the guid, else the link, so they stay apart.
    EXPECT_EQ(snapshot->items[1].id, Md5Hex("Second story"));
    EXPECT_EQ(snapshot->items[2].id, Md5Hex("urn:third"));
    EXPECT_EQ(snapshot->items[3].id, Md5Hex("http://site.example/4"));
    EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(RssParser, SurvivesBadBytesAndRefusesWhatIsNoDocument)
{
    // Bad UTF-8 bytes still give a snapshot with a title and no error.
    const std::optional<TRssSnapshot> bad = ParseRssFeed(fixture("bad_utf8.xml"));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->error);
    EXPECT_FALSE(bad->title.empty());

    // Text that is no XML, and an empty string, give no snapshot at all.
    EXPECT_FALSE(ParseRssFeed(fixture("not_xml.txt")));
    EXPECT_FALSE(ParseRssFeed(""));
}

TEST(RssParser, ExpandsNoEntitiesAndLoadsNoDtd)
{
    const std::optional<TRssSnapshot> bomb = ParseRssFeed(fixture("entity_bomb.xml"));
    ASSERT_TRUE(bomb);
    // The entity bomb's title stays under 64 bytes.
    EXPECT_LT(bomb->title.size(), 64u);
    // The reader may stop at the declarations' size check; nothing grows either way.
    for (const TObjChannelItem &item : bomb->items)
        EXPECT_LT(item.title.size(), 64u);

    DirectConnection direct;
    LoopbackHttpServer server;
    // The served DTD declares an external entity the feed then uses.
    server.serve("/evil.dtd", feedReply("<!ENTITY ext SYSTEM \"file:///etc/passwd\">"));
    const std::string feed = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss SYSTEM \"" + server.url("/evil.dtd")
                             + "\">\n<rss version=\"2.0\"><channel><title>T &ext;</title></channel></rss>";
    const std::optional<TRssSnapshot> snapshot = ParseRssFeed(feed);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->title, "T &ext;");
    // The DTD is never fetched and &ext; stays as literal text.
    EXPECT_EQ(server.requestCount("/evil.dtd"), 0);
}

TEST(RssParser, CleanHtmlEntitiesTable)
{
    // &#34; is matched as &#34, so its ; stays after the quote.
    const std::pair<const char *, const char *> cases[] = {
        {"a &quot;b&QUOT; c", "a \"b\" c"},
        {"&#34;x&#x22", "\";x\""}, // the numeric forms are matched without their ";"
        {"wait&#8230; &HELLIP;", "wait... ..."},
        {"x\xC2\x85", "x..."},
        {"it&#39;s", "it's"},
        {"&amp; &lt; &nbsp; &#40;", "&amp; &lt; &nbsp; &#40;"}, // others stay
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CleanHtmlEntities(in), out) << in;
}

TEST(RssParser, UrlHostTable)
{
    // UrlHost lowercases the scheme, supplies http when it is missing, keeps the port and ends in
    // a slash.
    const std::pair<const char *, const char *> cases[] = {
        {"http://h.example/feed.xml", "http://h.example/"},
        {"HTTP://h.example", "http://h.example/"},
        {"h.example/a/b?c=d", "http://h.example/"},
        {"https://s.example:8443/x", "https://s.example:8443/"},
        {"127.0.0.1:5000/feed.xml", "http://127.0.0.1:5000/"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(UrlHost(in), out) << in;
}

} // namespace

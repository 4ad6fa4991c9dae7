// Fuzz target: bytes from a feed server through the news-feed parser; when the first
// byte is 'A', the rest through the ad-list parser, and when it is 'P', through the ad
// panel's picture check and decoder. Every text that comes out goes through the helpers
// the engine and the tree use on it.
#include "core/news/AdList.h"
#include "core/news/RssParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (!bytes.empty() && bytes.front() == 'P') {
        // A smaller cap than the panel's keeps each run quick; the rule is the same.
        constexpr int64_t kMaxPixels = 256 * 256;
        const std::string_view picture = bytes.substr(1);
        (void)SniffAdPicture(picture);
        const QImage image = DecodeAdPicture(QByteArray(picture.data(), qsizetype(picture.size())), kMaxPixels);
        if (!image.isNull() && int64_t(image.width()) * image.height() > kMaxPixels)
            __builtin_trap();
        return 0;
    }
    if (!bytes.empty() && bytes.front() == 'A') {
        const TAdListParse list = ParseAdList(bytes.substr(1), "", 60000);
        for (const TAdRecord &ad : list.ads) {
            (void)SniffAdPicture(ad.img);
            (void)AdListQuery(ad.url, 13, -1, 2);
        }
        return 0;
    }
    const std::optional<TRssSnapshot> snapshot = ParseRssFeed(bytes);
    if (!snapshot)
        return 0;
    (void)UrlHost(snapshot->link);
    for (const TObjChannelItem &item : snapshot->items) {
        (void)CleanHtmlEntities(item.description);
        (void)UrlHost(item.link);
        if (item.id.size() != 32)
            __builtin_trap();
    }
    if (snapshot->ttl < 1 || snapshot->ttl > kRssMaxTtl)
        __builtin_trap();
    return 0;
}

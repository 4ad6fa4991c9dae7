// The feature list of a login reply.
#include "core/protocol/ObjFeatures.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjFeatures, Parsing)
{
    struct Case {
        const char *text;
        bool useRss;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"use=cnNz", true, {}},
        {"USE=cnNz", false, {}},
        {"use=UlNT", false, {}}, // "RSS": values compare exactly too
        {" rss=QQ== , rss=Qg==", false, {"A", "B"}},
        {"rss=QQ==,use=cnNz,rss=QQ==,", true, {"A", "A"}},
        {"rss", false, {}}, // no "=": the key is empty
        {"=cnNz,x=y", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        const TObjFeatures features(c.text);
        EXPECT_EQ(features.UseRss(), c.useRss) << c.text;
        EXPECT_EQ(features.RssUrls(), c.urls) << c.text;
    }
}

} // namespace

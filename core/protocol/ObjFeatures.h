#pragma once
// The feature list of a login reply: comma-separated "key=value" items whose values are
// Base64-encoded. It switches the news reader on ("use" = "rss") and names its feeds
// ("rss" items, in order, duplicates kept). Unknown keys are ignored.

#include <string>
#include <string_view>
#include <vector>

class TObjFeatures {
public:
    explicit TObjFeatures(std::string_view text);

    bool UseRss() const { return m_useRss; }
    const std::vector<std::string> &RssUrls() const { return m_rssUrls; }

private:
    bool m_useRss = false;
    std::vector<std::string> m_rssUrls;
};

// Feature list of the login reply; see ObjFeatures.h.
#include "core/protocol/ObjFeatures.h"

#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"

TObjFeatures::TObjFeatures(std::string_view text)
{
    std::vector<std::string> pieces;
    SplitByChar(text, ',', pieces);
    for (const std::string &raw : pieces) {
        // The item is trimmed before the split, so blanks around a comma never reach the key or
        // the value.
        const std::string piece = TrimText(raw);
        const size_t equals = piece.find('=');
        // A piece without '=' gets an empty key, matches neither branch below and is dropped; for
        // "a=b=c" the key is "a" and the value "b=c".
        const std::string_view key =
            equals == std::string::npos ? std::string_view() : std::string_view(piece).substr(0, equals);
        const std::string_view encoded =
            equals == std::string::npos ? std::string_view(piece) : std::string_view(piece).substr(equals + 1);
        if (key == "use") {
            // Only this exact decoded value sets the flag and nothing clears it, so one match
            // among several "use" items is enough.
            if (Base64ToStr(encoded) == "rss")
                m_useRss = true;
        } else if (key == "rss") {
            m_rssUrls.push_back(Base64ToStr(encoded));
        }
    }
}

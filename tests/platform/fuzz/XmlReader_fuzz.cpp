// Fuzz target: the tolerant XML reader on any text. Every view it hands out lies inside
// the text, the depth never passes the cap, and the end (or a fault) repeats once met.
#include "platform/XmlReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr int kMaxDepth = 8;

bool inside(std::string_view part, std::string_view text)
{
    return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    platform::XmlReader reader(text, kMaxDepth);
    // Each token consumes at least one byte of the text, so this bounds a reader that
    // would otherwise never finish.
    for (size_t step = 0; step <= size + 1; ++step) {
        const platform::XmlReader::Token token = reader.next();
        if (token == platform::XmlReader::Token::EndOfDocument || token == platform::XmlReader::Token::Fault) {
            if (reader.next() != token || (token == platform::XmlReader::Token::Fault) != reader.failed())
                __builtin_trap();
            return 0;
        }
        if (reader.depth() > kMaxDepth || !inside(reader.name(), text))
            __builtin_trap();
        if (token == platform::XmlReader::Token::StartElement) {
            if (reader.name().empty() || !inside(reader.text(), text))
                __builtin_trap();
            for (const platform::XmlAttribute &attribute : reader.attributes()) {
                if (!inside(attribute.name, text) || !inside(attribute.value, text))
                    __builtin_trap();
                if (reader.findAttribute(attribute.name) == nullptr)
                    __builtin_trap();
            }
        }
    }
    __builtin_trap(); // more tokens than bytes
}

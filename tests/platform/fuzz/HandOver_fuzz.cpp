// Fuzz target: a hand-over message as a second start (or any process of the user) sends
// it. What decodes encodes back to the very same bytes, and the header alone agrees
// with the whole message.
#include "platform/InstanceGuard.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view message(reinterpret_cast<const char *>(data), size);
    const auto arguments = platform::decodeHandOverMessage(message);
    if (arguments) {
        if (platform::encodeHandOverMessage(*arguments) != message)
            __builtin_trap();
        const auto blockSize = platform::decodeHandOverHeader(message.substr(0, platform::kHandOverHeaderSize));
        if (!blockSize || *blockSize != size - platform::kHandOverHeaderSize)
            __builtin_trap();
    }
    // The same bytes as a bare block, as the listener reads it after the header.
    if (const auto block = platform::decodeHandOverBlock(message)) {
        if (platform::encodeHandOverBlock(*block) != message)
            __builtin_trap();
    }
    return 0;
}

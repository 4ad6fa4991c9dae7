// Fuzz target: the registry file's text form. Whatever a file holds, what the parser
// makes of it is written out and read back unchanged.
#include "platform/RegistryTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const platform::RegistryTree tree = platform::RegistryTree::parse(text);
    const std::string written = tree.serialize();
    const platform::RegistryTree again = platform::RegistryTree::parse(written);
    if (again.serialize() != written)
        __builtin_trap();
    // A copy is the same tree.
    if (platform::RegistryTree(tree).serialize() != written)
        __builtin_trap();
    return 0;
}

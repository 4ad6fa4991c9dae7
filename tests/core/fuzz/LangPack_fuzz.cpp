// Fuzz target: the translation pack and its sources. What a pack or a source reads as
// is written in pack form, and that form reads back to the same pack.
#include "core/brand/LangPack.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void roundTrip(const LangPack &pack)
{
    const std::string written = pack.toPackText();
    LangPack again;
    QStringList problems;
    if (!again.parse(written, QStringLiteral("again"), false, &problems) && !pack.isEmpty())
        __builtin_trap();
    if (again.toPackText() != written || again.languageNumbers() != pack.languageNumbers())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (const bool isSource : {false, true}) {
        LangPack pack;
        QStringList problems;
        pack.parse(bytes, QStringLiteral("fuzz"), isSource, &problems);
        roundTrip(pack);
    }
    return 0;
}

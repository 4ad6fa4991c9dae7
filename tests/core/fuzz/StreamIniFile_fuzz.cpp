// Fuzz target: the stream ini file on any text (the server-stored blob and the update
// index come from outside). What was read is written, read back and written again
// unchanged, and every entry reads the same from both.
#include "core/text/StreamIniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TStreamIniFile ini;
    ini.SetText(std::string_view(reinterpret_cast<const char *>(data), size));
    const std::string written = ini.GetText();

    TStreamIniFile again;
    again.SetText(written);
    if (again.GetText() != written || again.ReadSections() != ini.ReadSections())
        __builtin_trap();
    for (const std::string &section : ini.ReadSections()) {
        if (again.ReadSectionValues(section) != ini.ReadSectionValues(section))
            __builtin_trap();
        for (const std::string &ident : ini.ReadSection(section)) {
            if (again.ReadString(section, ident, "\x01") != ini.ReadString(section, ident, "\x01"))
                __builtin_trap();
            (void)ini.ReadInteger(section, ident, 0);
            (void)ini.ReadFloat(section, ident, 0);
            (void)ini.ReadDateTime(section, ident, QDateTime());
            (void)ini.ReadBinaryStream(section, ident);
        }
    }
    return 0;
}

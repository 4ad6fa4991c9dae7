// Fuzz target: the update server's index, read as the wizard reads it. The lists read
// the same after the index is written and read back, a name the wizard would install is
// one plain path segment, and noting an installed file makes the list show it.
#include "updater/UpdateIndex.h"

#include "core/text/StrUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Lists {
    std::vector<UpdateServerRecord> servers;
    std::vector<UpdateFileRecord> files;
    UpdateGeneralInfo general;
};

Lists readLists(const TStreamIniFile &index)
{
    Lists lists;
    lists.servers = ReadServerList(index);
    ReadFileList(index, lists.files);
    lists.general = ReadGeneralInfo(index);
    return lists;
}

bool sameLists(const Lists &a, const Lists &b)
{
    return a.servers == b.servers && a.files == b.files && a.general.updatePath == b.general.updatePath
           && a.general.appName == b.general.appName && a.general.appPath == b.general.appPath
           && a.general.exeName == b.general.exeName && a.general.custId == b.general.custId;
}

bool listedBefore(const std::vector<UpdateFileRecord> &files, size_t index)
{
    for (size_t i = 0; i < index; ++i) {
        if (files[i].Name == files[index].Name)
            return true;
    }
    return false;
}

// The name back from a URL path segment; "\x01" when the segment holds a byte that
// does not belong in one.
std::string percentDecoded(std::string_view segment)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c == '%' && i + 2 < segment.size() && kHex.find(segment[i + 1]) != std::string_view::npos
            && kHex.find(segment[i + 2]) != std::string_view::npos) {
            out += static_cast<char>(kHex.find(segment[i + 1]) * 16 + kHex.find(segment[i + 2]));
            i += 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                   || c == '_' || c == '~') {
            out += c;
        } else {
            return "\x01";
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TStreamIniFile index;
    index.SetText(std::string_view(reinterpret_cast<const char *>(data), size));
    const Lists lists = readLists(index);

    TStreamIniFile again;
    again.SetText(index.GetText());
    if (!sameLists(readLists(again), lists))
        __builtin_trap();

    // Against itself only a repeated name can count as changed.
    const std::vector<UpdateFileRecord> changed = FindChangedFiles(lists.files, lists.files);
    size_t repeated = 0;
    for (size_t i = 0; i < lists.files.size(); ++i)
        repeated += listedBefore(lists.files, i) ? 1 : 0;
    if (changed.size() > repeated)
        __builtin_trap();

    for (const UpdateFileRecord &file : lists.files) {
        if (const auto bytes = ParseSizeText(file.Size)) {
            if (ParseSizeText(std::to_string(*bytes)) != bytes)
                __builtin_trap();
        }
        if (!IsInstallableName(file.Name, lists.files, "Plimtrek"))
            continue;
        if (file.Name.empty() || file.Name == "." || file.Name == ".."
            || file.Name.find_first_of("/\\") != std::string::npos)
            __builtin_trap();
        if (percentDecoded(UrlPathSegment(file.Name)) != file.Name)
            __builtin_trap();
        const UpdateFileRecord installed{file.Name, "123", "c0ffee"};
        TStreamIniFile noted;
        noted.SetText(index.GetText());
        AddInstalledFile(noted, installed);
        std::vector<UpdateFileRecord> after;
        ReadFileList(noted, after);
        bool shown = false;
        for (const UpdateFileRecord &record : after)
            shown = shown || (SameText(record.Name, installed.Name) && record.Size == "123" && record.Crc == "c0ffee");
        if (!shown)
            __builtin_trap();
    }
    return 0;
}

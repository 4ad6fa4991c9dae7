// Run and RunOnce values as XDG autostart entries; see Autostart.h.
#include "platform/Autostart.h"

#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Each entry file keeps the value's name under this key, and names() reads it back from there
// rather than decoding the file name.
constexpr std::string_view kNameKey = "X-Zelvo-Name";
constexpr std::string_view kCommandKey = "X-Zelvo-Command";

// The two prefixes never match each other's files: "zelvo-runonce-" differs from "zelvo-run-" at
// its tenth character, so names() for one kind never lists the other.
std::string_view prefixOf(AutostartKind kind) { return kind == AutostartKind::Run ? "zelvo-run-" : "zelvo-runonce-"; }

// The file name part for a value name: letters folded to lower case (as the registry
// compares names), everything but a-z and 0-9 written as _HH.
std::string fileNamePart(std::string_view name)
{
    // The encoding is reversible: '_' itself becomes "_5f", so two different folded names never
    // share a file. For example, "My App" gives "my_20app".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes 0xC0 to 0xDE other than 0xD7 are folded by adding 0x20, the same step as for A to
        // Z. "MyApp" and "MYAPP" therefore land in one file.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<unsigned char>(c + 0x20);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace

AutostartFolder::AutostartFolder(std::string folder, bool writable) : m_folder(std::move(folder)), m_writable(writable)
{
    // entryPath() concatenates without a separator, so the trailing slash is added here once.
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder.push_back('/');
}

AutostartFolder AutostartFolder::user() { return AutostartFolder(configHome() + "autostart/", true); }

std::vector<AutostartFolder> AutostartFolder::system()
{
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    // An unset or empty variable falls back to the single folder /etc/xdg.
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::vector<AutostartFolder> folders;
    size_t start = 0;
    // The bound is <= so that the segment after the last ':' is handled too. With
    // "/etc/xdg:/opt/x/" this gives "/etc/xdg/autostart/" and "/opt/x/autostart/"; empty and
    // relative segments are skipped.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back((folder.back() == '/' ? folder : folder + "/") + "autostart/", false);
        start = end + 1;
    }
    return folders;
}

std::string AutostartFolder::entryPath(AutostartKind kind, std::string_view name) const
{
    return m_folder + std::string(prefixOf(kind)) + fileNamePart(name) + ".desktop";
}

std::optional<std::string> AutostartFolder::read(AutostartKind kind, std::string_view name) const
{
    if (name.empty())
        return std::nullopt;
    // Files over 1 MiB are not read. What comes back is the stored command text, not the Exec
    // line.
    const auto text = readFile(entryPath(kind, name), 1u << 20);
    if (!text)
        return std::nullopt;
    return desktopEntryValue(*text, kCommandKey);
}

std::vector<std::string> AutostartFolder::names(AutostartKind kind) const
{
    std::vector<std::string> result;
    DIR *dir = ::opendir(m_folder.c_str());
    if (!dir)
        return result;
    const std::string prefix(prefixOf(kind));
    while (const dirent *entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        // A file name must start with the kind's prefix, end in ".desktop" and have at least one
        // character between them. Files without a non-empty name key are dropped.
        if (file.rfind(prefix, 0) != 0 || file.size() <= prefix.size() + 8
            || file.compare(file.size() - 8, 8, ".desktop") != 0)
            continue;
        if (const auto text = readFile(m_folder + file, 1u << 20)) {
            if (auto name = desktopEntryValue(*text, kNameKey); name && !name->empty())
                result.push_back(std::move(*name));
        }
    }
    ::closedir(dir);
    return result;
}

bool AutostartFolder::write(AutostartKind kind, std::string_view name, std::string_view command)
{
    // System folders are read-only here. The user folder is created on demand with owner-only
    // access.
    if (!m_writable || name.empty() || !makeFolders(m_folder, 0700))
        return false;
    std::string text = "[Desktop Entry]\nType=Application\nName=Zelvo\n";
    // The Exec line is rebuilt from the split arguments and then string-escaped. The raw command
    // is stored separately so read() returns it byte for byte.
    text += "Exec=" + escapeDesktopValue(desktopExecLine(splitCommandLine(command))) + "\n";
    text += "Terminal=false\n";
    text += std::string(kNameKey) + "=" + escapeDesktopValue(name) + "\n";
    text += std::string(kCommandKey) + "=" + escapeDesktopValue(command) + "\n";
    const std::string path = entryPath(kind, name);
    removeLeftoverTemporaries(path); // of an earlier write killed mid-way
    return writeFileAtomically(path, text, 0644);
}

bool AutostartFolder::remove(AutostartKind kind, std::string_view name)
{
    if (!m_writable || name.empty())
        return false;
    const std::string path = entryPath(kind, name);
    removeLeftoverTemporaries(path);
    // unlink removes a link itself, never what it points to.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform

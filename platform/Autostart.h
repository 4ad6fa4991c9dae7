#pragma once
// Start with the desktop session: the values of the registry's Run and RunOnce keys
// kept as XDG autostart entries, one desktop file per value. A value is a command text
// ("path" ARG ...); its Exec line is derived from it, and the text itself is kept in the
// file so that it reads back unchanged. Only our own files are ever listed or touched.
// There is no "run once" on Linux: a RunOnce entry starts the client at every session
// until the client deletes it, which it does at each start.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class AutostartKind { Run, RunOnce };

class AutostartFolder {
public:
    // folder with a trailing "/"; writable tells whether writes are allowed at all.
    AutostartFolder(std::string folder, bool writable);

    // $XDG_CONFIG_HOME/autostart/, writable.
    static AutostartFolder user();
    // Every folder of $XDG_CONFIG_DIRS (default /etc/xdg) + "autostart/", read-only.
    static std::vector<AutostartFolder> system();

    const std::string &folder() const { return m_folder; }
    // The file that holds the value of that name (names compare without letter case).
    std::string entryPath(AutostartKind kind, std::string_view name) const;

    std::optional<std::string> read(AutostartKind kind, std::string_view name) const;
    std::vector<std::string> names(AutostartKind kind) const;
    bool write(AutostartKind kind, std::string_view name, std::string_view command);
    // True when the entry is gone afterwards.
    bool remove(AutostartKind kind, std::string_view name);

private:
    std::string m_folder;
    bool m_writable;
};

} // namespace platform

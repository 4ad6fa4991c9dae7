#pragma once
// The registry stand-in: the registry's model (hives, backslash key paths, typed values,
// names without letter case, values in the order they were made) over Linux files.
//
// - HKEY_CURRENT_USER is one file in the config folder (mode 0600). Every change is
//   made under a lock on a file beside it, against the file's latest content, and
//   written through a temporary file and a rename, so two processes never lose each
//   other's changes and a crash leaves the old file whole.
// - Its Run and RunOnce keys ("Software\Microsoft\Windows\CurrentVersion\Run...") are
//   XDG autostart entries (see Autostart.h).
// - HKEY_LOCAL_MACHINE is read-only: the processor and system values that Linux keeps
//   elsewhere, and the system autostart folders for its Run keys.
// - HKEY_CLASSES_ROOT holds nothing: file types and link protocols are desktop entries
//   (see DesktopEntry.h), so reads find nothing there and writes fail.
// Failures are answers (false, nothing), never exceptions.

#include "platform/RegistryTree.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, ClassesRoot, LocalMachine };

class Registry {
public:
    // Where the hives come from; tests point these at their own files.
    struct Sources {
        std::string userHiveFile; // empty: registry.dat in the config folder
        std::string cpuInfoFile = "/proc/cpuinfo";
        std::string osReleaseFile = "/etc/os-release";
    };

    Registry();
    explicit Registry(Sources sources);

    bool keyExists(Hive hive, std::string_view path);
    bool createKey(Hive hive, std::string_view path);
    // Removes the key with every subkey and value; true when it is gone afterwards.
    bool deleteKey(Hive hive, std::string_view path);

    std::optional<RegistryValue> readValue(Hive hive, std::string_view path, std::string_view name);
    // The key's values in their order; nothing when the key does not exist.
    std::optional<std::vector<RegistryValue>> readValues(Hive hive, std::string_view path);
    std::vector<std::string> subkeyNames(Hive hive, std::string_view path);

    // Makes the key when missing. A value keeps its place when it is replaced.
    bool writeValue(Hive hive, std::string_view path, RegistryValue value);
    // True when the value is gone afterwards.
    bool deleteValue(Hive hive, std::string_view path, std::string_view name);

    // Several changes to HKEY_CURRENT_USER's file under one lock and one write; change
    // returns false to abandon them. Mapped keys (Run, RunOnce) are not in the tree.
    bool modify(const std::function<bool(RegistryTree &)> &change);

    // The file of HKEY_CURRENT_USER; empty when the config folder cannot be had.
    const std::string &userHiveFile() const { return m_sources.userHiveFile; }

private:
    enum class Mapped { None, Run, RunOnce };

    static Mapped mappedKey(std::string_view path);
    const RegistryTree *userTree();
    const RegistryTree *machineTree();
    const RegistryTree *tree(Hive hive);

    Sources m_sources;
    // The last text read from the user's file and its parsed form, so repeated reads
    // of an unchanged file parse it once.
    std::optional<std::string> m_userText;
    RegistryTree m_userTree;
    std::optional<RegistryTree> m_machineTree;
};

} // namespace platform

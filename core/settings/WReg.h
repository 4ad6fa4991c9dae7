#pragma once
// TWReg: the registry class the client's code talks to, shaped like the class
// library's registry class (a root key, an open key, typed reads and writes), over the
// registry stand-in of platform/. Reads answer "nothing" instead of raising.

#include "platform/Registry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TWReg {
public:
    // With a registry of its own (HKEY_CURRENT_USER's file in the config folder).
    explicit TWReg(platform::Hive root = platform::Hive::CurrentUser);
    // Sharing a registry, so one process reads its file once per change.
    explicit TWReg(platform::Registry &registry, platform::Hive root = platform::Hive::CurrentUser);
    ~TWReg();
    TWReg(const TWReg &) = delete;
    TWReg &operator=(const TWReg &) = delete;

    platform::Hive RootKey() const { return m_root; }
    void SetRootKey(platform::Hive root);

    // A key with a leading backslash is taken from the root, else from the open key.
    bool OpenKey(std::string_view key, bool canCreate);
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    const std::string &CurrentPath() const { return m_path; }

    bool KeyExists(std::string_view key);
    bool DeleteKey(std::string_view key);
    bool ValueExists(std::string_view name);
    bool DeleteValue(std::string_view name);

    // Nothing when the value is missing or of another type.
    std::optional<std::string> ReadString(std::string_view name);
    std::optional<int32_t> ReadInteger(std::string_view name);
    std::optional<bool> ReadBool(std::string_view name);
    // The integer value when it exists, else def.
    int32_t ReadIntegerDef(std::string_view name, int32_t def);
    // Every value of the open key in its order; nothing when the key does not exist.
    std::optional<std::vector<platform::RegistryValue>> ReadValues();

    bool WriteString(std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view name, int32_t value);
    bool WriteBool(std::string_view name, bool value);

    std::vector<std::string> GetValueNames();
    std::vector<std::string> GetKeyNames();

    platform::Registry &Registry() { return *m_registry; }

private:
    std::string resolve(std::string_view key) const;

    std::unique_ptr<platform::Registry> m_owned;
    platform::Registry *m_registry;
    platform::Hive m_root;
    std::string m_path;
    bool m_open = false;
};

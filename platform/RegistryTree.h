#pragma once
// The in-memory form of one registry hive and its text file format: keys with
// backslash paths, typed values, names compared without regard to letter case,
// subkeys and values kept in the order they were made. Files and locking are Registry's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ValueType { Text, Integer, Binary };

struct RegistryValue {
    std::string name;
    ValueType type = ValueType::Text;
    std::string data;   // Text and Binary
    int32_t number = 0; // Integer
};

// Latin-1 letter case folding, as the registry compares names.
bool sameRegistryName(std::string_view a, std::string_view b);
// A key path split at backslashes, empty pieces dropped ("\A\\B\" gives A, B).
std::vector<std::string> splitKeyPath(std::string_view path);

class RegistryTree {
public:
    struct Key {
        std::string name;
        std::vector<RegistryValue> values;
        std::vector<std::unique_ptr<Key>> subkeys;

        Key *findSubkey(std::string_view subkeyName) const;
        const RegistryValue *findValue(std::string_view valueName) const;
    };

    RegistryTree();
    RegistryTree(const RegistryTree &other);
    RegistryTree &operator=(const RegistryTree &other);
    RegistryTree(RegistryTree &&) noexcept = default;
    RegistryTree &operator=(RegistryTree &&) noexcept = default;

    // The key at path, or null; the empty path is the root.
    const Key *findKey(std::string_view path) const;
    Key *findKey(std::string_view path);
    // The key at path, made with every missing parent.
    Key &createKey(std::string_view path);
    // Removes the key with all its subkeys and values; false when there was none.
    // The root itself cannot be removed, only emptied.
    bool deleteKey(std::string_view path);

    // Sets a value, keeping its place when it exists, appending it otherwise.
    void setValue(std::string_view path, RegistryValue value);
    bool deleteValue(std::string_view path, std::string_view name);

    // Text form: a header line, then for every key "[path]" and one line per value.
    std::string serialize() const;
    // Reads the text form; lines it does not understand are skipped.
    static RegistryTree parse(std::string_view text);

private:
    std::unique_ptr<Key> m_root;
};

} // namespace platform

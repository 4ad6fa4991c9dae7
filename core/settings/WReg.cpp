// The client's registry class over the registry stand-in; see WReg.h.
#include "core/settings/WReg.h"

using platform::RegistryValue;
using platform::ValueType;

// Owns its registry: m_owned is declared before m_registry, so it already exists when m_registry
// takes its address.
TWReg::TWReg(platform::Hive root)
    : m_owned(std::make_unique<platform::Registry>()), m_registry(m_owned.get()), m_root(root)
{}

// Borrows registry and leaves m_owned empty, so the registry has to outlive this object.
TWReg::TWReg(platform::Registry &registry, platform::Hive root) : m_registry(&registry), m_root(root) {}

TWReg::~TWReg() = default;

void TWReg::SetRootKey(platform::Hive root)
{
    // The open path names a key under the old root, so it is dropped rather than carried over to
    // the new one.
    CloseKey();
    m_root = root;
}

// Builds the full path of key: with Software\App open, "Sub" gives Software\App\Sub, while
// "\Other" is passed on with its backslash and ignores the open key.
std::string TWReg::resolve(std::string_view key) const
{
    if (!key.empty() && key.front() == '\\')
        return std::string(key);
    if (!m_open || m_path.empty())
        return std::string(key);
    return m_path + "\\" + std::string(key);
}

bool TWReg::OpenKey(std::string_view key, bool canCreate)
{
    const std::string path = resolve(key);
    // Without canCreate only an existing key opens. A failed open leaves the previous path open,
    // so a relative name given after it still resolves from that key.
    const bool ok = canCreate ? m_registry->createKey(m_root, path) : m_registry->keyExists(m_root, path);
    if (ok) {
        m_path = path;
        m_open = true;
    }
    return ok;
}

// Only declines to create the key; the write calls check nothing but that a key is open.
bool TWReg::OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }

void TWReg::CloseKey()
{
    m_path.clear();
    m_open = false;
}

// Key calls work with or without an open key. The value calls below need one, and answer false or
// nothing when none is open.
bool TWReg::KeyExists(std::string_view key) { return m_registry->keyExists(m_root, resolve(key)); }

bool TWReg::DeleteKey(std::string_view key) { return m_registry->deleteKey(m_root, resolve(key)); }

bool TWReg::ValueExists(std::string_view name)
{
    return m_open && m_registry->readValue(m_root, m_path, name).has_value();
}

bool TWReg::DeleteValue(std::string_view name) { return m_open && m_registry->deleteValue(m_root, m_path, name); }

std::optional<std::string> TWReg::ReadString(std::string_view name)
{
    if (!m_open)
        return std::nullopt;
    auto value = m_registry->readValue(m_root, m_path, name);
    // A value of the other type counts as missing: an integer written under name reads back here
    // as nothing.
    if (!value || value->type != ValueType::Text)
        return std::nullopt;
    return std::move(value->data);
}

std::optional<int32_t> TWReg::ReadInteger(std::string_view name)
{
    if (!m_open)
        return std::nullopt;
    const auto value = m_registry->readValue(m_root, m_path, name);
    if (!value || value->type != ValueType::Integer)
        return std::nullopt;
    return value->number;
}

std::optional<bool> TWReg::ReadBool(std::string_view name)
{
    const auto number = ReadInteger(name);
    if (!number)
        return std::nullopt;
    // Any non-zero integer is true; WriteBool stores 1 or 0.
    return *number != 0;
}

// def also stands for a closed key or a value stored as text.
int32_t TWReg::ReadIntegerDef(std::string_view name, int32_t def) { return ReadInteger(name).value_or(def); }

std::optional<std::vector<RegistryValue>> TWReg::ReadValues()
{
    if (!m_open)
        return std::nullopt;
    return m_registry->readValues(m_root, m_path);
}

bool TWReg::WriteString(std::string_view name, std::string_view value)
{
    return m_open
           && m_registry->writeValue(m_root, m_path, {std::string(name), ValueType::Text, std::string(value), 0});
}

bool TWReg::WriteInteger(std::string_view name, int32_t value)
{
    return m_open && m_registry->writeValue(m_root, m_path, {std::string(name), ValueType::Integer, {}, value});
}

bool TWReg::WriteBool(std::string_view name, bool value) { return WriteInteger(name, value ? 1 : 0); }

std::vector<std::string> TWReg::GetValueNames()
{
    std::vector<std::string> names;
    // Gives an empty list both when the key has no values and when it is missing or not open.
    if (const auto values = ReadValues()) {
        for (const RegistryValue &value : *values)
            names.push_back(value.name);
    }
    return names;
}

std::vector<std::string> TWReg::GetKeyNames()
{
    return m_open ? m_registry->subkeyNames(m_root, m_path) : std::vector<std::string>();
}

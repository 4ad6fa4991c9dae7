/*
 * Keeps secrets in an ordered map keyed by name, and answers load, store and erase from it while
 * the availability flag is set. When the flag is cleared, every call fails without touching the
 * map or the write count. A test can flip availability mid-run and then read the map and the
 * count.
 */
#pragma once
// An in-memory stand-in for the desktop's secret service, which can also play a
// desktop that has none.

#include "platform/SecretStore.h"

#include <map>
#include <string>

class FakeSecretStore : public platform::SecretStore {
public:
    explicit FakeSecretStore(bool available = true) : m_available(available) {}

    bool isAvailable() override { return m_available; }
    std::optional<std::string> load(std::string_view name) override
    {
        if (!m_available)
            return std::nullopt;
        const auto it = m_secrets.find(std::string(name));
        return it == m_secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool store(std::string_view name, std::string_view secret) override
    {
        if (!m_available)
            return false;
        ++m_writes;
        m_secrets[std::string(name)] = std::string(secret);
        return true;
    }
    bool erase(std::string_view name) override
    {
        if (!m_available)
            return false;
        ++m_writes;
        // Erasing a name that was never stored still returns true and counts as a write.
        m_secrets.erase(std::string(name));
        return true;
    }

    void setAvailable(bool available) { m_available = available; }
    const std::map<std::string, std::string> &secrets() const { return m_secrets; }
    int writes() const { return m_writes; }

private:
    bool m_available;
    std::map<std::string, std::string> m_secrets;
    int m_writes = 0;
};

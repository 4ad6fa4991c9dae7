#pragma once
// Secrets in the desktop's secret service (libsecret): the saved password lives there
// when a service runs. The store is an interface so that the settings take whichever
// they are given and tests never need a running service.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // True when secrets can be kept here right now.
    virtual bool isAvailable() = 0;
    // The secret stored under name; nothing when there is none or the store failed.
    virtual std::optional<std::string> load(std::string_view name) = 0;
    virtual bool store(std::string_view name, std::string_view secret) = 0;
    // True when no secret of that name is left.
    virtual bool erase(std::string_view name) = 0;
};

// The desktop's secret service over libsecret. Whether one runs is asked of the session
// bus once, with a short time-out, so a desktop without one never holds up the client.
std::unique_ptr<SecretStore> makeDesktopSecretStore();

} // namespace platform

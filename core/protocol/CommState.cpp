// Connection states and their names; see CommState.h.
#include "core/protocol/CommState.h"

#include <array>
#include <cstddef>

namespace {

// Position equals the enum value: kStateNames[4] is "csConnected" for value 4.
constexpr std::array<std::string_view, 11> kStateNames = {
    "csClosed",         "csDisconnecting", "csResolving",     "csConnecting", "csConnected",  "csRedirecting",
    "csAuthenticating", "csAuthFailed",    "csAuthenticated", "csBrokenPipe", "csNeedUpdate",
};

} // namespace

std::string_view CommStateName(TCommState state)
{
    const auto index = static_cast<size_t>(state);
    // A value outside 0..10, such as 11 cast in, gives an empty name.
    return index < kStateNames.size() ? kStateNames[index] : std::string_view();
}

std::optional<TCommState> CommStateFromName(std::string_view name)
{
    // The comparison is exact and case-sensitive, so "csclosed" matches nothing.
    for (size_t i = 0; i < kStateNames.size(); ++i) {
        if (kStateNames[i] == name)
            return static_cast<TCommState>(i);
    }
    return std::nullopt;
}

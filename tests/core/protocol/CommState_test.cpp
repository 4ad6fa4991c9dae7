// Connection states and their names.
#include "core/protocol/CommState.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(CommState, NamesBothWaysAndUnknownNamesRefused)
{
    const std::string_view names[] = {"csClosed",        "csDisconnecting", "csResolving",      "csConnecting",
                                      "csConnected",     "csRedirecting",   "csAuthenticating", "csAuthFailed",
                                      "csAuthenticated", "csBrokenPipe",    "csNeedUpdate"};
    for (int i = 0; i < 11; ++i) {
        const auto state = static_cast<TCommState>(i);
        EXPECT_EQ(CommStateName(state), names[i]);
        EXPECT_EQ(CommStateFromName(names[i]), state);
    }
    // A name the client does not know is no state at all, least of all "csClosed".
    for (const char *other : {"", "csclosed", "csAuthenticated ", "Authenticated", "11"})
        EXPECT_FALSE(CommStateFromName(other).has_value()) << other;
}

} // namespace

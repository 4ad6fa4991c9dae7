// The secret store without a usable session bus.
#include "platform/SecretStore.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SecretStoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_savedAddress = address;
    }
    void TearDown() override
    {
        if (m_savedAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_savedAddress->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    std::optional<std::string> m_savedAddress;
};

// A desktop without a secret service: the store says so at once and keeps nothing,
// which is what sends the settings to their fallback.
TEST_F(SecretStoreTest, WithoutASessionBusNothingIsAvailable)
{
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // and the temporary runtime folder has no bus
    auto store = platform::makeDesktopSecretStore();
    EXPECT_FALSE(store->isAvailable());
    EXPECT_FALSE(store->store("PASSWORD", "secret"));
    EXPECT_FALSE(store->load("PASSWORD"));
    EXPECT_FALSE(store->erase("PASSWORD"));
}

TEST_F(SecretStoreTest, AnUnreachableBusCountsAsNoService)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_home.path() + "no-bus").c_str(), 1);
    auto store = platform::makeDesktopSecretStore();
    EXPECT_FALSE(store->isAvailable());
    EXPECT_FALSE(store->load("PASSWORD"));
}

} // namespace

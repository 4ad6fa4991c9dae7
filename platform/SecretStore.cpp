// The desktop's secret service through libsecret; see SecretStore.h.
// glib's headers come first and no Qt header is included here: glib names members
// "signals", which Qt's keywords would rewrite.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"
#include "platform/SharedLibrary.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

// Every glib, gio and libsecret function this file uses; the code calls them only through
// secretLib().
#define ZELVO_SECRETAPI_FUNCTIONS(X)                                                                                   \
    X(g_bus_get_sync)                                                                                                  \
    X(g_strcmp0)                                                                                                       \
    X(g_clear_error)                                                                                                   \
    X(g_dbus_connection_call_sync)                                                                                     \
    X(g_object_unref)                                                                                                  \
    X(g_variant_get)                                                                                                   \
    X(g_variant_is_of_type)                                                                                            \
    X(g_variant_iter_free)                                                                                             \
    X(g_variant_iter_next)                                                                                             \
    X(g_variant_new)                                                                                                   \
    X(g_variant_unref)                                                                                                 \
    X(secret_password_clear_sync)                                                                                      \
    X(secret_password_free)                                                                                            \
    X(secret_password_lookup_sync)                                                                                     \
    X(secret_password_store_sync)

// libsecret (with gio and gobject) is opened when a session bus is there to ask, not at
// start; without it the secret service counts as absent.
ZELVO_LIBRARY_TABLE(SecretApi, secretLib, ZELVO_SECRETAPI_FUNCTIONS, "libsecret-1.so.0")

constexpr int kBusCallTimeoutMs = 1000;
// The well-known bus name of the freedesktop Secret Service; both bus queries look for it.
constexpr const char *kSecretServiceName = "org.freedesktop.secrets";

// Items are found by one string attribute, "setting", that holds the setting's name; the nullptr
// entry ends the attribute list. The schema is static, so the pointer stays valid for every call.
const SecretSchema *settingsSchema()
{
    static const SecretSchema schema = {
        "net.zelvo.Settings",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Stored texts are Latin-1; the service keeps passwords as UTF-8 text.
std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // A byte 0x80 to 0xFF becomes two bytes with a lead of C2 or C3: 0xE9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Only the C2 and C3 lead bytes are decoded: C3 A9 gives ((3 & 3) << 6) | 0x29 = 0xE9. Any other
// byte, and a C2 or C3 at the very end, is copied unchanged.
std::string utf8ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Handles both queries' replies: a "(b)" reply from NameHasOwner gives its boolean, and an "(as)"
// reply from ListActivatableNames is true when it lists the secret service. A failed call or any
// other reply gives false.
bool callReturnsTrue(GDBusConnection *bus, const char *method, GVariant *arguments)
{
    GError *error = nullptr;
    GVariant *reply = secretLib().g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
    if (!reply) {
        secretLib().g_clear_error(&error);
        return false;
    }
    bool result = false;
    // Casting a type string to GVariantType is glib's usual way to name a type; it is what
    // G_VARIANT_TYPE does.
    if (secretLib().g_variant_is_of_type(reply, reinterpret_cast<const GVariantType *>("(b)"))) {
        gboolean owned = FALSE;
        secretLib().g_variant_get(reply, "(b)", &owned);
        result = owned;
    } else if (secretLib().g_variant_is_of_type(reply, reinterpret_cast<const GVariantType *>("(as)"))) {
        GVariantIter *names = nullptr;
        const gchar *name = nullptr;
        secretLib().g_variant_get(reply, "(as)", &names);
        // The "&s" format borrows each string from the reply, so the names stay valid only until
        // the reply is unreferenced below.
        while (secretLib().g_variant_iter_next(names, "&s", &name)) {
            if (secretLib().g_strcmp0(name, kSecretServiceName) == 0)
                result = true;
        }
        secretLib().g_variant_iter_free(names);
    }
    secretLib().g_variant_unref(reply);
    return result;
}

// Asks the session bus whether a secret service runs or can be started. Without a bus
// address and without the usual bus socket there is no bus to ask: glib would try to
// launch one, which a client start must never wait for.
bool secretServiceReachable()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime || ::access((std::string(runtime) + "/bus").c_str(), F_OK) != 0)
            return false;
    }
    // The bus check runs first, so secretLib() is first reached only when a bus exists.
    if (!secretLib().ok)
        return false;
    GError *error = nullptr;
    GDBusConnection *bus = secretLib().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        secretLib().g_clear_error(&error);
        return false;
    }
    // NameHasOwner tells whether the service runs now, and ListActivatableNames whether the bus
    // could start it. The floating variant from g_variant_new is consumed by the call.
    const bool reachable = callReturnsTrue(bus, "NameHasOwner", secretLib().g_variant_new("(s)", kSecretServiceName))
                           || callReturnsTrue(bus, "ListActivatableNames", nullptr);
    secretLib().g_object_unref(bus);
    return reachable;
}

class DesktopSecretStore final : public SecretStore {
public:
    // The bus is asked once per store object; later calls return the cached answer.
    bool isAvailable() override
    {
        if (m_available < 0)
            m_available = secretServiceReachable() ? 1 : 0;
        return m_available == 1;
    }

    std::optional<std::string> load(std::string_view name) override
    {
        if (!isAvailable())
            return std::nullopt;
        const std::string key(name);
        GError *error = nullptr;
        // libsecret's attribute list is variadic and ends with a null pointer, cast so that it
        // passes as a pointer.
        gchar *secret = secretLib().secret_password_lookup_sync(settingsSchema(), nullptr, &error, "setting",
                                                                key.c_str(), static_cast<char *>(nullptr));
        if (error) {
            secretLib().g_clear_error(&error);
            return std::nullopt;
        }
        // No error and no secret means nothing is stored under this name.
        if (!secret)
            return std::nullopt;
        std::string result = utf8ToLatin1(secret);
        secretLib().secret_password_free(secret);
        return result;
    }

    bool store(std::string_view name, std::string_view secret) override
    {
        if (!isAvailable())
            return false;
        const std::string key(name);
        const std::string text = latin1ToUtf8(secret);
        GError *error = nullptr;
        // The item goes into the default collection with a label built from the name, replacing
        // any item that has the same attribute.
        const gboolean ok = secretLib().secret_password_store_sync(
            settingsSchema(), SECRET_COLLECTION_DEFAULT, ("Zelvo " + key).c_str(), text.c_str(), nullptr, &error,
            "setting", key.c_str(), static_cast<char *>(nullptr));
        secretLib().g_clear_error(&error);
        return ok;
    }

    bool erase(std::string_view name) override
    {
        if (!isAvailable())
            return false;
        const std::string key(name);
        GError *error = nullptr;
        secretLib().secret_password_clear_sync(settingsSchema(), nullptr, &error, "setting", key.c_str(),
                                               static_cast<char *>(nullptr));
        // Success means only that no error was raised, so erasing a name that was never stored
        // also returns true.
        const bool ok = error == nullptr;
        secretLib().g_clear_error(&error);
        return ok;
    }

private:
    // -1 until the first isAvailable call, then 0 or 1.
    int m_available = -1;
};

} // namespace

// Each call makes a new store with its own cached answer about whether the service is available.
std::unique_ptr<SecretStore> makeDesktopSecretStore() { return std::make_unique<DesktopSecretStore>(); }

} // namespace platform

// Runs inside a private D-Bus session with an unlocked gnome-keyring (see tests/peers/with-keyring).
#include <gtest/gtest.h>

#include <cstdlib>
#include <libsecret/secret.h>

#include "Storage/SystemKeychain.hpp"

using namespace kovra;

namespace {

SecretBytes secret(std::string_view text)
{
    return SecretBytes(text.begin(), text.end());
}

// The password tests/peers/with-keyring unlocked the keyring with.
constexpr std::string_view keyringPassword = "kovra-test-keyring";

// Locks or unlocks the default collection through D-Bus. Unlocking without a display cannot go
// through the usual prompt, so it uses gnome-keyring's own master-password call, on one
// connection (its session belongs to the connection that opened it).
void setDefaultCollectionLocked(bool locked)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    if (locked) {
        GList* objects = g_list_append(nullptr, collection);
        secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
        g_list_free(objects);
    } else {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        GVariant* opened = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
            g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        ASSERT_NE(opened, nullptr) << error->message;
        const char* session = nullptr;
        GVariant* output = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
        GVariant* password =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, keyringPassword.data(), keyringPassword.size(), 1);
        GVariant* done = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o(o@ay@ays))", path.c_str(), session, parameters, password, "text/plain"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (done) g_variant_unref(done);
        g_variant_unref(output);
        g_variant_unref(opened);
        g_object_unref(bus);
    }
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr) << error->message;
}

} // namespace

TEST(SystemKeychain, WritesReadsOverwritesAndDeletes)
{
    SystemKeychain keychain;
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), std::nullopt);
    EXPECT_FALSE(keychain.exists("kovra-test", "wallets"));
    EXPECT_FALSE(keychain.remove("kovra-test", "wallets"));

    keychain.write("kovra-test", "wallets", secret("first"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), secret("first"));
    keychain.write("kovra-test", "wallets", secret("second"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), secret("second"));
    EXPECT_TRUE(keychain.exists("kovra-test", "wallets"));

    // Overwriting left one item, so one delete removes it.
    EXPECT_TRUE(keychain.remove("kovra-test", "wallets"));
    EXPECT_FALSE(keychain.exists("kovra-test", "wallets"));
    EXPECT_EQ(keychain.read("kovra-test", "wallets"), std::nullopt);
}

TEST(SystemKeychain, ValuesAreBinarySafe)
{
    SystemKeychain keychain;
    SecretBytes value = {0x00, 0xFF, 0x00, 'a', 0x80, 0x00};
    keychain.write("kovra-test", "binary", value);
    EXPECT_EQ(keychain.read("kovra-test", "binary"), value);
    keychain.write("kovra-test", "empty", SecretBytes{});
    EXPECT_EQ(keychain.read("kovra-test", "empty"), SecretBytes{});
}

TEST(SystemKeychain, ReadWithoutAccountFindsAnyAccountOfTheService)
{
    SystemKeychain keychain;
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", std::nullopt), std::nullopt);
    keychain.write("kovra-test Safe Storage", "Some Other Key", secret("pw"));
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", std::nullopt), secret("pw"));
    // Services are matched exactly, not by prefix.
    EXPECT_EQ(keychain.read("kovra-test Safe", std::nullopt), std::nullopt);
    EXPECT_EQ(keychain.read("kovra-test Safe Storage", "Kovra Key"), std::nullopt);
}

TEST(SystemKeychain, ALockedItemIsAnErrorNotMissing)
{
    SystemKeychain keychain;
    keychain.write("kovra-test", "locked", secret("value"));
    setDefaultCollectionLocked(true);
    // No display: the unlock prompt cannot be shown, so the item stays locked.
    try {
        keychain.read("kovra-test", "locked");
        ADD_FAILURE() << "a locked item read as a value";
    } catch (const KeychainError& e) {
        EXPECT_EQ(e.status(), KeychainError::interactionNotAllowed) << e.what() << " / " << e.detail();
    }
    EXPECT_TRUE(keychain.exists("kovra-test", "locked"));
    setDefaultCollectionLocked(false);
    EXPECT_EQ(keychain.read("kovra-test", "locked"), secret("value"));
}

#pragma once
// Locks and unlocks the default collection of the private gnome-keyring that
// tests/peers/with-keyring starts, for tests of locked keychain items.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <libsecret/secret.h>

namespace kovra::test {

// The password tests/peers/with-keyring unlocked the keyring with.
constexpr std::string_view keyringPassword = "kovra-test-keyring";

// Locks or unlocks the default collection through D-Bus. Unlocking without a display cannot go
// through the usual prompt, so it uses gnome-keyring's own master-password call, on one
// connection (its session belongs to the connection that opened it).
inline void setDefaultCollectionLocked(bool locked)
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

} // namespace kovra::test

#pragma once
// A Secret Service that never answers, on a D-Bus session bus of its own: a dbus-daemon started for
// the test, and a connection that owns "org.freedesktop.secrets" and drops every call it receives,
// as a hung keyring daemon (or one waiting on a prompt nobody can see) does. Without Qt, so core
// tests use it too.
#include <atomic>
#include <cstdlib>
#include <string>

#include <gio/gio.h>

#include "PrivateSessionBus.hpp"

namespace kovra::test {

class SilentSecretService {
public:
    explicit SilentSecretService(const std::string& address)
    {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            g_error_free(error);
            return;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        owned_ = result == 1; // the primary owner
        filter_ = g_dbus_connection_add_filter(connection_, &SilentSecretService::swallow, &taken_, nullptr);
    }
    ~SilentSecretService()
    {
        if (!connection_) return;
        if (filter_) g_dbus_connection_remove_filter(connection_, filter_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    // Whether it owns the Secret Service's name on the bus.
    bool owned() const { return owned_; }
    // How many calls it has taken so far: once a client's call is among them, that client is
    // waiting for an answer that never comes.
    int callsTaken() const { return taken_.load(); }

private:
    // Every call addressed to the service is taken and never answered.
    static GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer taken)
    {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            ++*static_cast<std::atomic<int>*>(taken);
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    bool owned_ = false;
    std::atomic<int> taken_{0}; // the filter runs on GDBus's worker thread
};

} // namespace kovra::test

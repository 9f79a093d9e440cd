// libsecret is loaded when the keychain is first asked (on the worker that opens storage), not
// with the program: with GIO and GObject it brings eight libraries whose loading the window's first
// paint would otherwise wait for. The keychain calls the usual libsecret, GIO and GObject
// functions; the ones it uses are defined here and forward to the library, loaded on first use.
// GLib itself is linked as usual (the toolkit has loaded it already). Without the library, every
// call fails the way these functions report failures, and the keychain reports it unavailable.
#include <libsecret/secret.h>

#include "Base/LazyLibrary.hpp"

namespace {

const kovra::LazyLibrary secretLibrary("libsecret-1.so.0");

// Error domains are quarks of fixed names, the same whether or not their library is loaded.
GQuark ioErrors()
{
    return g_quark_from_static_string("g-io-error-quark");
}

// The error of a call that could not be made: GIO's "failed", as for a service that is not there.
void setUnavailable(GError** error)
{
    if (error && !*error)
        *error = g_error_new_literal(ioErrors(), G_IO_ERROR_FAILED, "The Secret Service library could not be loaded.");
}

} // namespace

#define KOVRA_SECRET_FORWARD(...) KOVRA_LAZY_FORWARD(secretLibrary, __VA_ARGS__)

// The same for a call that reports failure through a GError.
#define KOVRA_SECRET_FORWARD_ERROR(Result, name, failed, parameters, arguments) \
    extern "C" KOVRA_LAZY_HIDDEN Result(name) parameters                        \
    {                                                                           \
        static const auto real = secretLibrary.function<decltype(&name)>(#name);         \
        if (!real) {                                                            \
            setUnavailable(error);                                              \
            return failed;                                                      \
        }                                                                       \
        return real arguments;                                                  \
    }

KOVRA_SECRET_FORWARD(GQuark, g_io_error_quark, ioErrors(), (void), ())
KOVRA_SECRET_FORWARD(GQuark, g_dbus_error_quark, g_quark_from_static_string("g-dbus-error-quark"), (void), ())
KOVRA_SECRET_FORWARD(GQuark, secret_error_get_quark, g_quark_from_static_string("secret-error"), (void), ())
KOVRA_SECRET_FORWARD(gpointer, g_object_ref, object, (gpointer object), (object))
KOVRA_SECRET_FORWARD(void, g_object_unref, , (gpointer object), (object))
KOVRA_SECRET_FORWARD(GCancellable*, g_cancellable_new, nullptr, (void), ())
KOVRA_SECRET_FORWARD(void, g_cancellable_cancel, , (GCancellable * cancellable), (cancellable))

KOVRA_SECRET_FORWARD_ERROR(SecretService*, secret_service_get_sync, nullptr,
                           (SecretServiceFlags flags, GCancellable* cancellable, GError** error),
                           (flags, cancellable, error))
KOVRA_SECRET_FORWARD_ERROR(GList*, secret_service_search_sync, nullptr,
                           (SecretService * service, const SecretSchema* schema, GHashTable* attributes,
                            SecretSearchFlags flags, GCancellable* cancellable, GError** error),
                           (service, schema, attributes, flags, cancellable, error))
KOVRA_SECRET_FORWARD_ERROR(gint, secret_service_unlock_sync, 0,
                           (SecretService * service, GList* objects, GCancellable* cancellable, GList** unlocked,
                            GError** error),
                           (service, objects, cancellable, unlocked, error))
KOVRA_SECRET_FORWARD_ERROR(gboolean, secret_item_load_secrets_sync, FALSE,
                           (GList * items, GCancellable* cancellable, GError** error), (items, cancellable, error))
KOVRA_SECRET_FORWARD_ERROR(gboolean, secret_service_store_sync, FALSE,
                           (SecretService * service, const SecretSchema* schema, GHashTable* attributes,
                            const gchar* collection, const gchar* label, SecretValue* value,
                            GCancellable* cancellable, GError** error),
                           (service, schema, attributes, collection, label, value, cancellable, error))
KOVRA_SECRET_FORWARD_ERROR(gboolean, secret_service_clear_sync, FALSE,
                           (SecretService * service, const SecretSchema* schema, GHashTable* attributes,
                            GCancellable* cancellable, GError** error),
                           (service, schema, attributes, cancellable, error))
KOVRA_SECRET_FORWARD(gboolean, secret_item_get_locked, TRUE, (SecretItem * item), (item))
KOVRA_SECRET_FORWARD(SecretValue*, secret_item_get_secret, nullptr, (SecretItem * item), (item))
KOVRA_SECRET_FORWARD(const gchar*, secret_value_get, nullptr, (SecretValue * value, gsize* length), (value, length))
KOVRA_SECRET_FORWARD(SecretValue*, secret_value_new, nullptr,
                     (const gchar* secret, gssize length, const gchar* content_type), (secret, length, content_type))
KOVRA_SECRET_FORWARD(void, secret_value_unref, , (gpointer value), (value))

#undef KOVRA_SECRET_FORWARD
#undef KOVRA_SECRET_FORWARD_ERROR

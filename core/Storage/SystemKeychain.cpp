#include "Storage/SystemKeychain.hpp"

#include <memory>
#include <mutex>

#include <libsecret/secret.h>

namespace kovra {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema value = {
        "com.vantri.kovra-desktop.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct ErrorFree {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct HashTableFree {
    void operator()(GHashTable* t) const noexcept { g_hash_table_unref(t); }
};
struct ObjectFree {
    void operator()(gpointer o) const noexcept { g_object_unref(o); }
};
struct ListFree {
    void operator()(GList* l) const noexcept { g_list_free_full(l, g_object_unref); }
};
struct ValueFree {
    void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};

// Attributes must outlive the call; the table only borrows the strings.
class Attributes {
public:
    Attributes(std::string_view service, std::optional<std::string_view> account)
        : service_(service)
        , account_(account.value_or(""))
        , table_(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
        if (account) g_hash_table_insert(table_.get(), const_cast<char*>("account"), account_.data());
    }
    GHashTable* get() const { return table_.get(); }

private:
    std::string service_;
    std::string account_;
    std::unique_ptr<GHashTable, HashTableFree> table_;
};

// Failures reaching the service itself (no bus, no daemon) are "not available"; anything the
// service answered is an I/O error of the keychain.
[[noreturn]] void fail(GError* raw)
{
    std::unique_ptr<GError, ErrorFree> error(raw);
    std::string detail = error ? error->message : "no error text";
    int32_t status = KeychainError::ioError;
    if (error && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR))
        status = KeychainError::notAvailable;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = KeychainError::interactionNotAllowed;
    throw KeychainError(status, detail);
}

// One connection to the Secret Service for the process, opened on first use. Opening it again
// after a failure lets a keychain that comes up later be found.
SecretService* secretService()
{
    static std::mutex mutex;
    static SecretService* connected = nullptr;
    std::lock_guard lock(mutex);
    if (connected) return connected;
    GError* error = nullptr;
    SecretService* opened = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!opened) fail(error);
    connected = opened;
    return connected;
}

std::unique_ptr<GList, ListFree> searchOnce(const Attributes& attributes, bool all)
{
    GError* error = nullptr;
    std::unique_ptr<GList, ListFree> items(secret_service_search_sync(
        secretService(), schema(), attributes.get(), all ? SECRET_SEARCH_ALL : SECRET_SEARCH_NONE, nullptr, &error));
    if (error) fail(error);
    return items;
}

bool anyLocked(GList* items)
{
    for (GList* node = items; node; node = node->next)
        if (secret_item_get_locked(SECRET_ITEM(node->data))) return true;
    return false;
}

// Items of the schema matching the attributes. The search does not unlock, so it finds locked
// items too and a locked item is never mistaken for a missing one. Locked items are unlocked when
// the desktop allows it (it may ask the user); one that stays locked is an error.
std::unique_ptr<GList, ListFree> search(const Attributes& attributes, bool all, bool loadSecrets)
{
    auto items = searchOnce(attributes, all);
    if (!loadSecrets || !items) return items;
    if (anyLocked(items.get())) {
        GList* locked = nullptr;
        for (GList* node = items.get(); node; node = node->next)
            if (secret_item_get_locked(SECRET_ITEM(node->data))) locked = g_list_append(locked, node->data);
        GList* unlocked = nullptr;
        GError* error = nullptr;
        secret_service_unlock_sync(secretService(), locked, nullptr, &unlocked, &error);
        g_list_free_full(unlocked, g_object_unref);
        g_list_free(locked);
        if (error) {
            std::unique_ptr<GError, ErrorFree> owned(error);
            throw KeychainError(KeychainError::interactionNotAllowed, owned->message);
        }
        // The proxies' cached "Locked" flags may be stale: ask again.
        items = searchOnce(attributes, all);
        if (!items) return items;
        if (anyLocked(items.get())) throw KeychainError(KeychainError::interactionNotAllowed, "the item is locked");
    }
    GError* error = nullptr;
    if (!secret_item_load_secrets_sync(items.get(), nullptr, &error)) fail(error);
    return items;
}

} // namespace

std::optional<SecretBytes> SystemKeychain::read(std::string_view service, std::optional<std::string_view> account)
{
    Attributes attributes(service, account);
    auto items = search(attributes, false, true);
    if (!items) return std::nullopt;
    auto* item = SECRET_ITEM(items->data);
    if (secret_item_get_locked(item)) throw KeychainError(KeychainError::interactionNotAllowed, "the item is locked");
    std::unique_ptr<SecretValue, ValueFree> value(secret_item_get_secret(item));
    if (!value) throw KeychainError(KeychainError::ioError, "the item has no secret");
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return SecretBytes(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
}

void SystemKeychain::write(std::string_view service, std::string_view account, BytesView value)
{
    Attributes attributes(service, account);
    std::string label = std::string(service) + ":" + std::string(account);
    // libsecret keeps its copy of the value in wiped, non-swappable memory.
    std::unique_ptr<SecretValue, ValueFree> secret(secret_value_new(
        value.empty() ? "" : reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()),
        "application/octet-stream"));
    GError* error = nullptr;
    // Replaces an item with the same attributes in the default collection, or adds one.
    if (!secret_service_store_sync(secretService(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), secret.get(), nullptr, &error))
        fail(error);
}

bool SystemKeychain::remove(std::string_view service, std::string_view account)
{
    Attributes attributes(service, account);
    GError* error = nullptr;
    gboolean removed = secret_service_clear_sync(secretService(), schema(), attributes.get(), nullptr, &error);
    if (error) fail(error);
    return removed;
}

bool SystemKeychain::exists(std::string_view service, std::string_view account)
{
    try {
        Attributes attributes(service, account);
        return search(attributes, true, false) != nullptr;
    } catch (const KeychainError&) {
        return false;
    }
}

} // namespace kovra

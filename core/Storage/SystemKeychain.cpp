#include "Storage/SystemKeychain.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <libsecret/secret.h>

#include "Base/CancelToken.hpp"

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

using Clock = std::chrono::steady_clock;

// Cancels the calls that ran past their bound, and every call still waiting once the process
// ends. One thread for the process, started with the first call; it sleeps while no call runs.
class Watchdog {
public:
    static Watchdog& instance()
    {
        // Never destroyed: a call may still end while the process exits.
        static auto* watchdog = new Watchdog;
        return *watchdog;
    }

    std::uint64_t watch(GCancellable* cancellable, Clock::time_point deadline)
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        std::uint64_t id = next_++;
        entries_[id] = {G_CANCELLABLE(g_object_ref(cancellable)), deadline, false};
        changed_.notify_one();
        return id;
    }

    // True when the call was cancelled here: its bound passed, or the process ended.
    bool release(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        auto entry = entries_.find(id);
        if (entry == entries_.end()) return false;
        bool fired = entry->second.fired;
        g_object_unref(entry->second.cancellable);
        entries_.erase(entry);
        return fired;
    }

private:
    struct Entry {
        GCancellable* cancellable;
        Clock::time_point deadline;
        bool fired;
    };

    void run()
    {
        // The end of the process is looked at this often while calls are waiting.
        constexpr auto poll = std::chrono::milliseconds(100);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto nearest = Clock::time_point::max();
            for (const auto& [id, entry] : entries_)
                if (!entry.fired) nearest = std::min(nearest, entry.deadline);
            auto now = Clock::now();
            changed_.wait_for(lock, nearest > now ? std::min<Clock::duration>(nearest - now, poll) : Clock::duration(0));
            const bool ending = CancelToken::process().isCancelled();
            now = Clock::now();
            std::vector<GCancellable*> cancel;
            for (auto& [id, entry] : entries_) {
                if (entry.fired || !(ending || entry.deadline <= now)) continue;
                entry.fired = true;
                cancel.push_back(G_CANCELLABLE(g_object_ref(entry.cancellable)));
            }
            // Cancelling runs GLib's handlers: never under this lock.
            lock.unlock();
            for (GCancellable* cancellable : cancel) {
                g_cancellable_cancel(cancellable);
                g_object_unref(cancellable);
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 1;
    bool started_ = false;
};

[[noreturn]] void fail(GError* raw);

// One libsecret call under its bound: the cancellable to hand to it, and the error it ended with.
class Call {
public:
    explicit Call(std::chrono::milliseconds bound)
        : bound_(bound)
        , cancellable_(g_cancellable_new())
        , id_(Watchdog::instance().watch(cancellable_, Clock::now() + bound))
    {
        if (CancelToken::process().isCancelled()) g_cancellable_cancel(cancellable_);
    }
    ~Call()
    {
        finish();
        g_object_unref(cancellable_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // Whether the call was cancelled because its bound passed or the process ended.
    bool cutOff() { return finish() || CancelToken::process().isCancelled(); }

    // A call cut off did not answer; any other error is the service's.
    [[noreturn]] void fail(GError* error)
    {
        if (cutOff()) {
            if (error) g_error_free(error);
            throw KeychainError(KeychainError::noAnswer,
                                "no answer from the Secret Service within " + std::to_string(bound_.count()) + " ms");
        }
        kovra::fail(error);
    }

private:
    bool finish()
    {
        if (!done_) {
            done_ = true;
            cut_ = Watchdog::instance().release(id_);
        }
        return cut_;
    }

    std::chrono::milliseconds bound_;
    GCancellable* cancellable_;
    std::uint64_t id_;
    bool done_ = false;
    bool cut_ = false;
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
SecretService* secretService(const SystemKeychain::Bounds& bounds)
{
    static std::mutex mutex;
    static SecretService* connected = nullptr;
    std::lock_guard lock(mutex);
    if (connected) return connected;
    GError* error = nullptr;
    Call call(bounds.answer);
    SecretService* opened = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, call.cancellable(), &error);
    if (!opened) call.fail(error);
    connected = opened;
    return connected;
}

std::unique_ptr<GList, ListFree> searchOnce(const SystemKeychain::Bounds& bounds, const Attributes& attributes, bool all)
{
    SecretService* service = secretService(bounds);
    GError* error = nullptr;
    Call call(bounds.answer);
    std::unique_ptr<GList, ListFree> items(secret_service_search_sync(
        service, schema(), attributes.get(), all ? SECRET_SEARCH_ALL : SECRET_SEARCH_NONE, call.cancellable(), &error));
    if (error) call.fail(error);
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
std::unique_ptr<GList, ListFree> search(const SystemKeychain::Bounds& bounds, const Attributes& attributes, bool all,
                                        bool loadSecrets)
{
    auto items = searchOnce(bounds, attributes, all);
    if (!loadSecrets || !items) return items;
    if (anyLocked(items.get())) {
        GList* locked = nullptr;
        for (GList* node = items.get(); node; node = node->next)
            if (secret_item_get_locked(SECRET_ITEM(node->data))) locked = g_list_append(locked, node->data);
        GList* unlocked = nullptr;
        GError* error = nullptr;
        SecretService* service = secretService(bounds);
        Call call(bounds.prompt);
        secret_service_unlock_sync(service, locked, call.cancellable(), &unlocked, &error);
        g_list_free_full(unlocked, g_object_unref);
        g_list_free(locked);
        if (error) {
            if (call.cutOff()) call.fail(error);
            std::unique_ptr<GError, ErrorFree> owned(error);
            throw KeychainError(KeychainError::interactionNotAllowed, owned->message);
        }
        // The proxies' cached "Locked" flags may be stale: ask again.
        items = searchOnce(bounds, attributes, all);
        if (!items) return items;
        if (anyLocked(items.get())) throw KeychainError(KeychainError::interactionNotAllowed, "the item is locked");
    }
    GError* error = nullptr;
    Call call(bounds.answer);
    if (!secret_item_load_secrets_sync(items.get(), call.cancellable(), &error)) call.fail(error);
    return items;
}

} // namespace

std::optional<SecretBytes> SystemKeychain::read(std::string_view service, std::optional<std::string_view> account)
{
    Attributes attributes(service, account);
    auto items = search(bounds_, attributes, false, true);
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
    SecretService* connected = secretService(bounds_);
    GError* error = nullptr;
    // Replaces an item with the same attributes in the default collection, or adds one. A locked
    // collection is unlocked on the way, which may ask the user.
    Call call(bounds_.prompt);
    if (!secret_service_store_sync(connected, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.get(), call.cancellable(), &error))
        call.fail(error);
}

bool SystemKeychain::remove(std::string_view service, std::string_view account)
{
    Attributes attributes(service, account);
    SecretService* connected = secretService(bounds_);
    GError* error = nullptr;
    Call call(bounds_.answer);
    gboolean removed = secret_service_clear_sync(connected, schema(), attributes.get(), call.cancellable(), &error);
    if (error) call.fail(error);
    return removed;
}

bool SystemKeychain::exists(std::string_view service, std::string_view account)
{
    try {
        Attributes attributes(service, account);
        return search(bounds_, attributes, true, false) != nullptr;
    } catch (const KeychainError&) {
        return false;
    }
}

} // namespace kovra

#pragma once
// Pending peer-to-peer payments: the records that keep a Tolk payment recoverable between its
// signing, broadcast and registration with the market, and the lock-guarded store that keeps
// them as one JSON object (payment uuid → record), in the settings file or in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class AppStore;

namespace P2PPayment {

struct Pending {
    std::string paymentUuid;
    std::string buyer;
    std::string token;
    std::string payTo;
    int64_t chainId = 0;
    std::string grossWei;
    std::string txHash;
    std::string signedTx;
    int64_t createdAt = 0;
    bool broadcast = false;
    bool registered = false;
    bool done = false;
    std::optional<std::string> lastError;

    // Every field but lastError is required with its type (integers exactly); throws JsonError.
    static Pending fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const Pending&) const = default;
};

class Store {
public:
    using Read = std::function<std::optional<Bytes>()>;
    // Throws when the bytes could not be stored.
    using Write = std::function<void(const Bytes&)>;
    using Change = std::function<void(Pending&)>;

    Store(Read read, Write write);
    // Kept under the settings key "p2p.pendingPayments".
    explicit Store(std::shared_ptr<AppStore> app);
    static std::shared_ptr<Store> memory();

    // Records are decoded one by one: a record that does not decode is kept as it is stored, never
    // listed, changed or dropped; a stored value that is not a JSON object is never written over.
    // Every operation reads the stored value afresh under the store's lock.

    // The record stored under the uuid.
    std::optional<Pending> get(const std::string& paymentUuid) const;
    // Every readable record, in stored order.
    std::vector<Pending> all() const;
    // Every readable record whose handling is not done.
    std::vector<Pending> resumable() const;
    // Sets the record under its uuid. True only when the whole map was stored; false when the
    // stored value cannot be read, the record there cannot be read, or the write failed.
    bool put(const Pending& pending);
    // Applies the change to the record under the uuid (the change must not call the store) and
    // stores it under the same uuid. The changed record when it was stored; none when there is no
    // readable record, or the write failed.
    std::optional<Pending> update(const std::string& paymentUuid, const Change& change);
    // Deletes the readable record under the uuid. True when one was deleted and the map stored.
    bool remove(const std::string& paymentUuid);
    // Drops every record but those of payments that are signed and not done (their transaction
    // may be out: the record is what keeps them from being paid twice); unreadable records are
    // kept. The number kept; stored bytes that do not decode are kept as they are (-1). Throws
    // the store's write error.
    int keepUnfinished();

    // Serialises the work on one payment (signing, sending, waiting, registering) across its
    // network waits, so that two calls never send for one uuid at once. Never take it inside
    // another store call; the store's own operations do not take it.
    std::unique_lock<std::mutex> hold(const std::string& paymentUuid);

private:
    struct Stored {
        JsonObject members;
        bool readable = true;
    };
    Stored load() const;
    bool save(const JsonObject& members);

    Read read_;
    Write write_;
    mutable std::mutex mutex_;
    std::mutex holdsMutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> holds_;
};

inline constexpr const char* storeKey = "p2p.pendingPayments";

} // namespace P2PPayment
} // namespace kovra

#pragma once
// Pending peer-to-peer payments: the records that keep a Tolk payment recoverable between its
// signing, broadcast and registration with the market, and the lock-guarded store that keeps
// them as one JSON object (payment uuid → record), in the settings file or in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
    using Write = std::function<void(const Bytes&)>;

    Store(Read read, Write write);
    // Kept under the settings key "p2p.pendingPayments".
    explicit Store(std::shared_ptr<AppStore> app);
    static std::shared_ptr<Store> memory();

    // The record stored under the uuid. Missing or undecodable bytes read as an empty map.
    std::optional<Pending> get(const std::string& paymentUuid) const;
    // Sets the record under its uuid and writes the whole map. Errors are dropped. Stored bytes
    // that exist but do not decode are left as they are: a new record never overwrites them.
    void put(const Pending& pending);
    // Drops every record but those of payments that are signed and not done (their transaction
    // may be out: the record is what keeps them from being paid twice). The number kept; stored
    // bytes that do not decode are kept as they are (-1). Throws the store's write error.
    int keepUnfinished();

private:
    Read read_;
    Write write_;
    mutable std::mutex mutex_;
};

inline constexpr const char* storeKey = "p2p.pendingPayments";

} // namespace P2PPayment
} // namespace kovra

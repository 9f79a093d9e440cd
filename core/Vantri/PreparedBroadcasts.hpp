#pragma once
// Where the transactions of prepared actions are remembered from just before they are sent until
// the portal has their hash: in the settings file under "vantri_prepared_actions" as
// {action key: record}, or in memory only. A later run of the same action finds its record and
// reports that transaction instead of signing another. A store that cannot be read says so: it
// never answers "nothing sent" for a record it could not read. Safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class AppStore;

// A signed transaction of one prepared action. Everything in it is public (no key).
struct PreparedBroadcast {
    std::string path;  // the action path
    std::string hash;  // "0x" and 64 hex digits
    std::string raw;   // the signed transaction, so the very same bytes can be sent again
    uint64_t chainId = 0;
    std::string from;  // EIP-55
    uint64_t nonce = 0;
    int64_t sentAt = 0; // milliseconds since 1970

    Json toJson() const;
    // Throws JsonError for any other shape.
    static PreparedBroadcast fromJson(const Json& value);
    bool operator==(const PreparedBroadcast&) const = default;
};

class PreparedBroadcasts {
public:
    virtual ~PreparedBroadcasts() = default;
    // Throws Error when the stored records cannot be read.
    virtual std::optional<PreparedBroadcast> find(std::string_view key) const = 0;
    // Throws the store's error; then nothing was kept.
    virtual void put(std::string_view key, const PreparedBroadcast& record) = 0;
    virtual void remove(std::string_view key) = 0;
};

class AppStorePreparedBroadcasts final : public PreparedBroadcasts {
public:
    static constexpr std::string_view key = "vantri_prepared_actions";

    explicit AppStorePreparedBroadcasts(std::shared_ptr<AppStore> store);

    std::optional<PreparedBroadcast> find(std::string_view action) const override;
    // Refuses to write over a stored value it cannot read (that would lose its records).
    void put(std::string_view action, const PreparedBroadcast& record) override;
    void remove(std::string_view action) override;

private:
    // The stored records; none stored gives an empty object. Throws Error when unreadable.
    JsonObject read() const;

    std::shared_ptr<AppStore> store_;
    mutable std::mutex mutex_;
};

class MemoryPreparedBroadcasts final : public PreparedBroadcasts {
public:
    std::optional<PreparedBroadcast> find(std::string_view action) const override;
    void put(std::string_view action, const PreparedBroadcast& record) override;
    void remove(std::string_view action) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PreparedBroadcast, std::less<>> records_;
};

} // namespace kovra

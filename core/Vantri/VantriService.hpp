#pragma once
// Short-lived caches of three portal reads the screens share: the portfolio summary, a page of
// positions and the detail of one position. An answer is kept 30 s (on the injected clock) for
// the wallet each read names; callers that ask at the same time share one request. A read for
// another wallet than the last empties everything, and an answer that arrives after such a change
// is not kept.
//
// Calls block; safe from any thread. One mutex guards the caches and is never held across a
// request: the caller that starts a request runs it, the others wait on its shared future.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Base/Clock.hpp"
#include "Vantri/VantriClient.hpp"

namespace kovra {

class VantriService {
public:
    static constexpr std::chrono::seconds lifetime{30};

    // The clock must outlive the service.
    VantriService(std::shared_ptr<VantriClient> client, const Clock& clock = Clock::system());

    VantriClient& client() const noexcept { return *client_; }

    // Each read is a request of `wallet` (its session).
    Json portfolioSummary(const std::string& wallet, bool forceRefresh,
                          const std::optional<std::string>& liveFeeSource = std::nullopt);
    // Always asked uncached from the portal.
    VantriClient::PositionsPage positions(const std::string& wallet, const std::optional<std::string>& status,
                                          int64_t page, std::optional<int64_t> perPage, bool forceRefresh);
    // A detail read with its activity also serves the plain detail of the same position.
    Json positionDetail(const std::string& wallet, const std::string& id, bool includeActivity, bool forceRefresh,
                        const std::optional<std::string>& liveFeeSource = std::nullopt);

    // Empties the caches and forgets the requests under way (they still finish for their callers).
    void clear();
    // How many callers so far waited on another caller's running request.
    int sharedReads() const { return sharedReads_.load(); }

    static std::string summaryKey(const std::optional<std::string>& liveFeeSource);
    static std::string positionsKey(const std::optional<std::string>& status, int64_t page, std::optional<int64_t> perPage);
    static std::string detailKey(const std::string& id, bool includeActivity, const std::optional<std::string>& liveFeeSource);

private:
    template <typename T>
    struct Table {
        struct Entry {
            T value;
            Clock::WallTime expires;
            uint64_t request = 0; // which request wrote it: an older answer never replaces a newer one
        };
        struct Flight {
            uint64_t request = 0;
            std::shared_future<T> answer;
        };
        std::map<std::string, Entry, std::less<>> cache;
        std::map<std::string, Flight, std::less<>> inflight;
    };

    template <typename T, typename Fetch>
    T read(const std::string& wallet, Table<T>& table, const std::string& key, bool forceRefresh, const std::optional<std::string>& alsoServes,
           const std::optional<std::string>& alsoFills, Fetch fetch);
    // Makes the wallet the tables are for; empties them when it changed. Under mutex_.
    void syncScope(const std::string& wallet);
    void clearLocked();

    std::shared_ptr<VantriClient> client_;
    const Clock& clock_;
    std::mutex mutex_;
    std::optional<std::string> scope_; // the lower-cased wallet the tables are for
    uint64_t generation_ = 0; // moves on with every clear()
    uint64_t requests_ = 0;
    std::atomic<int> sharedReads_{0};
    Table<Json> summary_;
    Table<VantriClient::PositionsPage> positions_;
    Table<Json> detail_;
};

} // namespace kovra

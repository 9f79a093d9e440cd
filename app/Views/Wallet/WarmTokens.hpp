#pragma once
// The sendable token lists of each wallet on each network, kept two minutes so the token picker of
// the send flow opens at once. The wallet home seeds the active network's list after every token
// load and, after its first load, prefetches the other networks of the account's engine in the
// background; the picker reads the list and joins or starts the load of the network it needs.
//
// One load per wallet and network runs at a time, on the pool, and every caller that wants that
// list while it runs gets its result. A load for another network than the engine's works on a copy
// made by cloneOn(), so the user's stored network never changes behind their back. The tables live
// on the main thread; loads are not cancelled when the screen that asked goes away, only when the
// tables do (at exit).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "App/Timers.hpp"
#include "Base/CancelToken.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"

class QThreadPool;

namespace kovra {

class PortfolioClient;
class WalletEngine;

// What the tables run on; the defaults are the application's own.
struct WarmTokensEnvironment {
    const Clock* clock = nullptr;  // Clock::system() when empty
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    QThreadPool* pool = nullptr;   // the application's pool when empty
};

class WarmTokens : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds lifetime{120};     // a seeded list is fresh this long
    static constexpr std::chrono::seconds prefetchGuard{45}; // one prefetch per wallet and account type
    static constexpr std::chrono::milliseconds spacing{180}; // between the networks of a prefetch

    using Environment = WarmTokensEnvironment;
    using Receiver = std::function<void(const JsonArray& tokens)>;

    // The application's tables, owned by the application object.
    static WarmTokens& shared();

    explicit WarmTokens(Environment environment = {}, QObject* parent = nullptr);
    // Cancels the loads under way; their results are dropped.
    ~WarmTokens() override;

    // The list seeded for the wallet (letter case ignored) and chain id text less than `lifetime`
    // ago; none for an empty wallet.
    std::optional<JsonArray> read(const std::string& wallet, const std::string& chainId) const;
    // Keeps the list for the wallet and chain id text; an empty wallet keeps nothing.
    void seed(const std::string& wallet, const std::string& chainId, JsonArray tokens);
    // Drops the wallet's lists (letter case ignored): the next read loads afresh. Its prefetch is
    // called off, so that it neither asks the portfolio after the drop (holding a refresh to the
    // client's floor) nor warms networks with rows from before. Loads under way still answer their
    // callers, but what they read before the drop is not kept.
    void forget(const std::string& wallet);

    // The sendable list of the wallet on the network `chain`: `done` gets the cached list before
    // warm() returns, or the result of the load running for it, or of a new load, on the main
    // thread while `owner` lives. The load merges the engine's rows with `portfolio` (the
    // portfolio client's rows when none is given) and keeps those of that network with a balance.
    void warm(std::shared_ptr<WalletEngine> engine, const std::string& wallet, const Json& chain,
              std::optional<JsonArray> portfolio, std::shared_ptr<PortfolioClient> portfolioClient, QObject* owner,
              Receiver done);

    // Warms every network of the engine in the background, `spacing` apart in the engine's order,
    // after one read of the portfolio rows; networks with a fresh list are skipped. Nothing for an
    // empty wallet or an engine without networks, and nothing again for the same wallet and
    // account type within `prefetchGuard`.
    void prefetchAll(std::shared_ptr<WalletEngine> engine, const std::string& wallet,
                     std::shared_ptr<PortfolioClient> portfolioClient);

    // The table key: the wallet in lower case, ":" and the chain id text.
    static std::string key(const std::string& wallet, const std::string& chainId);
    // The wallet's portfolio rows as token records, coins under the network list's names (blocking:
    // for the pool). Empty without a client or a wallet.
    static JsonArray portfolioRows(PortfolioClient* client, const std::string& wallet, bool refresh);
    // Whether a load for the key is running.
    bool isLoading(const std::string& wallet, const std::string& chainId) const;

private:
    struct Entry {
        Clock::MonotonicTime expires;
        JsonArray tokens;
    };
    struct Waiter {
        QPointer<QObject> owner;
        bool guarded = false; // given with an owner: called only while it lives
        Receiver done;
    };

    void load(std::shared_ptr<WalletEngine> engine, const std::string& wallet, const Json& chain,
              std::optional<JsonArray> portfolio, std::shared_ptr<PortfolioClient> portfolioClient);
    void finish(const std::string& wallet, const std::string& chainId, JsonArray tokens, uint64_t generation);
    void prefetchNetworks(std::shared_ptr<WalletEngine> engine, const std::string& wallet, JsonArray portfolio,
                          std::shared_ptr<PortfolioClient> portfolioClient);

    const Clock& clock_;
    TimerSource& timers_;
    QThreadPool* pool_;
    CancelToken stop_;
    std::map<std::string, Entry> cache_;
    std::map<std::string, std::vector<Waiter>> inflight_;
    std::map<std::string, Clock::MonotonicTime> prefetchSeen_;
    // Per wallet in lower case: what calls off its prefetch, and how often its lists were dropped.
    std::map<std::string, CancelToken> prefetching_;
    std::map<std::string, uint64_t> forgotten_;
    struct Scheduled {
        std::string wallet; // lower case
        std::unique_ptr<ScheduledTimer> timer;
    };
    std::map<int, Scheduled> scheduled_;
    int lastTimer_ = 0;
};

} // namespace kovra

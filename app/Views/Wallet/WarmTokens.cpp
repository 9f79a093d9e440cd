/*
 * Keeps token lists per wallet and network and runs the loads that fill them. A request enters
 * through warm(), which answers from the cache, joins a running load or starts load(); that reads
 * on the pool, and finish() stores the result and calls everyone waiting. prefetchAll() reads the
 * portfolio once, after which prefetchNetworks() sends each network through the same load() on a
 * timer, so a later warm() can join it. forget() raises a count per wallet that load() notes and
 * finish() compares, which keeps stale results out of the cache.
 */
#include "Views/Wallet/WarmTokens.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/AccountInfo.hpp"
#include "App/KeyedTask.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
WarmTokens& WarmTokens::shared()
{
    // Owned by the application object, so it goes (cancelling its loads) before the pool and the
    // event loop do.
    static QPointer<WarmTokens> instance;
    // The QPointer does not own the tables: it turns null when the application object deletes
    // them, so no dangling pointer is left.
    if (!instance) instance = new WarmTokens({}, QCoreApplication::instance());
    return *instance;
}

WarmTokens::WarmTokens(Environment environment, QObject* parent)
    : QObject(parent), clock_(environment.clock ? *environment.clock : Clock::system()),
      timers_(environment.timers ? *environment.timers : TimerSource::main()),
      pool_(environment.pool ? environment.pool : QThreadPool::globalInstance())
{
}

WarmTokens::~WarmTokens()
{
    // Every load and prefetch token is a child of this one, so a single cancel reaches them all.
    stop_.cancel();
}

std::string WarmTokens::key(const std::string& wallet, const std::string& chainId)
{
    // Wallet "0xAB" on chain "56" gives "0xab:56".
    return TextCase::lower(wallet) + ":" + chainId;
}

JsonArray WarmTokens::portfolioRows(PortfolioClient* client, const std::string& wallet, bool refresh)
{
    JsonArray rows;
    if (!client || wallet.empty()) return rows;
    for (const auto& token : client->tokens(wallet, refresh)) rows.push_back(WalletTokens::dictionary(token));
    // The service lists only built-in networks; their coins take the names the engines give them.
    return WalletTokens::withNetworkCoinNames(std::move(rows), ChainCatalog::chains(AccountTypes::EVM));
}

std::optional<JsonArray> WarmTokens::read(const std::string& wallet, const std::string& chainId) const
{
    if (wallet.empty()) return std::nullopt;
    auto entry = cache_.find(key(wallet, chainId));
    // A list seeded at 10 s is returned until just before 130 s. An expired one is not removed
    // here; it stays until seed() overwrites it or forget() drops it.
    if (entry == cache_.end() || clock_.monotonic() >= entry->second.expires) return std::nullopt;
    return entry->second.tokens;
}

void WarmTokens::forget(const std::string& wallet)
{
    const std::string lower = TextCase::lower(wallet);
    // The colon belongs to the prefix, so dropping "0xab" leaves the lists of "0xabc" alone.
    const std::string prefix = lower + ":";
    std::erase_if(cache_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    // Loads under way hold the earlier count, and finish() will see that it no longer matches.
    ++forgotten_[lower];
    if (auto prefetch = prefetching_.find(lower); prefetch != prefetching_.end()) {
        prefetch->second.cancel();
        // Erased as well as cancelled, so that the next prefetchAll() makes a new token and does
        // not pick up the cancelled one.
        prefetching_.erase(prefetch);
    }
    // Takes away the networks still waiting for their turn. Loads that have started use a token of
    // their own and run on.
    std::erase_if(scheduled_, [&](const auto& entry) { return entry.second.wallet == lower; });
    // The next page may prefetch again at once: what the guard saw is gone.
    std::erase_if(prefetchSeen_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void WarmTokens::seed(const std::string& wallet, const std::string& chainId, JsonArray tokens)
{
    if (wallet.empty()) return;
    cache_[key(wallet, chainId)] = Entry{clock_.monotonic() + lifetime, std::move(tokens)};
}

bool WarmTokens::isLoading(const std::string& wallet, const std::string& chainId) const
{
    return inflight_.count(key(wallet, chainId)) > 0;
}

void WarmTokens::warm(std::shared_ptr<WalletEngine> engine, const std::string& wallet, const Json& chain,
                      std::optional<JsonArray> portfolio, std::shared_ptr<PortfolioClient> portfolioClient,
                      QObject* owner, Receiver done)
{
    const std::string chainId = WalletEngine::chainIdText(chain.find("chainId"));
    if (auto cached = read(wallet, chainId)) {
        if (done) done(*cached);
        return;
    }
    const std::string entry = key(wallet, chainId);
    // Asked before the next line, because operator[] there creates the entry; asked afterwards,
    // every load would seem to be running and none would start.
    const bool running = inflight_.count(entry) > 0;
    // The flag records that an owner was given. A QPointer whose owner has died looks the same as
    // one that never had any, and finish() must tell the two apart.
    if (done) inflight_[entry].push_back(Waiter{owner, owner != nullptr, std::move(done)});
    if (!running) load(std::move(engine), wallet, chain, std::move(portfolio), std::move(portfolioClient));
}

void WarmTokens::load(std::shared_ptr<WalletEngine> engine, const std::string& wallet, const Json& chain,
                      std::optional<JsonArray> portfolio, std::shared_ptr<PortfolioClient> portfolioClient)
{
    const std::string chainId = WalletEngine::chainIdText(chain.find("chainId"));
    // Creates the entry even when nobody waits, as in a prefetch; its presence is what isLoading()
    // and warm() test.
    inflight_[key(wallet, chainId)];
    const uint64_t generation = forgotten_[TextCase::lower(wallet)];
    CancelToken token = stop_.child();
    auto work = [engine, wallet, chain, chainId, portfolio, portfolioClient, token]() -> JsonArray {
        CancelScope scope(token);
        try {
            if (!engine) return {};
            // Another network than the engine's is loaded on a copy that stores nothing.
            auto worker = engine->chainId() == chainId ? engine : engine->cloneOn(chain);
            JsonArray own, held;
            // A prefetch brings its portfolio rows along, so only the engine is read. Otherwise
            // both sources are read in parallel, and the results come back in the order of the
            // tasks: engine first, portfolio second.
            if (portfolio) {
                own = worker->listToken();
                held = *portfolio;
            } else {
                auto both = TaskKit::runParallel<JsonArray>({
                    [&] { return worker->listToken(); },
                    [&] { return portfolioRows(portfolioClient.get(), wallet, false); },
                });
                own = std::move(both[0]);
                held = std::move(both[1]);
            }
            const std::string symbol = RecordText::text(chain, "symbol");
            // The engine may have read the price table before the portfolio's read filled it.
            if (portfolioClient) own = WalletTokens::priced(std::move(own), portfolioClient->prices());
            // Works from the inside out: the engine's rows are cut down to this network, combined
            // with the held rows, and then given the coin names of the engine's networks.
            return WalletTokens::withNetworkCoinNames(
                WalletTokens::transferable(WalletTokens::onNetwork(std::move(own), symbol), held, symbol), worker->chains());
        } catch (const std::exception&) {
            // The sources answer with what they have; an engine that could not be made has nothing.
            return {};
        }
    };
    KeyedTask::once(
        this, std::move(work),
        [this, wallet, chainId, token, generation](JsonArray tokens) {
            if (!token.isCancelled()) finish(wallet, chainId, std::move(tokens), generation);
        },
        pool_);
}

void WarmTokens::finish(const std::string& wallet, const std::string& chainId, JsonArray tokens, uint64_t generation)
{
    // Read before the wallet's lists were dropped: its callers get it, the table does not keep it.
    if (forgotten_[TextCase::lower(wallet)] == generation) seed(wallet, chainId, tokens);
    auto entry = inflight_.find(key(wallet, chainId));
    if (entry == inflight_.end()) return;
    // The waiters are moved out and the entry erased before any of them is called. A receiver may
    // call warm() for the same list again, which then finds the cache or starts a new load and
    // does not change the list being walked.
    std::vector<Waiter> waiters = std::move(entry->second);
    inflight_.erase(entry);
    for (const Waiter& waiter : waiters)
        if (!waiter.guarded || waiter.owner) waiter.done(tokens);
}

void WarmTokens::prefetchAll(std::shared_ptr<WalletEngine> engine, const std::string& wallet,
                             std::shared_ptr<PortfolioClient> portfolioClient)
{
    if (wallet.empty() || !engine || engine->chains().empty()) return;
    // Begins with the same "wallet:" prefix as the cache keys, which lets forget() clear these
    // records in the same way.
    const std::string seenKey = TextCase::lower(wallet) + ":" + engine->networkType();
    const auto now = clock_.monotonic();
    if (auto seen = prefetchSeen_.find(seenKey); seen != prefetchSeen_.end() && now - seen->second < prefetchGuard) return;
    // The guard counts from the start of a prefetch, not its end: after one at 100 s, a call at
    // 144 s does nothing and one at 145 s runs.
    prefetchSeen_[seenKey] = now;

    // The portfolio rows once for all networks, then the networks one spacing apart.
    const std::string lower = TextCase::lower(wallet);
    // One token per wallet, shared by prefetches for its different account types, so forget()
    // stops them together.
    auto running = prefetching_.find(lower);
    if (running == prefetching_.end()) running = prefetching_.emplace(lower, stop_.child()).first;
    CancelToken token = running->second;
    auto client = portfolioClient;
    KeyedTask::once(
        this,
        [client, wallet, token]() -> JsonArray {
            CancelScope scope(token);
            try {
                return portfolioRows(client.get(), wallet, false);
            } catch (const std::exception&) {
                // Without portfolio rows the networks are still warmed, from the engine's rows
                // alone.
                return {};
            }
        },
        [this, engine, wallet, portfolioClient, token](JsonArray rows) {
            if (!token.isCancelled()) prefetchNetworks(engine, wallet, std::move(rows), portfolioClient);
        },
        pool_);
}

void WarmTokens::prefetchNetworks(std::shared_ptr<WalletEngine> engine, const std::string& wallet, JsonArray portfolio,
                                  std::shared_ptr<PortfolioClient> portfolioClient)
{
    const JsonArray chains = engine->chains();
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const int id = ++lastTimer_;
        const Json chain = chains[i];
        // With a spacing of 180 ms the first three networks start after 0, 180 and 360 ms.
        auto timer = timers_.after(spacing * static_cast<int>(i), [this, id, engine, wallet, chain, portfolio,
                                                                   portfolioClient] {
            // The timer is moved into a local so that it outlives the erase below; otherwise it
            // would be destroyed while its own callback is running.
            auto handle = std::move(scheduled_[id].timer);
            scheduled_.erase(id);
            const std::string chainId = WalletEngine::chainIdText(chain.find("chainId"));
            // Seeded by the home just before (the active network), or being loaded for the picker.
            if (read(wallet, chainId) || isLoading(wallet, chainId)) return;
            load(engine, wallet, chain, portfolio, portfolioClient);
        });
        // Stored only after the timer was started, so the callback has to come later from the
        // event loop, even for the first network with its delay of zero.
        scheduled_[id] = Scheduled{TextCase::lower(wallet), std::move(timer)};
    }
}

} // namespace kovra

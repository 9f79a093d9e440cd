#pragma once
// The swap engine: one long-lived service that the swap screens call for everything about swapping.
// It builds and owns the engine's facets over one shared SwapContext: the catalogue (catalogue()),
// the quotes (quotes()), the balances (balances()), the execution (execution()), the history
// (history()) and the Ulvar gas top-up (gasTopup()). Each facet keeps its own caches under its own
// lock and reaches the others only through their public calls; the service itself keeps no state.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Base/Clock.hpp"
#include "Swap/SwapBalances.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapEndpoints.hpp"
#include "Swap/SwapExecution.hpp"
#include "Swap/SwapHistory.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/UlvarGasTopup.hpp"

namespace kovra {

class SwapBackendClient;
class UlvarBackendAuth;
class URLSession;
class WalletStorage;

class SwapService {
public:
    // The bundle setting naming the maker's API origin.
    static constexpr std::string_view makerOriginSetting = "makerApiOrigin";

    SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    // As the application builds it; without storage nothing of the engine is persisted.
    SwapService(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    virtual ~SwapService();
    SwapService(const SwapService&) = delete;
    SwapService& operator=(const SwapService&) = delete;

    // What the facets share: the services' clients, the storage, the clock and the wait.
    SwapContext& context() noexcept { return *context_; }
    // Ulvar gas top-up before and after swaps that touch the Ulvar chain.
    UlvarGasTopup& gasTopup() noexcept { return *gasTopup_; }
    // The swap records among the wallet's transactions, and the history screen's pages.
    SwapHistory& history() noexcept { return *history_; }
    // The networks, chains and tokens the form offers, the route kinds and the chain look-ups.
    SwapCatalogue& catalogue() noexcept { return *catalogue_; }
    const SwapCatalogue& catalogue() const noexcept { return *catalogue_; }
    // The swap form's quotes, and the Pyrin exchange's contracts and checked Ulvar-chain client.
    SwapQuotes& quotes() noexcept { return *quotes_; }
    // The signing account of a chain, the wallet's balances and the USD prices the form shows.
    SwapBalances& balances() noexcept { return *balances_; }
    const SwapBalances& balances() const noexcept { return *balances_; }
    // Running a confirmed swap and reviewing what it will sign, and the look-ups that follow it.
    SwapExecution& execution() noexcept { return *execution_; }

    // The sign-in to the maker's backend, shared with the Tesmo client.
    const std::shared_ptr<UlvarBackendAuth>& auth() const noexcept;
    // The maker's swap backend.
    const std::shared_ptr<SwapBackendClient>& backend() const noexcept;
    const std::shared_ptr<WalletStorage>& storage() const noexcept;
    const SwapEndpoints& endpoints() const noexcept;

    // The engine's wait between polls and retries (SwapContext::delay).
    using Delay = std::function<void(double seconds)>;
    void delay(double seconds) const;
    void setDelay(Delay delay);

private:
    // What the history asks of the catalogue and the execution.
    SwapHistory::Lookups historyLookups();

    // In the order they are built; the execution goes first, so that its report queue's jobs end
    // while everything they use still stands.
    std::unique_ptr<SwapContext> context_;
    std::unique_ptr<UlvarGasTopup> gasTopup_;
    std::unique_ptr<SwapCatalogue> catalogue_;
    std::unique_ptr<SwapQuotes> quotes_;
    std::unique_ptr<SwapBalances> balances_;
    std::unique_ptr<SwapHistory> history_;
    std::unique_ptr<SwapExecution> execution_;
};

} // namespace kovra

#pragma once
// What a wallet holds on the EVM chains the portfolio list does not cover: the swap backend names
// each chain's tokens, the chain's own node gives the balances (10 s per read), stablecoins count
// as 1 USD and the rest is priced by the public price API. One result is kept for five minutes,
// for one wallet at a time. Reads fan out with a bound on how many run at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Base/CancelToken.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Network/TaskKit.hpp"
#include "Network/URLSession.hpp"
#include "Swap/SwapService.hpp"

namespace kovra {

class WalletStorage;

struct ExtraChainLimits {
    std::chrono::nanoseconds read = std::chrono::seconds(10); // one balance read
    std::size_t chains = 4;                                   // chains read at once
    std::size_t reads = 8;                                    // token balances of one chain at once
};

class ExtraChainBalances {
public:
    using Limits = ExtraChainLimits;

    static constexpr std::chrono::seconds cacheLifetime{300};
    // The bundle setting naming the public price API's base address.
    static constexpr std::string_view coingeckoSetting = "coingeckoBase";

    // Network chain id → the swap service's id of the chain; only these chains are read.
    static const std::map<int64_t, int64_t>& swapIds();
    // Whether tokens() reads the network record: its chain id is in swapIds().
    static bool covers(const Json& network);
    static const std::set<std::string, std::less<>>& stablecoins();
    // Upper-case symbol → the price API's coin id.
    static const std::map<std::string, std::string, std::less<>>& coingeckoIds();

    // Without storage the built-in EVM networks are read; with it, those with the user's custom
    // networks and RPC overrides.
    ExtraChainBalances(std::shared_ptr<SwapService> swap, std::shared_ptr<const WalletStorage> storage,
                       std::shared_ptr<URLSession> session, std::string coingecko, const Clock& clock,
                       Limits limits = {});
    // With the network list given by a function (the list is asked for at each read).
    ExtraChainBalances(std::shared_ptr<SwapService> swap, std::function<JsonArray()> networks,
                       std::shared_ptr<URLSession> session, std::string coingecko, const Clock& clock,
                       Limits limits = {});

    // Token dictionaries (the token-row keys and "networkSymbol") with a positive balance, priced.
    // Never fails.
    JsonArray tokens(std::string_view wallet, bool refresh);
    void clearCache();

    // One network's holdings with "usdRate" 0: the native coin first, then the backend's tokens.
    JsonArray chainTokens(const Json& network, std::string_view wallet);
    // Upper-case symbol → USD price of those that could be priced. Never fails.
    std::map<std::string, double> prices(const std::vector<std::string>& symbols);

    // The work's value, or none when it fails or does not finish within the limit. The limit is
    // measured on the clock (a manual clock in tests decides when it runs out); the work is
    // cancelled and awaited when it does.
    template <typename F>
    static auto timeout(const Clock& clock, std::chrono::nanoseconds limit, F&& work) -> std::optional<decltype(work())>
    {
        using Result = decltype(work());
        CancelToken task = CancelToken::current().child();
        std::packaged_task<Result()> packaged([&] {
            CancelScope scope(task);
            return work();
        });
        auto future = packaged.get_future();
        const auto deadline = clock.monotonic() + limit;
        std::thread thread(std::move(packaged));
        bool inTime = true;
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            if (clock.monotonic() >= deadline) {
                inTime = false;
                task.cancel();
                break;
            }
        }
        thread.join();
        try {
            Result result = future.get();
            if (inTime) return result;
        } catch (...) {
        }
        return std::nullopt;
    }

private:
    struct Cached {
        std::string wallet; // lower case
        JsonArray tokens;
        Clock::WallTime expires;
    };

    std::shared_ptr<SwapService> swap_;
    std::function<JsonArray()> networks_;
    std::shared_ptr<URLSession> session_;
    std::string coingecko_;
    const Clock& clock_;
    Limits limits_;
    std::mutex lock_;
    std::optional<Cached> cache_;
};

} // namespace kovra

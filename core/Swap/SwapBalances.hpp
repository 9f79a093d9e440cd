#pragma once
// The swap engine's balances: the account that signs swaps from a chain, the RPC addresses a
// network's balance is read from, the wallet's balance of a token and the USD price of a symbol.
// The prices are kept for a minute under the balances' own lock, held only around a cache read or
// write, never across a request. Calls block; callers run them on workers.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Accounts/AccountInfo.hpp"
#include "Base/Clock.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

class SwapContext;

class SwapBalances {
public:
    explicit SwapBalances(SwapContext& context);
    SwapBalances(const SwapBalances&) = delete;
    SwapBalances& operator=(const SwapBalances&) = delete;

    // The account that signs swaps from a chain: on the Ulvar chain the active account when it is
    // an Ulvar one (or an EVM one while there is no Ulvar account), else the first Ulvar account,
    // else the first EVM one, never a Solana account; on any
    // other chain the active EVM account, else the first EVM one. None without stored accounts.
    // The account comes without its key: the run names it by its address and signs through a signer.
    std::optional<AccountInfo> swapAccount(int64_t chainId) const;
    // The RPC addresses to try for a network, in order, without repeats: the user's override (a web
    // address only), the network's own, then the fallbacks of the endpoint table.
    std::vector<std::string> rpcCandidates(const SwapNetwork& network) const;
    // The wallet's balance of the token in whole units ("1.5", "0.0"), from the first candidate
    // that answers; none when none does, which is not a balance of zero. "0" for no wallet.
    std::optional<std::string> balance(const SwapNetwork& network, std::string_view wallet, const SwapToken& token) const;
    // The USD price of one unit of a token by its symbol; 0 when not available. USDT and USDC are
    // 1 without asking; a price (zero too) is kept for a minute, a failure not at all.
    double usdPrice(std::string_view symbol);
    static constexpr std::chrono::seconds priceLifetime{60};
    // The bundle setting naming the price API's id of the Ulvar coin.
    static constexpr std::string_view ulvarPriceIdSetting = "ulvarPriceId";
    // Upper-case symbol → the price API's coin id.
    static const std::map<std::string, std::string>& coingeckoIds();

private:
    SwapContext& context_;
    std::mutex lock_;
    std::map<std::string, std::pair<double, Clock::WallTime>> priceCache_;
};

} // namespace kovra

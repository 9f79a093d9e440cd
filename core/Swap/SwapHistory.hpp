#pragma once
// The swap engine's history: the swap records among the wallet's transactions (TransactionStore),
// settling the pending ones, and their merge with the maker backend's history for the history
// screen. It keeps no cache: the store is the one copy; a walk through the history's pages keeps
// the remote pages it has read. Calls block; callers run them on workers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Swap/SwapHistoryPages.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

class EVMClient;
class SwapContext;

class SwapHistory {
public:
    // What the history asks of the other facets: the chain names of the catalogue, and the
    // look-ups of the execution (a checked client of a swap's source chain, deBridge's order of a
    // transaction and its status, a WUlvar swap's status; none on any failure).
    struct Lookups {
        std::function<std::string(int64_t chainId)> chainName;
        std::function<std::shared_ptr<EVMClient>(int64_t chainId)> sourceClient;
        std::function<std::optional<std::string>(std::string_view hash)> orderIdFromTx;
        std::function<std::optional<Json>(std::string_view orderId)> orderStatus;
        std::function<std::optional<Json>(const std::optional<std::string>& quoteId,
                                          const std::optional<std::string>& orderId)>
            wulvarStatus;
    };
    SwapHistory(SwapContext& context, Lookups lookups);

    // At most the newest swapRecordLimit swap records are kept; other records are never dropped or moved.
    static constexpr std::size_t swapRecordLimit = 40;
    struct SubmittedSwap {
        std::string hash;
        SwapType swapType = SwapType::unsupported;
        std::string fromSymbol;
        std::string fromAmount; // decimal text, as shown
        int64_t fromChainId = 0;
        std::string toSymbol;
        std::string toAmount;
        int64_t toChainId = 0;
        std::string wallet;
        std::optional<std::string> orderId;
        std::optional<std::string> quoteId = std::nullopt; // a WUlvar swap's, for looking it up later
        bool pending = false; // broadcast without a receipt seen: it settles later whatever the route
        std::string coinSymbol = std::string(); // the source chain's coin, in which its fee is paid
        std::optional<std::string> revertedFee = std::nullopt; // mined and reverted: the gas it paid, in wei
    };
    // Records a submitted swap: "pending" for cross-chain and WUlvar swaps, which settle later, and
    // for a swap broadcast without a receipt seen, else "confirmed". False when it could not be
    // recorded (no storage, a history that cannot be read, a failed write); the swap itself stands
    // either way.
    bool saveSwapTransaction(const SubmittedSwap& swap);
    // Looks up every swap record still "pending" (one round): a same-chain or Pyrin swap by its
    // receipt, a cross-chain order and a WUlvar swap by their status (a cross-chain swap without an
    // order id by the order its transaction created), and a swap whose transaction reverted by its
    // receipt, with the gas it paid. Stores what was decided on records still pending; a record
    // whose look-up failed or decided nothing stays pending for the next round. Blocks.
    struct SettleRound {
        std::size_t settled = 0;
        std::size_t pending = 0;
        std::size_t unanswered = 0;
    };
    SettleRound settlePendingSwaps();
    // Marks the first swap record with that order id (else with that hash) "confirmed" or
    // "failed". False when no record matches or the history cannot be changed.
    bool confirmSwapTransaction(std::string_view orderIdOrHash);
    bool failSwapTransaction(std::string_view orderIdOrHash);
    // The wallet's own swap records, newest first, in the shape of the backend's history items.
    JsonArray localHistory(std::string_view address) const;
    using HistoryPage = SwapHistoryPages::Page;
    // A walk through the history of `address`, `limit` records a step: the merged history that the
    // screen pages through, one remote page a step. Reads the local records now.
    std::shared_ptr<SwapHistoryPages> pages(std::string_view address, int64_t limit) const;
    // Page `page` (from 1) of the merged history, as step `page` of a fresh walk (so it reads
    // remote pages 1 … page): for a single look. Never throws: a failed remote page leaves the
    // local records.
    HistoryPage load(std::string_view address, int64_t page, int64_t limit) const;
    // The address whose swaps the history page lists: the active EVM account, else the first EVM
    // account; "" without storage, stored accounts or an EVM account.
    std::string historyAddress() const;
    // Seconds since 1970 of an ISO 8601 text with or without a fraction; NaN for anything else.
    static double date(const Json* value);

private:
    // What one look-up of a pending swap record learnt: "txStatus" once decided, and the fee, the
    // order id or the delivery hash it found. Throws when nothing could be asked.
    Json lookUpSwap(const Json& record);
    bool setSwapStatus(std::string_view orderIdOrHash, std::string_view status);

    SwapContext& context_;
    Lookups lookups_;
};

} // namespace kovra

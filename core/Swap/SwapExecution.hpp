#pragma once
// The swap engine's execution: one confirmed swap carried out by its route, the review of what it
// will sign, the chain steps the routes share, the reports to the maker's backend and the status
// look-ups that follow a swap. Every signature goes through the signer the swap names, one at a
// time, and stays within what the user confirmed. Its one-per-wallet rule, the gas hooks and the
// report queue sit under its own lock, held only around a read or write of them, never across a
// request. Calls block; callers run them on workers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/EVMClient.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/DebridgeCall.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapQuote.hpp"
#include "Swap/SwapRecords.hpp"
#include "Swap/SwapReview.hpp"

namespace kovra {

class AccountSigner;
class SwapCatalogue;
class SwapContext;
class SwapQuotes;
class UlvarGasTopup;

class SwapExecution {
public:
    // The route kinds and network symbols come from the catalogue, the Pyrin exchange's contracts,
    // pool quote and checked Ulvar-chain client from the quotes; the gas top-up serves the default
    // Ulvar gas hooks.
    SwapExecution(SwapContext& context, const SwapCatalogue& catalogue, SwapQuotes& quotes, UlvarGasTopup& gasTopup);
    ~SwapExecution();
    SwapExecution(const SwapExecution&) = delete;
    SwapExecution& operator=(const SwapExecution&) = delete;

    // One confirmed swap as the screens hand it over. The signing account is named by its address;
    // the signer lends its key to each of the run's signatures in turn, one at a time, and refuses
    // (the session while it is locked) with its own sentence, which then ends the run.
    struct Params {
        int64_t fromChainId = 0;
        int64_t toChainId = 0;
        SwapToken from;
        SwapToken to;
        std::string fromAmount; // whole source units as typed ("1.5")
        std::string wallet;     // signer, recipient and order authority on both chains
        std::shared_ptr<const AccountSigner> signer; // none for a review, which signs nothing
        double slippage = 1.0; // percent
        std::optional<std::string> rpc; // the source chain's RPC address; the endpoint table's when absent
        // The quote's figures, used only for the maker's swap log; where an answer gives one too,
        // these win.
        std::optional<std::string> estimatedOutputWei;
        std::optional<double> estimatedOutputUsd;
        std::optional<double> protocolFeeUsd;
        std::optional<double> gasEstimateUsd;
        std::optional<WUlvarQuote> wulvarQuote; // required on the WUlvar route
        // What the confirmed quote showed the wallet paying (SwapQuote::payAmountWei and
        // nativeValueWei, in smallest units): nothing signed on a deBridge route may exceed them,
        // and such a route refuses to sign without the first.
        std::optional<std::string> payAmountWei;
        std::optional<std::string> nativeValueWei; // native coin asked beside the amount; none is 0
        // What the user saw before confirming (review()): when given, a target, payee or spender
        // other than the reviewed one, or an approval or value above it, refuses the swap unsigned.
        std::optional<SwapReview> reviewed;
        // The user confirmed, beside the review that said so, a swap whose call Kovra could not
        // read (SwapReview::callUnread): only then is such a call signed.
        bool unreadCallAccepted = false;

        Params(int64_t sourceChain, int64_t destinationChain, SwapToken sold, SwapToken bought, std::string amount,
               std::string account, std::shared_ptr<const AccountSigner> signer);
    };

    struct Result {
        std::string hash; // the swap transaction's
        SwapType swapType = SwapType::unsupported;
        std::optional<std::string> orderId;
        std::optional<std::string> quoteId;
        // The swap was broadcast but its receipt could not be had in time (or the node failed while
        // it was awaited): money may have moved, so this is no failure; the screens record and
        // track the hash.
        bool pending = false;
        // A sentence for the user beside a swap that stands: the payout service has not confirmed a
        // transfer it was told of. Never a failure and never a reason to send again.
        std::optional<std::string> notice;

        // "hash", "swapType", then "orderId" and "quoteId" when present, "pending" (true) only
        // for a pending swap, and "notice" when present.
        Json json() const;
        bool operator==(const Result&) const = default;
    };

    // Carries out one confirmed swap. The time limit (timeout()) covers the steps before the swap
    // transaction is broadcast: when it runs out first they are cancelled and nothing more is
    // signed; once the swap is broadcast its hash is always answered. One execution per wallet at a
    // time: a second call for a wallet that is swapping fails at once. Errors are SwapError or the
    // errors of the services the run calls; a chain client's "insufficient funds" becomes one plain
    // sentence.
    Result execute(const Params& params);
    // What execute() would sign for these parameters, asked of the same services without signing
    // anything: the deBridge answer, the deposit address, the router, the allowance and the node's
    // fee estimate, each checked as the run checks it. Throws what the run would throw before its
    // first signature.
    SwapReview review(const Params& params);
    // The time limit of one execution, in seconds; a change serves the next execution.
    static constexpr double defaultTimeout = 60;
    double timeout() const noexcept { return timeout_.load(); }
    void setTimeout(double seconds) noexcept { timeout_.store(seconds); }
    static std::string timeoutMessage(double seconds);
    static constexpr std::string_view lowBalance = "Insufficient native token balance for gas fees";
    static constexpr std::string_view alreadySwapping = "A swap from this wallet is already in progress.";
    static constexpr std::string_view quoteAmountsMissing =
        "The confirmed quote's amounts are missing — please get a new quote.";
    static constexpr std::string_view badSlippage = "Slippage must be between 0 and 100%.";
    static constexpr std::string_view wulvarQuoteMissing = "WUlvar quote data is required for this swap";
    static constexpr std::string_view depositRefused =
        "The payout service named a deposit address this wallet does not send to; nothing was signed.";
    static constexpr std::string_view requestRefused =
        "The payout service did not accept the swap request; nothing was signed.";
    static constexpr std::string_view payoutUnconfirmed =
        "Your transfer was sent, but the payout service has not confirmed it yet. It is on the chain: "
        "do not send it again; the swap's status will show the payout.";

    // The hooks around an execution that pays on or reaches the Ulvar chain: the gas check before
    // (sources on the Ulvar chain; ensureUlvarGasBeforeSwap, outside the time limit) and the top-up
    // request after a success (requestUlvarGasTopupIfNeeded on the report queue, which holds the
    // signer, never a key: a lock before its sign-in leaves it without one).
    using UlvarGasHook = std::function<void(const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer)>;
    void setUlvarGasHooks(UlvarGasHook before, UlvarGasHook after);

    // The bundle settings of deBridge execution: the contracts its answers may name per chain
    // ({"1": ["0x…"]}), and the EVM chain id behind each of deBridge's own ids ({"100000019": 25}).
    static constexpr std::string_view debridgeContractsSetting = "debridgeContracts";
    static constexpr std::string_view debridgeChainIdsSetting = "debridgeEvmChainIds";
    // The EVM chain id that a node serving the chain reports: deBridge's own ids mapped, others as they are.
    static int64_t evmChainId(int64_t chainId);
    // Whether deBridge's answer may name this contract on the chain (an unknown chain allows none).
    static bool allowedDebridgeContract(int64_t chainId, std::string_view address);
    // SwapError naming the chain when it may not: nothing is signed for such a contract.
    static void requireAllowedDebridgeContract(int64_t chainId, const std::string& address);
    // The largest gas-limit hint taken from deBridge; above it the node's estimate is used.
    static constexpr uint64_t maxGasHint = 15'000'000;

    // The Pyrin route's figures. Slippage is a percentage from 0 to 100 (SwapError badSlippage
    // otherwise); its basis points are the whole part of slippage × 100, and the minimum output is
    // the expected output less them, rounded down.
    static int64_t slippageBps(double slippage);
    static UIntBytes minimumOutput(const UIntBytes& expected, double slippage);
    // The router's exactInputSingle call data: the selector and eight words, 260 bytes; SwapError
    // "bad uint <text>" for a number that makes no 32-byte word.
    static Bytes exactInputSingleData(std::string_view tokenIn, std::string_view tokenOut, std::string_view recipient,
                                      std::string_view deadline, std::string_view amountIn, std::string_view minimum);
    // The latest block's timestamp (the engine clock's seconds when the block gives none) plus
    // the deadline buffer, as decimal text. The node's error when the call fails.
    std::string pyrinDeadline(EVMClient& client);

    // WUlvar execution. The deposit addresses the wallet may send to are the bundle's list ("the
    // custody wallet and the deposit signer"); an address off it, empty or malformed is refused.
    static constexpr std::string_view wulvarDepositsSetting = "wulvarDepositAddresses";
    static bool allowedWUlvarDeposit(std::string_view address);
    // The swap request of a transfer route (9 keys; "txQuote" null for an empty quote id).
    static Json swapRequestRecord(const Params& params, const WUlvarQuote& quote, std::string_view srcNetwork,
                                  std::string_view destNetwork);
    // The deBridge route's transaction record for the backend (22 keys).
    Json wulvarDebridgeRecord(const Params& params, const WUlvarQuote& quote, std::string_view orderId,
                              std::string_view hash, std::string_view amountWei) const;
    // How often the backend is told of a transfer before the swap answers with its notice.
    static constexpr int initiateAttempts = 3;
    static constexpr double initiateRetryDelay = 2;
    // The backend's status of a WUlvar swap: its data object on success, else none. Never throws.
    std::optional<Json> wulvarStatus(const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId);

    // The endpoint table's RPC address of the chain; SwapError "Swapping from this network isn't
    // supported yet (no RPC for chain N)." when it has none or an empty one.
    std::string rpcFor(int64_t chainId) const;
    // A client of the node at `rpc`, once the node said it serves `chainId` (deBridge's ids mapped);
    // SwapError "invalid RPC URL" for a text that is no web address, and a refusal naming both
    // chains for a node of another chain: nothing is signed for a chain the user did not choose.
    std::shared_ptr<EVMClient> connect(const std::string& rpc, int64_t chainId);
    // -1, 0 or 1 as a is below, equal to or above b.
    static int compare(const UIntBytes& a, const UIntBytes& b);
    // The whole part of a × m ÷ d, exactly (d > 0).
    static UIntBytes multiply(const UIntBytes& a, uint64_t m, uint64_t d);
    // ERC-20 allowance(owner, spender) and approve(spender, amount) call data; SwapError "bad uint
    // <text>" for an amount that is no unsigned integer of at most 32 bytes.
    static Bytes allowanceData(std::string_view owner, std::string_view spender);
    static Bytes approveData(std::string_view spender, std::string_view amount);
    // Call data text as bytes: the first two characters dropped, the rest hex; empty when it is not.
    static Bytes debridgeCallData(std::string_view text);
    // What the swap lets a deBridge call do: deliver `token` to `receiver` on `destination`, the
    // signer keeping refunds and the order's control, selling the source token only.
    static DebridgeCall::Expected expectedCall(const Params& params, const std::string& receiver, int64_t destination,
                                               const std::string& token);
    // Reads a deBridge answer's call and checks it against the swap, selling at most `giveBound`:
    // where it delivers, or none when Kovra cannot read the call. SwapError for a malformed call or
    // one that does other than the swap.
    static std::optional<DebridgeCall::Delivery> readCall(BytesView data, DebridgeCall::Expected expected,
                                                          const BigUInt& giveBound);
    // The run's reading against the review: a read call must deliver where, on the chain and at
    // least what the review showed; an unread one is signed only when the review said so and the
    // user accepted it (unreadCallAccepted). SwapError callChanged or unreadCall otherwise.
    static void requireCallAsReviewed(const std::optional<DebridgeCall::Delivery>& delivery, const Params& params);
    // The reviewed fee of the approval or of the swap transaction as a ceiling: the transaction's
    // own fee where the review estimated it, and the price per gas it was estimated at. None
    // without a review.
    static EVMClient::FeeCeiling feeCeiling(const Params& params, bool approval);
    static constexpr std::string_view feeRose =
        "The network fee has risen above the one you reviewed, so nothing was signed. Review the swap again to see the "
        "new fee.";
    static constexpr std::string_view callChanged =
        "deBridge's transaction no longer delivers what you reviewed; nothing was signed. Review the swap again.";
    // Twice a deBridge gas-limit hint that is an unsigned decimal up to maxGasHint; none otherwise.
    static std::optional<UIntBytes> gasLimitFromHint(const Json* hint);
    static constexpr double receiptTimeout = 120;
    static constexpr double receiptInterval = 2;

    // deBridge's first order id for a transaction; none on any failure. Never throws.
    std::optional<std::string> orderIdFromTx(std::string_view hash);
    // deBridge's status answer of an order; none on any failure. Never throws.
    std::optional<Json> orderStatus(std::string_view orderId);
    // The maker's swap-initiate record (17 keys, three more only when present).
    static Json initiateRecord(const Params& params, std::string_view srcNetworkSymbol, std::string_view dstNetworkSymbol,
                               std::string_view orderId, std::string_view hash, std::string_view amountWei,
                               std::string_view estimated, std::optional<double> protocolFee, std::optional<double> gas,
                               int wulvar);
    // Queue the records for the maker's backend and return at once. The posts run in order on
    // the execution's report queue, which never fails a swap and ends with the execution or when
    // the application quits; no job holds a key.
    void logInitiate(const Params& params, std::string_view orderId, std::string_view hash, std::string_view amountWei,
                     std::string_view estimated, std::optional<double> protocolFee, std::optional<double> gas, int wulvar);
    // The swap-complete record of a swap that is complete once mined, 5 s later (on the engine's wait).
    void logCompleteLater(std::string_view hash);

    // The deBridge requests of a run: the same-chain transaction, and an order to `recipient` (the
    // wallet, or the deposit address of a WUlvar swap) of `tokenOut` on `dstChainId`.
    static HTTPQuery sameChainQuery(const Params& params, const std::string& amountWei);
    static HTTPQuery orderQuery(const Params& params, const std::string& amountWei, const std::string& dstChainId,
                                const std::string& tokenOut, const std::string& recipient);

private:
    class Deadline;
    class LogQueue;
    Result run(const Params& params, Deadline& deadline);
    Result runSameChain(const Params& params, Deadline& deadline, const std::string& rpc, const std::string& amountWei);
    Result runCrossChain(const Params& params, Deadline& deadline, const std::string& rpc, const std::string& amountWei);
    Result runPyrin(const Params& params, Deadline& deadline, const std::string& amountWei);
    Result executeWUlvar(const Params& params, const WUlvarQuote& quote, Deadline& deadline, const std::string& rpc,
                         const std::string& amountWei);
    Result wulvarTransfer(const Params& params, const WUlvarQuote& quote, Deadline& deadline, const std::string& rpc,
                          const std::string& amountWei, const std::optional<SecretString>& token);
    // A deBridge order of the query, checked against the allow-list and the quote, sent and
    // waited for; the order answer and the order id come back beside the result.
    struct SentOrder {
        Result result;
        Json order;
    };
    SentOrder sendDebridgeOrder(const Params& params, Deadline& deadline, const std::string& rpc,
                                const std::string& amountWei, const HTTPQuery& query,
                                const DebridgeCall::Expected& expected, SwapType type);
    // The backend's bearer token for the run's wallet, its sign-in signed by the run's signer; none
    // on any failure.
    std::optional<SecretString> signIn(const Params& params);
    // One transaction of the run from its wallet, the key lent for its signature alone: the
    // signer's refusal (a locked session) passes unchanged, and a fee above the ceiling is
    // SwapError feeRose. The transaction's hash.
    std::string sendSigned(EVMClient& client, const Params& params, const std::string& to, BytesView data,
                           const UIntBytes& value, std::optional<UIntBytes> gasLimit, const EVMClient::FeeCeiling& ceiling);
    // The custody wallet, or the backend's deposit address when asked and named; SwapError
    // depositRefused unless the bundle's list names it.
    std::string wulvarDeposit(bool askBackend);
    // Approves exactly `needed` of the token sold unless the allowance covers it, within the
    // reviewed approval's fee.
    void ensureAllowance(EVMClient& client, const Params& params, const std::string& spender,
                         const std::string& needed);
    // Sends the swap transaction once the deadline lets it pass, within the reviewed swap's fee,
    // and waits for its receipt.
    Result sendSwap(EVMClient& client, const Params& params, Deadline& deadline, const std::string& to,
                    BytesView data, const UIntBytes& value, std::optional<UIntBytes> gasLimit, SwapType type);
    void enqueueLog(std::function<void()> job);

    SwapContext& context_;
    const SwapCatalogue& catalogue_;
    SwapQuotes& quotes_;
    mutable std::mutex lock_;
    UlvarGasHook gasBefore_, gasAfter_;
    std::set<std::string> swapping_; // wallets (lower case) with an execution under way
    std::unique_ptr<LogQueue> logs_;
    std::atomic<double> timeout_{defaultTimeout};
};

} // namespace kovra

#pragma once
// The deposit run: the one entry the new-position page calls per press of its deposit button. It
// checks the input, makes the in-app signer for the asset's chain, asks the user (a resume of an
// earlier run's pending-swap marker as a resume) and hands over to the route's flow; it always
// ends done, failed with a sentence, cancelled or pending, and never throws. A route without a
// flow fails before anything is signed.
//
// A run blocks on a worker. `confirm` and `review` are answered on the main thread by the caller
// (never called from it); `progress` is the caller's to queue to the main thread. Only one run per wallet at a
// time: a second one ends failed at once.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Network/URLSession.hpp"
#include "Signing/AccountSigner.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDepositReview.hpp"
#include "Vantri/VantriDepositTargets.hpp"
#include "Vantri/VantriLocalWallet.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionRoute.hpp"
#include "Vantri/VantriNewPositionRules.hpp"
#include "Vantri/VantriSwapMarker.hpp"

namespace kovra::VantriNewPosition {

// The last collateral quote the page holds for the asset.
struct CollateralQuote {
    JsonObject data; // "amount" (tokens) and "amount_raw" (units) are read
    bool byToken = false;
    double forTokens = 0;
    double forUsd = 0;
};

struct DepositInput {
    Asset asset;
    double total = 0; // dollars
    Allocations allocations;
    double minDeposit = 0; // applies only when positive and finite
    double maxDeposit = 0; // the same
    bool briselDebridgeBefore = false;
    JsonArray intakeChains; // their "chain_id" and "rpc_url" extend the signer's table (rpcMap)
    double unitPrice = 0;
    std::optional<std::string> exactTokens;
    std::optional<CollateralQuote> collateralQuote;
};

struct Progress {
    std::string step; // "quote", "approve", "sign", "broadcast", "record", or empty
    std::string sub;
    std::string tx; // the latest transaction's hash
    bool operator==(const Progress&) const = default;
};

struct Outcome {
    // pending: a transaction the node accepted has not confirmed yet; it is never a failure.
    enum class Kind { done, failed, cancelled, pending };
    Kind kind = Kind::failed;
    std::string message; // done's message, failed's or pending's sentence
    double delay = 0;    // done only: seconds before the page moves on
    std::string tx;      // pending only: the hash still waited for
    // failed only: nothing was signed because the portal session now chooses another wallet than
    // the one the page was loaded for; the page loads that wallet's figures again.
    bool walletChanged = false;
    static Outcome done(std::string message, double delay) { return {Kind::done, std::move(message), delay, {}}; }
    static Outcome failed(std::string sentence) { return {Kind::failed, std::move(sentence), 0, {}}; }
    static Outcome cancelled() { return {Kind::cancelled, {}, 0, {}}; }
    static Outcome anotherWallet(std::string sentence) { return {Kind::failed, std::move(sentence), 0, {}, true}; }
    // A transaction on the way to the deposit (an approval, a swap, an allocation the resume
    // follows up): reopening the deposit once it confirms goes on from it.
    static Outcome pending(const std::string& hash);
    // The deposit itself: it needs nothing more, and a new deposit would be a second one.
    static Outcome depositPending(const std::string& hash);
    bool operator==(const Outcome&) const = default;
};

// Where the two deposit markers live (the application's settings store; memory in tests).
// setString and remove throw when the change was not kept (a full disk); string throws when what
// is stored cannot be read, which is never taken for nothing stored.
class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, const std::string& text) = 0;
    virtual void remove(std::string_view key) = 0;
};

struct Environment {
    std::shared_ptr<VantriClient> client;
    std::optional<std::string> wallet; // the account's address; none without an EVM account
    std::shared_ptr<const AccountSigner> signer;
    std::shared_ptr<Store> store;
    std::function<bool(const std::string& text)> confirm; // answered by the user; true goes ahead
    // Answers a review of transactions before they are signed; without one, confirm gets its text.
    std::function<bool(const DepositReview& review)> review;
    RpcTable rpcDefaults = defaultRpcs();
    std::shared_ptr<URLSession> session = URLSession::shared();
    const Clock* clock = &Clock::system();
    // Every pause of the flows; by default the clock's sleep, ended by the thread's cancellation.
    std::function<void(double seconds)> sleep;
    std::function<void(const Progress&)> progress;
    SendLimits limits = SendLimits::fromSettings();
    DepositContracts contracts = DepositContracts::fromSettings();
};

// The run's view of the store: every change that was not kept is noted, so the run stops sending
// and promises nothing that rests on it.
class WatchedStore final : public Store {
public:
    explicit WatchedStore(std::shared_ptr<Store> inner) : inner_(std::move(inner)) {}
    std::optional<std::string> string(std::string_view key) const override { return inner_->string(key); }
    void setString(std::string_view key, const std::string& text) override;
    void remove(std::string_view key) override;
    bool failed() const noexcept { return failed_; }

private:
    std::shared_ptr<Store> inner_;
    std::atomic<bool> failed_ = false;
};

// What a send is to the deposit: a step on the way to it, or the deposit itself.
enum class Sends { step, deposit };

// What a flow works with: the run's signer, owner, waits, progress and ending.
class Run {
    std::shared_ptr<WatchedStore> watched_;
    Environment watchedEnv_; // the caller's, over the watched store

public:
    Run(const DepositInput& given, const Environment& environment, LocalWallet& signer, std::vector<PlanItem> planned);

    const DepositInput& input;
    const Environment& env;
    LocalWallet& wallet;
    const std::string owner; // the signer's address
    const std::vector<PlanItem> plan;
    const Waits waits;

    // Replaces the given fields of the progress and publishes the whole record.
    void set(const std::optional<std::string>& step, const std::optional<std::string>& sub,
             const std::optional<std::string>& tx = std::nullopt);
    // Writes the completion marker and gives done.
    Outcome complete(const std::string& message, double delay);
    // Shows the user every transaction of the batch before its first signature (DepositReview:
    // amounts in the token's units, addresses with their roles, native value, network fee, a mark
    // on an amount that is not the confirmed one). A refusal ends the run: cancelled while nothing
    // was sent, else failed.
    void review(const std::vector<ReviewStep>& batch);
    // Sends through the signer and notes the hash as the latest transaction, also in the store as
    // the chain's pending one (with what it is to the deposit). Flows send only through here: a
    // transaction no review listed (recipient, data and value) is refused unsigned, one whose fee
    // the user has not seen, or has seen lower, is asked about first, and after a change to the
    // store that was not kept nothing more is signed.
    std::string send(const TxParams& transaction, Sends what = Sends::step);
    bool sentAny() const noexcept { return sent_; }
    const std::string& lastTx() const noexcept { return progress_.tx; }
    // A change to the store was not kept: what it recorded cannot be relied on.
    bool unsaved() const noexcept { return watched_->failed(); }
    bool isDeposit(const std::string& hash) const { return deposits_.contains(hash); }
    // The run has told the user how the transaction ended (its receipt said it reverted): the
    // next run need not wait for it nor report it again.
    void forgetSent(const std::string& hash);
    // An earlier run's deposit still recorded as pending on the signer's chain, before the user is
    // asked about a new one: the line that reports how it ended (mined, reverted, dropped), empty
    // when there is none; StillPending while the node still holds it.
    std::string earlierDeposit();
    // After a swap: a later failure tells the user the swapped token is safe in the wallet.
    void noteSwapped(const std::string& symbol) { swapped_ = symbol; }
    const std::optional<std::string>& swapped() const noexcept { return swapped_; }
    // A deposit of one allocation was sent: a later failure names it, so it is not sent again.
    void noteDeposited(const std::string& label) { deposited_.push_back(label); }
    // Its receipt said it reverted: it was not deposited after all, and a resume sends it again.
    void forgetDeposited(const std::string& label) { std::erase(deposited_, label); }
    const std::vector<std::string>& deposited() const noexcept { return deposited_; }

    // What the run goes on with from an earlier run's pending-swap marker; the user was asked
    // about this, not about the amount and plan given.
    std::optional<Resume> resume;

private:
    // Before the first review or send on the current chain: a hash an earlier run left pending is
    // waited for; mined or unknown to the node (dropped) clears it, still pending ends the run
    // (StillPending), so a retry never sends the same deposit twice.
    void settleEarlierSend();

    // The node's answer about a recorded hash; StillPending when the node cannot be asked.
    Json askNode(std::string_view method, const std::string& hash);

    Progress progress_;
    bool sent_ = false;
    std::set<std::string> deposits_; // hashes that are the deposit itself
    std::optional<std::string> swapped_;
    std::vector<std::string> deposited_;
    bool ask(const DepositReview& review) const;

    std::map<std::string, ReviewStep> reviewed_; // by review key
    std::map<std::string, BigUInt> acceptedFees_; // by review key: the most the user agreed to pay
    std::set<int64_t> settled_;
};

// A route's flow: gives the run's outcome, or throws.
using Flow = std::function<Outcome(Run& run)>;
// The flows by route, the route flows' to begin with (VantriDepositFlows); a route without one
// fails before anything is signed.
std::map<Route, Flow>& flows();

Outcome deposit(const DepositInput& input, const Environment& env);
// The first rule the input breaks, as a sentence.
std::optional<std::string> problem(const DepositInput& input);
std::string confirmMessage(const Asset& asset, double total, double tokenAmount, const std::string& strategyLabel);

// The hash a run sent last for the wallet on the chain, kept until it is mined or known dropped,
// and whether it was the deposit itself.
struct PendingTx {
    std::string hash;
    bool deposit = false;
};
std::optional<PendingTx> loadPendingRecord(const Store& store, const std::string& wallet, int64_t chainId);
std::optional<std::string> loadPendingTx(const Store& store, const std::string& wallet, int64_t chainId);
void savePendingTx(Store& store, const std::string& wallet, int64_t chainId, const std::string& hash, int64_t at,
                   Sends what = Sends::step);
void clearPendingTx(Store& store, const std::string& wallet, int64_t chainId);

std::optional<JsonObject> loadMarker(const Store& store, const std::string& wallet, const std::string& chain);
// A failure to store is not reported.
void saveMarker(Store& store, const std::string& wallet, const std::string& chain, const JsonObject& marker);

// The deposit transaction of a route quote's "tx_request" as it is reviewed (no gas limit yet).
TxParams depositTx(const std::string& owner, const JsonObject& quote);
// The same with a buffered estimate. A failed or null estimate fails with the node's reason:
// nothing is signed with a guessed limit.
TxParams buildDepositTx(LocalWallet& wallet, const std::string& owner, const JsonObject& quote);

} // namespace kovra::VantriNewPosition

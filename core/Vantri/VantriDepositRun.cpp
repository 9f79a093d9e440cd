#include "Vantri/VantriDepositRun.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <set>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Network/TaskKit.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositFlows.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRouter.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriNewPosition {

namespace {

const std::string noWallet = "No wallet connected. Please connect a wallet and try again.";
const std::string alreadyRunning = "A deposit is already running for this wallet.";
const std::string declinedAfterSend = "You declined the next transaction, so the deposit stopped.";

// The user said no to a batch's review.
struct Declined {};

// How long a run waits for an earlier run's transaction before it says it is still pending.
constexpr double earlierSendWait = 30;

std::string pendingTxKey(const std::string& wallet, int64_t chainId)
{
    return "vantri_deposit_tx:" + TextCase::lower(wallet) + ":" + std::to_string(chainId);
}

// One run per wallet at a time, across the process.
class RunningWallets {
public:
    bool claim(const std::string& wallet)
    {
        std::lock_guard lock(mutex_);
        return wallets_.insert(TextCase::lower(wallet)).second;
    }
    void release(const std::string& wallet)
    {
        std::lock_guard lock(mutex_);
        wallets_.erase(TextCase::lower(wallet));
    }

private:
    std::mutex mutex_;
    std::set<std::string> wallets_;
};

RunningWallets& runningWallets()
{
    static RunningWallets wallets;
    return wallets;
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

double tokenAmount(const DepositInput& input)
{
    const Json total(finiteOrZero(input.total));
    const Json price(input.unitPrice);
    return tokensForUsd(input.asset, &total, &price, input.exactTokens);
}

std::string money(double value)
{
    return VantriPortfolio::withSeparators(std::isnan(value) ? 0 : value, 2);
}

int64_t chainIdOf(const Asset& asset)
{
    if (asset.chainId && *asset.chainId != 0) return *asset.chainId;
    const auto& ids = networkChainIds();
    if (auto id = ids.find(asset.network.id); id != ids.end() && id->second != 0) return id->second;
    return 56;
}

// Said when a change to the store was not kept: what was sent, and no promise that rests on a record.
std::string unsavedSentence(const std::string& hash)
{
    if (hash.empty()) return "Kovra could not save the deposit's records (the disk may be full), so nothing was sent.";
    return "Kovra could not save its records of transaction " + hash +
           " (the disk may be full), so it sent nothing more. Check that this transaction confirmed before you deposit "
           "again.";
}

std::string failureText(const std::string& said, const Run& run)
{
    std::string text = said.empty() ? "Deposit failed." : said;
    std::optional<std::string> swapped = run.swapped();
    std::vector<std::string> deposited = run.deposited();
    try {
        if (auto marker = loadMarker(*run.env.store, run.owner, run.input.asset.network.id)) {
            static const Json fallback("the canonical token");
            if (!JS::truthy(marker->find("direct")))
                swapped = JS::string(JS::logicalOr({marker->find("canonicalSymbol"), &fallback}));
            // The marker also knows what earlier runs deposited.
            deposited.clear();
            if (const Json* completed = marker->find("completed"); completed && completed->isArray())
                for (const Json& label : *completed->array()) deposited.push_back(JS::string(label));
        }
    } catch (const std::exception&) {
        // A marker that cannot be read promises nothing: only what this run knows is said.
    }
    std::string labels;
    for (const auto& label : deposited) labels += (labels.empty() ? "" : ", ") + label;
    // A resume rests on the marker: without the store's records it would swap or send again.
    if (run.unsaved()) {
        if (swapped) text += "  Your funds were swapped to " + *swapped + " and are in your wallet.";
        if (!deposited.empty()) text += "  Already deposited: " + labels + ".";
        return text + "  " + unsavedSentence(run.lastTx());
    }
    if (swapped)
        text += "  Your funds were swapped to " + *swapped +
                " and are safe in your wallet — reopen the deposit to finish (no re-swap needed).";
    if (!deposited.empty())
        text += "  Already deposited: " + labels + ". Reopen the deposit to finish the rest; those are not sent again.";
    return text;
}

// A run that ended by a failure: once something was sent and the store lost a change, it ends
// pending with the hash (a broadcast is never reported as failed).
Outcome failedOutcome(const std::string& said, const Run& run)
{
    const std::string text = failureText(said, run);
    if (run.unsaved() && run.sentAny()) return {Outcome::Kind::pending, text, 0, run.lastTx()};
    return Outcome::failed(text);
}

// A transaction that has not confirmed: worded by what it is to the deposit, and without the
// promise of no second send when its record was not kept.
Outcome pendingOutcome(const std::string& hash, const Run& run)
{
    if (run.unsaved())
        return {Outcome::Kind::pending, "Your transaction " + hash + " was sent and is not confirmed yet.  " + unsavedSentence(hash),
                0, hash};
    return run.isDeposit(hash) ? Outcome::depositPending(hash) : Outcome::pending(hash);
}

// What the node's receipt says of an earlier deposit.
std::string earlierLine(const std::string& hash, const Json& receipt)
{
    const Json* status = receipt.find("status");
    if (status && status->string() && *status->string() == "0x0")
        return "Your earlier deposit " + hash + " failed on chain, so nothing was deposited by it.";
    return "Your earlier deposit " + hash + " has confirmed.";
}

bool onlyBrisel(const Resume& resume)
{
    for (const Json& allocation : resume.allocations)
        if (!resume.completed.contains(JS::string(allocation.find("label"))) &&
            normStrategyMode(allocation.find("mode")) != "brisel_seeker")
            return false;
    return true;
}

// What a review vouches for: the chain, the recipient, the call data and the native value.
std::string reviewKey(int64_t chainId, const TxParams& tx)
{
    return std::to_string(chainId) + "|" + TextCase::lower(tx.to) + "|" + TextCase::lower(tx.data.value_or("")) + "|" +
           valueUnits(tx.value).description();
}

} // namespace

std::map<Route, Flow>& flows()
{
    static std::map<Route, Flow> table = [] {
        std::map<Route, Flow> flows = routeFlows();
        flows.emplace(Route::router, router);
        return flows;
    }();
    return table;
}

void WatchedStore::setString(std::string_view key, const std::string& text)
{
    try {
        inner_->setString(key, text);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void WatchedStore::remove(std::string_view key)
{
    try {
        inner_->remove(key);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

Run::Run(const DepositInput& given, const Environment& environment, LocalWallet& signer, std::vector<PlanItem> planned)
    : watched_(std::make_shared<WatchedStore>(environment.store)), watchedEnv_([&] {
          Environment watched = environment;
          watched.store = watched_;
          return watched;
      }()),
      input(given), env(watchedEnv_), wallet(signer), owner(signer.address()), plan(std::move(planned)),
      waits{environment.sleep ? environment.sleep : [clock = environment.clock](double seconds) {
          TaskKit::sleepFor(*clock, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
      }}
{
}

void Run::set(const std::optional<std::string>& step, const std::optional<std::string>& sub, const std::optional<std::string>& tx)
{
    if (step) progress_.step = *step;
    if (sub) progress_.sub = *sub;
    if (tx) progress_.tx = *tx;
    if (env.progress) env.progress(progress_);
}

Outcome Run::complete(const std::string& message, double delay)
{
    const int64_t at = env.clock->nowMilliseconds();
    const Json marker = Json::objectOf({{"amount", input.total}, {"asset", input.asset.symbol}, {"at", at}});
    // A done message may promise a record sent again later: not when the store lost it.
    const std::string said = unsaved() ? "Deposit sent (transaction " + lastTx() +
                                             "), but Kovra could not save its records (the disk may be full). If the "
                                             "position does not appear, contact support with this transaction."
                                       : message;
    // The marker only lets the portfolio page settle; a deposit that went out is done even when
    // the marker cannot be written (a failed run would invite a second deposit).
    try {
        env.store->setString(depositPendingKey, marker.dump());
    } catch (const std::exception&) {
    }
    return Outcome::done(said, delay);
}

Json Run::askNode(std::string_view method, const std::string& hash)
{
    // A node that cannot be asked leaves the hash pending: unknown is not the same as dropped.
    try {
        return wallet.send(method, {Json(hash)});
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        throw StillPending("The network could not be asked about the last deposit transaction.", hash);
    }
}

std::string Run::earlierDeposit()
{
    const int64_t chainId = wallet.currentChainId();
    const auto record = loadPendingRecord(*env.store, owner, chainId);
    if (!record || !record->deposit) return {};
    const std::string& hash = record->hash;
    deposits_.insert(hash);
    const Json receipt = askNode("eth_getTransactionReceipt", hash);
    std::string line;
    if (JS::truthy(&receipt)) {
        line = earlierLine(hash, receipt);
    } else {
        const Json held = askNode("eth_getTransactionByHash", hash);
        if (JS::truthy(&held)) throw StillPending("The last deposit transaction is still pending on-chain.", hash);
        line = "Your earlier deposit " + hash + " was dropped by the network, so nothing was deposited by it.";
    }
    clearPendingTx(*env.store, owner, chainId);
    settled_.insert(chainId);
    return line;
}

void Run::settleEarlierSend()
{
    const int64_t chainId = wallet.currentChainId();
    if (settled_.contains(chainId)) return;
    if (auto record = loadPendingRecord(*env.store, owner, chainId)) {
        const std::string* hash = &record->hash;
        if (record->deposit) deposits_.insert(*hash);
        auto answered = [&](std::string_view method) {
            const Json answer = askNode(method, *hash);
            return JS::truthy(&answer);
        };
        bool mined = answered("eth_getTransactionReceipt");
        // Unknown to the node and not mined: dropped. A new send takes the same nonce from the
        // node's count, so at most one of the two can ever be mined.
        const bool dropped = !mined && !answered("eth_getTransactionByHash");
        for (int attempt = broadcastAttempts(earlierSendWait); !mined && !dropped && attempt > 0; --attempt) {
            waits.pause(2);
            mined = answered("eth_getTransactionReceipt");
        }
        if (!mined && !dropped) throw StillPending("The last deposit transaction is still pending on-chain.", *hash);
        clearPendingTx(*env.store, owner, chainId);
    }
    settled_.insert(chainId);
}

void Run::forgetSent(const std::string& hash)
{
    const int64_t chainId = wallet.currentChainId();
    try {
        if (auto record = loadPendingRecord(*env.store, owner, chainId); record && record->hash == hash)
            clearPendingTx(*env.store, owner, chainId);
    } catch (const std::exception&) {
        // Left as it is: the next run asks the node again.
    }
}

bool Run::ask(const DepositReview& review) const
{
    // The user sees which account signs: the one the run's signer is bound to.
    DepositReview asked = review;
    asked.wallet = Accounts::checksum(owner);
    return env.review ? env.review(asked) : env.confirm(asked.text());
}

void Run::review(const std::vector<ReviewStep>& batch)
{
    settleEarlierSend();
    const int64_t chainId = wallet.currentChainId();
    // Each transaction's fee as it would be signed now: a flow sends a call without a limit with
    // the buffered estimate, so that is what is priced. A call that needs the one before it mined
    // (a deposit after its approval) cannot be estimated yet: it is priced again before signing.
    std::vector<std::optional<NetworkFee>> fees;
    for (const auto& step : batch) {
        const TxParams& transaction = step.tx;
        try {
            fees.push_back(wallet.estimateFee(transaction.gas ? transaction : withEstimatedGas(wallet, transaction)));
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            fees.push_back(std::nullopt);
        }
    }
    if (!ask(reviewOf(chainId, batch, fees))) throw Declined{};
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string key = reviewKey(chainId, batch[i].tx);
        reviewed_.insert_or_assign(key, batch[i]);
        if (fees[i]) acceptedFees_[key] = fees[i]->most();
        else acceptedFees_.erase(key);
    }
}

std::string Run::send(const TxParams& transaction, Sends what)
{
    const int64_t chainId = wallet.currentChainId();
    const std::string key = reviewKey(chainId, transaction);
    const auto step = reviewed_.find(key);
    if (step == reviewed_.end()) throw Failure("This transaction was not reviewed, so it was not signed.");
    settleEarlierSend();
    // Nothing more is signed once the store lost a change: the next run could not know of it.
    if (unsaved()) throw Failure("The deposit stopped.");
    // Signed only within a fee the user has seen: one the review could not price, or one that has
    // risen since, is shown again first.
    const std::string hash = wallet.sendTransaction(transaction, [&](const NetworkFee& fee) {
        auto accepted = acceptedFees_.find(key);
        if (accepted != acceptedFees_.end() && fee.most() <= accepted->second) return;
        ReviewStep asked = step->second;
        asked.tx = transaction;
        if (!ask(feeReview(chainId, asked, fee))) throw Declined{};
        acceptedFees_[key] = fee.most();
    });
    sent_ = true;
    if (what == Sends::deposit) deposits_.insert(hash);
    try {
        savePendingTx(*env.store, owner, chainId, hash, env.clock->nowMilliseconds(), what);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // Noted by the watched store: the run says so and signs nothing more.
    }
    set(std::nullopt, std::nullopt, hash);
    return hash;
}

std::optional<std::string> problem(const DepositInput& input)
{
    const double total = input.total;
    if (!(total > 0)) return "Enter a deposit amount.";
    const auto applies = [](double bound) { return bound > 0 && std::isfinite(bound); };
    if (applies(input.minDeposit) && total < input.minDeposit)
        return "Minimum deposit is $" + money(input.minDeposit) + ". Please increase the amount.";
    if (applies(input.maxDeposit) && total > input.maxDeposit)
        return "Maximum deposit is $" + money(input.maxDeposit) + ". Please reduce the amount.";
    const Asset& asset = input.asset;
    if (asset.balance > 0 && tokenAmount(input) > asset.balance) {
        const Json balance(asset.balance);
        return "Exceeds " + asset.symbol + " balance (" + fmtTokenAmount(&balance, asset.isStable) + ") on " +
               asset.network.name + ".";
    }
    if (allocationPlan(total, input.allocations).empty()) return "Set a non-zero allocation for at least one active strategy.";
    const double sum = allocationSum(input.allocations);
    if (std::fabs(sum - 100) > 0.5)
        return "Strategy allocations must sum to 100% (current: " + WalletTokens::fixed(sum, 0) + "%).";
    return std::nullopt;
}

std::string confirmMessage(const Asset& asset, double total, double tokenAmount, const std::string& strategyLabel)
{
    const Json tokens(tokenAmount);
    const std::string amount = asset.isStable ? "$" + money(total) + " " + asset.symbol
                                              : fmtTokenAmount(&tokens, false) + " " + asset.symbol + " (≈ $" +
                                                    money(total) + ")";
    return "Deposit " + amount + " on " + asset.network.name + " into " + strategyLabel +
           "?\n\nYour desktop wallet will sign and send the transactions for this deposit.";
}

Outcome Outcome::depositPending(const std::string& hash)
{
    return {Kind::pending,
            "Your deposit " + hash +
                " was sent and is not confirmed yet. It needs nothing more from you: it completes once the network "
                "confirms it, and your next deposit first tells you how it ended.",
            0, hash};
}

Outcome Outcome::pending(const std::string& hash)
{
    return {Kind::pending,
            "Your transaction " + hash +
                " was sent and is not confirmed yet. Your funds are safe — reopen the deposit once it confirms; it "
                "will not be sent again.",
            0, hash};
}

std::optional<std::string> loadPendingTx(const Store& store, const std::string& wallet, int64_t chainId)
{
    auto record = loadPendingRecord(store, wallet, chainId);
    if (!record) return std::nullopt;
    return record->hash;
}

std::optional<PendingTx> loadPendingRecord(const Store& store, const std::string& wallet, int64_t chainId)
{
    std::optional<std::string> text;
    try {
        text = store.string(pendingTxKey(wallet, chainId));
    } catch (const std::exception&) {
        throw Failure("The record of the last deposit transaction could not be read, so nothing was sent.");
    }
    if (!text) return std::nullopt;
    std::optional<Json> record;
    try {
        record = Json::parse(*text);
    } catch (const JsonError&) {
    }
    const Json* hash = record && record->isObject() ? record->find("hash") : nullptr;
    // A record that cannot be read is never taken for no record: nothing is sent over it.
    if (!hash || !isTxHash(hash))
        throw Failure("The record of the last deposit transaction could not be read, so nothing was sent.");
    return PendingTx{*hash->string(), JS::truthy(record->find("deposit"))};
}

void savePendingTx(Store& store, const std::string& wallet, int64_t chainId, const std::string& hash, int64_t at, Sends what)
{
    Json record = Json::objectOf({{"at", at}, {"hash", hash}});
    if (what == Sends::deposit) record.set("deposit", true);
    store.setString(pendingTxKey(wallet, chainId), record.dump());
}

void clearPendingTx(Store& store, const std::string& wallet, int64_t chainId)
{
    store.remove(pendingTxKey(wallet, chainId));
}

std::optional<JsonObject> loadMarker(const Store& store, const std::string& wallet, const std::string& chain)
{
    auto text = store.string(pendingSwapKey(wallet, chain));
    if (!text) return std::nullopt;
    try {
        Json marker = Json::parse(*text);
        if (!marker.isObject()) return std::nullopt;
        const Json* allocations = marker.find("allocations");
        if (!JS::truthy(marker.find("canonicalToken")) || !allocations || !allocations->isArray()) return std::nullopt;
        return *marker.object();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void saveMarker(Store& store, const std::string& wallet, const std::string& chain, const JsonObject& marker)
{
    // Not reported: the deposit it tells about goes on either way.
    try {
        store.setString(pendingSwapKey(wallet, chain), Json(marker).dump());
    } catch (const std::exception&) {
    }
}

TxParams buildDepositTx(LocalWallet& wallet, const std::string& owner, const JsonObject& quote)
{
    return withEstimatedGas(wallet, depositTx(owner, quote));
}

TxParams depositTx(const std::string& owner, const JsonObject& quote)
{
    const Json* given = quote.find("tx_request");
    const Json request = given && given->isObject() ? *given : Json::emptyObject();
    TxParams tx;
    if (const Json* data = request.find("data"); data && data->string()) tx.data = *data->string();
    tx.to = JS::string(request.find("to"));
    if (const Json* value = request.find("value"); value && !value->isNull()) tx.value = *value;
    tx.from = owner;
    tx.gasPrice = chainTxGas(request.find("chain_id"));
    return tx;
}

Outcome deposit(const DepositInput& input, const Environment& env)
{
    if (auto said = problem(input)) return Outcome::failed(*said);
    if (!env.wallet || !env.signer) return Outcome::failed(noWallet);
    const std::vector<PlanItem> plan = allocationPlan(input.total, input.allocations);
    const Route chosen = route(input.asset, plan, input.briselDebridgeBefore);

    double amount = tokenAmount(input);
    if (chosen == Route::collateral && input.collateralQuote) {
        const double quoted = finiteOrZero(JS::number(input.collateralQuote->data.find("amount")));
        if (quoted != 0) amount = quoted;
    }
    std::string label;
    for (const auto& item : plan) label += (label.empty() ? "" : " + ") + item.label;

    if (!runningWallets().claim(*env.wallet)) return Outcome::failed(alreadyRunning);
    struct Release {
        const std::string& wallet;
        ~Release() { runningWallets().release(wallet); }
    } release{*env.wallet};

    std::optional<LocalWallet> signer;
    try {
        signer.emplace(env.signer, *env.wallet, chainIdOf(input.asset), rpcMap(input.intakeChains, env.rpcDefaults),
                       env.session, env.limits);
    } catch (const std::exception& error) {
        return Outcome::failed(error.what());
    }
    Run run(input, env, *signer, plan);
    try {
        // An earlier deposit still recorded as pending is reported first: a new one would be a
        // second deposit while it was still pending.
        const std::string earlier = run.earlierDeposit();
        // The routes that swap look for an earlier run's marker before the user is asked: a
        // resume deposits what that run left, not what was just chosen.
        if ((chosen == Route::router && !input.asset.isNative) || chosen == Route::briselHubSwap)
            run.resume = resumeCheck(run);
        const std::string question = (earlier.empty() ? "" : earlier + "\n\n") +
                                     (run.resume ? resumeQuestion(run, *run.resume)
                                                 : confirmMessage(input.asset, input.total, amount, label));
        if (!env.confirm(question)) return Outcome::cancelled();
        // The Brisel swap flow finishes only Brisel deposits; the router finishes any other plan.
        const Route taken = chosen == Route::briselHubSwap && run.resume && !onlyBrisel(*run.resume) ? Route::router : chosen;
        auto flow = flows().find(taken);
        if (flow == flows().end() || !flow->second)
            return Outcome::failed("This deposit route is not available in this version of Kovra.");
        // Records an earlier run could not deliver go first: the portal credits those deposits
        // only from them.
        if (env.client) postKeptRecords(*env.client, *run.env.store, run.owner, env.clock->nowMilliseconds(), KeptRound::all);
        return flow->second(run);
    } catch (const Declined&) {
        if (!run.sentAny()) return Outcome::cancelled();
        return failedOutcome(declinedAfterSend, run);
    } catch (const StillPending& pending) {
        return pendingOutcome(pending.hash, run);
    } catch (const CancelledError&) {
        if (!run.sentAny()) return Outcome::cancelled();
        return failedOutcome("The deposit was stopped.", run);
    } catch (const Failure& failure) {
        return failedOutcome(failure.message(), run);
    } catch (const std::exception& error) {
        return failedOutcome(error.what(), run);
    }
}

} // namespace kovra::VantriNewPosition

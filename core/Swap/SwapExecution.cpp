// Swap execution: the entry with its time limit and its one-per-wallet rule, the deBridge runs on
// one chain and across chains, the chain steps they share, and the checks that keep every
// signature within what the user confirmed: the contract deBridge names must be on the bundle's
// list for the chain, the node must serve the chosen chain, and no amount may exceed the quote's.
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "Base/CancelToken.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Session/SessionError.hpp"
#include "Settings/BundleSettings.hpp"
#include "Signing/AccountSigner.hpp"
#include "Signing/Ethereum.hpp"
#include "Backend/SwapBackendClient.hpp"
#include "Swap/SwapExecution.hpp"
#include "Swap/SwapLogQueue.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/SwapJson.hpp"
#include "Swap/UlvarGasTopup.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

using SwapJson::text;
using SwapJson::objectAt;
using SwapJson::number;

// The limit of one execution. A watcher cancels the run's token when the limit passes while the
// swap transaction has not been broadcast; once the run has passed that point the limit no longer
// applies, so a swap that left the wallet is always answered with its hash.
class SwapExecution::Deadline {
public:
    // The run gets a child token of its own, so when the limit passes it is that token which is
    // cancelled, not the caller's. The start time is taken before the watcher exists, so the
    // thread's start-up counts towards the limit.
    Deadline(const Clock& clock, double seconds)
        : clock_(clock), seconds_(seconds), start_(clock.monotonic()), token_(CancelToken::current().child())
    {
        // The thread starts in the body, once every member is initialised, because watch() uses
        // the mutex, the flags and the start time at once.
        watcher_ = std::thread([this] { watch(); });
    }
    ~Deadline()
    {
        {
            // done_ is set under the mutex, so the watcher cannot test it and then go to sleep
            // having missed the notification that follows.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        // The watcher uses this object's members, so it must have ended before they are destroyed.
        // The notification above spares the join the rest of a 10 ms wait.
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    const CancelToken& token() const noexcept { return token_; }
    // The swap transaction is about to be broadcast: from here on the limit no longer applies.
    // The clock is read here too: the watcher only looks now and then, and a limit that ran out
    // since it last looked must stop the broadcast all the same.
    void pass()
    {
        // One lock covers both the last look at the clock and the setting of passed_. The watcher
        // therefore cannot expire the run between them: either the limit wins and this throws, or
        // the run has passed and the watcher ends.
        std::lock_guard lock(mutex_);
        if (!expired_ && ranOut()) {
            expired_ = true;
            token_.cancel();
        }
        if (expired_) throw SwapError(timeoutMessage(seconds_));
        passed_ = true;
    }
    bool expired() const
    {
        // Lets execute() tell a failure that the limit caused, which may surface as any kind of
        // error from a cancelled request, from a failure of the swap itself.
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        // Ends for one of three reasons: the run is over, the run has reached its broadcast, or
        // the limit has passed. pass() does not notify, so the loop sees passed_ at its next wake,
        // at most about 10 ms later.
        while (!done_ && !passed_) {
            // The clock may be a manual one: its time is read, not waited on.
            if (ranOut()) {
                // The flag is set before the cancel, and both under the mutex, so a run that fails
                // because of the cancel finds expired() true when it asks.
                expired_ = true;
                token_.cancel();
                return;
            }
            // The wait releases the mutex, which lets pass(), expired() and the destructor in. An
            // early wake does no harm, since the loop tests everything again.
            wake_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    // The limit is inclusive: with 90 seconds and a start at 100, the run has expired at exactly
    // 190. A limit of 0 has expired at once.
    bool ranOut() const { return clock_.monotonic() - start_ >= std::chrono::duration<double>(seconds_); }

    const Clock& clock_;
    const double seconds_;
    const Clock::MonotonicTime start_;
    CancelToken token_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool passed_ = false;
    bool expired_ = false;
    bool done_ = false;
    std::thread watcher_;
};

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

const Json* member(const Json& parent, std::string_view key)
{
    return parent.isObject() ? parent.find(key) : nullptr;
}

// A text value of any length (an empty one too); none for any other type.
std::optional<std::string> anyText(const Json* value)
{
    const std::string* text = value ? value->string() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// An address as one 32-byte ABI word: 12 zero bytes in front of its 20 bytes.
Bytes paddedAddress(std::string_view address)
{
    Bytes word(12, 0);
    const Bytes bytes = Ethereum::addressBytes(address);
    word.insert(word.end(), bytes.begin(), bytes.end());
    return word;
}

// Call data is the selector followed by the words in order, with no names or separators, so the
// order of the list is the order of the contract's parameters. The selector must be valid hex, as
// the result is used unchecked; the callers pass literals of eight digits, which make 4 bytes.
Bytes withSelector(std::string_view selector, std::initializer_list<Bytes> words)
{
    Bytes out = *fromHex(selector);
    for (const Bytes& word : words) out.insert(out.end(), word.begin(), word.end());
    return out;
}

// The 32-byte word of a decimal text; SwapError "bad uint <text>" when it makes none.
Bytes numberWord(std::string_view text)
{
    const auto value = BigUInt::fromText(text);
    const auto word = value ? value->uintBytes().word() : std::nullopt;
    if (!word) throw SwapError("bad uint " + std::string(text));
    return *word;
}

// Whether a bundle list of address texts names the address; a missing list names none.
bool listed(const Json* list, std::string_view address)
{
    Bytes bytes;
    try {
        // Addresses are compared as bytes, so upper and lower case in the text do not matter. An
        // address that cannot be read counts as not listed, which makes the caller refuse it.
        bytes = Ethereum::addressBytes(address);
    } catch (const std::exception&) {
        return false;
    }
    const JsonArray* entries = list ? list->array() : nullptr;
    if (!entries) return false;
    for (const Json& entry : *entries) {
        const std::string* text = entry.string();
        if (!text) continue;
        try {
            // An entry of the list that is no address is passed over, so that it does not hide the
            // valid ones after it.
            if (Ethereum::addressBytes(*text) == bytes) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

// Only a null pointer takes the fallback. Callers pass the result of text(), which is null when
// the answer has no usable value there.
std::string nonEmptyOr(const std::string* text, std::string fallback) { return text ? *text : std::move(fallback); }

// An amount from a deBridge answer or the confirmed quote, as a number; the quote's texts were
// checked when it was made, an answer's are checked here.
UIntBytes amount(std::string_view text) { return EVMWallet::bigint(text); }

// Releases the wallet's execution slot when the call ends, however it ends.
class SwapSlot {
public:
    // The mutex guards only the set and is not held while the swap runs, so other wallets can swap
    // at the same time. When the insert finds the wallet already there, the constructor throws;
    // the destructor then does not run, and the entry of the swap in progress stays.
    SwapSlot(std::mutex& lock, std::set<std::string>& swapping, std::string wallet)
        : lock_(lock), swapping_(swapping), wallet_(std::move(wallet))
    {
        std::lock_guard guard(lock_);
        if (!swapping_.insert(wallet_).second) throw SwapError(std::string(SwapExecution::alreadySwapping));
    }
    ~SwapSlot()
    {
        std::lock_guard guard(lock_);
        swapping_.erase(wallet_);
    }
    SwapSlot(const SwapSlot&) = delete;
    SwapSlot& operator=(const SwapSlot&) = delete;

private:
    std::mutex& lock_;
    std::set<std::string>& swapping_;
    std::string wallet_;
};

// What the confirmed quote lets the run sign: the token amount and the native value.
struct QuoteBounds {
    UIntBytes pay;
    UIntBytes nativeValue; // beside the amount; for a native source the amount is added
};

// Reads the two ceilings from the confirmed quote. Without a pay amount there is nothing to hold
// the run to, so it stops here. A missing native value counts as zero, and a token swap that then
// asks for any coin at all is refused.
QuoteBounds bounds(const SwapExecution::Params& params)
{
    if (!params.payAmountWei || params.payAmountWei->empty())
        throw SwapError(std::string(SwapExecution::quoteAmountsMissing));
    QuoteBounds out{amount(*params.payAmountWei), {}};
    if (params.nativeValueWei && !params.nativeValueWei->empty()) out.nativeValue = amount(*params.nativeValueWei);
    return out;
}

// An equal amount passes; one unit more is refused as an expired quote, since the figures no
// longer match what the user confirmed.
void requireWithin(const UIntBytes& asked, const UIntBytes& shown)
{
    if (SwapExecution::compare(asked, shown) > 0) throw SwapError(std::string(SwapConstants::quoteExpired));
}

// The most coin the transaction may carry. With a pay amount of 1000 and a native value of 30, a
// token source may send 30, because the 1000 moves through the allowance, while a native source
// may send 1030.
UIntBytes valueBound(const QuoteBounds& bound, bool nativeSource)
{
    if (!nativeSource) return bound.nativeValue;
    return (BigUInt(bound.pay) + BigUInt(bound.nativeValue)).uintBytes();
}

} // namespace

// Both default hooks hold the top-up service by reference, so it must outlive this object and its
// queued jobs. A run without a signer skips them.
SwapExecution::SwapExecution(SwapContext& context, const SwapCatalogue& catalogue, SwapQuotes& quotes,
                             UlvarGasTopup& gasTopup)
    : context_(context), catalogue_(catalogue), quotes_(quotes)
{
    gasBefore_ = [&gasTopup](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer)
            gasTopup.ensureUlvarGasBeforeSwap(wallet, *signer, UlvarGasTopup::topupWait, UlvarGasTopup::topupPoll);
    };
    // Never awaited: the swap's answer does not wait for the top-up.
    gasAfter_ = [this, &gasTopup](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        // The job holds its own copies of the wallet text and the signer pointer, because the call
        // that queued it may have returned long before it runs.
        if (signer) enqueueLog([&gasTopup, wallet, signer] { gasTopup.requestUlvarGasTopupIfNeeded(wallet, *signer); });
    };
}

// Takes only what the user chose. The quote's figures and the review are set on the object
// afterwards; without payAmountWei the deBridge runs refuse in bounds().
SwapExecution::Params::Params(int64_t sourceChain, int64_t destinationChain, SwapToken sold, SwapToken bought,
                            std::string amount, std::string account, std::shared_ptr<const AccountSigner> runSigner)
    : fromChainId(sourceChain), toChainId(destinationChain), from(std::move(sold)), to(std::move(bought)),
      fromAmount(std::move(amount)), wallet(std::move(account)), signer(std::move(runSigner))
{
}

// The hash and the type are always present. The other members appear only when they are set, and
// "pending" only when it is true, so a reader must treat a missing one as none or false.
Json SwapExecution::Result::json() const
{
    Json out = Json::objectOf({{"hash", Json(hash)}, {"swapType", Json(std::string(rawValue(swapType)))}});
    if (orderId) out.set("orderId", *orderId);
    if (quoteId) out.set("quoteId", *quoteId);
    if (pending) out.set("pending", true);
    if (notice) out.set("notice", *notice);
    return out;
}

// The figure is written as JavaScript would write it: 90 gives "90 seconds", 1 gives "1 second"
// and 1.5 gives "1.5 seconds".
std::string SwapExecution::timeoutMessage(double seconds)
{
    const std::string figure = Units::jsString(seconds);
    return "Swap timed out after " + figure + (figure == "1" ? " second" : " seconds") + ". Please try again.";
}

void SwapExecution::setUlvarGasHooks(UlvarGasHook before, UlvarGasHook after)
{
    // A run that has already copied the hooks keeps the old pair; the new ones serve from the next
    // run on. An empty function switches its hook off.
    std::lock_guard lock(lock_);
    gasBefore_ = std::move(before);
    gasAfter_ = std::move(after);
}

// Turns the id that deBridge uses for a chain into the id the chain's own node reports. A chain
// that the settings table does not name has the same id in both, so it is returned unchanged.
int64_t SwapExecution::evmChainId(int64_t chainId)
{
    const Json* table = BundleSettings::all().find(debridgeChainIdsSetting);
    const Json* mapped = table && table->isObject() ? table->find(std::to_string(chainId)) : nullptr;
    const auto id = mapped ? mapped->exactInt64() : std::nullopt;
    return id ? *id : chainId;
}

// The table is keyed by the chain id as the swap carries it, written in decimal, not by the id
// from evmChainId(). A missing table or chain allows no contract, so a gap in the settings stops
// swaps and does not open them.
bool SwapExecution::allowedDebridgeContract(int64_t chainId, std::string_view address)
{
    const Json* table = BundleSettings::all().find(debridgeContractsSetting);
    return listed(table && table->isObject() ? table->find(std::to_string(chainId)) : nullptr, address);
}

bool SwapExecution::allowedWUlvarDeposit(std::string_view address)
{
    return listed(BundleSettings::all().find(wulvarDepositsSetting), address);
}

void SwapExecution::requireAllowedDebridgeContract(int64_t chainId, const std::string& address)
{
    if (!allowedDebridgeContract(chainId, address))
        throw SwapError("deBridge named a contract that this wallet does not swap through on chain " +
                        std::to_string(chainId) + "; nothing was signed.");
}

// An address from the table, or an error that names the chain: callers never get an empty text.
std::string SwapExecution::rpcFor(int64_t chainId) const
{
    std::string rpc = context_.tableRpc(chainId);
    if (rpc.empty())
        throw SwapError("Swapping from this network isn't supported yet (no RPC for chain " + std::to_string(chainId) + ").");
    return rpc;
}

// Each signing step below gets its client here, so no key is used before the node has shown which
// chain it serves. A node of another chain would otherwise receive a transaction signed for that
// chain.
std::shared_ptr<EVMClient> SwapExecution::connect(const std::string& rpc, int64_t chainId)
{
    if (!WalletTokens::isWebLink(rpc)) throw SwapError("invalid RPC URL");
    auto client = EVMClient::connect(rpc, context_.session(), context_.clock());
    const int64_t expected = evmChainId(chainId);
    // A negative id is refused before the cast, which would turn -1 into the largest 64-bit
    // number.
    if (expected < 0 || client->chainId() != static_cast<uint64_t>(expected))
        throw SwapError("The RPC node reports chain " + std::to_string(client->chainId()) + ", not chain " +
                        std::to_string(expected) + "; nothing was signed.");
    return client;
}

// Returns -1, 0 or 1 for big-endian numbers of any length. Leading zeros are dropped first, so the
// longer rest is the larger number: 00 01 2C (300) against FF (255) leaves two bytes against one
// and gives 1. An empty value counts as zero.
int SwapExecution::compare(const UIntBytes& a, const UIntBytes& b)
{
    BytesView x = a.bytes(), y = b.bytes();
    while (!x.empty() && x.front() == 0) x = x.subspan(1);
    while (!y.empty() && y.front() == 0) y = y.subspan(1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// Multiplies before dividing, so only the final result is rounded, and downwards: 999 × 9950 /
// 10000 is 994.005 and gives 994. The product cannot overflow, being a BigUInt. The divisor must
// not be zero.
UIntBytes SwapExecution::multiply(const UIntBytes& a, uint64_t m, uint64_t d)
{
    return (BigUInt(a) * BigUInt(m) / BigUInt(d)).uintBytes();
}

// 68 bytes: the selector and two address words. The order matters, as swapping owner and spender
// would ask about a different allowance without any error.
Bytes SwapExecution::allowanceData(std::string_view owner, std::string_view spender)
{
    return withSelector("dd62ed3e", {paddedAddress(owner), paddedAddress(spender)});
}

// The spender comes first, then the amount in the token's smallest unit. "0" withdraws an
// allowance, as ensureAllowance does before it sets a new one.
Bytes SwapExecution::approveData(std::string_view spender, std::string_view amountText)
{
    return withSelector("095ea7b3", {paddedAddress(spender), numberWord(amountText)});
}

// Eight words after the selector, 260 bytes in all. The pool fee is fixed to the default one here
// and stands between the tokens and the recipient; the last word is always 0.
Bytes SwapExecution::exactInputSingleData(std::string_view tokenIn, std::string_view tokenOut, std::string_view recipient,
                                        std::string_view deadline, std::string_view amountIn, std::string_view minimum)
{
    return withSelector("414bf389", {paddedAddress(tokenIn), paddedAddress(tokenOut),
                                     numberWord(std::to_string(SwapConstants::pyrinDefaultFee)), paddedAddress(recipient),
                                     numberWord(deadline), numberWord(amountIn), numberWord(minimum), numberWord("0")});
}

// Percent to hundredths of a percent, rounded down: 0.5 gives 50. In floating point 0.29 × 100
// falls just under 29 and gives 28, which makes the minimum output slightly stricter, not looser.
// NaN, infinities and anything outside 0 to 100 are refused.
int64_t SwapExecution::slippageBps(double slippage)
{
    if (!std::isfinite(slippage) || slippage < 0 || slippage > 100) throw SwapError(std::string(badSlippage));
    return static_cast<int64_t>(std::floor(slippage * 100));
}

// An expected 1000000 at 0.5 percent gives 1000000 × 9950 / 10000 = 995000. slippageBps() keeps
// its result between 0 and 10000, so the subtraction cannot go below zero before the cast to an
// unsigned number.
UIntBytes SwapExecution::minimumOutput(const UIntBytes& expected, double slippage)
{
    return multiply(expected, static_cast<uint64_t>(10000 - slippageBps(slippage)), 10000);
}

// Skips the two characters of the "0x" prefix. A text too short for it, or whose rest is not hex,
// gives empty data and no error.
Bytes SwapExecution::debridgeCallData(std::string_view text)
{
    if (text.size() < 2) return {};
    return fromHex(text.substr(2)).value_or(Bytes{});
}

// Describes the swap the user asked for, to be held against the call data deBridge sends. The give
// bound is left out because it differs from one answer to the next; readCall() fills it in.
DebridgeCall::Expected SwapExecution::expectedCall(const Params& params, const std::string& receiver, int64_t destination,
                                                 const std::string& token)
{
    DebridgeCall::Expected expected;
    expected.wallet = params.wallet;
    expected.receiver = receiver;
    expected.sourceChainId = params.fromChainId;
    expected.destinationChainId = destination;
    expected.sourceToken = params.from.debridgeAddress();
    expected.destinationToken = token;
    return expected;
}

// None means only that the call could not be read, which requireCallAsReviewed() then judges. A
// call that can be read is held against the expected swap before its delivery is returned.
std::optional<DebridgeCall::Delivery> SwapExecution::readCall(BytesView data, DebridgeCall::Expected expected,
                                                            const BigUInt& giveBound)
{
    const DebridgeCall::Reading reading = DebridgeCall::read(data);
    if (reading.kind == DebridgeCall::Reading::Kind::unread) return std::nullopt;
    expected.giveBound = giveBound;
    return DebridgeCall::check(reading, expected);
}

void SwapExecution::requireCallAsReviewed(const std::optional<DebridgeCall::Delivery>& delivery, const Params& params)
{
    const auto& reviewed = params.reviewed;
    if (!delivery) {
        // An unreadable call goes on only when three things hold: there was a review, that review
        // also showed the call as unreadable, and the user accepted it. Otherwise the run stops
        // here.
        if (reviewed && reviewed->callUnread && params.unreadCallAccepted) return;
        throw SwapError(std::string(DebridgeCall::unreadCall));
    }
    // A call that reads now where the review could not read one is checked against the swap itself.
    if (!reviewed || reviewed->callUnread) return;
    const auto least = BigUInt::fromText(reviewed->minimumOutputUnits);
    // Receiver and chain must match the review exactly, while the minimum may only have risen:
    // with 995000 reviewed, 996000 passes and 994999 is refused. A reviewed minimum that is no
    // number refuses too. A negative chain id is raised to 0 before the unsigned cast.
    if (!SwapReviewRules::sameAddress(delivery->receiver, reviewed->receiver) ||
        delivery->chainId != BigUInt(static_cast<uint64_t>(std::max<int64_t>(reviewed->receiverChainId, 0))) || !least ||
        delivery->minimumOutput < *least)
        throw SwapError(std::string(callChanged));
}

// Doubles the estimate for headroom: "210000" gives a limit of 420000. The whole text must be a
// decimal number, so "0x5208" gives none, and so does a figure above maxGasHint. The ceiling is
// tested before the doubling.
std::optional<UIntBytes> SwapExecution::gasLimitFromHint(const Json* hint)
{
    const std::string* text = SwapJson::text(hint);
    if (!text) return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value > maxGasHint) return std::nullopt;
    return UIntBytes(value * 2);
}

SwapExecution::Result SwapExecution::execute(const Params& params)
{
    // Taken first and released last, so the wallet stays reserved through both gas hooks as well.
    // The lower-case form makes two spellings of one address the same wallet.
    SwapSlot slot(lock_, swapping_, TextCase::lower(params.wallet));
    const int64_t ulvar = SwapConstants::ulvarChainId();
    UlvarGasHook before, after;
    {
        // The hooks are copied under the lock and called without it. The default after-hook calls
        // enqueueLog(), which takes the same mutex and would block for ever if it were still held.
        std::lock_guard lock(lock_);
        before = gasBefore_;
        after = gasAfter_;
    }
    // Runs before the Deadline exists, so the time spent waiting for a gas top-up does not count
    // against the swap's limit.
    if (params.fromChainId == ulvar && before) {
        try {
            before(params.wallet, params.signer);
        } catch (const std::exception&) {
            // The check only helps: whatever it finds, the swap goes on.
        }
    }
    const double limit = timeout();
    Result result;
    {
        // The inner block ends the deadline, and joins its watcher, before the after-hook runs.
        // The scope makes the deadline's token the current one, which is how the limit reaches the
        // requests and waits inside run().
        Deadline deadline(context_.clock(), limit);
        try {
            CancelScope scope(deadline.token());
            result = run(params, deadline);
        } catch (const RPCError& error) {
            // The limit is asked about first in both handlers: a cancelled request fails with an
            // error of its own, which would mean nothing to the user.
            if (deadline.expired()) throw SwapError(timeoutMessage(limit));
            // Only the chain client's own refusals speak of the wallet's balance.
            if (contains(TextCase::lower(error.what()), "insufficient funds")) throw SwapError(std::string(lowBalance));
            throw;
        } catch (const std::exception&) {
            if (deadline.expired()) throw SwapError(timeoutMessage(limit));
            throw;
        }
    }
    // Reached only when run() has returned, with a swap that is mined or still pending. A swap
    // that failed or was reverted has thrown before this.
    if ((params.fromChainId == ulvar || params.toChainId == ulvar) && after) {
        try {
            after(params.wallet, params.signer);
        } catch (const std::exception&) {
        }
    }
    return result;
}

SwapExecution::Result SwapExecution::run(const Params& params, Deadline& deadline)
{
    const SwapType type = catalogue_.swapType(params.fromChainId, params.toChainId);
    // Kinds this build cannot run fail before anything is read or signed.
    if (type == SwapType::unsupported) throw SwapError(std::string(SwapConstants::unsupportedNetwork));
    // Called only for its check, so a bad slippage stops the run before any request is made.
    slippageBps(params.slippage);
    if (type == SwapType::wulvarSwap && !params.wulvarQuote) throw SwapError(std::string(wulvarQuoteMissing));
    // The Pyrin route always signs on the Ulvar chain's own node, whatever the screens passed.
    const std::string rpc = type == SwapType::ulvarPyrinDex ? std::string()
                            : params.rpc                   ? *params.rpc
                                                           : rpcFor(params.fromChainId);
    // From the user's figure to the token's smallest unit: "1.5" with 6 places becomes "1500000".
    // The runs below use only this text as the amount sold.
    const std::string amountWei = SwapQuotes::parseUnits(params.fromAmount, SwapQuotes::places(params.from.decimals));
    // A signer that would refuse now (a locked session) stops the run before anything is asked or
    // sent; one that refuses later stops it at that signature.
    if (!params.signer) throw SessionError(SessionError::noSuchAccount);
    params.signer->lendEVMKey(params.wallet, [](BytesView) {});
    // Unsupported kinds were refused above, so the default branch takes only what is left, the
    // swaps across chains. The Pyrin run gets no RPC address, as it uses the chain's own node.
    switch (type) {
    case SwapType::debridgeSameChain: return runSameChain(params, deadline, rpc, amountWei);
    case SwapType::ulvarPyrinDex: return runPyrin(params, deadline, amountWei);
    case SwapType::wulvarSwap: return executeWUlvar(params, *params.wulvarQuote, deadline, rpc, amountWei);
    default: return runCrossChain(params, deadline, rpc, amountWei);
    }
}

// The wallet is both sender and recipient, so the output returns to the account that pays.
// runSameChain() sends this same query twice, before and after the approval.
HTTPQuery SwapExecution::sameChainQuery(const Params& params, const std::string& amountWei)
{
    return {{"chainId", std::to_string(params.fromChainId)},
            {"tokenIn", params.from.debridgeAddress()},
            {"tokenOut", params.to.debridgeAddress()},
            {"tokenInAmount", amountWei},
            {"slippage", Units::jsString(params.slippage)},
            {"tokenInSender", params.wallet},
            {"tokenOutRecipient", params.wallet}};
}

HTTPQuery SwapExecution::orderQuery(const Params& params, const std::string& amountWei, const std::string& dstChainId,
                                  const std::string& tokenOut, const std::string& recipient)
{
    // With the operating expense prepended, the source amount in the answer can be larger than
    // amountWei. sendDebridgeOrder() therefore reads the amount to approve from the answer's
    // estimation.
    return {{"srcChainId", std::to_string(params.fromChainId)},
            {"srcChainTokenIn", params.from.debridgeAddress()},
            {"srcChainTokenInAmount", amountWei},
            {"dstChainId", dstChainId},
            {"dstChainTokenOut", tokenOut},
            {"dstChainTokenOutAmount", "auto"},
            {"prependOperatingExpense", "true"},
            {"srcChainOrderAuthorityAddress", params.wallet},
            {"dstChainTokenOutRecipient", recipient},
            {"dstChainOrderAuthorityAddress", recipient}};
}

// A token swap asks deBridge twice: the first answer names the contract to approve, the second
// supplies the call that is signed. Both pass the same kinds of check, because nothing ties the
// second answer to the first. A native swap needs no approval and asks once.
SwapExecution::Result SwapExecution::runSameChain(const Params& params, Deadline& deadline, const std::string& rpc,
                                              const std::string& amountWei)
{
    const int64_t chainId = params.fromChainId;
    const QuoteBounds bound = bounds(params);
    requireWithin(amount(amountWei), bound.pay);
    const HTTPQuery query = sameChainQuery(params, amountWei);
    const bool native = SwapConstants::isNative(params.from.tokenAddress);
    const DebridgeCall::Expected expected = expectedCall(params, params.wallet, chainId, params.to.debridgeAddress());
    std::optional<std::string> spender;
    if (!native) {
        // This answer serves only the approval; its call data is checked but never sent.
        const Json first = context_.debridge("chain/transaction", query);
        const Json* tx = member(first, "tx");
        spender = tx && tx->isObject() ? anyText(tx->find("to")) : std::nullopt;
        if (!spender) throw SwapError(std::string(SwapConstants::noRoute));
        requireAllowedDebridgeContract(chainId, *spender);
        if (params.reviewed) {
            SwapReviewRules::requireReviewed(*spender, params.reviewed->spender);
            SwapReviewRules::requireWithinReviewed(amountWei, params.reviewed->approvalUnits);
        }
        // The approval serves the call: one that does other than the swap is not approved for.
        requireCallAsReviewed(readCall(debridgeCallData(anyText(tx->find("data")).value_or("0x")), expected,
                                       BigUInt(amount(amountWei))),
                              params);
        // Connects only after the contract, the amounts and the call have passed, so a refused
        // answer costs no request to the node and no signature.
        auto client = connect(rpc, chainId);
        ensureAllowance(*client, params, *spender, amountWei);
    }
    // Asked again once any approval is mined, so the call that gets signed is fresh and not as old
    // as the wait for the receipt.
    const Json reply = context_.debridge("chain/transaction", query);
    const Json* tx = member(reply, "tx");
    const std::string* data = tx && tx->isObject() ? text(tx->find("data")) : nullptr;
    const auto to = tx && tx->isObject() ? anyText(tx->find("to")) : std::nullopt;
    if (!data || !to) throw SwapError(std::string(SwapConstants::noRoute));
    requireAllowedDebridgeContract(chainId, *to);
    // The approval was given to the first answer's contract; another one now is another quote.
    if (spender && TextCase::lower(*spender) != TextCase::lower(*to)) throw SwapError(std::string(SwapConstants::quoteExpired));
    const Json& fee = objectAt(reply, "estimatedTransactionFee");
    const auto gasLimit = gasLimitFromHint(objectAt(fee, "details").find("gasLimit"));
    // A missing value counts as "0", the usual case for a token. The amount is then held to the
    // quote, and below to the review when there is one.
    const UIntBytes value = amount(nonEmptyOr(text(tx->find("value")), "0"));
    requireWithin(value, valueBound(bound, native));
    if (params.reviewed) {
        SwapReviewRules::requireReviewed(*to, params.reviewed->target);
        SwapReviewRules::requireWithinReviewed(value.description(), params.reviewed->valueUnits);
    }
    const Bytes callData = debridgeCallData(*data);
    // The most the call may take from the wallet: for the coin, what the transaction carries; for
    // a token, the amount that was approved.
    requireCallAsReviewed(readCall(callData, expected, BigUInt(native ? value : amount(amountWei))), params);

    auto client = connect(rpc, chainId);
    Result result = sendSwap(*client, params, deadline, *to, callData, value, gasLimit, SwapType::debridgeSameChain);

    const std::string estimated = params.estimatedOutputWei ? *params.estimatedOutputWei
                                                            : nonEmptyOr(text(objectAt(reply, "tokenOut").find("amount")), "0");
    const double protocolFee = params.protocolFeeUsd ? *params.protocolFeeUsd : number(reply.find("protocolFeeApproximateUsdValue"));
    std::optional<double> gasUsd = params.gasEstimateUsd;
    const Json* feeValue = member(reply, "estimatedTransactionFee");
    if (!gasUsd && feeValue && feeValue->isObject()) gasUsd = number(feeValue->find("approximateUsdValue"));
    // A swap on one chain has no deBridge order, so its transaction hash stands in as the order
    // id. logCompleteLater() uses the same hash, which lets the two records be matched.
    logInitiate(params, result.hash, result.hash, amountWei, estimated, protocolFee, gasUsd, 0);
    // Complete once mined: a swap still unmined is tracked by the screens instead.
    if (!result.pending) logCompleteLater(result.hash);
    return result;
}

SwapExecution::Result SwapExecution::runCrossChain(const Params& params, Deadline& deadline, const std::string& rpc,
                                               const std::string& amountWei)
{
    const HTTPQuery query =
        orderQuery(params, amountWei, std::to_string(params.toChainId), params.to.debridgeAddress(), params.wallet);
    SentOrder sent = sendDebridgeOrder(params, deadline, rpc, amountWei, query,
                                       expectedCall(params, params.wallet, params.toChainId, params.to.debridgeAddress()),
                                       SwapType::debridgeCrossChain);
    // Refers to data inside sent, which must stay alive until the estimate has been read.
    const Json& estimation = objectAt(sent.order, "estimation");
    const std::string estimated = params.estimatedOutputWei
                                      ? *params.estimatedOutputWei
                                      : nonEmptyOr(text(objectAt(estimation, "dstChainTokenOut").find("amount")), "0");
    const Result& result = sent.result;
    // The hash replaces an order id that could not be found. No completion is queued here, unlike
    // on one chain: a mined source transaction does not mean that the order has been filled on the
    // other chain.
    logInitiate(params, result.orderId ? *result.orderId : result.hash, result.hash, amountWei, estimated,
                params.protocolFeeUsd, params.gasEstimateUsd, 0);
    return sent.result;
}

// Asks for the order twice, like runSameChain(): once to learn what to approve, once for the
// transaction to sign. The native coin skips the approval, but its first answer must still hold a
// transaction.
SwapExecution::SentOrder SwapExecution::sendDebridgeOrder(const Params& params, Deadline& deadline, const std::string& rpc,
                                                      const std::string& amountWei, const HTTPQuery& query,
                                                      const DebridgeCall::Expected& expected,
                                                      SwapType type)
{
    const int64_t chainId = params.fromChainId;
    const QuoteBounds bound = bounds(params);
    const bool native = SwapConstants::isNative(params.from.tokenAddress);
    const Json first = context_.debridge("dln/order/create-tx", query);
    const Json* firstTx = member(first, "tx");
    if (!firstTx || !firstTx->isObject()) throw SwapError(std::string(SwapConstants::noRoute));
    const std::string spender = anyText(firstTx->find("to")).value_or("");
    std::string approved;
    if (!native) {
        // What the order will really take, as the answer states it, or amountWei when it states
        // nothing. It is this figure, not amountWei, that is approved, so it must fit the quote
        // first.
        const std::string needed =
            nonEmptyOr(text(objectAt(objectAt(first, "estimation"), "srcChainTokenIn").find("amount")), amountWei);
        requireWithin(amount(needed), bound.pay);
        requireAllowedDebridgeContract(chainId, spender);
        if (params.reviewed) {
            SwapReviewRules::requireReviewed(spender, params.reviewed->spender);
            SwapReviewRules::requireWithinReviewed(needed, params.reviewed->approvalUnits);
        }
        requireCallAsReviewed(readCall(debridgeCallData(anyText(firstTx->find("data")).value_or("0x")), expected,
                                       BigUInt(amount(needed))),
                              params);
        auto client = connect(rpc, chainId);
        ensureAllowance(*client, params, spender, needed);
        approved = needed;
    }

    // The order that is signed. The first answer already showed that a route exists, so a missing
    // transaction now is reported as an expired quote and not as no route.
    SentOrder sent{{}, context_.debridge("dln/order/create-tx", query)};
    const Json& order = sent.order;
    const Json* tx = member(order, "tx");
    if (!tx || !tx->isObject()) throw SwapError(std::string(SwapConstants::quoteExpired));
    const std::string target = anyText(tx->find("to")).value_or("");
    requireAllowedDebridgeContract(chainId, target);
    // The allowance was given to the first answer's contract. A call to another one would fail for
    // lack of allowance, even if that contract is on the list.
    if (!native && TextCase::lower(target) != TextCase::lower(spender)) throw SwapError(std::string(SwapConstants::quoteExpired));
    const Json& estimation = objectAt(order, "estimation");
    // The new answer may state another source amount than the first, so it is held to the quote
    // again.
    if (const std::string* taken = text(objectAt(estimation, "srcChainTokenIn").find("amount")))
        requireWithin(amount(*taken), bound.pay);
    const UIntBytes value = amount(nonEmptyOr(text(tx->find("value")), "0"));
    requireWithin(value, valueBound(bound, native));
    if (params.reviewed) {
        SwapReviewRules::requireReviewed(target, params.reviewed->target);
        SwapReviewRules::requireWithinReviewed(value.description(), params.reviewed->valueUnits);
    }
    const Bytes data = debridgeCallData(anyText(tx->find("data")).value_or("0x"));
    // A token's order sells at most what was approved for it; the coin's, at most what is sent.
    requireCallAsReviewed(readCall(data, expected, BigUInt(native ? value : amount(approved))), params);

    auto client = connect(rpc, chainId);
    // No gas limit is passed here, whereas runSameChain() passes deBridge's hint when there is
    // one.
    sent.result = sendSwap(*client, params, deadline, target, data, value, std::nullopt, type);

    if (const std::string* id = text(order.find("orderId"))) sent.result.orderId = *id;
    // When the answer carried no order id, deBridge is asked for it by transaction hash, after 3
    // seconds that give it time to see the transaction. If that fails too the id stays empty, and
    // the swap still counts as sent.
    if (!sent.result.orderId) {
        context_.delay(3);
        sent.result.orderId = orderIdFromTx(sent.result.hash);
    }
    return sent;
}

// Turns the reviewed fees into limits for one transaction. The price per gas applies to approvals
// and swap alike, the total differs. Without a review no ceiling is set.
EVMClient::FeeCeiling SwapExecution::feeCeiling(const Params& params, bool approval)
{
    EVMClient::FeeCeiling ceiling;
    if (!params.reviewed) return ceiling;
    const SwapReview& reviewed = *params.reviewed;
    ceiling.perGas = UIntBytes::fromText(reviewed.feePerGasUnits);
    const auto approvalFee = BigUInt::fromText(reviewed.approvalFeeUnits);
    if (approval) {
        if (approvalFee) ceiling.total = approvalFee->uintBytes();
        return ceiling;
    }
    // The review's fee holds the approval's beside the swap's when it asked for one.
    const auto total = BigUInt::fromText(reviewed.feeUnits);
    // With a reviewed fee of 900, of which 200 for the approval, the swap may cost 700; without an
    // approval it may cost all 900. An approval fee above the whole is not subtracted, as the
    // result would be below zero, and no total is set.
    if (total && (!approvalFee || *approvalFee <= *total)) ceiling.total = (*total - approvalFee.value_or(BigUInt())).uintBytes();
    return ceiling;
}

// Approvals and the deBridge swaps are both signed through here, so the fee ceiling reaches each
// of them. The key is available only inside the callback, and the transaction is signed and sent
// before the callback returns.
std::string SwapExecution::sendSigned(EVMClient& client, const Params& params, const std::string& to, BytesView data,
                                    const UIntBytes& value, std::optional<UIntBytes> gasLimit,
                                    const EVMClient::FeeCeiling& ceiling)
{
    if (!params.signer) throw SessionError(SessionError::noSuchAccount);
    try {
        return params.signer->withEVMKey(params.wallet, [&](BytesView key) {
            return client.send(key, to, data, value, std::move(gasLimit), ceiling);
        });
    } catch (const FeeRiseError&) {
        // The client's refusal to go above the ceiling becomes a sentence for the user.
        throw SwapError(std::string(feeRose));
    }
}

// With 100 needed, an allowance of 150 signs nothing, 0 signs one approval, and 50 signs two: a
// reset to 0, then 100. The deadline has not been passed yet, so these waits still count against
// the limit.
void SwapExecution::ensureAllowance(EVMClient& client, const Params& params, const std::string& spender,
                                  const std::string& needed)
{
    const std::string& token = params.from.tokenAddress;
    const std::string& owner = params.wallet;
    const UIntBytes allowance = ABI::uint(client.call(token, allowanceData(owner, spender), owner));
    const UIntBytes wanted = EVMWallet::bigint(needed);
    if (compare(allowance, wanted) >= 0) return;
    // A short allowance that is not zero goes to 0 first: some tokens (USDT) refuse to change one
    // non-zero allowance into another, and the swap would stay stuck behind it.
    if (compare(allowance, UIntBytes()) > 0) {
        const std::string reset =
            sendSigned(client, params, token, approveData(spender, "0"), UIntBytes(), std::nullopt, feeCeiling(params, true));
        // The reset must be mined before the next approval is sent, or the token would still see
        // the old allowance.
        client.waitForReceipt(reset, receiptTimeout, receiptInterval);
    }
    // Exactly the amount sold, never more: a later swap asks again.
    const std::string hash =
        sendSigned(client, params, token, approveData(spender, needed), UIntBytes(), std::nullopt, feeCeiling(params, true));
    // Waits until the allowance is in force, since the swap draws on it. A failure here is not
    // caught, so a reverted or unmined approval stops the run before the swap is signed.
    client.waitForReceipt(hash, receiptTimeout, receiptInterval);
}

// The point of no return. An error up to the signing and sending means that the run failed; after
// that, only a revert is an error, and any other trouble gives a pending result with its hash.
SwapExecution::Result SwapExecution::sendSwap(EVMClient& client, const Params& params, Deadline& deadline,
                                          const std::string& to, BytesView data, const UIntBytes& value,
                                          std::optional<UIntBytes> gasLimit, SwapType type)
{
    // Must come directly before the send: from here on the limit can no longer cancel the run, and
    // a limit that has already run out throws while nothing of the swap has been signed.
    deadline.pass();
    Result result;
    result.swapType = type;
    result.hash = sendSigned(client, params, to, data, value, std::move(gasLimit), feeCeiling(params, false));
    try {
        client.waitForReceipt(result.hash, receiptTimeout, receiptInterval);
    } catch (const EthersErrors::Reverted& reverted) {
        // Mined and reverted: nothing was swapped, but the gas was paid.
        std::optional<std::string> fee;
        // The fee is gas used times the price paid: 150000 gas at 2000000000 wei is
        // 300000000000000 wei. It is extra information, so a receipt that cannot be read leaves it
        // empty and the revert is still reported.
        try {
            if (const auto receipt = client.receipt(result.hash); receipt && receipt->effectiveGasPrice)
                fee = (BigUInt(receipt->gasUsed) * BigUInt(*receipt->effectiveGasPrice)).description();
        } catch (const std::exception&) {
        }
        // Thrown from inside a handler, so the general handler below does not catch it and turn
        // the revert into a pending swap.
        throw SwapReverted(reverted.message(), result.hash, fee);
    } catch (const std::exception&) {
        // The swap left the wallet; whether it is mined is for the screens to follow.
        result.pending = true;
    }
    return result;
}

// The id is only for records and tracking, so no failure gets out: a request that fails, an empty
// list or an entry that is no text all give none. Of several ids the first is taken.
std::optional<std::string> SwapExecution::orderIdFromTx(std::string_view hash)
{
    try {
        const Json reply = context_.debridge("dln/tx/" + PercentEncoding::encodeComponent(hash) + "/order-ids");
        const Json* ids = reply.find("orderIds");
        const JsonArray* list = ids ? ids->array() : nullptr;
        if (!list || list->empty()) return std::nullopt;
        for (const Json& id : *list)
            if (!id.string()) return std::nullopt;
        return *list->front().string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// None means that the request failed. An answer that is not an object arrives as an empty object
// instead, so callers must allow for missing members.
std::optional<Json> SwapExecution::orderStatus(std::string_view orderId)
{
    try {
        return context_.debridge("dln/order/" + PercentEncoding::encodeComponent(orderId) + "/status");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json SwapExecution::initiateRecord(const Params& params, std::string_view srcNetworkSymbol, std::string_view dstNetworkSymbol,
                                 std::string_view orderId, std::string_view hash, std::string_view amountWei,
                                 std::string_view estimated, std::optional<double> protocolFee, std::optional<double> gas,
                                 int wulvar)
{
    // The native coin has no token address, so the record carries the fixed address that stands
    // for it.
    auto address = [](const SwapToken& token) {
        return token.tokenAddress.empty() ? std::string(SwapConstants::nativeTokenAddress) : token.tokenAddress;
    };
    Json record = Json::objectOf({{"orderId", Json(orderId)},
                                  {"txHash", Json(hash)},
                                  {"srcChainId", Json(params.fromChainId)},
                                  {"dstChainId", Json(params.toChainId)},
                                  {"srcNetworkSymbol", Json(srcNetworkSymbol)},
                                  {"dstNetworkSymbol", Json(dstNetworkSymbol)},
                                  {"srcTokenSymbol", Json(params.from.symbol)},
                                  {"srcTokenAddress", Json(address(params.from))},
                                  {"srcTokenDecimal", Json(params.from.decimals)},
                                  {"srcAmount", Json(amountWei)},
                                  {"dstTokenSymbol", Json(params.to.symbol)},
                                  {"dstTokenAddress", Json(address(params.to))},
                                  {"dstTokenDecimal", Json(params.to.decimals)},
                                  {"dstEstimatedAmount", Json(estimated)},
                                  {"sourceAddress", Json(params.wallet)},
                                  {"destinationAddress", Json(params.wallet)},
                                  {"isWulvarSwap", Json(int64_t{wulvar})}});
    // Unknown figures are left out of the record, so that they cannot be taken for zero.
    if (params.estimatedOutputUsd) record.set("dstAmountUsd", *params.estimatedOutputUsd);
    if (protocolFee) record.set("protocolFeeUsd", *protocolFee);
    if (gas) record.set("gasEstimateUsd", *gas);
    return record;
}

void SwapExecution::enqueueLog(std::function<void()> job)
{
    // The queue is made on first use, so an execution that logs nothing has none. Callers must not
    // hold lock_ when they come here.
    std::lock_guard lock(lock_);
    if (!logs_) logs_ = std::make_unique<LogQueue>();
    logs_->push(std::move(job));
}

void SwapExecution::logInitiate(const Params& params, std::string_view orderId, std::string_view hash,
                              std::string_view amountWei, std::string_view estimated, std::optional<double> protocolFee,
                              std::optional<double> gas, int wulvar)
{
    // The record is made here, so the queued job holds only what is posted, never the key.
    Json record = initiateRecord(params, catalogue_.networkSymbol(params.fromChainId), catalogue_.networkSymbol(params.toChainId), orderId, hash,
                                 amountWei, estimated, protocolFee, gas, wulvar);
    // The job owns the record and shares the backend client, so neither depends on the swap call,
    // which has usually returned by the time it is posted.
    enqueueLog([backend = context_.backend(), record = std::move(record)] { backend->logSwapInitiate(record); });
}

void SwapExecution::logCompleteLater(std::string_view hash)
{
    // The hash is copied because the view passed in may not outlive the call. The job also uses
    // this object, which is why the destructor ends the queue first.
    enqueueLog([this, backend = context_.backend(), hash = std::string(hash)] {
        context_.delay(5);
        // A cancelled wait may end early without an error, so the token is asked before posting.
        // Without this check, shutting down would report the swap as complete ahead of time.
        if (CancelToken::current().isCancelled()) return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(context_.clock().now().time_since_epoch()).count();
        backend->logSwapComplete(hash, hash, seconds);
    });
}

SwapExecution::~SwapExecution()
{
    // The queue's jobs use the execution and the context: they end, or are dropped, before anything
    // else goes.
    std::unique_ptr<LogQueue> logs;
    {
        // The queue is taken out under the lock but destroyed after it is released. A job that
        // still needed lock_ could otherwise never finish while the queue waits for it.
        std::lock_guard lock(lock_);
        logs = std::move(logs_);
    }
    logs.reset();
}

} // namespace kovra

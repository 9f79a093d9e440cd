/*
 * Reads chain state, sends transactions and polls for their outcome through one LocalWallet.
 * Single reads and sends let the wallet's errors pass, while reads inside a wait go through
 * quietly, which turns a failure into a missing answer and leaves the loop to try again. Loose
 * values from the node or the caller are brought to BigUInt by bigint before they are compared. A
 * wait ends by returning, by Failure for a receipt that reports a revert, or by StillPending once
 * its attempts are used up; StillPending derives from Failure, so a caller that tells them apart
 * must catch it first.
 */
#include "Vantri/VantriChainWaits.hpp"

#include <charconv>
#include <cmath>

#include "Base/CancelToken.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::VantriNewPosition {

namespace {

const std::string notBroadcast = "Transaction was not broadcast by your wallet. Please try again.";
const std::string approvalPending = "Approval is still pending on-chain. Please wait for confirmation and try again.";
const std::string approvalNotVisible = "Approval was mined but is not visible yet. Please retry in a few seconds.";
const std::string approvalFailed = "Approval transaction failed on-chain.";
const std::string swapLate = "Swap did not confirm in time. Please wait and try again — your funds are safe.";
const std::string swapFailed = "Swap transaction failed on-chain.";
constexpr double broadcastPause = 2;
constexpr double swapPause = 2.5;

int attempts(double maxWait, double per)
{
    // A zero, negative, NaN or infinite wait gives no attempts, so the polling loop is skipped and
    // the wait goes straight to its closing error. Otherwise a part of an attempt counts as a
    // whole one: 5 s at 0.5 per second is 2.5, so 3 attempts.
    if (!(maxWait > 0) || !std::isfinite(maxWait)) return 0;
    return static_cast<int>(std::ceil(maxWait * per));
}

Json ethCall(LocalWallet& wallet, const std::string& to, const std::string& data)
{
    // "latest" reads the state after the newest block, so a transaction that is still pending does
    // not show in the result.
    return wallet.send("eth_call", {Json::objectOf({{"data", data}, {"to", to}}), Json("latest")});
}

BigUInt allowanceOf(LocalWallet& wallet, const std::string& owner, const std::string& token, const std::string& spender)
{
    const std::string data = encodeCall("allowance(address,address)", {Json(owner), Json(spender)});
    Json result = ethCall(wallet, token, data);
    // An answer that cannot be read becomes an allowance of 0, which counts as not approved.
    return bigint(&result);
}

// A read inside a wait: any failure is no answer yet; cancellation still ends the wait.
template <typename Read>
std::optional<Json> quietly(Read read)
{
    try {
        return read();
    } catch (const CancelledError&) {
        // This handler stands before the general one so that a cancellation is not taken for a
        // missing answer and polled past.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Json> receiptOf(LocalWallet& wallet, const std::string& hash)
{
    // A node answers null for a transaction that is not mined yet; that arrives as a null Json,
    // while a failed request arrives as nullopt. statusOf gives "" for both.
    return quietly([&] { return wallet.send("eth_getTransactionReceipt", {Json(hash)}); });
}

// A receipt's "status" text; empty without a receipt or a status.
std::string statusOf(const std::optional<Json>& receipt)
{
    const Json* status = receipt && receipt->isObject() ? receipt->find("status") : nullptr;
    return status && status->string() ? *status->string() : std::string();
}

// Until the receipt's status is "0x1"; "0x0" fails at once; running out is StillPending.
void waitForReceipt(LocalWallet& wallet, const std::string& hash, const Waits& waits, int attempts, double pause,
                    const std::string& failed, const std::string& late)
{
    // The pause follows each undecided check, the last one included, so 3 attempts with 2 s pauses
    // take about 6 s plus the time of the requests.
    for (int attempt = attempts; attempt > 0; --attempt) {
        const std::string status = statusOf(receiptOf(wallet, hash));
        if (status == "0x1") return;
        if (status == "0x0") throw Failure(failed);
        waits.pause(pause);
    }
    throw StillPending(late, hash);
}

} // namespace

BigUInt bigint(const Json* value)
{
    static const Json zero("0x0");
    // A missing, null, empty or zero value is replaced by "0x0" before it is turned into text, so
    // the parsing below has a text to work on. "0x1f" and "31" both give 31.
    const std::string text = JS::string(JS::logicalOr({value, &zero}));
    if (text.starts_with("0x")) return BigUInt::fromHex(std::string_view(text).substr(2)).value_or(BigUInt());
    return BigUInt::jsInteger(text).value_or(BigUInt());
}

BigUInt readAllowance(LocalWallet& wallet, const std::string& owner, const std::optional<TokenCfg>& token,
                      const std::string& spender)
{
    // The native coin needs no approval; the largest value makes a comparison with an amount come
    // out as covered.
    if (!token || token->isNative) return maxUint();
    return allowanceOf(wallet, owner, token->address, spender);
}

BigUInt readTokenBalance(LocalWallet& wallet, const std::string& owner, const std::string& token)
{
    Json result = ethCall(wallet, token, encodeCall("balanceOf(address)", {Json(owner)}));
    return bigint(&result);
}

void ensureChain(LocalWallet& wallet, const Json* chainId, const std::map<std::string, std::string, std::less<>>& extraRpcs)
{
    // Going through bigint brings the accepted spellings to one form: "0x38", "56" and 56 all
    // become the digits 56.
    const std::string digits = bigint(chainId).description();
    int64_t target = 0;
    // Digits beyond the signed 64-bit range leave the target at 0 instead of a cut-off number.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), target).ec != std::errc()) target = 0;
    if (target == wallet.currentChainId()) return;
    try {
        wallet.switchChain(target);
        return;
    } catch (const ChainError& error) {
        // Code 4902 alone leads to the extra endpoints. Other switch errors, a chain without a row
        // and a failed addChain all fall through to the Failure at the end.
        if (error.code == 4902) {
            // The key is lower-case hex, so the rows of extraRpcs must be keyed in lower case to
            // be found.
            if (auto row = extraRpcs.find(TextCase::lower(Quantity::encode(UIntBytes(static_cast<uint64_t>(target)))));
                row != extraRpcs.end()) {
                try {
                    wallet.addChain(target, row->second);
                    return;
                } catch (const ChainError&) {
                }
            }
        }
    }
    throw Failure("No network endpoint is configured for chain " + JS::string(chainId) + ". Please try again later.");
}

TxParams withEstimatedGas(LocalWallet& wallet, const TxParams& transaction)
{
    TxParams copy = transaction;
    // The estimate is made for the transaction as the caller gave it; the buffered result then
    // replaces the gas of the copy, and the caller's object stays unchanged.
    const Json estimate = wallet.send("eth_estimateGas", {transaction.json()});
    if (!JS::truthy(&estimate)) throw Failure("The network gave no gas estimate for this transaction.");
    copy.gas = addGasBuffer(&estimate);
    return copy;
}

std::string sendWithEstimatedGas(LocalWallet& wallet, const TxParams& transaction)
{
    // The estimate runs first, so its exception leaves before sendTransaction is reached.
    return wallet.sendTransaction(withEstimatedGas(wallet, transaction));
}

int broadcastAttempts(double maxWait)
{
    return attempts(maxWait, 1 / broadcastPause);
}

int swapAttempts(double maxWait)
{
    // A wait of 6 s gives 2.4, rounded up to 3 attempts.
    return attempts(maxWait, 1 / swapPause);
}

void waitForBroadcast(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait)
{
    for (int attempt = broadcastAttempts(maxWait); attempt > 0; --attempt) {
        auto known = quietly([&] { return wallet.send("eth_getTransactionByHash", {Json(hash)}); });
        auto receipt = receiptOf(wallet, hash);
        // Either answer is enough. A receipt that reports a revert also ends this wait, because
        // the question here is whether the transaction reached the node, not whether it succeeded.
        if ((known && JS::truthy(&*known)) || (receipt && JS::truthy(&*receipt))) return;
        waits.pause(broadcastPause);
    }
    throw StillPending(notBroadcast, hash);
}

void waitForAllowance(LocalWallet& wallet, const std::string& owner, const std::optional<TokenCfg>& token,
                      const std::string& spender, const std::string& amountRaw, const std::optional<std::string>& approval,
                      const Waits& waits, double maxWait)
{
    if (!token || token->isNative) return;
    const Json amount(amountRaw);
    const BigUInt required = bigint(&amount);
    bool mined = false;
    for (int attempt = broadcastAttempts(maxWait); attempt > 0; --attempt) {
        // quietly carries a Json, so the number travels as decimal text and is read back by bigint
        // on the next line.
        auto allowance = quietly([&] { return Json(allowanceOf(wallet, owner, token->address, spender).description()); });
        // The allowance is checked ahead of the receipt, so one that already covers the amount
        // ends the wait without looking at the approval.
        if (allowance && bigint(&*allowance) >= required) return;
        if (approval) {
            auto receipt = receiptOf(wallet, *approval);
            if (receipt && receipt->isObject()) {
                if (statusOf(receipt) == "0x0") throw Failure(approvalFailed);
                // Stays set for the later rounds, even if a following receipt read fails, and
                // picks the closing sentence.
                mined = true;
            }
        }
        waits.pause(broadcastPause);
    }
    const std::string& sentence = mined ? approvalNotVisible : approvalPending;
    // Without an approval hash there is no transaction to report as pending, so the same wait ends
    // in a plain Failure.
    if (approval) throw StillPending(sentence, *approval);
    throw Failure(sentence);
}

bool revertedOnChain(LocalWallet& wallet, const std::string& hash)
{
    return statusOf(receiptOf(wallet, hash)) == "0x0";
}

void waitForSwap(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait)
{
    waitForReceipt(wallet, hash, waits, swapAttempts(maxWait), swapPause, swapFailed, swapLate);
}

void waitForApproval(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait)
{
    waitForReceipt(wallet, hash, waits, broadcastAttempts(maxWait), broadcastPause, approvalFailed, approvalPending);
}

} // namespace kovra::VantriNewPosition

// The EVM engine's money-moving operations: gas-limit estimates with their fixed fall-backs, and
// native and token transfers that are signed, broadcast, awaited and recorded in the history.
//
// A transfer fails only before its broadcast (or when it is mined and reverted). Once the node has
// taken the transaction the hash is the answer: a receipt wait that runs out, or a history that
// cannot be written, must never read as a failure that invites the user to send again.
#include <algorithm>
#include <chrono>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Session/SessionError.hpp"
#include "Signing/Ethereum.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {


std::string textField(const Json& row, std::string_view key)
{
    const Json* value = row.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// A gas limit or nonce given as text: an unsigned 64-bit decimal, an optional "+" before it.
std::optional<uint64_t> unsignedText(const std::optional<std::string>& text)
{
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits(*text);
    if (digits.front() == '+') digits.remove_prefix(1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A number member as an integer; `fallback` when it is missing or not a whole number in range.
int64_t integerField(const Json& record, std::string_view key, int64_t fallback)
{
    const Json* value = record.find(key);
    const std::optional<double> number = value && value->isNumber() ? value->number() : std::nullopt;
    if (!number || !(*number >= -1e15 && *number <= 1e15) || *number != static_cast<double>(static_cast<int64_t>(*number)))
        return fallback;
    return static_cast<int64_t>(*number);
}

// Whole units of an exact amount, for comparisons and USD figures only.
double wholeUnits(const UIntBytes& baseUnits, int64_t decimals)
{
    const int places = static_cast<int>(std::clamp<int64_t>(decimals, 0, 255));
    return Units::readDouble(Units::format(baseUnits.description(), places)).value_or(0);
}

// Refused before anything is signed: a mixed-case address whose letters are not its EIP-55 form
// is most likely mistyped, and a wrong address loses the money for good.
void checkRecipient(const std::string& to)
{
    if (!Accounts::isEVMAddress(to)) throw WalletError(std::string(EVMWallet::invalidRecipient));
}

// The amount the user reviewed, in base units; its decimals must be the coin's or token's, or the
// text would mean another sum than the one shown.
UIntBytes exactAmount(const TransferAmount& amount, int64_t decimals)
{
    if (amount.decimals != decimals) throw WalletError("Invalid amount.");
    return amount.baseUnits();
}

// The fee the user reviewed with the amount, as the ceiling of what is signed.
EVMClient::FeeCeiling reviewedCeiling(const TransferAmount& amount)
{
    auto read = [](const std::optional<std::string>& text) { return text ? UIntBytes::fromText(*text) : std::nullopt; };
    return {read(amount.reviewedFee), read(amount.reviewedFeePerGas)};
}

} // namespace

std::string EVMWallet::estimateFee(const std::optional<FeeRequest>& request) const
{
    if (!request) return std::string(nativeFallbackGas);
    return estimateGasLimit(*client(), publicKey_, *request);
}

std::string EVMWallet::estimateGasLimit(EVMClient& chain, std::string_view from, const FeeRequest& request)
{
    const auto estimate = [&](std::string_view to, const UIntBytes& value, BytesView data, bool sendValue) -> std::optional<std::string> {
        try {
            return EVMClient::withBuffer(chain.estimateGas(from, to, value, data, std::nullopt, sendValue)).description();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    if (request.kind == FeeRequest::Kind::transfer) {
        try {
            if (auto gas = estimate(request.to, bigint(request.amount), {}, true)) return *gas;
        } catch (const WalletError&) {
            // An amount that is no integer is estimated as a zero-value transfer.
        }
        return estimate(request.to, UIntBytes(), {}, true).value_or(std::string(nativeFallbackGas));
    }

    Bytes data;
    try {
        data = Ethereum::erc20TransferData(request.to, bigint(request.amount));
    } catch (const std::exception&) {
        return std::string(tokenFallbackGas);
    }
    if (auto gas = estimate(request.address, UIntBytes(), data, false)) return *gas;
    // A node that refuses the real amount (more than the balance, say) can still price the call.
    try {
        data = Ethereum::erc20TransferData(request.to, UIntBytes(1));
    } catch (const std::exception&) {
        return std::string(tokenFallbackGas);
    }
    return estimate(request.address, UIntBytes(), data, false).value_or(std::string(tokenFallbackGas));
}

WalletError EVMWallet::transferError(const std::exception& error)
{
    if (const auto* wallet = dynamic_cast<const WalletError*>(&error)) return *wallet;
    if (dynamic_cast<const FeeRiseError*>(&error)) return WalletError(error.what());
    return WalletError(parseRpcError(&error, transferFailed));
}

SentTransfer EVMWallet::finishTransfer(const std::string& hash, uint64_t nonce, EVMClient& chain, TransferRecord record)
{
    record.hash = hash;
    bool pending = false;
    try {
        const EVMClient::Receipt receipt = chain.waitForReceipt(hash, receiptTimeout, receiptInterval);
        // What the chain charged, so the history can say what the transfer cost in all.
        if (receipt.effectiveGasPrice) {
            const Json native = nativeToken();
            std::string coin = textField(native, "symbol");
            record.fee = (BigUInt(receipt.gasUsed) * BigUInt(*receipt.effectiveGasPrice)).description();
            record.feeSymbol = coin.empty() ? symbol() : coin;
            record.feeDecimals = integerField(native, "decimals", 18);
        }
    } catch (const EthersErrors::Reverted& reverted) {
        // Mined and failed: nothing moved, so this one is a failure the user may retry.
        throw transferError(reverted);
    } catch (const std::exception&) {
        // Not seen mined in time, the node unreachable, or the wait cancelled: the transaction is
        // out there and may still be mined.
        pending = true;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch());
    record.timestamp = static_cast<long long>(now.count());
    record.txStatus = pending ? "pending" : "confirmed";
    // A later lookup tells a transaction that was replaced from one still waiting by its nonce.
    if (pending) record.nonce = nonce;
    SentTransfer out = WalletEngine::recordSent(hash, TransactionStore(storage_), record.json(), rpc());
    out.pending = pending;
    return out;
}

SentTransfer EVMWallet::transferNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer)
{
    EVMClient::Sent sent;
    std::unique_ptr<EVMClient> chain;
    TransferRecord record;
    try {
        const Json native = nativeToken();
        const int64_t decimals = integerField(native, "decimals", 18);
        const UIntBytes value = exactAmount(amount, decimals);
        checkRecipient(to);

        std::string coin = textField(native, "symbol");
        if (coin.empty()) coin = symbol();
        record.type = "transfer-native-token";
        record.networkType = "EVM";
        record.from = publicKey_;
        record.to = to;
        record.amount = value.description();
        record.symbol = coin;
        record.decimals = decimals;
        record.chainId = text(activeNetwork_.find("chainId"));
        record.rpc = rpc();
        record.usdValue = wholeUnits(value, decimals) * (prices_ ? prices_->rate(coin) : 0.0);

        chain = client();
        sent = signer.withEVMKey(publicKey_, [&](BytesView key) { return chain->sendNative(key, to, value, reviewedCeiling(amount)); });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& e) {
        throw transferError(e);
    }
    return finishTransfer(sent.hash, sent.nonce, *chain, std::move(record));
}

SentTransfer EVMWallet::transferToken(const std::string& tokenAddress, const std::string& to, const TransferAmount& amount,
                                      const AccountSigner& signer, const std::optional<std::string>& feeLimit,
                                      const std::optional<std::string>& nonce)
{
    EVMClient::Sent sent;
    std::unique_ptr<EVMClient> chain;
    TransferRecord record;
    try {
        checkRecipient(to);
        const Json details = tokenDetails(tokenAddress);
        const std::string tokenSymbol = textField(details, "symbol");
        if (tokenSymbol.empty()) throw WalletError(std::string(invalidTokenAddress));
        const int64_t decimals = integerField(details, "decimals", 0);
        const UIntBytes value = exactAmount(amount, decimals);
        const double whole = wholeUnits(value, decimals);
        chain = client();
        // In base units: a few wei over the balance is over it.
        if (BigUInt(value) > BigUInt(chain->tokenBalance(tokenAddress, publicKey_))) throw WalletError("Insufficient balance.");

        record.type = "transfer-token";
        record.networkType = "EVM";
        record.from = publicKey_;
        record.to = to;
        record.amount = value.description();
        record.tokenAddress = tokenAddress;
        record.symbol = tokenSymbol;
        record.decimals = decimals;
        record.chainId = text(activeNetwork_.find("chainId"));
        record.rpc = rpc();
        record.usdValue = whole * (prices_ ? prices_->rate(tokenSymbol) : 0.0);

        const std::optional<uint64_t> gasLimit = unsignedText(feeLimit);
        const auto limit = gasLimit ? std::optional<UIntBytes>(UIntBytes(*gasLimit)) : std::nullopt;
        sent = signer.withEVMKey(publicKey_, [&](BytesView key) {
            return chain->sendToken(key, tokenAddress, to, value, limit, unsignedText(nonce), reviewedCeiling(amount));
        });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& e) {
        throw transferError(e);
    }
    return finishTransfer(sent.hash, sent.nonce, *chain, std::move(record));
}

std::string EVMWallet::currentNonce() const
{
    try {
        return std::to_string(client()->nonce(publicKey_, "latest"));
    } catch (const std::exception& e) {
        throw WalletError(parseRpcError(&e, "Unable to fetch nonce. Check your network connection."));
    }
}

EVMWallet EVMWallet::clone() const
{
    return EVMWallet(storage_, publicKey_, text(activeNetwork_.find("chainId")), session_, prices_, *clock_);
}

} // namespace kovra

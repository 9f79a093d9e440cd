// The Solana engine's money-moving operations: fee and account-rent estimates, and SOL and token
// transfers that are signed, sent, awaited and recorded in the history.
//
// Once the node has the transaction its signature is the answer: a confirmation wait that runs out,
// or a history that cannot be written, must never read as a failure that invites a second send.
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "Encoding/Base58.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Session/SessionError.hpp"
#include "Signing/Solana.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// Spaces and tabs: what a transfer's addresses lose before they are read.
std::string trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::pair<uint64_t, uint64_t> SolanaWallet::feeAndRent(const std::optional<FeeRequest>& request, bool withRent)
{
    // The fee does not depend on the amount: an amount not given yet (empty or zero) is estimated
    // as one base unit. Nothing is signed here; the transfers refuse such amounts.
    auto units = [](const std::string& text) -> uint64_t {
        try {
            return integer(text);
        } catch (const WalletError& error) {
            if (error.what() == invalidAmount) return 1;
            throw;
        }
    };
    try {
        auto owner = publicKeyBytes(publicKey_);
        if (!owner) throw WalletError(std::string(estimateFailed));
        auto solana = client();
        SolanaClient::Blockhash recent = solana->latestBlockhash();
        std::vector<Solana::Instruction> instructions;
        uint64_t rent = 0;
        if (request && request->kind == FeeRequest::Kind::transfer) {
            auto recipient = publicKeyBytes(request->to);
            if (!recipient) throw WalletError(std::string(estimateFailed));
            instructions.push_back(Solana::transfer(*owner, *recipient, units(request->amount)));
        } else if (request) {
            auto mintKey = publicKeyBytes(request->address);
            auto recipient = publicKeyBytes(request->to);
            if (!mintKey || !recipient) throw WalletError(std::string(estimateFailed));
            Bytes source = Solana::associatedTokenAddress(*mintKey, *owner);
            Bytes destination = Solana::associatedTokenAddress(*mintKey, *recipient);
            JsonObject options;
            options.set("encoding", "base64");
            Json answer =
                connection()->call("getAccountInfo", JsonArray{Json(Base58::encode(destination)), Json(std::move(options))});
            const Json* value = field(&answer, "value");
            if (!value || value->isNull()) {
                instructions.push_back(Solana::createAssociatedTokenAccount(*owner, destination, *recipient, *mintKey));
                // The sender funds the new account: its rent is as much part of the cost as the fee.
                if (withRent) rent = solana->minimumBalanceForRentExemption(tokenAccountSize);
            }
            instructions.push_back(Solana::tokenTransfer(source, destination, *owner, units(request->amount)));
        }
        Bytes message = Solana::compileMessage(*owner, recent.blockhash, instructions);
        return {solana->feeForMessage(message).value_or(0), rent};
    } catch (const std::exception&) {
        throw WalletError(std::string(estimateFailed));
    }
}

std::string SolanaWallet::estimateFee(const std::optional<FeeRequest>& request)
{
    return std::to_string(feeAndRent(request, false).first);
}

TransferCost SolanaWallet::transferCost(const FeeRequest& request)
{
    const auto [fee, rent] = feeAndRent(request, true);
    TransferCost cost;
    cost.estimate = std::to_string(fee);
    cost.networkFee = cost.estimate;
    cost.accountCreation = std::to_string(rent);
    cost.coinDecimals = 9;
    try {
        cost.coinBalance = std::to_string(client()->balance(publicKey_));
    } catch (const std::exception&) {
        // Unread: the review cannot tell, and the node still refuses an overdraft.
    }
    return cost;
}

std::optional<std::string> SolanaWallet::estimate(const std::optional<FeeRequest>& request)
{
    return estimateFee(request);
}

std::string SolanaWallet::currentNonce()
{
    return client()->latestBlockhash().blockhash;
}

uint64_t SolanaWallet::baseUnits(const TransferAmount& amount, int64_t decimals)
{
    // The amount was reviewed in the token's own units: with other decimals the chain would move
    // another amount than the one shown.
    if (amount.decimals != decimals) throw WalletError(std::string(invalidAmount));
    std::string digits = amount.baseUnits().description();
    uint64_t units = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), units);
    if (error != std::errc() || end != digits.data() + digits.size()) throw WalletError(std::string(invalidAmount));
    return units;
}

TransferRecord SolanaWallet::transferRecord(std::string type, const std::string& signature, bool confirmed, std::string recipient,
                                           uint64_t units, std::string symbol, int64_t decimals) const
{
    TransferRecord entry;
    entry.type = std::move(type);
    entry.hash = signature;
    entry.timestamp = static_cast<long long>(clock_->nowMilliseconds());
    entry.networkType = "NON-EVM";
    entry.from = publicKey_;
    entry.to = std::move(recipient);
    entry.amount = std::to_string(units);
    entry.usdValue = static_cast<double>(units) / std::pow(10.0, static_cast<double>(decimals)) *
                     (prices_ ? prices_->rate(symbol) : 0.0);
    entry.symbol = std::move(symbol);
    entry.decimals = decimals;
    entry.chainId = chainId();
    entry.rpc = rpc();
    entry.txStatus = confirmed ? "confirmed" : "pending";
    return entry;
}

SentTransfer SolanaWallet::record(std::string signature, bool confirmed, Json record) const
{
    SentTransfer sent;
    try {
        sent = recordSent(signature, TransactionStore(storage_), std::move(record), rpc());
    } catch (const std::exception& error) {
        // Only a failure to build the record gets here; the transfer is on chain all the same.
        sent = SentTransfer{signature, std::string("The transfer could not be saved in the history: ") + error.what()};
    }
    sent.hash = std::move(signature);
    sent.pending = !confirmed;
    return sent;
}

SentTransfer SolanaWallet::sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer)
{
    const Json native = nativeToken();
    const int64_t decimals = nativeDecimals(native);
    const uint64_t lamports = baseUnits(amount, decimals);
    const std::string recipient = trimSpacesAndTabs(to);
    SolanaClient::Sent sent;
    try {
        sent = signer.withSolanaKey(publicKey_, [&](std::string_view key) { return client()->sendSOL(key, recipient, lamports); });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception&) {
        throw WalletError(std::string(solTransferFailed));
    }

    TransferRecord entry = transferRecord("transfer-native-token", sent.signature, sent.confirmed, recipient, lamports,
                                          textOf(native, "symbol"), decimals);
    if (!sent.confirmed) entry.lastValidBlockHeight = sent.lastValidBlockHeight;
    else recordFee(entry, native);
    return record(sent.signature, sent.confirmed, entry.json());
}

SentTransfer SolanaWallet::sendToken(const std::string& mint, const std::string& to, const TransferAmount& amount,
                                     const AccountSigner& signer)
{
    Json details;
    try {
        details = tokenDetails(mint);
    } catch (const std::exception&) {
        throw WalletError(std::string(tokenTransferFailed));
    }
    const std::string tokenSymbol = textOf(details, "symbol");
    if (tokenSymbol.empty()) throw WalletError(std::string(tokenTransferFailed));
    const Json* decimalsValue = details.find("decimals");
    const int64_t decimals = decimalsValue && decimalsValue->exactInt64() ? *decimalsValue->exactInt64() : 0;
    const uint64_t units = baseUnits(amount, decimals);
    const std::string trimmedMint = trimSpacesAndTabs(mint);
    const std::string recipient = trimSpacesAndTabs(to);
    SolanaClient::Sent sent;
    try {
        sent = signer.withSolanaKey(publicKey_,
                                    [&](std::string_view key) { return client()->sendToken(key, trimmedMint, recipient, units); });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception&) {
        throw WalletError(std::string(tokenTransferFailed));
    }

    TransferRecord entry =
        transferRecord("transfer-token", sent.signature, sent.confirmed, recipient, units, tokenSymbol, decimals);
    entry.tokenAddress = mint;
    if (!sent.confirmed) entry.lastValidBlockHeight = sent.lastValidBlockHeight;
    else recordFee(entry, nativeToken());
    return record(sent.signature, sent.confirmed, entry.json());
}

void SolanaWallet::recordFee(TransferRecord& entry, const Json& native)
{
    try {
        const std::optional<uint64_t> lamports = chargedFee(*connection(), entry.hash);
        if (!lamports) return;
        entry.fee = std::to_string(*lamports);
        entry.feeSymbol = textOf(native, "symbol");
        entry.feeDecimals = nativeDecimals(native);
    } catch (const std::exception&) {
        // The transfer is on chain whatever the node answers now; its fee stays unknown.
    }
}
} // namespace kovra

/*
 * Keeps an engine on one network record taken from the catalogue's "NON-EVM" list and answers from
 * that record. The RPC address, symbol, explorer and native coin are read from it on each call, so
 * an address put in by the constructor reaches both the clients and the token table's key. A
 * switch of network is written to the storage and leaves this object as it is; clone() and
 * cloneOn() build new engines that share the storage, session and prices. The static helpers turn
 * outside text and JSON into checked values, where a missing or mistyped member becomes an empty
 * text, none or a default.
 */
#include "Wallet/SolanaWallet.hpp"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Base58.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/URLSession.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/NetworkSwitch.hpp"
#include "Wallet/SolanaCluster.hpp"
#include "Wallet/WalletEngines.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {

SolanaWallet::SolanaWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, std::string_view chainId,
                           std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices, const Clock& clock,
                           std::optional<std::string> rpcOverride)
    : storage_(std::move(storage))
    , publicKey_(std::move(publicKey))
    , chains_(ChainCatalog::chains("NON-EVM"))
    , session_(session ? std::move(session) : URLSession::shared())
    , prices_(std::move(prices))
    , clock_(&clock)
{
    // An empty catalogue leaves an empty record: its texts all read as "" and the clients go to
    // the placeholder.
    activeNetwork_ = chains_.empty() ? Json::emptyObject() : chains_[WalletEngines::networkIndex(chains_, chainId)];
    // Another address than the catalogue's serves a cluster of its own, learned on first use.
    if (!rpcOverride) genesisHash_ = SolanaCluster::expected(activeNetwork_);
    // Must follow the choice of the record above, which would overwrite it. Only this copy
    // changes; the entry in chains_ keeps the catalogue's address.
    if (rpcOverride) activeNetwork_.set("rpc", Json(std::move(*rpcOverride)));
}

std::string SolanaWallet::rpc() const { return textOf(activeNetwork_, "rpc"); }
std::string SolanaWallet::symbol() const { return textOf(activeNetwork_, "symbol"); }
std::string SolanaWallet::explorer() const { return textOf(activeNetwork_, "exploreruri"); }

Json SolanaWallet::nativeToken() const
{
    const Json* token = activeNetwork_.find("nativeToken");
    return token && token->isObject() ? *token : Json::emptyObject();
}

std::string SolanaWallet::tokenTableName() const
{
    return TokenTables::key(publicKey_, symbol(), rpc());
}

std::unique_ptr<JSONRPCClient> SolanaWallet::connection() const
{
    std::string url = rpc();
    bool usable = url.starts_with("http://") || url.starts_with("https://");
    return std::make_unique<JSONRPCClient>(usable ? url : std::string(placeholderRPC), session_);
}

std::unique_ptr<SolanaClient> SolanaWallet::client() const
{
    std::string url = rpc();
    bool usable = url.starts_with("http://") || url.starts_with("https://");
    return std::make_unique<SolanaClient>(usable ? url : std::string(placeholderRPC), "confirmed", session_, *clock_);
}

JsonArray SolanaWallet::storedTokens() const
{
    return TokenTables::read(*storage_, tokenTableName());
}

void SolanaWallet::changeActiveNetwork(const Json& network)
{
    const Json* target = NetworkSwitch::find(chains_, network);
    // A network that is not among chains_ is ignored without an error, and the storage stays as it
    // was.
    if (!target) return;
    // This engine keeps its network; the model follows the switch with a clone.
    NetworkSwitch::apply(*storage_, *target);
}

std::shared_ptr<WalletEngine> SolanaWallet::clone() const
{
    return std::make_shared<SolanaWallet>(storage_, publicKey_, chainId(), session_, prices_, *clock_);
}

std::shared_ptr<WalletEngine> SolanaWallet::cloneOn(const Json& network) const
{
    const Json* target = NetworkSwitch::find(chains_, network);
    // An unknown network falls back to this engine's own chain id, so the caller still gets a
    // working engine.
    const std::string chain = target ? chainIdText(target->find("chainId")) : chainId();
    return std::make_shared<SolanaWallet>(storage_, publicKey_, chain, session_, prices_, *clock_);
}

uint64_t SolanaWallet::integer(std::string_view text)
{
    const char* end = text.data() + text.size();
    // Plain digits take the integer path because a double holds whole numbers exactly only up to
    // 2^53: "9007199254740993" would come out as 9007199254740992.
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digitsOnly) {
        uint64_t value = 0;
        auto [stop, error] = std::from_chars(text.data(), end, value);
        // "18446744073709551616" is 2^64, one above the largest value, and ends here.
        if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
        if (error != std::errc() || stop != end) throw WalletError(std::string(invalidAmount));
        if (value == 0) throw WalletError(std::string(invalidAmount));
        return value;
    }
    std::string_view number = text;
    bool negative = !number.empty() && number.front() == '-';
    // One leading sign is taken off and remembered: "+1e3" gives 1000, while "+-5" is refused by
    // the next check.
    if (!number.empty() && (number.front() == '+' || negative)) number.remove_prefix(1);
    // from_chars reads no sign of its own beyond '-', and no second sign after ours.
    if (number.empty() || number.front() == '+' || number.front() == '-') throw WalletError(std::string(invalidAmount));
    double value = 0;
    auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
    if (error != std::errc() || stop != end) throw WalletError(std::string(invalidAmount));
    if (negative) value = -value;
    // Tested before the range, so "-0" is an invalid amount and not a range error.
    if (value == 0) throw WalletError(std::string(invalidAmount));
    // from_chars also accepts "inf" and "nan", which stop here with "1.5" and "-2". The bound must
    // hold before the cast, since converting a double outside the range of uint64_t is undefined.
    if (!std::isfinite(value) || value < 0 || std::floor(value) != value || value >= 18446744073709551616.0)
        throw WalletError("RangeError");
    return static_cast<uint64_t>(value);
}

std::string SolanaWallet::textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

std::optional<Bytes> SolanaWallet::publicKeyBytes(std::string_view text)
{
    auto bytes = Base58::decode(text);
    // Base58 text can decode to some other length, and a Solana public key is exactly 32 bytes.
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return bytes;
}

const Json* SolanaWallet::field(const Json* value, std::string_view key)
{
    return value && value->isObject() ? value->find(key) : nullptr;
}

int64_t SolanaWallet::nativeDecimals(const Json& nativeToken)
{
    const Json* value = nativeToken.find("decimals");
    auto exact = value ? value->exactInt64() : std::nullopt;
    // One SOL is 10^9 lamports. A stored integer is returned as it is, without a range check.
    return exact ? *exact : 9;
}

} // namespace kovra

/*
 * Supplies what the wallet engines can share whatever their chain: defaults for costs and lookups,
 * exact conversions between whole and base units, and reads of the active network's record.
 * Nothing is stored here; each read asks the derived engine's activeNetwork() again. Bad amounts
 * surface as WalletError, while a missing network field becomes an empty text. recordSent runs
 * after the broadcast, so it hands a failure back as data instead of throwing.
 */
#include "Wallet/WalletEngine.hpp"

#include "Encoding/Units.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

constexpr std::string_view invalidDecimalValue = "invalid decimal value";
// ERC-20 and SPL decimals are one byte; more would only make huge texts.
constexpr int maxDecimals = 255;

std::string textMember(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

} // namespace

UIntBytes TransferAmount::baseUnits() const
{
    auto value = UIntBytes::decimalAmount(text, decimals);
    if (!value || value->isZero()) throw WalletError("Invalid amount.");
    return *value;
}

std::string_view TransferLookup::text() const
{
    switch (status) {
    case Status::confirmed: return "confirmed";
    case Status::failed: return "failed";
    case Status::lapsed:
    case Status::pending: break;
    }
    return "pending";
}

TransferCost WalletEngine::transferCost(const FeeRequest& request)
{
    TransferCost cost;
    // A throw from estimate() leaves before the gas price is asked for. Fields not set here keep
    // their defaults, so networkFee and coinBalance read as unknown.
    cost.estimate = estimate(request);
    cost.gasPrice = feeGasPrice();
    return cost;
}

TransferLookups WalletEngine::startLookups(const JsonArray&)
{
    return [](const Json&) { return TransferLookup{}; };
}

std::string WalletEngine::chainIdText(const Json* value)
{
    if (!value) return {};
    if (const std::string* text = value->string()) return *text;
    // An integer stored exactly prints all its digits; other numbers the way they were written.
    if (auto exact = value->exactInt64()) return std::to_string(*exact);
    // Integers above 9223372036854775807 do not fit the signed read and are caught here, before
    // the fallback through a double could round them.
    if (auto exact = value->exactUInt64()) return std::to_string(*exact);
    if (auto number = value->number()) return Units::jsString(*number);
    return {};
}

std::string WalletEngine::convertToDecimals(std::string_view amount, int decimals)
{
    const auto value = decimals >= 0 && decimals <= maxDecimals ? UIntBytes::decimalAmount(amount, decimals) : std::nullopt;
    if (!value) throw WalletError(std::string(invalidDecimalValue));
    return value->description();
}

std::string WalletEngine::formatDecimals(std::string_view baseUnits, int decimals)
{
    if (decimals > maxDecimals) throw WalletError(std::string(invalidDecimalValue));
    return Units::ethersFormat(EVMWallet::bigint(baseUnits).description(), decimals);
}

std::string WalletEngine::chainId() const
{
    // find points into the record, which activeNetwork() returns by value, so this local has to
    // outlive the chainIdText call.
    Json network = activeNetwork();
    return chainIdText(network.find("chainId"));
}

std::string WalletEngine::networkName() const
{
    return textMember(activeNetwork(), "name");
}

std::string WalletEngine::networkSymbol() const
{
    return textMember(activeNetwork(), "symbol");
}

std::string WalletEngine::explorerURI() const
{
    return textMember(activeNetwork(), "exploreruri");
}

SentTransfer WalletEngine::recordSent(std::string hash, const TransactionStore& history, Json record, std::string_view rpc) noexcept
{
    SentTransfer sent{std::move(hash), std::nullopt};
    try {
        history.add(std::move(record), rpc);
    } catch (const std::exception& e) {
        // Building the message allocates and can itself throw. An exception leaving a noexcept
        // function would end the program, so in that case the hash goes back without a message.
        try {
            sent.historyError = std::string("The transfer ") + sent.hash + " was sent but could not be saved in the history: " + e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            sent.historyError = "The transfer " + sent.hash + " was sent but could not be saved in the history.";
        } catch (...) {
        }
    }
    return sent;
}

} // namespace kovra

/*
 * Turns transactions about to be signed into rows the user can read. reviewOf covers a batch and
 * feeReview a single transaction; both build each row through rowOf, which decodes approvals and
 * transfers from their bytes and falls back on the step's own description for other calls.
 * DepositReview::text() then lays the same rows out as plain text. Nothing is signed, sent or
 * stored here.
 */
#include "Vantri/VantriDepositReview.hpp"

#include "Encoding/TextCase.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::VantriNewPosition {

namespace {

const std::string unpriced = "Network fee: cannot be estimated yet; it is shown to you before this transaction is signed.";

// An approve or transfer call as its bytes say: the address it names and the amount.
struct TokenCall {
    bool approve = false;
    std::string party;
    BigUInt amount;
};

// Only the exact length is decoded: "0x", 8 selector digits and two words of 64 digits, 138
// characters in all. Anything else gives none, and rowOf then treats it as an undecoded call.
std::optional<TokenCall> tokenCall(const TxParams& tx)
{
    const std::string data = tx.data ? TextCase::lower(*tx.data) : std::string();
    if (data.size() != 2 + 8 + 128) return std::nullopt;
    const auto& known = selectors();
    const std::string selector = data.substr(0, 10);
    const bool approve = selector == known.at("approve(address,uint256)");
    if (!approve && selector != known.at("transfer(address,uint256)")) return std::nullopt;
    auto amount = BigUInt::fromHex(data.substr(10 + 64, 64));
    if (!amount) return std::nullopt;
    // An address fills the last 40 digits of its 64-digit word, so it starts 24 digits after the
    // selector, at position 34; the amount's word starts at 74.
    return TokenCall{approve, Accounts::checksum("0x" + data.substr(10 + 24, 40)), *amount};
}

std::string whole(const std::string& address)
{
    // Text that does not pass as an address is shown as it came, so the row still tells what the
    // transaction names.
    return isPayableAddress(address) ? Accounts::checksum(address) : address;
}

ReviewRow rowOf(int64_t chainId, const ReviewStep& step, const std::optional<NetworkFee>& fee)
{
    ReviewRow row;
    const BigUInt value = valueUnits(step.tx.value);
    const std::string coin = nativeCoin(chainId);
    // A chain without a known coin name gets the bare wei count instead of an amount under a wrong
    // symbol.
    const auto coins = [&](const BigUInt& wei) { return coin.empty() ? wei.description() + " wei" : amountText(wei, 18, coin); };
    if (!value.isZero()) row.value = coins(value);
    std::optional<BigUInt> moved;
    if (auto call = tokenCall(step.tx)) {
        row.label = call->approve ? (call->amount.isZero() ? "Reset approval" : "Approve") : "Transfer";
        const std::string party = step.party.empty() ? (call->approve ? "spender" : "recipient") : step.party;
        // With party "router" an approval reads "spender (router)", while a transfer to "treasury"
        // reads just "treasury".
        row.addresses = {{call->approve && !step.party.empty() ? "spender (" + party + ")" : party, call->party},
                         {"token", whole(step.tx.to)}};
        moved = call->amount;
    } else {
        row.label = step.action.empty() ? "Call" : step.action;
        row.addresses = {{step.target.empty() ? "contract" : step.target, whole(step.tx.to)}};
        const std::string data = step.tx.data ? TextCase::lower(*step.tx.data) : std::string();
        // Bare "0x" is a plain coin transfer without a selector, so the function line stays empty.
        if (data.size() > 2) row.function = data.substr(0, 10);
        moved = step.movesValue ? std::optional<BigUInt>(value) : step.moves;
    }
    const auto text = [&](const BigUInt& units) {
        if (step.movesValue) return coins(units);
        // Without a symbol the raw units are shown, as the step's decimals may be just the default
        // 18.
        return step.symbol.empty() ? units.description() + " units" : amountText(units, step.decimals, step.symbol);
    };
    if (moved) row.amount = text(*moved);
    if (step.confirmed) {
        row.confirmed = text(*step.confirmed);
        // Compared in smallest units, so a difference that is one unit wide is marked. An amount
        // that is not known counts as different too.
        row.differs = !moved || *moved != *step.confirmed;
    }
    // The unpriced text already ends with a full stop; a fee line gets its own here.
    row.fee = fee ? feeLine(chainId, *fee) + "." : unpriced;
    return row;
}

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

std::string amountText(const BigUInt& units, int decimals, const std::string& symbol)
{
    // Tested before formatting, which would otherwise print the 78-digit number. Other amounts are
    // scaled: 60000000 units at 6 decimals give "60".
    if (units == maxUint()) return "unlimited " + symbol;
    return Units::format(units.description(), decimals) + " " + symbol;
}

std::string chainText(int64_t chainId)
{
    const std::string id = "chain " + std::to_string(chainId);
    // A name needs both tables to agree: the number must map to a network id that networks() also
    // lists, otherwise the bare id is returned. Chain 0 is never named.
    for (const auto& [network, number] : networkChainIds())
        if (number == chainId && chainId != 0)
            for (const auto& known : networks())
                if (known.id == network) return known.name + " (" + id + ")";
    return id;
}

BigUInt valueUnits(const std::optional<Json>& value)
{
    // Read as the signer reads it.
    const Json quantity(toHexQuantity(value ? &*value : nullptr));
    return BigUInt(UIntBytes::fromText(*quantity.string()).value_or(UIntBytes()));
}

DepositReview reviewOf(int64_t chainId, const std::vector<ReviewStep>& steps, const std::vector<std::optional<NetworkFee>>& fees)
{
    DepositReview review;
    review.title = "Review " + std::to_string(steps.size()) + (steps.size() == 1 ? " transaction" : " transactions") + " on " +
                   chainText(chainId) + " before signing:";
    // Fees match steps by position and may be fewer: three steps with one fee leave the second and
    // third rows unpriced.
    for (std::size_t i = 0; i < steps.size(); ++i)
        review.rows.push_back(rowOf(chainId, steps[i], i < fees.size() ? fees[i] : std::nullopt));
    return review;
}

DepositReview feeReview(int64_t chainId, const ReviewStep& step, const NetworkFee& fee)
{
    // The wallet is left empty, and text() omits its line until the caller fills it in.
    return {"Sign this transaction on " + chainText(chainId) + "?", {rowOf(chainId, step, fee)}, {}};
}

std::string DepositReview::text() const
{
    std::string text = title;
    if (!wallet.empty()) text += "\nSigning wallet: " + wallet;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReviewRow& row = rows[i];
        text += "\n" + std::to_string(i + 1) + ". " + row.label + (row.amount.empty() ? "" : ": " + row.amount);
        for (const auto& address : row.addresses) text += "\n   " + capitalised(address.role) + ": " + address.address;
        if (!row.value.empty()) text += "\n   Native value: " + row.value;
        if (!row.function.empty()) text += "\n   Function: " + row.function;
        // rowOf sets the mark only together with the confirmed text, so the brackets are filled
        // for its rows.
        if (row.differs) text += "\n   Not what you confirmed (" + row.confirmed + ").";
        text += "\n   " + row.fee;
    }
    return text;
}

} // namespace kovra::VantriNewPosition

/*
 * Reads the bundle settings' lists of known deposit accounts and contracts into a table by chain
 * and kind, and holds what the portal names against it. from() builds the table; check() then
 * passes or refuses one address, and checkSameChain() one chain id. Both refuse by throwing, so a
 * deposit has to call them before it signs. Missing lists leave a kind open, whereas malformed
 * lists close every kind on every chain.
 */
#include "Vantri/VantriDepositTargets.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriLocalWallet.hpp"

namespace kovra::VantriNewPosition {

namespace {

using Kind = DepositContracts::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 5> kinds = {{
    {Kind::custody, "custody"},
    {Kind::treasury, "treasury"},
    {Kind::bridge, "bridge"},
    {Kind::swap, "swap"},
    {Kind::router, "router"},
}};

// Chain ids are plain decimal text, used up to the last character: "42161" reads as 42161, while
// "", "0", "-1", "0x1" and a number too large for int64 give none.
std::optional<int64_t> positive(std::string_view digits)
{
    int64_t value = 0;
    const auto end = digits.data() + digits.size();
    auto [at, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc() || at != end || value <= 0) return std::nullopt;
    return value;
}

// One chain's lists; none when any part is malformed.
std::optional<std::map<Kind, std::set<std::string>>> chainLists(const Json& entry)
{
    if (!entry.isObject()) return std::nullopt;
    std::map<Kind, std::set<std::string>> lists;
    for (const auto& member : *entry.object()) {
        const auto* kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto& row) { return row.second == member.key; });
        if (kind == kinds.end() || !member.value.isArray()) return std::nullopt;
        // The entry is created even for an empty array, so that kind counts as listed and check()
        // refuses every address for it.
        std::set<std::string>& list = lists[kind->first];
        for (const Json& address : *member.value.array()) {
            const std::string* text = address.string();
            if (!text || !isPayableAddress(*text)) return std::nullopt;
            // Lower case here matches check(), which lowers the named address before looking it
            // up.
            list.insert(TextCase::lower(*text));
        }
    }
    return lists;
}

} // namespace

DepositContracts DepositContracts::from(const Json& settings)
{
    DepositContracts contracts;
    const Json* listed = settings.find(setting);
    if (!listed) return contracts;
    const auto untrusted = [] {
        DepositContracts none;
        none.trusted = false;
        return none;
    };
    if (!listed->isObject()) return untrusted();
    for (const auto& member : *listed->object()) {
        auto chainId = positive(member.key);
        auto lists = chainId ? chainLists(member.value) : std::nullopt;
        // A fresh result goes back, so chains read before the bad entry are dropped with it.
        if (!lists) return untrusted();
        contracts.chains[*chainId] = std::move(*lists);
    }
    return contracts;
}

DepositContracts DepositContracts::fromSettings()
{
    return from(BundleSettings::all());
}

std::string DepositContracts::check(Kind kind, int64_t chainId, const Json* address, std::string_view role) const
{
    const std::string text = address && address->string() ? *address->string() : std::string();
    if (!isPayableAddress(text))
        throw Failure("The portal named an invalid " + std::string(role) + " address, so nothing was signed.");
    // This is the answer for a chain or kind without a list. With untrusted settings it stays
    // false, as the lookup below is then skipped.
    bool known = trusted;
    if (auto chain = chains.find(chainId); known && chain != chains.end())
        if (auto list = chain->second.find(kind); list != chain->second.end())
            known = list->second.contains(TextCase::lower(text));
    if (!known)
        throw Failure("The portal named a " + std::string(role) + " Kovra does not know on chain " +
                      std::to_string(chainId) + ", so nothing was signed.");
    return text;
}

void checkSameChain(const Json* given, int64_t chainId)
{
    if (bigint(given) == BigUInt(static_cast<uint64_t>(chainId))) return;
    throw Failure("The portal named chain " + JS::string(given) + " for a deposit on chain " + std::to_string(chainId) +
                  ", so nothing was signed.");
}

} // namespace kovra::VantriNewPosition

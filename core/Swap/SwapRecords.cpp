/*
 * Converts swap route kinds, networks and tokens into raw texts and JSON, and reads configured
 * addresses and ids out of the bundle settings. One table serves both directions of the route-kind
 * conversion, so the two cannot drift apart. A missing setting comes back as an empty text or 0
 * instead of an error, so a caller has to test for those values itself.
 */
#include "Swap/SwapRecords.hpp"

#include <array>
#include <utility>

#include "Encoding/TextCase.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra {
namespace {

// A new route kind needs a row here: without one, rawValue writes it as "UNSUPPORTED" and it reads
// back as unsupported.
constexpr std::array<std::pair<SwapType, std::string_view>, 5> rawValues{{
    {SwapType::debridgeSameChain, "DEBRIDGE_SAME_CHAIN"},
    {SwapType::debridgeCrossChain, "DEBRIDGE_CROSS_CHAIN"},
    {SwapType::ulvarPyrinDex, "ULVAR_PYRIN_DEX"},
    {SwapType::wulvarSwap, "WULVAR_SWAP"},
    {SwapType::unsupported, "UNSUPPORTED"},
}};

std::string setting(std::string_view key) { return BundleSettings::string(key).value_or(""); }

} // namespace

std::string_view rawValue(SwapType type)
{
    for (const auto& [value, raw] : rawValues)
        if (value == type) return raw;
    return "UNSUPPORTED";
}

std::optional<SwapType> swapTypeFromRaw(std::string_view raw)
{
    for (const auto& [value, text] : rawValues)
        if (text == raw) return value;
    return std::nullopt;
}

Json SwapNetwork::json() const
{
    Json out = Json::objectOf({{"chainId", Json(chainId)}, {"color", Json(color)}, {"name", Json(name)},
                               {"rpc", Json(rpc)}, {"symbol", Json(symbol)}});
    if (logoURI) out.set("logoURI", *logoURI);
    return out;
}

std::string SwapToken::debridgeAddress() const
{
    // Either sign is enough: the flag wins over whatever tokenAddress holds, and a tokenAddress of
    // "0x" counts even when the flag is unset.
    if (isNative || SwapConstants::isNative(tokenAddress)) return std::string(SwapConstants::nativeTokenAddress);
    return tokenAddress;
}

Json SwapToken::json() const
{
    Json out = Json::objectOf({{"decimals", Json(decimals)}, {"isNative", Json(isNative)}, {"name", Json(name)},
                               {"symbol", Json(symbol)}, {"tokenAddress", Json(tokenAddress)}});
    if (logoURI) out.set("logoURI", *logoURI);
    return out;
}

PyrinDexConfig PyrinDexConfig::fallback()
{
    const Json* stored = BundleSettings::all().find("pyrinDexFallback");
    auto text = [&](std::string_view key) {
        const Json* value = stored ? stored->find(key) : nullptr;
        return value && value->string() ? *value->string() : std::string();
    };
    return {text("router"), text("poolFactory"), text("feeManager")};
}

namespace SwapConstants {

int64_t ulvarChainId()
{
    const Json* value = BundleSettings::all().find("ulvarChainId");
    // A value that is present but is no exact integer gives 0 too, just like a missing one.
    return value ? value->exactInt64().value_or(0) : 0;
}

std::string wulvarAddress() { return setting("wulvarAddress"); }
std::string dexCustodyWallet() { return setting("dexCustodyWallet"); }
std::string ulvarEthTokenAddress() { return setting("ulvarEthTokenAddress"); }
std::string ulvarBscTokenAddress() { return setting("ulvarBscTokenAddress"); }
std::string ulvarExplorerTxPrefix() { return setting("ulvarExplorerTxPrefix"); }

bool isNative(const std::optional<std::string_view>& address)
{
    if (!address || address->empty()) return true;
    // The x is the only letter in either form, so lowering is what lets "0X" and a zero address
    // starting with "0X" match.
    const std::string lower = TextCase::lower(*address);
    return lower == nativeTokenAddress || lower == "0x";
}

} // namespace SwapConstants

} // namespace kovra

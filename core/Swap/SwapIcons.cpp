/*
 * Finds a picture source for a token or network by trying several places in a fixed order and
 * returning the first that answers. Tokens fall back to their network's chain picture; networks
 * fall back to a small table of logos keyed by name. Nothing found gives no value.
 */
#include "Swap/SwapIcons.hpp"

#include "Encoding/Json.hpp"
#include "Encoding/TextCase.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Wallet/TokenIcons.hpp"

namespace kovra::SwapIcons {

std::map<std::string, std::string, std::less<>> fallbackNetworkLogos(std::string_view origin)
{
    static constexpr std::pair<std::string_view, std::string_view> paths[] = {
        {"ABSTRACT", "/icons/chains/rsz_abstract.jpg"}, {"BERACHAIN", "/icons/chains/rsz_berachain.jpg"},
        {"BOB", "/icons/chains/rsz_bob.jpg"},           {"CRONOS", "/icons/chains/rsz_cronos.jpg"},
        {"FLOW", "/icons/chains/rsz_flow.jpg"},         {"GNOSIS", "/icons/chains/rsz_gnosis.jpg"},
    };
    std::map<std::string, std::string, std::less<>> table;
    for (const auto& [name, path] : paths) table.emplace(name, std::string(origin) + std::string(path));
    return table;
}

const std::map<std::string, std::string, std::less<>>& fallbackNetworkLogos()
{
    // Built once, on the first call, so a host setting that changes later does not reach this
    // table.
    static const auto table = fallbackNetworkLogos(SwapCatalogue::chainIconOrigin());
    return table;
}

std::optional<std::string> token(const SwapToken& token, std::optional<std::string_view> networkSymbol)
{
    if (TextCase::upper(token.symbol) == "WULVAR") return TokenIcons::chain("WUlvar");
    // TokenIcons reads a JSON record, so the token is repacked under these keys; an absent logo
    // becomes an empty text.
    const Json record = Json::objectOf({{"icon", token.logoURI.value_or("")},
                                        {"isNative", token.isNative},
                                        {"symbol", token.symbol},
                                        {"tokenAddress", token.tokenAddress}});
    if (auto icon = TokenIcons::token(record, networkSymbol)) return icon;
    if (!networkSymbol) return std::nullopt;
    return TokenIcons::chain(*networkSymbol);
}

std::optional<std::string> network(const SwapNetwork& network)
{
    if (auto icon = TokenIcons::chain(network.symbol)) return icon;
    if (network.logoURI) return network.logoURI;
    const auto& logos = fallbackNetworkLogos();
    // The table's keys are upper case, so "Gnosis" is looked up as "GNOSIS"; a new row needs an
    // upper-case key.
    if (auto found = logos.find(TextCase::upper(network.name)); found != logos.end()) return found->second;
    return std::nullopt;
}

} // namespace kovra::SwapIcons

#pragma once
// Where the swap screens' token and network pictures come from: an icon source text (an app image
// name, a web address or a data address) for a swap token or a swap network. Pure look-ups over the
// wallet's icon tables and a fixed table of network logos; they never fail and never load anything.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Swap/SwapRecords.hpp"

namespace kovra::SwapIcons {

// Upper-case network name → logo on the chain-icon host (the bundle's "chainIconHost").
const std::map<std::string, std::string, std::less<>>& fallbackNetworkLogos();
// The same table on a given host origin (no final "/").
std::map<std::string, std::string, std::less<>> fallbackNetworkLogos(std::string_view origin);

// The wrapped Ulvar coin, in any letter case, always draws the chain picture registered for it;
// other tokens go through the wallet's token icons, then the network's chain picture.
std::optional<std::string> token(const SwapToken& token, std::optional<std::string_view> networkSymbol);
// The wallet's chain picture of the symbol, else the network's own logo (an empty one too, which
// then shows the fallback drawing), else the fixed logo of its name.
std::optional<std::string> network(const SwapNetwork& network);

// The badge's edge for a token picture of `size`.
inline constexpr double badgeScale = 0.42;

} // namespace kovra::SwapIcons

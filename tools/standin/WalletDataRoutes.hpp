#pragma once
// What the wallet home reads from the maker and the public services, over the local chains:
//   portal  GET api/portfolio?wallet=…                       the portfolio token list: balances read
//                                                             from the local chains when asked, seed prices
//   maker   GET api/v2/price/ulvar_getUlvarCoinMarketPrice    the Ulvar coin's price
//   maker   GET api/v2/wulvar-swap/ulvar_getSupportedTokens?chainId=…   the swap backend's token list
//   maker   GET api/v2/ulvar_token/coins/contract/:address    a Ulvar-chain token's image address
//   prices  GET api/v3/simple/price?ids=…&vs_currencies=usd   the public price feed
//   images  GET logos/blockchains/:chain/assets/:address/logo.png, tokens/:symbol, icons/chains/:file
//                                                             our own drawings (SVG)
#include <string_view>

#include "Router.hpp"

namespace kovra::standin::WalletDataRoutes {

// The image paths below the "images" service: the logo root and a token's own picture.
inline constexpr std::string_view logoRoot = "/logos/";

void add(RouteSet& routes);

} // namespace kovra::standin::WalletDataRoutes

/*
 * Rebuilds token and network values for both sides from the flat fields of a submitted swap. The
 * record holds neither decimals nor token names, so 18 and the symbol stand in; the results are
 * for display, never for scaling amounts.
 */
#include "Swap/SwapSubmitted.hpp"

namespace kovra {

namespace {

SwapToken token(bool native, const std::optional<std::string>& logo, const std::string& symbol, const std::string& address)
{
    return SwapToken{18, native, logo, symbol, symbol, address};
}

SwapNetwork network(int64_t chainId, const std::string& symbol)
{
    return SwapNetwork{chainId, "", std::nullopt, symbol, "", symbol};
}

} // namespace

SwapToken SwapSubmitted::fromToken() const { return token(fromIsNative, fromLogoURI, fromSymbol, fromTokenAddress); }
SwapNetwork SwapSubmitted::fromNetwork() const { return network(fromChainId, fromNetworkSymbol); }
SwapToken SwapSubmitted::toToken() const { return token(toIsNative, toLogoURI, toSymbol, toTokenAddress); }
SwapNetwork SwapSubmitted::toNetwork() const { return network(toChainId, toNetworkSymbol); }

} // namespace kovra

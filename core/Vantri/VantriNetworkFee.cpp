/*
 * Turns a fee ceiling into the sentence the user reads, scaling exact integers to text and naming
 * the coin by chain id.
 */
#include "Vantri/VantriNetworkFee.hpp"

#include <map>

#include "Encoding/Units.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"

namespace kovra::VantriNewPosition {

std::string nativeCoin(int64_t chainId)
{
    static const std::map<int64_t, std::string> coins = {
        {1, "ETH"},    {10, "ETH"},     {56, "BNB"},    {137, "POL"},   {8453, "ETH"},
        {42161, "ETH"}, {43114, "AVAX"}, {59144, "ETH"},
    };
    // Without the test for 0, an unset Ulvar id would make chain 0 read as ULVAR.
    if (chainId != 0 && chainId == ulvarChainId()) return "ULVAR";
    auto coin = coins.find(chainId);
    return coin == coins.end() ? std::string() : coin->second;
}

std::string feeLine(int64_t chainId, const NetworkFee& fee)
{
    const std::string coin = nativeCoin(chainId);
    // 18 is the power of ten between wei and the coin, and 9 the one between wei and gwei.
    const std::string amount = Units::format(fee.most().description(), 18);
    const std::string gwei = Units::format(BigUInt(fee.feePerGas).description(), 9);
    return "Network fee: up to " + amount + " " +
           (coin.empty() ? "in the native coin of chain " + std::to_string(chainId) : coin) + " (" +
           BigUInt(fee.gasLimit).description() + " gas at up to " + gwei + " gwei per gas)";
}

} // namespace kovra::VantriNewPosition

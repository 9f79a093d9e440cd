#include "WithdrawPayout.hpp"

#include <cmath>

#include "CallData.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/JS.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "State.hpp"

namespace kovra::standin::WithdrawPayout {
namespace {

// A session of its own per call, so no connection to the node outlives the request.
Json rpc(const LocalChain& chain, std::string_view method, JsonArray params)
{
    return JSONRPCClient(chain.rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

// Whole cents in the token's base units.
BigUInt baseUnits(uint64_t cents, int decimals)
{
    if (decimals >= 2) return BigUInt(cents) * BigUInt::pow10(decimals - 2);
    return BigUInt(cents / (decimals == 1 ? 10 : 100));
}

} // namespace

Outcome pay(const State& state, const std::string& wallet, double amountUsdt)
{
    Outcome outcome;
    const auto chain = state.chain(chainId);
    if (!chain) return outcome;
    outcome.kind = Outcome::Kind::notSent;
    const LocalChain::Token* usdt = nullptr;
    for (const auto& token : chain->tokens)
        if (token.seed.symbol == "USDT") usdt = &token;
    if (!usdt || !std::isfinite(amountUsdt) || amountUsdt <= 0) return outcome;
    const auto cents = static_cast<uint64_t>(std::llround(amountUsdt * 100));
    Bytes args = CallData::address(wallet);
    const Bytes amount = CallData::uint(baseUnits(cents, usdt->seed.decimals));
    args.insert(args.end(), amount.begin(), amount.end());
    const Json transaction = Json::objectOf({{"from", std::string(LocalChains::deployer)},
                                             {"to", usdt->address},
                                             {"data", CallData::encode("transfer(address,uint256)", args)},
                                             {"gas", "0x30d40"}});
    try {
        const Json hash = rpc(*chain, "eth_sendTransaction", {transaction});
        if (!hash.string()) return outcome;
        outcome.hash = *hash.string();
    } catch (const std::exception&) {
        return outcome;
    }
    // Out on the chain from here on: whatever follows, the hash is reported, never a second send.
    outcome.kind = Outcome::Kind::reverted;
    try {
        const Json receipt = LocalChains::sealedReceipt(chain->rpc, Json(outcome.hash));
        if (JS::string(receipt.find("status")) == "0x1") outcome.kind = Outcome::Kind::mined;
    } catch (const std::exception&) {
    }
    return outcome;
}

} // namespace kovra::standin::WithdrawPayout

#include "WithdrawPayout.hpp"

#include <cmath>

#include "DeployerTransfer.hpp"
#include "Encoding/BigUInt.hpp"
#include "State.hpp"

namespace kovra::standin::WithdrawPayout {
namespace {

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
    try {
        const DeployerTransfer::Sent sent = DeployerTransfer::send(*chain, usdt->address, wallet, baseUnits(cents, usdt->seed.decimals));
        // Out on the chain from here on: whatever follows, the hash is reported, never a second send.
        outcome.hash = sent.hash;
        outcome.kind = sent.succeeded ? Outcome::Kind::mined : Outcome::Kind::reverted;
    } catch (const std::exception&) {
    }
    return outcome;
}

} // namespace kovra::standin::WithdrawPayout

/*
 * Answers the portal's deposit configuration, balance, estimate and quote requests from the seed
 * and the local chains, and records the direct and collateral transfers a wallet reports. Each
 * handler goes on only with a signed-in wallet. The read and quote handlers keep the request
 * straight away, before validating it, while the two record handlers keep it only after
 * minedTransfer has accepted the transaction, because the kept list is what marks a hash as used.
 * Accepted transfers are priced from the units the chain moved and noted as Brisel positions
 * through RouterPositions. The quote and the record of a collateral deposit share collateralClaim,
 * so both hold back the same buffer.
 */
#include "DepositRoutes.hpp"

#include <cmath>
#include <memory>

#include "CallData.hpp"
#include "DepositChain.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::standin::DepositRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";
// The network gas a bridge estimate names, and the share of a collateral's value the venue holds
// back as buffer.
constexpr double bridgeGasUsd = 0.35;
constexpr double collateralBufferRate = 0.2;

using DepositChain::chainIdOf;
using DepositChain::intakeChain;
using DepositChain::keep;
using DepositChain::LiveToken;
using DepositChain::liveToken;

// What a collateral of that value is credited at: its value less the buffer the venue holds back.
double collateralClaim(double value)
{
    return value * (1 - collateralBufferRate);
}

Json tokenEntry(const LiveToken& token, bool stable)
{
    return Json::objectOf({{"address", token.address},
                           {"decimals", token.decimals},
                           {"is_native", false},
                           {"is_stable", stable},
                           {"symbol", token.symbol}});
}

// The token's balance of the wallet in whole tokens, read from its chain; none while the chain is
// not up or does not answer.
std::optional<double> balanceOf(const LiveToken& token, const std::string& wallet)
{
    // Both are tested because a running chain on which the token is not deployed gives a node but
    // no address.
    if (token.address.empty() || token.rpc.empty()) return std::nullopt;
    try {
        const std::string data = VantriNewPosition::encodeCall("balanceOf(address)", {Json(wallet)});
        // A session of its own per call: no connection to the node outlives the request.
        Json result = JSONRPCClient(token.rpc, std::make_shared<URLSession>())
                          .call("eth_call", Json(JsonArray{Json::objectOf({{"to", token.address}, {"data", data}}),
                                                           Json("latest")}));
        const std::string* text = result.string();
        // A node answers a bare 0x when the address holds no code; that is size 2 and is read as a
        // balance of zero. Otherwise the hex after the prefix is the amount in base units:
        // 0x2625a0 is 2500000, or 2.5 tokens at 6 decimals.
        if (!text || !text->starts_with("0x")) return std::nullopt;
        auto units = BigUInt::fromHex(text->size() == 2 ? "0" : text->substr(2));
        if (!units) return std::nullopt;
        return Units::readDouble(Units::format(units->description(), token.decimals));
    } catch (const std::exception&) {
        // A node that fails to answer becomes none, so one dead chain does not fail the whole
        // balance list.
        return std::nullopt;
    }
}

void intakeConfig(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/intake-config", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    JsonArray chains;
    for (const auto& entry : intake.chains) {
        auto token = liveToken(exchange.state, entry.chainId, entry.canonicalSymbol);
        // Only a symbol the seed lacks drops the entry. A chain that is merely down stays listed,
        // with an empty rpc_url and token address.
        if (!token) continue;
        chains.push_back(Json::objectOf({
            {"chain", entry.chain},
            {"chain_id", entry.chainId},
            {"rpc_url", token->rpc},
            {"canonical_token", Json::objectOf({{"address", token->address}, {"decimals", token->decimals},
                                                {"symbol", token->symbol}})},
            {"intake_router", entry.intakeRouter},
            {"supported_tokens", JsonArray{tokenEntry(*token, true)}},
        }));
    }
    JsonArray collateral;
    for (const auto& entry : intake.collateral) {
        auto token = liveToken(exchange.state, entry.chainId, entry.symbol);
        if (!token) continue;
        collateral.push_back(Json::objectOf({{"enabled", true}, {"token", token->address},
                                             {"custody_address", entry.custodyAddress}, {"chain", entry.chain},
                                             {"chain_id", entry.chainId}, {"symbol", entry.symbol},
                                             {"decimals", token->decimals}, {"venue", entry.venue}}));
    }
    Json data = Json::objectOf({{"chains", Json(std::move(chains))}, {"collateral_assets", Json(std::move(collateral))}});
    // A chain id of 0 means the seed has no Tolk entry. The member is then left out altogether
    // instead of being sent as disabled.
    if (intake.tolkChainId != 0) {
        if (auto tolk = liveToken(exchange.state, intake.tolkChainId, intake.tolkSymbol)) {
            data.set("brisel_ulvar_tolk", Json::objectOf({{"enabled", true}, {"token", tolk->address},
                                                          {"chain_id", intake.tolkChainId}, {"chain", "ulvar"},
                                                          {"symbol", tolk->symbol}, {"decimals", tolk->decimals}}));
        }
    }
    data.set("minimum_deposit_usd", intake.minimumDepositUsd);
    data.set("maximum_deposit_usd", intake.maximumDepositUsd);
    Envelopes::portal(exchange, data);
}

void multiChainBalances(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/multi-chain-balances", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    // Every token the intake names, grouped by its network key.
    std::vector<std::pair<std::string, std::vector<LiveToken>>> groups;
    // Appends to the group of that network key or opens a new one, so a chain named by both the
    // intake and the collateral list gives a single row. A vector with a linear search keeps the
    // rows in seed order, which a sorted map would not.
    auto add = [&](const std::string& chain, uint64_t chainId, const std::string& symbol) {
        auto token = liveToken(exchange.state, chainId, symbol);
        if (!token) return;
        for (auto& [key, tokens] : groups)
            if (key == chain) return tokens.push_back(*token);
        groups.push_back({chain, {*token}});
    };
    for (const auto& entry : intake.chains) add(entry.chain, entry.chainId, entry.canonicalSymbol);
    for (const auto& entry : intake.collateral) add(entry.chain, entry.chainId, entry.symbol);
    JsonArray rows;
    for (const auto& [chain, tokens] : groups) {
        JsonArray held;
        for (const auto& token : tokens) {
            auto amount = balanceOf(token, *wallet);
            // An unreadable balance leaves the token out, while a balance of zero stays in with
            // amount 0. The chain's row is sent either way, if need be with an empty token list.
            if (!amount) continue;
            held.push_back(Json::objectOf({{"contract", token.address}, {"symbol", token.symbol}, {"amount", *amount},
                                           {"usd_value", *amount * exchange.state.price(token.symbol).value_or(0)}}));
        }
        rows.push_back(Json::objectOf({{"chain", chain}, {"tokens", Json(std::move(held))}}));
    }
    Envelopes::portal(exchange, Json(std::move(rows)));
}

void briselUlvarBalance(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/brisel-ulvar-balance", *wallet);
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    auto tolk = intake.tolkChainId ? liveToken(exchange.state, intake.tolkChainId, intake.tolkSymbol) : std::nullopt;
    if (!tolk) return Envelopes::portalError(exchange, 404, "No Brisel Ulvar vault");
    auto amount = balanceOf(*tolk, *wallet);
    // With a single balance to report there is nothing left to answer when it cannot be read, so
    // this is an error here, where multiChainBalances would skip the token.
    if (!amount) return Envelopes::portalError(exchange, 503, "The Ulvar network does not answer");
    Envelopes::portal(exchange, Json::objectOf({{"chain", "ulvar"}, {"symbol", tolk->symbol}, {"balance", *amount},
                                                {"balance_usd", *amount * exchange.state.price(tolk->symbol).value_or(0)}}));
}

void bridgeEstimate(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "brisel/bridge-estimate", *wallet);
    const auto body = exchange.json();
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    auto amount = PortalFields::number(body, "amount");
    if (!amount || *amount <= 0) return Envelopes::portalError(exchange, 400, "amount must be a number above 0");
    if (!intakeChain(exchange.state, PortalFields::text(body, "source_chain")))
        return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    // A flat part plus a share of the amount. With a flat fee of 1 and a rate of 0.001, an amount
    // of 1000 costs 2, leaves 998 to arrive and guarantees 993.01 shares. The floor at 0 covers
    // amounts smaller than the fee, which would otherwise give negative shares.
    const double fee = intake.bridgeFeeUsd + *amount * intake.bridgeFeeRate;
    const double receive = std::max(0.0, *amount - fee);
    // The new-position page's estimate card reads the shares (one per dollar that arrives, 0.5 %
    // slippage guaranteed), the fee and the gas; every intake chain lies off the Brisel hub.
    Envelopes::portal(exchange, Json::objectOf({{"amount", *amount}, {"fee_usd", fee},
                                                {"estimated_receive_usd", receive},
                                                {"estimated_minutes", 12},
                                                {"will_bridge", true},
                                                {"expected_shares", receive},
                                                {"minimum_shares", receive * 0.995},
                                                {"value_loss_usd", fee},
                                                {"gas_usd", bridgeGasUsd}}));
}

void collateralQuote(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "wallet/collateral/quote", *wallet);
    const std::string chain = exchange.query("chain"), symbol = exchange.query("symbol");
    // The loop runs to the end, so the last matching entry is used. Without a symbol that is the
    // last entry of the chain, the same one recordCollateralDeposit picks from the chain alone.
    const SeedCollateral* asset = nullptr;
    for (const auto& entry : exchange.state.seed().portal.intake.collateral)
        if (entry.chain == chain && (symbol.empty() || entry.symbol == symbol)) asset = &entry;
    if (!asset) return Envelopes::portalError(exchange, 404, "No collateral asset on that chain");
    const double price = exchange.state.price(asset->symbol).value_or(0);
    auto amount = Units::readDouble(exchange.query("amount"));
    auto usd = Units::readDouble(exchange.query("amount_usd"));
    // A given amount wins over amount_usd. The dollar form needs a price above 0 to divide by;
    // without one the amount stays unset and the request is refused below. At a price of 2000, an
    // amount_usd of 500 becomes 0.25 tokens, a value of 500 and a claim of 400.
    if (!amount && usd && price > 0) amount = *usd / price;
    if (!amount || !std::isfinite(*amount) || *amount <= 0)
        return Envelopes::portalError(exchange, 400, "amount or amount_usd must be a number above 0");
    // Shares follow the claim.
    const double value = *amount * price;
    const double claim = collateralClaim(value);
    // The exact units the wallet transfers: the amount in the token's base units, rounded down.
    std::string raw;
    // Only the decimals are needed, and they come from the seed, so this works with the chain
    // down. Rounding towards zero keeps the transfer from exceeding the quoted amount: 0.25 at 18
    // decimals gives 250000000000000000. The text stays empty if the token is not seeded or the
    // conversion fails.
    if (auto token = liveToken(exchange.state, asset->chainId, asset->symbol))
        if (auto exact = Decimal::fromDouble(*amount))
            if (auto units = exact->units(token->decimals, Decimal::Rounding::towardZero)) raw = units->description();
    Envelopes::portal(exchange, Json::objectOf({{"chain", chain}, {"symbol", asset->symbol}, {"amount", *amount},
                                                {"amount_raw", raw},
                                                {"amount_usd", value}, {"price_usd", price},
                                                {"custody_address", asset->custodyAddress}, {"venue", asset->venue},
                                                {"collateral_value_usd", value}, {"estimated_claim_usd", claim},
                                                {"estimated_shares", claim}}));
}

void directTarget(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "brisel/direct-target", *wallet);
    const std::string& treasury = exchange.state.seed().portal.brisel.treasury;
    // Accepts the same keys as recordDirectDeposit, since both resolve them through chainIdOf, so
    // the chain named here is the one on which the transfer is later looked up.
    const uint64_t chainId = chainIdOf(exchange.state, exchange.query("source_chain"));
    if (treasury.empty()) return Envelopes::portalError(exchange, 404, "No Brisel treasury");
    if (chainId == 0) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    Envelopes::portal(exchange, Json::objectOf({{"treasury", treasury}, {"chain_id", chainId}}));
}

// The units of a mined transfer of the token from the wallet to the recipient, as the chain shows
// it; none after the refusal was answered. A hash already recorded on the route is refused.
std::optional<BigUInt> minedTransfer(Exchange& exchange, const std::string& route, const std::string& wallet,
                                     uint64_t chainId, const std::string& hash, const std::string& token,
                                     const std::string& recipient)
{
    // An ERC-20 transfer is a call to the token contract, so the token is the expected target and
    // the recipient is found only in the call data. The member name tx_hash must match the one in
    // the kept bodies, or a repeated hash would go unnoticed.
    DepositChain::Expected expected{route, "tx_hash", token, "transfer(address,uint256)", "The transfer failed on chain",
                                    "The transaction did not move the deposit token",
                                    "The transaction is not a transfer to the deposit account"};
    auto input = DepositChain::minedCall(exchange, wallet, chainId, hash, expected);
    if (!input) return std::nullopt;
    // 138 characters: 0x, 8 digits of selector and two argument words of 64 digits each. Shorter
    // or longer input is refused even when the selector fits. The input is already lower case, so
    // the recipient is lowered to compare with it.
    if (input->size() != 10 + 2 * 64 || CallData::addressArgument(*input, 0) != TextCase::lower(recipient)) {
        Envelopes::portalError(exchange, 400, expected.wrongCall);
        return std::nullopt;
    }
    return CallData::uintArgument(*input, 1);
}

void recordDirectDeposit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string source = PortalFields::text(body, "source_chain");
    const uint64_t chainId = chainIdOf(exchange.state, source);
    if (chainId == 0) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    auto token = DepositChain::briselToken(exchange.state, source);
    // Reached when the key names a chain but the seed has no such token on it.
    if (!token) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    // Addresses may arrive with checksum capitals, so both sides are lowered before comparing.
    if (TextCase::lower(PortalFields::text(body, "src_token")) != TextCase::lower(token->address))
        return Envelopes::portalError(exchange, 400, "src_token is not the deposit token of the chain");
    const std::string& treasury = exchange.state.seed().portal.brisel.treasury;
    auto units = minedTransfer(exchange, "brisel/record-direct-deposit", *wallet, chainId,
                               PortalFields::text(body, "tx_hash"), token->address, treasury);
    if (!units) return;
    // Compared as text, so amount_raw must be the plain decimal number of base units, such as
    // 2500000. Since nothing has been kept yet, a request refused here can be sent again with the
    // same hash and the right amount.
    if (units->description() != PortalFields::text(body, "amount_raw"))
        return Envelopes::portalError(exchange, 400, "amount_raw is not the amount transferred");
    // From here on the hash counts as used on this route, so no refusal may follow this call.
    keep(exchange, "brisel/record-direct-deposit", *wallet);
    // The vault counts the transfer once it has settled, at what the chain moved.
    if (auto usd = DepositChain::tokenUsd(exchange.state, chainId, TextCase::lower(token->address), *units))
        RouterPositions::note(exchange.state, *wallet, "brisel_seeker", *usd, source, PortalFields::text(body, "tx_hash"));
    // Answers recorded even when the token has no price; in that case just the position is not
    // noted.
    Envelopes::portal(exchange, Json::objectOf({{"status", "recorded"}, {"amount_raw", units->description()}}));
}

void recordCollateralDeposit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string chain = PortalFields::text(body, "chain");
    const SeedCollateral* asset = nullptr;
    for (const auto& entry : exchange.state.seed().portal.intake.collateral)
        if (entry.chain == chain) asset = &entry;
    if (!asset) return Envelopes::portalError(exchange, 404, "No collateral asset on that chain");
    auto token = liveToken(exchange.state, asset->chainId, asset->symbol);
    // The address is needed as the target of the transfer, and liveToken leaves it empty while the
    // chain is down, so this is answered before any hash is examined.
    if (!token || token->address.empty()) return Envelopes::portalError(exchange, 503, "The chain is not running");
    const std::string hash = PortalFields::text(body, "tx_hash");
    // The recipient is the custody address that the quote and the intake configuration hand out
    // for this asset. The units come from the chain, so the body needs no amount and a transfer
    // that differs from the quote is credited at what it moved.
    auto units = minedTransfer(exchange, "wallet/collateral/record-deposit", *wallet, asset->chainId, hash,
                               token->address, asset->custodyAddress);
    if (!units) return;
    keep(exchange, "wallet/collateral/record-deposit", *wallet);
    // The claim is what the quote promised for what arrived: the position, in the Brisel vault
    // (collateral deposits go there whole), counts it once the transfer has settled.
    const double claim = collateralClaim(DepositChain::tokenUsd(exchange.state, asset->chainId,
                                                                TextCase::lower(token->address), *units)
                                             .value_or(0));
    // An unpriced token gives a claim of 0: the deposit is kept and answered as recorded, but no
    // position is noted for it.
    if (claim > 0) RouterPositions::note(exchange.state, *wallet, "brisel_seeker", claim, chain, hash);
    Envelopes::portal(exchange, Json::objectOf({{"status", "recorded"}, {"claim_usd", claim}}));
}

} // namespace

// The path after the prefix is also the name each handler passes to keep, and for the record
// routes the name minedCall searches by, so renaming a route means changing both. Handlers that
// read their input from the query are registered as GET, those that read a JSON body as POST.
void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "wallet/intake-config", intakeConfig);
    portal.get(prefix + "wallet/multi-chain-balances", multiChainBalances);
    portal.get(prefix + "wallet/brisel-ulvar-balance", briselUlvarBalance);
    portal.post(prefix + "brisel/bridge-estimate", bridgeEstimate);
    portal.get(prefix + "wallet/collateral/quote", collateralQuote);
    portal.get(prefix + "brisel/direct-target", directTarget);
    portal.post(prefix + "brisel/record-direct-deposit", recordDirectDeposit);
    portal.post(prefix + "wallet/collateral/record-deposit", recordCollateralDeposit);
}

} // namespace kovra::standin::DepositRoutes

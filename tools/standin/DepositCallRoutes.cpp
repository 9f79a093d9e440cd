/*
 * Answers the portal's deposit quotes with ready-to-send contract calls, and later accepts records
 * of those calls once they are mined. Each handler first requires a signed-in wallet, then
 * validates the body, and a helper that returns nothing has already answered the refusal. Quotes
 * and bridge orders are logged in the state before validation, and the size of that log supplies
 * the next deposit or order id. The record handlers compare the mined call's arguments with the
 * body by position, so the word order used when encoding and the indexes used when recording must
 * change together. An accepted record also notes a position for the wallet when its dollar value
 * is known.
 */
#include "DepositCallRoutes.hpp"

#include <algorithm>

#include "CallData.hpp"
#include "DepositChain.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::standin::DepositCallRoutes {
namespace {

using DepositChain::keep;
using DepositChain::LiveToken;

const std::string prefix = "/api/v2/portal/";
const std::string zeroAddress = "0x0000000000000000000000000000000000000000";
// Numbers the quotes hand out: deposit ids for the router, order ids for the bridge.
constexpr uint64_t firstDepositId = 7001;
constexpr uint64_t firstOrderId = 9001;

// Accepts exactly 42 characters: a lowercase 0x and 40 hex digits in either case. The checksum
// casing is not verified.
bool isAddress(const std::string& text)
{
    return text.size() == 42 && text.starts_with("0x") && text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

// An input left empty counts as the chain's coin, just like the word native or the zero address.
bool isNative(const std::string& input)
{
    const std::string lower = TextCase::lower(input);
    return lower.empty() || lower == "native" || lower == zeroAddress;
}

std::string hexQuantity(const BigUInt& value)
{
    // The value travels as decimal text because the encoder takes a JSON value, and a JSON number
    // could lose digits of a large amount.
    const Json text(value.description());
    return VantriNewPosition::toHexQuantity(&text);
}

// Whole tokens (a loose portal value) → base units, extra fraction digits dropped.
BigUInt units(double amount, int decimals)
{
    // For example, 12.5 with 6 decimals gives 12500000. Text that does not parse becomes zero,
    // which the callers refuse as an amount.
    const Json value(amount), places(decimals);
    return BigUInt::jsInteger(VantriNewPosition::toRawAmount(&value, &places)).value_or(BigUInt());
}

// How many requests a route has kept: the stand-in's ids count them.
uint64_t keptOn(const State& state, std::string_view route)
{
    // The count is taken afresh from the kept requests, so ids stay distinct only as long as those
    // requests are not removed.
    uint64_t count = 0;
    for (const Json& request : state.depositRequests())
        if (DepositChain::lowerText(request.find("route")) == route) ++count;
    return count;
}

// The checks both quotes share: the amount, a known chain and the deposit bounds. Answers the
// refusal and gives none on failure.
struct QuoteAsk {
    // The source, input and strategy are the body's own text; the canonical token is the one
    // looked up for the source chain, and its address can be empty when that chain is not running.
    double amount = 0;
    std::string source;
    uint64_t chainId = 0;
    LiveToken canonical;
    std::string input;
    std::string strategy;
};

// With hubToo set, the Brisel hub is accepted as a source besides the intake chains. Without it, a
// successful answer means the source is an intake chain, which the route quote relies on.
std::optional<QuoteAsk> quoteAsk(Exchange& exchange, bool hubToo)
{
    const auto body = exchange.json();
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    const SeedBrisel& brisel = exchange.state.seed().portal.brisel;
    QuoteAsk ask;
    auto amount = PortalFields::number(body, "amount");
    ask.source = PortalFields::text(body, "source_chain");
    ask.input = PortalFields::text(body, "input_token");
    ask.strategy = PortalFields::text(body, "strategy_name");
    // The hub is tested first, so a hub that is also an intake chain uses the hub's token here.
    const bool hub = hubToo && !brisel.hubChain.empty() && ask.source == brisel.hubChain;
    std::optional<LiveToken> canonical;
    if (hub) canonical = DepositChain::liveToken(exchange.state, brisel.hubChainId, brisel.hubSymbol);
    else if (const SeedIntakeChain* chain = DepositChain::intakeChain(exchange.state, ask.source))
        canonical = DepositChain::liveToken(exchange.state, chain->chainId, chain->canonicalSymbol);
    std::string refusal;
    // The first failing check decides the message. The missing amount must come first, because the
    // later tests read its value. Both deposit bounds are inclusive.
    if (!amount || *amount <= 0) refusal = "amount must be a number above 0";
    else if (!canonical) refusal = "Unsupported source chain";
    else if (*amount < intake.minimumDepositUsd) refusal = "The minimum deposit is " + Units::jsString(intake.minimumDepositUsd) + " USD";
    else if (*amount > intake.maximumDepositUsd) refusal = "The maximum deposit is " + Units::jsString(intake.maximumDepositUsd) + " USD";
    if (!refusal.empty()) {
        Envelopes::portalError(exchange, 400, refusal);
        return std::nullopt;
    }
    ask.amount = *amount;
    ask.chainId = DepositChain::chainIdOf(exchange.state, ask.source);
    ask.canonical = *canonical;
    return ask;
}

bool isCanonical(const QuoteAsk& ask)
{
    // The empty address is ruled out first; otherwise an empty input would match the canonical
    // token of a chain that is not running.
    return !ask.canonical.address.empty() && TextCase::lower(ask.input) == TextCase::lower(ask.canonical.address);
}

// The units of the input token worth the amount at the seed's prices: none for a token the
// running chain does not hold.
std::optional<BigUInt> inputUnits(const State& state, const QuoteAsk& ask, std::optional<LiveToken> token)
{
    // The canonical token is counted as one dollar each, without a price lookup. The same count is
    // used when neither the input token nor the canonical one has a live address, so a quote can
    // still be given without the chain.
    if (isCanonical(ask) || (!token && ask.canonical.address.empty())) return units(ask.amount, ask.canonical.decimals);
    if (!token) return std::nullopt;
    const double price = state.price(token->symbol).value_or(0);
    // A missing price was turned into 0 above, so this test covers it and also keeps the division
    // from running on zero.
    if (price <= 0) return std::nullopt;
    return units(ask.amount / price, token->decimals);
}

void routeQuote(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Kept before the checks, so a refused quote also uses up a deposit id, and the count below
    // already includes this request.
    keep(exchange, "deposit-route-quote", *wallet);
    auto ask = quoteAsk(exchange, false);
    if (!ask) return;
    const SeedIntake& intake = exchange.state.seed().portal.intake;
    // Not null here: quoteAsk was called without the hub, so it passed only because this same
    // lookup found an intake chain.
    const SeedIntakeChain* chain = DepositChain::intakeChain(exchange.state, ask->source);
    const bool native = isNative(ask->input);
    std::optional<BigUInt> raw;
    if (native) {
        const auto running = exchange.state.chain(chain->chainId);
        const double price = running ? exchange.state.price(running->native.symbol).value_or(0) : 0;
        // The coin is counted with 18 decimals: 300 dollars at a price of 600 is half a coin, or
        // 500000000000000000 units. With no running chain or no price, raw stays unset and the
        // quote is refused.
        if (price > 0) raw = units(ask->amount / price, 18);
    } else {
        raw = inputUnits(exchange.state, *ask, DepositChain::liveTokenAt(exchange.state, chain->chainId, ask->input));
    }
    // Zero is refused too, which happens when the amount is worth less than one base unit of the
    // token.
    if (!raw || *raw == BigUInt()) return Envelopes::portalError(exchange, 400, "Unsupported input token");
    const bool direct = isCanonical(*ask);
    // The canonical token pays no fee; the coin and other tokens pay a flat part plus a share.
    // With a flat fee of 1 and a rate of 0.001, 100 dollars costs 1.1 and the estimate to receive
    // is 98.9.
    const double fee = direct ? 0 : intake.bridgeFeeUsd + ask->amount * intake.bridgeFeeRate;
    // The 1 is taken off because this request is already in the log: the first quote counts 1 and
    // gets 7001, the second 7002.
    const uint64_t depositId = firstDepositId + keptOn(exchange.state, "deposit-route-quote") - 1;
    // Any strategy name containing brisel in any case sets the flag.
    const bool brisel = TextCase::lower(ask->strategy).find("brisel") != std::string::npos;
    Json data = Json::objectOf({
        {"amount", ask->amount},
        {"amount_raw", raw->description()},
        {"deposit_id", std::to_string(depositId)},
        {"source_chain", ask->source},
        {"route_meta", Json::objectOf({{"source_chain", ask->source}, {"chain_id", chain->chainId},
                                       {"input_token", ask->input}, {"canonical_token", ask->canonical.address},
                                       {"intake_router", chain->intakeRouter}, {"strategy_name", ask->strategy},
                                       {"swap", !direct && !native}, {"brisel", brisel}})},
        {"estimated_fee_usd", fee},
        {"estimated_receive_usd", ask->amount - fee},
    });
    // An input that is neither the coin nor address-shaped can get this far when the chain has no
    // live canonical address. It then gets figures but no transaction.
    if (native || isAddress(ask->input)) {
        // The words are token, amount and deposit id. recordDeposit reads the amount back at index
        // 1 and the id at index 2.
        Bytes words = CallData::address(native ? zeroAddress : ask->input);
        for (const BigUInt& word : {*raw, BigUInt(depositId)}) {
            const Bytes more = CallData::uint(word);
            words.insert(words.end(), more.begin(), more.end());
        }
        // For the coin the amount appears twice, as the call's argument and as the value sent with
        // it; a token call sends no value.
        data.set("tx_request", Json::objectOf({{"chain_id", chain->chainId},
                                               {"to", chain->intakeRouter},
                                               {"data", CallData::encode("deposit(address,uint256,uint256)", words)},
                                               {"value", native ? hexQuantity(*raw) : "0x0"}}));
    }
    Envelopes::portal(exchange, data);
}

void swapQuote(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    keep(exchange, "deposit-swap-quote", *wallet);
    // Unlike the route quote, this one also serves deposits that start on the hub chain.
    auto ask = quoteAsk(exchange, true);
    if (!ask) return;
    const Json canonical = Json::objectOf({{"address", ask->canonical.address}, {"decimals", ask->canonical.decimals},
                                           {"symbol", ask->canonical.symbol}});
    // An input that already is the canonical token needs no swap, so the answer carries neither a
    // swap transaction nor an approval.
    if (isCanonical(*ask)) {
        return Envelopes::portal(exchange, Json::objectOf({{"swap_required", false}, {"amount", ask->amount},
                                                           {"amount_raw", units(ask->amount, ask->canonical.decimals).description()},
                                                           {"canonical_token", canonical}}));
    }
    const std::string& swap = exchange.state.seed().portal.brisel.swap;
    auto token = DepositChain::liveTokenAt(exchange.state, ask->chainId, ask->input);
    // A token the chain does not hold gives no amount. Checking it here also keeps inputUnits from
    // using its fallback for chains without live addresses.
    auto in = token ? inputUnits(exchange.state, *ask, token) : std::nullopt;
    // Past this point the token is known to exist, since an amount could only come from one, so it
    // can be dereferenced below.
    if (swap.empty() || !in || *in == BigUInt() || ask->canonical.address.empty())
        return Envelopes::portalError(exchange, 400, "No swap route for this token");
    // The output is the dollar amount at the canonical token's price, taken as 1 when the seed has
    // none. No fee or slippage is deducted: 100 dollars at a price of 1 with 6 decimals is
    // 100000000.
    const BigUInt out = units(ask->amount / exchange.state.price(ask->canonical.symbol).value_or(1), ask->canonical.decimals);
    // The words follow the swap signature: token in, amount in, token out, amount out. The
    // approval below names the same contract and exactly the same input amount.
    Bytes words = CallData::address(token->address);
    auto append = [&words](const Bytes& more) { words.insert(words.end(), more.begin(), more.end()); };
    append(CallData::uint(*in));
    append(CallData::address(ask->canonical.address));
    append(CallData::uint(out));
    Envelopes::portal(exchange, Json::objectOf({
        {"swap_required", true},
        {"amount", ask->amount},
        {"amount_raw", in->description()},
        {"expected_out_raw", out.description()},
        {"swap_tx", Json::objectOf({{"chain_id", ask->chainId}, {"to", swap},
                                    {"data", CallData::encode("swap(address,uint256,address,uint256)", words)},
                                    {"value", "0x0"}})},
        {"approve", Json::objectOf({{"spender", swap}, {"amount_raw", in->description()}})},
        {"canonical_token", canonical},
    }));
}

// The intake chain and its canonical token that a bridge order or its record names; answers the
// refusal and gives none otherwise.
struct BridgeSource {
    // In a source that bridgeSource returns, the chain is not null and the token has a live
    // address.
    const SeedIntakeChain* chain = nullptr;
    LiveToken token;
};

// Shared by the order and its record, so both apply the same rules to chain, token and amount.
// After it succeeds, the body's amount_raw is known to parse to a whole number above 0.
std::optional<BridgeSource> bridgeSource(Exchange& exchange, const std::optional<Json>& body)
{
    const SeedBrisel& brisel = exchange.state.seed().portal.brisel;
    BridgeSource source;
    source.chain = DepositChain::intakeChain(exchange.state, PortalFields::text(body, "source_chain"));
    auto token = source.chain ? DepositChain::liveToken(exchange.state, source.chain->chainId, source.chain->canonicalSymbol)
                              : std::nullopt;
    const auto raw = BigUInt::jsInteger(PortalFields::text(body, "amount_raw"));
    std::string refusal;
    int status = 400;
    if (brisel.bridge.empty() || brisel.hubChainId == 0) status = 404, refusal = "No Brisel bridge";
    else if (!token) refusal = "Unsupported source chain";
    else if (token->address.empty()) status = 503, refusal = "The chain is not running";
    else if (TextCase::lower(PortalFields::text(body, "src_token")) != TextCase::lower(token->address))
        refusal = "src_token is not the deposit token of the chain";
    else if (!raw || *raw == BigUInt() || PortalFields::text(body, "amount_raw").find_first_not_of("0123456789") != std::string::npos)
        refusal = "amount_raw must be a whole number above 0";
    if (!refusal.empty()) {
        Envelopes::portalError(exchange, status, refusal);
        return std::nullopt;
    }
    source.token = *token;
    return source;
}

std::string orderIdText(uint64_t number)
{
    // The number is written as a full padded word to fit the bytes32 argument, so 9001 ends in
    // 2329 after leading zeros.
    return "0x" + kovra::hex(CallData::uint(BigUInt(number)));
}

void bridgeOrder(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Logged before validation, so a refused order still advances the order number.
    keep(exchange, "brisel/bridge-order", *wallet);
    const auto body = exchange.json();
    auto source = bridgeSource(exchange, body);
    if (!source) return;
    const SeedBrisel& brisel = exchange.state.seed().portal.brisel;
    const std::string orderId = orderIdText(firstOrderId + keptOn(exchange.state, "brisel/bridge-order") - 1);
    // The id goes back from hex text to a number so that the first word of the call equals the id
    // in the answer. The words after it are token, amount, hub chain id and the wallet;
    // recordBridgeOrder reads them back by index.
    Bytes words = CallData::uint(*BigUInt::fromHex(orderId.substr(2)));
    auto append = [&words](const Bytes& more) { words.insert(words.end(), more.begin(), more.end()); };
    append(CallData::address(source->token.address));
    append(CallData::uint(*BigUInt::jsInteger(PortalFields::text(body, "amount_raw"))));
    append(CallData::uint(BigUInt(brisel.hubChainId)));
    append(CallData::address(*wallet));
    Envelopes::portal(exchange, Json::objectOf({
        {"order_id", orderId},
        {"tx", Json::objectOf({{"chain_id", source->chain->chainId}, {"to", brisel.bridge},
                               {"data", CallData::encode("createOrder(bytes32,address,uint256,uint256,address)", words)},
                               {"value", "0"}})},
    }));
}

void recordBridgeOrder(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    auto source = bridgeSource(exchange, body);
    if (!source) return;
    const std::string route = "brisel/record-bridge-order";
    DepositChain::Expected expected{route, "order_tx_hash", exchange.state.seed().portal.brisel.bridge,
                                    "createOrder(bytes32,address,uint256,uint256,address)", "The order failed on chain",
                                    "The transaction did not call the bridge", "The transaction is not a bridge order"};
    // Nothing returned means minedCall has already answered the request, so the handler just
    // leaves.
    auto input = DepositChain::minedCall(exchange, *wallet, source->chain->chainId,
                                         PortalFields::text(body, "order_tx_hash"), expected);
    if (!input) return;
    const std::string given = PortalFields::text(body, "order_id");
    // An id without the 0x prefix is not parsed and fails the comparison below.
    const auto orderId = given.starts_with("0x") ? BigUInt::fromHex(given.substr(2)) : std::nullopt;
    // The mined call must match the body's id and amount, the chain's deposit token and the
    // signed-in wallet. Addresses are compared in lower case. Passing the amount test also proves
    // that argument 2 decoded, which the dereference further down depends on.
    if (!orderId || CallData::uintArgument(*input, 0) != orderId ||
        CallData::addressArgument(*input, 1) != TextCase::lower(source->token.address) ||
        CallData::uintArgument(*input, 2) != BigUInt::jsInteger(PortalFields::text(body, "amount_raw")) ||
        CallData::addressArgument(*input, 4) != TextCase::lower(*wallet))
        return Envelopes::portalError(exchange, 400, "The order on chain is not the one recorded");
    keep(exchange, route, *wallet);
    // The vault counts what the bridge delivers: the order's dollars less the bridge's fee, the
    // same figures the estimate promised.
    if (auto usd = DepositChain::tokenUsd(exchange.state, source->chain->chainId, TextCase::lower(source->token.address),
                                          *CallData::uintArgument(*input, 2))) {
        const SeedIntake& intake = exchange.state.seed().portal.intake;
        // With a flat fee of 1 and a rate of 0.001, an order of 100 dollars is noted as 98.9. An
        // order smaller than its fee is noted as 0, not as a negative position.
        const double arrives = std::max(0.0, *usd - (intake.bridgeFeeUsd + *usd * intake.bridgeFeeRate));
        RouterPositions::note(exchange.state, *wallet, "brisel_seeker", arrives, source->chain->chain,
                              PortalFields::text(body, "order_tx_hash"));
    }
    Envelopes::portal(exchange, Json::objectOf({{"status", "recorded"}, {"order_id", given}}));
}

void recordDeposit(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const SeedIntakeChain* chain = DepositChain::intakeChain(exchange.state, PortalFields::text(body, "source_chain"));
    if (!chain) return Envelopes::portalError(exchange, 400, "Unsupported source chain");
    // The mined call is checked against this chain's own intake router, so a deposit made on one
    // chain cannot be recorded under another whose router or transactions differ.
    const std::string route = "brisel/record-deposit";
    DepositChain::Expected expected{route, "tx_hash", chain->intakeRouter, "deposit(address,uint256,uint256)",
                                    "The deposit failed on chain", "The transaction did not call the intake router",
                                    "The transaction is not a deposit"};
    auto input = DepositChain::minedCall(exchange, *wallet, chain->chainId, PortalFields::text(body, "tx_hash"), expected);
    if (!input) return;
    const std::string amount = PortalFields::text(body, "amount_raw");
    const std::string depositId = PortalFields::text(body, "deposit_id");
    // The empty tests make sure a blank amount or id is refused whatever the parser makes of empty
    // text. Only amount and deposit id are compared here.
    if (CallData::uintArgument(*input, 1) != BigUInt::jsInteger(amount) || amount.empty() ||
        CallData::uintArgument(*input, 2) != BigUInt::jsInteger(depositId) || depositId.empty())
        return Envelopes::portalError(exchange, 400, "The deposit on chain is not the one recorded");
    // Kept only after the comparison passed, unlike the quotes, which are kept as soon as the
    // wallet is known.
    keep(exchange, route, *wallet);
    // When no dollar value can be found for the deposit, it is still answered as recorded but no
    // position is noted.
    if (auto usd = DepositChain::routerDepositUsd(exchange.state, chain->chainId, *input))
        RouterPositions::note(exchange.state, *wallet, "brisel_seeker", *usd, chain->chain, PortalFields::text(body, "tx_hash"));
    Envelopes::portal(exchange, Json::objectOf({{"status", "recorded"}, {"deposit_id", depositId}}));
}

} // namespace

// All five routes are POST on the portal service and share the prefix above.
void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.post(prefix + "deposit-route-quote", routeQuote);
    portal.post(prefix + "deposit-swap-quote", swapQuote);
    portal.post(prefix + "brisel/bridge-order", bridgeOrder);
    portal.post(prefix + "brisel/record-bridge-order", recordBridgeOrder);
    portal.post(prefix + "brisel/record-deposit", recordDeposit);
}

} // namespace kovra::standin::DepositCallRoutes

#include "DeBridgeRoutes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "CallData.hpp"
#include "Crypto/Hashes.hpp"
#include "DepositChain.hpp"
#include "DeployerTransfer.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "State.hpp"

namespace kovra::standin::DeBridgeRoutes {
namespace {

constexpr std::string_view zeroAddress = "0x0000000000000000000000000000000000000000";

// deBridge answers errors as {"errorCode", "errorMessage"}.
void problem(Exchange& exchange, int status, int code, const std::string& message)
{
    exchange.reply(status, Json::objectOf({{"errorCode", code}, {"errorMessage", message}}));
}

// The seeded EVM chains that deBridge would route: every listed local chain but the Ulvar one.
std::vector<SeedChain> routedChains(const State& state)
{
    std::vector<SeedChain> chains;
    for (const auto& chain : state.seed().chains)
        if (!chain.unlisted && chain.chainId != state.ulvarChainId() && TextCase::upper(chain.native.symbol) != "ULVAR")
            chains.push_back(chain);
    return chains;
}

Json nativeToken(const SeedChain& chain)
{
    return Json::objectOf({{"symbol", Json(chain.native.symbol)},
                           {"name", Json(chain.native.name)},
                           {"decimals", Json(18)},
                           {"address", Json(zeroAddress)}});
}

// The seed's chains, each with its local chain's coin, then the local chains the seed leaves out.
void chains(Exchange& exchange)
{
    JsonArray list = exchange.state.seed().debridge.chains;
    const auto local = routedChains(exchange.state);
    for (Json& entry : list) {
        const Json* id = entry.find("chainId");
        for (const auto& chain : local)
            if (id && id->exactUInt64() == chain.chainId && !entry.find("nativeToken")) entry.set("nativeToken", nativeToken(chain));
    }
    for (const auto& chain : local) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const Json& entry) {
            const Json* id = entry.find("chainId");
            return id && id->exactUInt64() == chain.chainId;
        });
        if (listed) continue;
        list.push_back(Json::objectOf({{"chainId", Json(chain.chainId)},
                                       {"originalChainId", Json(chain.chainId)},
                                       {"chainName", Json(chain.native.name)},
                                       {"nativeToken", nativeToken(chain)}}));
    }
    exchange.reply(200, Json::objectOf({{"chains", Json(std::move(list))}}));
}

std::optional<uint64_t> chainIdIn(const std::string& text)
{
    uint64_t chainId = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), chainId);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return chainId;
}

// The seed's tokens of the chain, then the local chain's coin and the tokens it holds (at their
// deployed addresses once the chain runs), keyed by lower-case address; none for a chain deBridge
// does not route.
std::optional<Json> tokensOf(const State& state, uint64_t chainId)
{
    const auto& seeded = state.seed().debridge.tokens;
    auto found = seeded.find(chainId);
    const auto local = routedChains(state);
    auto chain = std::find_if(local.begin(), local.end(), [&](const SeedChain& c) { return c.chainId == chainId; });
    if (found == seeded.end() && chain == local.end()) return std::nullopt;
    Json tokens = found != seeded.end() ? found->second : Json::emptyObject();
    if (chain != local.end()) {
        auto add = [&](const std::string& address, Json token) {
            const std::string key = TextCase::lower(address);
            if (!tokens.find(key)) tokens.set(key, std::move(token));
        };
        add(std::string(zeroAddress), nativeToken(*chain));
        const auto running = state.chain(chainId);
        for (const auto& token : chain->tokens) {
            std::string address = token.address;
            if (running)
                for (const auto& deployed : running->tokens)
                    if (deployed.seed.symbol == token.symbol) address = deployed.address;
            if (address.empty()) continue;
            add(address, Json::objectOf({{"symbol", Json(token.symbol)},
                                         {"name", Json(token.name)},
                                         {"decimals", Json(token.decimals)},
                                         {"address", Json(TextCase::lower(address))}}));
        }
    }
    return tokens;
}

void tokenList(Exchange& exchange)
{
    const auto chainId = chainIdIn(exchange.query("chainId"));
    if (!chainId) return problem(exchange, 400, 8, "chainId is required");
    const auto tokens = tokensOf(exchange.state, *chainId);
    if (!tokens) return problem(exchange, 400, 8, "Unsupported chain");
    exchange.reply(200, Json::objectOf({{"tokens", *tokens}}));
}

// One side of a quote: the listed token, its price and the amount in its smallest units.
struct Side {
    Json token;
    int decimals = 0;
    double price = 0;
};

std::optional<Side> sideOf(const State& state, const std::string& chain, const std::string& address)
{
    const auto chainId = chainIdIn(chain);
    const auto tokens = chainId ? tokensOf(state, *chainId) : std::nullopt;
    const Json* token = tokens ? tokens->find(TextCase::lower(address)) : nullptr;
    if (!token || !token->find("symbol") || !token->find("symbol")->string()) return std::nullopt;
    const auto price = state.price(*token->find("symbol")->string());
    const auto decimals = token->find("decimals") ? token->find("decimals")->exactInt64() : std::nullopt;
    if (!price || !decimals) return std::nullopt;
    return Side{*token, static_cast<int>(*decimals), *price};
}

double usdOf(const BigUInt& amount, const Side& side)
{
    return JS::number(Json(Units::format(amount.description(), side.decimals))) * side.price;
}

Json sideJson(const Side& side, const BigUInt& amount)
{
    Json out = side.token;
    out.set("amount", amount.description());
    out.set("approximateUsdValue", usdOf(amount, side));
    return out;
}

// The amount of `to` worth `amount` of `from` at the seed's prices, less `keepPerMille`/1000 for the
// route: integer arithmetic on micro-dollar prices.
BigUInt converted(const BigUInt& amount, const Side& from, const Side& to, uint64_t keepPerMille)
{
    const auto micro = [](double price) { return BigUInt(static_cast<uint64_t>(std::llround(price * 1e6))); };
    const BigUInt top = amount * micro(from.price) * BigUInt::pow10(to.decimals) * BigUInt(keepPerMille);
    const BigUInt bottom = micro(to.price) * BigUInt::pow10(from.decimals) * BigUInt(1000);
    return bottom.isZero() ? BigUInt() : top / bottom;
}

// A single-chain swap quoted at the seed's prices, 0.3 % kept for the route: its estimation, or
// none after the refusal was answered.
std::optional<Json> sameChainEstimation(Exchange& exchange)
{
    for (const char* key : {"chainId", "tokenIn", "tokenOut", "tokenInAmount"})
        if (exchange.query(key).empty()) {
            problem(exchange, 400, 8, std::string(key) + " is required");
            return std::nullopt;
        }
    const auto in = sideOf(exchange.state, exchange.query("chainId"), exchange.query("tokenIn"));
    const auto out = sideOf(exchange.state, exchange.query("chainId"), exchange.query("tokenOut"));
    if (!in || !out) {
        problem(exchange, 400, 8, "Token not supported");
        return std::nullopt;
    }
    const auto amount = BigUInt::fromText(exchange.query("tokenInAmount"));
    if (!amount) {
        problem(exchange, 400, 8, "tokenInAmount must be an integer");
        return std::nullopt;
    }
    const BigUInt given = converted(*amount, *in, *out, 997);
    Json tokenOut = sideJson(*out, given);
    tokenOut.set("recommendedAmount", given.description());
    tokenOut.set("minAmount", (given * BigUInt(99) / BigUInt(100)).description());
    return Json::objectOf({{"tokenIn", sideJson(*in, *amount)},
                           {"tokenOut", tokenOut},
                           {"protocolFeeApproximateUsdValue", Json(usdOf(*amount, *in) * 0.001)},
                           {"estimatedTransactionFee", Json::objectOf({{"total", Json("210000000000000")},
                                                                       {"approximateUsdValue", Json(0.65)}})}});
}

void estimation(Exchange& exchange)
{
    if (auto estimation = sameChainEstimation(exchange))
        exchange.reply(200, Json::objectOf({{"estimation", *estimation}}));
}

// A fresh salt: the hash of the request and a running count, so no two answers share one.
uint64_t newSalt(Exchange& exchange)
{
    const std::size_t count = exchange.state.records("debridge.orders").size();
    std::string seed = exchange.request.path;
    for (const auto& [key, value] : exchange.request.params) seed += "&" + key + "=" + value;
    seed += "#" + std::to_string(count);
    const Hash256 hash = Hashes::keccak256(asBytes(seed));
    uint64_t salt = 0;
    for (std::size_t i = 0; i < 8; ++i) salt = salt << 8 | hash[i];
    return salt;
}

Bytes rawAddress(const std::string& address)
{
    return fromHex(std::string_view(address).substr(address.starts_with("0x") ? 2 : 0)).value_or(Bytes{});
}

// A call's key among the kept same-chain swaps: the hash of its lower-case hex.
std::string callKey(const std::string& data)
{
    const Hash256 hash = Hashes::keccak256(asBytes(TextCase::lower(data)));
    return "0x" + hex(BytesView(hash.data(), hash.size()));
}

std::string takenTopic()
{
    const Hash256 topic = Hashes::keccak256(asBytes(takenEvent));
    return "0x" + hex(BytesView(topic.data(), topic.size()));
}

Json stubTransaction(const std::string& data, const BigUInt& value)
{
    return Json::objectOf({{"to", Json(std::string(dlnStub))}, {"data", Json(data)}, {"value", Json(value.description())}});
}

// A single-chain swap to execute: the estimation's figures where deBridge gives them at the top,
// and the forwarder's swap that hands the minimum outcome to the recipient, sent to the stub.
void transaction(Exchange& exchange)
{
    for (const char* key : {"tokenInSender", "tokenOutRecipient"})
        if (exchange.query(key).empty()) return problem(exchange, 400, 8, std::string(key) + " is required");
    auto estimation = sameChainEstimation(exchange);
    if (!estimation) return;
    const std::string tokenIn = TextCase::lower(exchange.query("tokenIn"));
    const BigUInt amount = *BigUInt::fromText(exchange.query("tokenInAmount"));
    const bool native = tokenIn == zeroAddress;
    Json fee = *estimation->find("estimatedTransactionFee");
    fee.set("details", Json::objectOf({{"gasLimit", Json(std::string(gasLimitHint))}}));
    const Json& tokenOut = *estimation->find("tokenOut");
    const BigUInt minimum = *BigUInt::fromText(*tokenOut.find("minAmount")->string());
    const std::string data = swapAndPayData(tokenIn, amount, TextCase::lower(exchange.query("tokenOut")), minimum,
                                            exchange.query("tokenInSender"), exchange.query("tokenOutRecipient"));
    // Its terms are kept by its call: once a local chain's stub has taken that call, the quoted
    // amount of the token out is paid to the recipient, as deBridge's forwarder would.
    exchange.state.record("debridge.swaps",
                          Json::objectOf({{"chainId", Json(*chainIdIn(exchange.query("chainId")))},
                                          {"call", Json(callKey(data))},
                                          {"takeToken", Json(TextCase::lower(exchange.query("tokenOut")))},
                                          {"takeAmount", Json(JS::string(tokenOut.find("amount")))},
                                          {"receiver", Json(exchange.query("tokenOutRecipient"))}}));
    exchange.reply(200, Json::objectOf({{"estimation", *estimation},
                                        {"tokenOut", tokenOut},
                                        {"protocolFeeApproximateUsdValue", *estimation->find("protocolFeeApproximateUsdValue")},
                                        {"estimatedTransactionFee", fee},
                                        {"tx", stubTransaction(data, native ? amount : BigUInt())}}));
}

// A cross-chain order quoted at the seed's prices: with prependOperatingExpense the source amount
// grows by 0.2 % for the taker's costs, and the order asks deBridge's fixed fee in the native coin.
void createTx(Exchange& exchange)
{
    for (const char* key : {"srcChainId", "srcChainTokenIn", "srcChainTokenInAmount", "dstChainId", "dstChainTokenOut",
                            "dstChainTokenOutAmount"})
        if (exchange.query(key).empty()) return problem(exchange, 400, 8, std::string(key) + " is required");
    if (exchange.query("srcChainId") == exchange.query("dstChainId"))
        return problem(exchange, 400, 8, "srcChainId and dstChainId must differ");
    const auto in = sideOf(exchange.state, exchange.query("srcChainId"), exchange.query("srcChainTokenIn"));
    const auto out = sideOf(exchange.state, exchange.query("dstChainId"), exchange.query("dstChainTokenOut"));
    if (!in || !out) return problem(exchange, 400, 8, "Token not supported");
    const auto amount = BigUInt::fromText(exchange.query("srcChainTokenInAmount"));
    if (!amount) return problem(exchange, 400, 8, "srcChainTokenInAmount must be an integer");
    const BigUInt expense = *amount * BigUInt(2) / BigUInt(1000);
    const bool prepend = exchange.query("prependOperatingExpense") == "true";
    const BigUInt given = converted(*amount - (prepend ? BigUInt() : expense), *in, *out, 996);
    Json tokenIn = sideJson(*in, prepend ? *amount + expense : *amount);
    tokenIn.set("approximateOperatingExpense", expense.description());
    Json tokenOut = sideJson(*out, given);
    tokenOut.set("recommendedAmount", given.description());
    const BigUInt fixFee = BigUInt(1'000'000'000'000'000);
    Json reply = Json::objectOf({{"estimation", Json::objectOf({{"srcChainTokenIn", tokenIn},
                                                                {"dstChainTokenOut", tokenOut}})},
                                 {"order", Json::objectOf({{"approximateFulfillmentDelay", Json(12)}})},
                                 {"fixFee", Json(fixFee.description())}});
    // With the order's authorities given it is an order to execute, as on deBridge: the stub takes
    // the amount with the operating expense and the fixed fee in the coin.
    if (!exchange.query("srcChainOrderAuthorityAddress").empty()) {
        const std::string token = TextCase::lower(exchange.query("srcChainTokenIn"));
        const BigUInt taken = prepend ? *amount + expense : *amount;
        const uint64_t salt = newSalt(exchange);
        const std::string maker = exchange.query("srcChainOrderAuthorityAddress");
        const std::string orderId = saltedOrderId(maker, salt);
        const OrderCall order{token,
                              taken,
                              exchange.query("dstChainTokenOut"),
                              given,
                              *chainIdIn(exchange.query("dstChainId")),
                              exchange.query("dstChainTokenOutRecipient"),
                              maker,
                              exchange.query("dstChainOrderAuthorityAddress")};
        // Its terms are kept: what the order takes on the destination chain is delivered once a
        // local chain's stub has seen it.
        exchange.state.record("debridge.orders",
                              Json::objectOf({{"orderId", Json(orderId)},
                                              {"takeChainId", Json(order.takeChainId)},
                                              {"takeToken", Json(TextCase::lower(order.takeToken))},
                                              {"takeAmount", Json(given.description())},
                                              {"receiver", Json(order.receiver)},
                                              {"maker", Json(maker)}}));
        reply.set("tx", stubTransaction(createSaltedOrderData(order, salt), token == zeroAddress ? taken + fixFee : fixFee));
        reply.set("orderId", orderId);
    }
    exchange.reply(200, reply);
}

// The orders the stub logged in a mined transaction, on whichever local chain has it.
JsonArray loggedOrders(const State& state, const std::string& hash)
{
    JsonArray ids;
    const std::string taken = takenTopic();
    for (const auto& chain : state.chains()) {
        Json receipt;
        try {
            receipt = DepositChain::rpc(chain.rpc, "eth_getTransactionReceipt", {Json(hash)});
        } catch (const std::exception&) {
            continue;
        }
        const Json* logs = receipt.isObject() ? receipt.find("logs") : nullptr;
        if (!logs || !logs->array()) continue;
        for (const Json& log : *logs->array()) {
            const Json* topics = log.find("topics");
            if (DepositChain::lowerText(log.find("address")) != TextCase::lower(dlnStub) || !topics || !topics->array() ||
                topics->array()->size() < 2 || DepositChain::lowerText(&(*topics->array())[0]) != taken)
                continue;
            ids.push_back(Json(DepositChain::lowerText(&(*topics->array())[1])));
        }
    }
    return ids;
}

// Whether a local chain's stub has taken the order.
bool seenOnChain(const State& state, const std::string& orderId)
{
    const auto word = fromHex(orderId.size() == 66 && orderId.starts_with("0x") ? orderId.substr(2) : std::string("x"));
    if (!word) return false;
    for (const auto& chain : state.chains()) {
        try {
            const Json answer = DepositChain::rpc(
                chain.rpc, "eth_call",
                {Json::objectOf({{"to", Json(std::string(dlnStub))}, {"data", Json(CallData::encode("seen(bytes32)", *word))}}),
                 Json("latest")});
            const std::string* text = answer.string();
            if (text && CallData::uintArgument("0x00000000" + text->substr(std::min<std::size_t>(2, text->size())), 0) ==
                            BigUInt(1))
                return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

void orderIds(Exchange& exchange)
{
    const std::string hash = TextCase::lower(exchange.params["hash"]);
    JsonArray logged = loggedOrders(exchange.state, hash);
    if (!logged.empty()) return exchange.reply(200, Json::objectOf({{"orderIds", Json(std::move(logged))}}));
    const auto& seeded = exchange.state.seed().debridge.orderIds;
    auto found = seeded.find(hash);
    exchange.reply(200, Json::objectOf({{"orderIds", Json(found == seeded.end() ? JsonArray{} : found->second)}}));
}

// The terms the stand-in gave the order; none for an order it did not make.
std::optional<Json> termsOf(const State& state, const std::string& orderId)
{
    for (const Json& made : state.records("debridge.orders"))
        if (DepositChain::lowerText(made.find("orderId")) == orderId && made.find("takeAmount")) return made;
    return std::nullopt;
}

// The terms of a same-chain swap the stand-in answered, once a local chain's stub has taken it in a
// mined transaction: its Taken log names that chain as the destination, and the transaction's call
// is one the swap answer gave. None otherwise.
std::optional<Json> sameChainTerms(const State& state, const std::string& orderId)
{
    const JsonArray swaps = state.records("debridge.swaps");
    if (swaps.empty()) return std::nullopt;
    for (const auto& chain : state.chains()) {
        Json logs;
        try {
            logs = DepositChain::rpc(chain.rpc, "eth_getLogs",
                                     {Json::objectOf({{"address", Json(std::string(dlnStub))},
                                                      {"topics", Json(JsonArray{Json(takenTopic()), Json(orderId)})},
                                                      {"fromBlock", Json("0x0")},
                                                      {"toBlock", Json("latest")}})});
        } catch (const std::exception&) {
            continue;
        }
        if (!logs.array()) continue;
        for (const Json& log : *logs.array()) {
            const std::string data = DepositChain::lowerText(log.find("data"));
            const auto destination = CallData::uintArgument("0x00000000" + data.substr(std::min<std::size_t>(2, data.size())), 3);
            if (!destination || *destination != BigUInt(chain.chainId)) continue;
            Json sent;
            try {
                sent = DepositChain::rpc(chain.rpc, "eth_getTransactionByHash", {Json(JS::string(log.find("transactionHash")))});
            } catch (const std::exception&) {
                continue;
            }
            const std::string call = callKey(JS::string(sent.find("input")));
            for (const Json& swap : swaps) {
                if (DepositChain::lowerText(swap.find("call")) != call ||
                    !swap.find("chainId") || swap.find("chainId")->exactUInt64() != chain.chainId)
                    continue;
                Json terms = swap;
                terms.set("orderId", orderId);
                terms.set("takeChainId", Json(chain.chainId));
                return terms;
            }
        }
    }
    return std::nullopt;
}

// Whether the address is one where the maker's swap backend takes WUlvar swaps in.
bool isMakerDeposit(const State& state, const std::string& address)
{
    const SeedSwapBackend& backend = state.seed().swapBackend;
    for (const std::string& deposit : {backend.custodyWallet, backend.depositSigner})
        if (!deposit.empty() && TextCase::lower(deposit) == TextCase::lower(address)) return true;
    return false;
}

// `units` of a token with `from` decimals in a token with `to` decimals, rounded down.
BigUInt rescaled(const BigUInt& units, int from, int to)
{
    return from <= to ? units * BigUInt::pow10(to - from) : units / BigUInt::pow10(from - to);
}

// Sends an order's delivery and keeps what became of it, so that it is never sent twice. A send the
// node refused throws: nothing went out, and nothing is kept.
OrderFill settle(State& state, const std::string& orderId, const LocalChain& chain, const std::string& token,
                 const std::string& to, const BigUInt& units)
{
    const DeployerTransfer::Sent sent = DeployerTransfer::send(chain, token, to, units);
    state.record("debridge.fills", Json::objectOf({{"orderId", Json(orderId)},
                                                   {"fulfilled", Json(sent.succeeded)},
                                                   {"dstChainTxHash", Json(sent.hash)}}));
    return {true, sent.succeeded, sent.hash};
}

// The delivery of an order the stub has taken, decided once: the order's amount of its token to its
// receiver on its destination chain, or, to one of the maker's deposit addresses (a WUlvar swap
// through the bridge), the maker's payout of as many WUlvar on the Ulvar chain to the order's maker.
// The bridge's leg then has nothing to move here: the Ulvar coin's Ethereum token runs on no local
// chain. Where the destination chain does not run here, the order is fulfilled without a transfer.
OrderFill deliver(State& state, const std::string& orderId, const Json& terms)
{
    const OrderFill open{true, false, {}}, onPaper{true, true, {}};
    const std::string takeToken = DepositChain::lowerText(terms.find("takeToken"));
    const BigUInt amount = BigUInt::fromText(DepositChain::lowerText(terms.find("takeAmount"))).value_or(BigUInt());
    const uint64_t takeChainId = terms.find("takeChainId") ? terms.find("takeChainId")->exactUInt64().value_or(0) : 0;
    const std::string receiver = JS::string(terms.find("receiver"));
    if (isMakerDeposit(state, receiver)) {
        const auto ulvar = state.ulvarChainId() ? state.chain(state.ulvarChainId()) : std::nullopt;
        if (!ulvar) return onPaper;
        const LocalChain::Token* wulvar = DeployerTransfer::tokenWithSymbol(*ulvar, "WULVAR");
        const auto taken = sideOf(state, std::to_string(takeChainId), takeToken);
        if (!wulvar || !taken) return open;
        return settle(state, orderId, *ulvar, wulvar->address, JS::string(terms.find("maker")),
                      rescaled(amount, taken->decimals, wulvar->seed.decimals));
    }
    const auto chain = state.chain(takeChainId);
    if (!chain) return onPaper;
    if (DeployerTransfer::isCoin(takeToken)) return settle(state, orderId, *chain, {}, receiver, amount);
    const LocalChain::Token* token = DeployerTransfer::tokenAt(*chain, takeToken);
    if (!token) return open; // nothing here can pay it: the order stays open
    return settle(state, orderId, *chain, token->address, receiver, amount);
}

void orderStatus(Exchange& exchange)
{
    const std::string id = exchange.params["id"];
    const OrderFill filled = fill(exchange.state, id);
    if (filled.known) {
        Json answer = Json::objectOf({{"orderId", Json(TextCase::lower(id))}, {"status", Json(filled.fulfilled ? "Fulfilled" : "Created")}});
        if (!filled.hash.empty()) answer.set("dstChainTxHash", filled.hash);
        return exchange.reply(200, answer);
    }
    // An order of another's making that a stub took: fulfilled, with nothing known to deliver.
    if (seenOnChain(exchange.state, TextCase::lower(id)))
        return exchange.reply(200, Json::objectOf({{"orderId", Json(TextCase::lower(id))}, {"status", Json("Fulfilled")}}));
    const auto& seeded = exchange.state.seed().debridge.statuses;
    auto found = seeded.find(id);
    if (found == seeded.end()) return problem(exchange, 404, 404, "Order not found");
    exchange.reply(200, found->second);
}

} // namespace

OrderFill fill(State& state, const std::string& orderId)
{
    static std::mutex filling; // one at a time, so that an order is never delivered twice
    std::lock_guard lock(filling);
    const std::string id = TextCase::lower(orderId);
    for (const Json& earlier : state.records("debridge.fills"))
        if (DepositChain::lowerText(earlier.find("orderId")) == id)
            return {true, JS::truthy(earlier.find("fulfilled")), JS::string(earlier.find("dstChainTxHash"))};
    auto terms = termsOf(state, id);
    if (!terms) terms = sameChainTerms(state, id);
    if (!terms) return {};
    if (!seenOnChain(state, id)) return {true, false, {}};
    try {
        return deliver(state, id, *terms);
    } catch (const std::exception&) {
        return {true, false, {}}; // the node refused the delivery: asked again at the next look-up
    }
}

void fillTransaction(State& state, const std::string& hash)
{
    const JsonArray logged = loggedOrders(state, TextCase::lower(hash));
    for (const Json& id : logged) fill(state, JS::string(&id));
}

std::string createSaltedOrderData(const OrderCall& order, uint64_t salt)
{
    using namespace CallData;
    const Value fields = tuple({word(address(order.giveToken)), word(uint(order.giveAmount)), bytes(rawAddress(order.takeToken)),
                                word(uint(order.takeAmount)), word(uint(BigUInt(order.takeChainId))),
                                bytes(rawAddress(order.receiver)), word(address(order.patchAuthority)),
                                bytes(rawAddress(order.orderAuthority)), bytes({}), bytes({}), bytes({})});
    return encodeCall("createSaltedOrder((address,uint256,bytes,uint256,uint256,bytes,address,bytes,bytes,bytes,bytes),uint64,"
                  "bytes,uint32,bytes,bytes)",
                  {fields, word(uint(BigUInt(salt))), bytes({}), word(uint(BigUInt())), bytes({}), bytes({})});
}

std::string swapAndPayData(const std::string& tokenIn, const BigUInt& amountIn, const std::string& tokenOut,
                           const BigUInt& amountOut, const std::string& refundRecipient, const std::string& receiver)
{
    using namespace CallData;
    const bool coin = TextCase::lower(tokenOut) == zeroAddress;
    Bytes target;
    if (!coin) {
        Bytes words = address(receiver);
        const Bytes amount = uint(amountOut);
        words.insert(words.end(), amount.begin(), amount.end());
        target = *fromHex(CallData::encode("transfer(address,uint256)", words).substr(2));
    }
    return encodeCall("strictlySwapAndCall(address,uint256,bytes,address,bytes,address,uint256,address,address,bytes)",
                  {word(address(tokenIn)), word(uint(amountIn)), bytes({}), word(address(dlnStub)), bytes({}),
                   word(address(tokenOut)), word(uint(amountOut)), word(address(refundRecipient)),
                   word(address(coin ? receiver : tokenOut)), bytes(target)});
}

std::string saltedOrderId(const std::string& maker, uint64_t salt)
{
    Bytes packed = rawAddress(maker);
    for (int shift = 56; shift >= 0; shift -= 8) packed.push_back(static_cast<uint8_t>(salt >> shift));
    const Hash256 hash = Hashes::keccak256(packed);
    return "0x" + hex(BytesView(hash.data(), hash.size()));
}

void add(RouteSet& routes)
{
    Router& debridge = routes.service("debridge");
    debridge.get("/supported-chains-info", chains);
    debridge.get("/token-list", tokenList);
    debridge.get("/chain/estimation", estimation);
    debridge.get("/chain/transaction", transaction);
    debridge.get("/dln/order/create-tx", createTx);
    debridge.get("/dln/tx/:hash/order-ids", orderIds);
    debridge.get("/dln/order/:id/status", orderStatus);
}

} // namespace kovra::standin::DeBridgeRoutes

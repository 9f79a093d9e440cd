/*
 * Resolves seeded tokens and network keys to what runs on the local chains, and checks a reported
 * transaction hash against the node before a record route accepts it. minedCall hands back the
 * transaction's call data, which its callers decode and tokenUsd turns into dollars. What links
 * one request to the next is the list of deposit requests in State: keep appends to it and
 * minedCall searches it for repeated hashes. A record route therefore calls minedCall first and
 * keep afterwards; the other way round, the request would meet its own hash and be refused.
 */
#include "DepositChain.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include "CallData.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "State.hpp"

namespace kovra::standin::DepositChain {

std::optional<LiveToken> liveToken(const State& state, uint64_t chainId, const std::string& symbol)
{
    for (const auto& chain : state.seed().chains) {
        if (chain.chainId != chainId) continue;
        for (const auto& token : chain.tokens) {
            if (token.symbol != symbol) continue;
            LiveToken live{token.symbol, token.decimals, "", ""};
            // Symbol and decimals come from the seed and hold without a chain. A chain that runs
            // without this token deployed yields an rpc but an empty address, so one being set
            // does not imply the other.
            if (auto running = state.chain(chainId)) {
                live.rpc = running->rpc;
                for (const auto& deployed : running->tokens)
                    if (deployed.seed.symbol == symbol) live.address = deployed.address;
            }
            return live;
        }
    }
    return std::nullopt;
}

std::optional<LiveToken> liveTokenAt(const State& state, uint64_t chainId, const std::string& address)
{
    auto running = state.chain(chainId);
    if (!running || address.empty()) return std::nullopt;
    for (const auto& deployed : running->tokens)
        if (TextCase::lower(deployed.address) == TextCase::lower(address))
            return LiveToken{deployed.seed.symbol, deployed.seed.decimals, deployed.address, running->rpc};
    return std::nullopt;
}

Json rpc(const std::string& node, std::string_view method, JsonArray params)
{
    return JSONRPCClient(node, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

std::string lowerText(const Json* value)
{
    return value && value->string() ? TextCase::lower(*value->string()) : std::string();
}

std::optional<std::string> minedCall(Exchange& exchange, const std::string& wallet, uint64_t chainId,
                                     const std::string& hash, const Expected& expected)
{
    const std::string given = TextCase::lower(hash);
    // 66 characters are the 0x prefix plus 64 hex digits; the digit search starts at index 2 to
    // step over the prefix.
    if (given.size() != 66 || !given.starts_with("0x") || given.find_first_not_of("0123456789abcdef", 2) != std::string::npos) {
        Envelopes::portalError(exchange, 400, expected.hashField + " must be 0x and 64 hex digits");
        return std::nullopt;
    }
    // Runs before the chain is looked up, so a repeated hash gets its 409 at once, even with the
    // chain down. The stored route is lower-cased but expected.route is not, so callers must pass
    // it in lower case.
    if (!expected.route.empty()) {
        for (const Json& earlier : exchange.state.depositRequests()) {
            const Json* body = earlier.find("body");
            if (lowerText(earlier.find("route")) == expected.route && body && lowerText(body->find(expected.hashField)) == given) {
                Envelopes::portalError(exchange, 409, "This transaction was already recorded");
                return std::nullopt;
            }
        }
    }
    auto chain = exchange.state.chain(chainId);
    if (!chain) {
        Envelopes::portalError(exchange, 503, "The chain is not running");
        return std::nullopt;
    }
    Json receipt = rpc(chain->rpc, "eth_getTransactionReceipt", {Json(given)});
    // A node answers null for the receipt of a transaction that is not mined yet, so anything but
    // an object means asking again after 100 ms. The default of 20 tries makes the 2 s.
    for (int tries = 0; !receipt.isObject() && tries < expected.waitTenths; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        receipt = rpc(chain->rpc, "eth_getTransactionReceipt", {Json(given)});
    }
    const Json sent = receipt.isObject() ? rpc(chain->rpc, "eth_getTransactionByHash", {Json(given)}) : Json();
    const std::string input = lowerText(sent.find("input"));
    std::string refusal;
    // The first failing test picks the refusal. An empty expected.to is refused outright: the
    // receipt of a contract creation has a null "to", which lowerText also turns into empty text,
    // and the two would otherwise match.
    if (!receipt.isObject()) refusal = expected.unminedText;
    else if (lowerText(receipt.find("status")) != "0x1") refusal = expected.failedText;
    else if (lowerText(receipt.find("from")) != TextCase::lower(wallet)) refusal = "The transaction was not sent by this wallet";
    else if (expected.to.empty() || lowerText(receipt.find("to")) != TextCase::lower(expected.to)) refusal = expected.wrongTarget;
    else if (!input.starts_with(CallData::selector(expected.signature))) refusal = expected.wrongCall;
    if (!refusal.empty()) {
        Envelopes::portalError(exchange, 400, refusal);
        return std::nullopt;
    }
    return input;
}

std::optional<double> routerDepositUsd(const State& state, uint64_t chainId, const std::string& input)
{
    // Reads words 0 and 1 of deposit(token, amount, depositId). The selector is not looked at
    // here, so the input should already have passed minedCall with that signature.
    const auto token = CallData::addressArgument(input, 0);
    const auto units = CallData::uintArgument(input, 1);
    if (!token || !units) return std::nullopt;
    return tokenUsd(state, chainId, *token, *units);
}

std::optional<double> tokenUsd(const State& state, uint64_t chainId, const std::string& token, const BigUInt& units)
{
    const auto running = state.chain(chainId);
    if (!running) return std::nullopt;
    std::string symbol;
    int decimals = 18;
    if (token == "0x0000000000000000000000000000000000000000") {
        symbol = running->native.symbol;
    } else if (auto live = liveTokenAt(state, chainId, token)) {
        symbol = live->symbol;
        decimals = live->decimals;
    }
    // An unknown token leaves the symbol empty and so the price 0, which ends as none. With 6
    // decimals, 2500000 units are 2.5 whole tokens, worth 5 dollars at a price of 2. The negated
    // comparisons also turn away NaN.
    const double price = symbol.empty() ? 0 : state.price(symbol).value_or(0);
    const double whole = Units::readDouble(Units::format(units.description(), decimals)).value_or(0);
    if (!(price > 0) || !(whole > 0)) return std::nullopt;
    return whole * price;
}

void keep(Exchange& exchange, const std::string& route, const std::string& wallet)
{
    Json query = Json::emptyObject();
    for (const auto& [name, value] : exchange.request.params) query.set(name, value);
    // A body that is not JSON is kept as a null value, so the request still shows up in the list.
    auto body = exchange.json();
    exchange.state.recordDepositRequest(Json::objectOf(
        {{"route", route}, {"wallet", wallet}, {"query", query}, {"body", body ? *body : Json()}}));
}

const SeedIntakeChain* intakeChain(const State& state, std::string_view name)
{
    for (const auto& chain : state.seed().portal.intake.chains)
        if (chain.chain == name) return &chain;
    return nullptr;
}

uint64_t chainIdOf(const State& state, const std::string& key)
{
    const SeedIntake& intake = state.seed().portal.intake;
    const SeedBrisel& brisel = state.seed().portal.brisel;
    if (key == "ulvar") return intake.tolkChainId;
    // The emptiness test keeps an empty key from matching a hub that the seed leaves unset.
    if (!brisel.hubChain.empty() && key == brisel.hubChain) return brisel.hubChainId;
    const SeedIntakeChain* chain = intakeChain(state, key);
    return chain ? chain->chainId : 0;
}

// Tries the keys in the same order as chainIdOf. recordDirectDeposit asks both about one key and
// needs the chain and the token to belong together, so a change to one order has to be made in the
// other.
std::optional<LiveToken> briselToken(const State& state, const std::string& key)
{
    const SeedIntake& intake = state.seed().portal.intake;
    const SeedBrisel& brisel = state.seed().portal.brisel;
    if (key == "ulvar") return intake.tolkChainId ? liveToken(state, intake.tolkChainId, intake.tolkSymbol) : std::nullopt;
    if (!brisel.hubChain.empty() && key == brisel.hubChain) return liveToken(state, brisel.hubChainId, brisel.hubSymbol);
    const SeedIntakeChain* chain = intakeChain(state, key);
    return chain ? liveToken(state, chain->chainId, chain->canonicalSymbol) : std::nullopt;
}

} // namespace kovra::standin::DepositChain

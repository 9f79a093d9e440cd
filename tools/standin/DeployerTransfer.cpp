/*
 * Sends value from the deployer account through the node's own eth_sendTransaction, so no key or
 * signature is handled here. A send has two stages: until the node returns a hash, failures are
 * thrown; after that they are folded into the result. The lookups match symbols and addresses
 * without regard to case.
 */
#include "DeployerTransfer.hpp"

#include "CallData.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"

namespace kovra::standin::DeployerTransfer {

Sent send(const LocalChain& chain, const std::string& token, const std::string& to, const BigUInt& units)
{
    Json transaction = Json::objectOf({{"from", Json(std::string(LocalChains::deployer))}});
    if (isCoin(token)) {
        transaction.set("to", to);
        transaction.set("value", Quantity::encode(units.uintBytes()));
    } else {
        // A token send goes to the token contract with receiver and amount as call arguments, in
        // that order, and carries no coin value.
        Bytes args = CallData::address(to);
        const Bytes amount = CallData::uint(units);
        args.insert(args.end(), amount.begin(), amount.end());
        transaction.set("to", token);
        transaction.set("data", CallData::encode("transfer(address,uint256)", args));
        // 0x30d40 is 200000 gas, set for the token call only; a coin send leaves the limit to the
        // node.
        transaction.set("gas", "0x30d40");
    }
    // A session of its own per send, so no connection to the node outlives the request.
    const Json hash = JSONRPCClient(chain.rpc, std::make_shared<URLSession>())
                          .call("eth_sendTransaction", Json(JsonArray{std::move(transaction)}));
    if (!hash.string()) throw Error("the node answered the send without a hash");
    // Out on the chain from here on: the hash is reported whatever follows, never a second send.
    Sent sent{*hash.string(), false};
    // A failed receipt lookup is swallowed and leaves succeeded false, so false does not prove
    // that nothing was paid and is no reason to send again.
    try {
        sent.succeeded = JS::string(LocalChains::sealedReceipt(chain.rpc, hash).find("status")) == "0x1";
    } catch (const std::exception&) {
    }
    return sent;
}

// The pointer refers into chain.tokens, so it is valid only while that chain object lives and its
// token list is unchanged.
const LocalChain::Token* tokenWithSymbol(const LocalChain& chain, std::string_view symbol)
{
    for (const auto& token : chain.tokens)
        if (TextCase::upper(token.seed.symbol) == TextCase::upper(symbol)) return &token;
    return nullptr;
}

const LocalChain::Token* tokenAt(const LocalChain& chain, std::string_view address)
{
    for (const auto& token : chain.tokens)
        if (TextCase::lower(token.address) == TextCase::lower(address)) return &token;
    return nullptr;
}

bool isCoin(std::string_view address)
{
    return address.empty() || TextCase::lower(address) == "0x0000000000000000000000000000000000000000";
}

} // namespace kovra::standin::DeployerTransfer

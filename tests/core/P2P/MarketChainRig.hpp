#pragma once
// The market over the stand-in's local Ulvar chain (its own anvil, chain id 4242424242, default
// base fee, the seed's Tolk MockToken), reached through a counting proxy, with the bundle
// settings naming that chain, its Tolk and the seed's collection wallet. Chain reads here go to
// the node directly and never through the payment code.
#include <memory>
#include <string>

#include "AnvilAutomine.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "MarketRig.hpp"
#include "Network/JSONRPCClient.hpp"
#include "RPCProxy.hpp"

namespace kovra::test {

struct MarketChain {
    MarketRig market;
    std::unique_ptr<standin::LocalChains> chains;
    std::string tolk; // EIP-55
    std::shared_ptr<JSONRPCClient> node;
    std::unique_ptr<RPCProxy> proxy;
    std::unique_ptr<MarketBundle> bundle;

    MarketChain()
    {
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil",
            std::vector<uint64_t>{kUlvarChainId});
        chains->prepare(market.state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), market.state);
        const auto chain = market.state.chain(kUlvarChainId);
        for (const auto& token : chain->tokens)
            if (token.seed.setting == "tolkAddress") tolk = token.address;
        node = std::make_shared<JSONRPCClient>(chain->rpc, std::make_shared<URLSession>());
        proxy = std::make_unique<RPCProxy>(chain->rpc);
        bundle = std::make_unique<MarketBundle>(tolk, kCollection);
        // Tolk for anvil's first account to buy with: 1000 Tolk in wei.
        tokenCall(std::string(standin::LocalChains::deployer),
                  "0x40c10f19" + std::string(24, '0') + TextCase::lower(trader(0).address).substr(2) +
                      hex(BigUInt::pow10(21).uintBytes().word().value()));
    }
    ~MarketChain() { chains->stop(); }

    Json call(const std::string& method, JsonArray params = {}) { return node->call(method, Json(std::move(params))); }

    // balanceOf(holder) of the Tolk token, read from the node.
    BigUInt tolkOf(const std::string& holder)
    {
        std::string digits = TextCase::lower(holder).substr(2);
        Json result = call("eth_call", {Json::objectOf({{"to", tolk}, {"data", "0x70a08231" + std::string(24, '0') + digits}}),
                                        Json("latest")});
        return *BigUInt::fromHex(result.string()->substr(2));
    }
    uint64_t nonceOf(const std::string& address)
    {
        return Quantity::decodeUInt64(call("eth_getTransactionCount", {Json(TextCase::lower(address)), Json("latest")}));
    }
    // Sends a call of the token from anvil's unlocked development account and mines it.
    void tokenCall(const std::string& from, const std::string& data)
    {
        Json hash = call("eth_sendTransaction", {Json::objectOf({{"from", from}, {"to", tolk}, {"data", data}})});
        call("evm_mine");
        ASSERT_EQ(*call("eth_getTransactionReceipt", {hash}).find("status"), Json("0x1"));
    }
    void transfersRevert(bool on)
    {
        const std::string word0(64, '0');
        tokenCall(std::string(standin::LocalChains::deployer),
                  "0x" + hex(Hashes::keccak256(asBytes("setSwitches(bool,bool,bool)"))).substr(0, 8) + word0 + word0 +
                      std::string(63, '0') + (on ? "1" : "0"));
    }
};

} // namespace kovra::test

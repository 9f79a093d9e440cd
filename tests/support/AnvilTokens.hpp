#pragma once
// The fixture's six ERC-20 test tokens on the anvil of the `anvil` fixture: deployed afresh by
// anvil's first development account (unlocked, it owns their supply) and handed out from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Encoding/Hex.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Signing/Ethereum.hpp"

namespace kovra::test {

// anvil's first development account.
inline const std::string anvilDeveloper = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

struct TestToken {
    std::string address; // EIP-55
    std::string name;
    std::string symbol;
    int decimals;
    std::string supply;
};

inline Json anvilCall(EVMClient& node, const std::string& method, JsonArray params = {})
{
    return node.rpc().call(method, Json(std::move(params)));
}

inline std::vector<TestToken> deployTestTokens(EVMClient& node)
{
    std::vector<TestToken> tokens;
    const auto fixtureFile = fixture("evm/multicall-contract.json"); // kept alive while iterating
    for (const auto& spec : fixtureFile["tokens"]) {
        JsonObject tx;
        tx.set("from", anvilDeveloper);
        tx.set("data", spec["deployData"].get<std::string>());
        tx.set("gas", "0x2dc6c0");
        Json hash = anvilCall(node, "eth_sendTransaction", {Json(std::move(tx))});
        anvilCall(node, "evm_mine");
        Json receipt = anvilCall(node, "eth_getTransactionReceipt", {hash});
        EXPECT_EQ(*receipt.find("status")->string(), "0x1");
        tokens.push_back({Accounts::checksum(*receipt.find("contractAddress")->string()), spec["name"], spec["symbol"],
                          spec["decimals"], spec["totalSupply"]});
    }
    return tokens;
}

// Moves tokens from the development account.
inline void giveTokens(EVMClient& node, const TestToken& token, const std::string& to, const UIntBytes& amount)
{
    JsonObject tx;
    tx.set("from", anvilDeveloper);
    tx.set("to", token.address);
    tx.set("data", "0x" + hex(Ethereum::erc20TransferData(to, amount)));
    Json hash = anvilCall(node, "eth_sendTransaction", {Json(std::move(tx))});
    anvilCall(node, "evm_mine");
    EXPECT_EQ(*anvilCall(node, "eth_getTransactionReceipt", {hash}).find("status")->string(), "0x1");
}

} // namespace kovra::test

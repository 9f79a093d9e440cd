// The EVM client against a real node (an anvil this program starts on a free port and stops):
// one native transfer end to end (fee data, nonce and estimate, signing, broadcast, receipt) and
// 100 balance reads, beside the same work by ethers v6 in node against the same anvil.
#include <memory>
#include <string>

#include "AnvilProcess.hpp"
#include "BenchRow.hpp"
#include "NodePeer.hpp"

#include "Encoding/Hex.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/EVMClient.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// anvil's first two development accounts: ours sends from the first, ethers from the second.
const std::string ourKey = "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";
const std::string ethersKey = "59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d";
const std::string recipient = "0x3535353535353535353535353535353535353535";

Anvil& anvil()
{
    static Anvil instance;
    return instance;
}

const std::string& nodeURL()
{
    require(!anvil().url().empty(), "anvil is missing (run scripts/setup): " + anvilPath);
    return anvil().url();
}

EVMClient& client()
{
    static EVMClient shared(nodeURL(), 31337, std::make_shared<URLSession>());
    return shared;
}

void transfer()
{
    std::string hash = client().sendNative(*fromHex(ourKey), recipient, UIntBytes(1000)).hash;
    require(client().waitForReceipt(hash, 30, 0.001).succeeded, "the transfer failed");
}

void balances()
{
    static const std::string owner = Accounts::address(Secp256k1::publicKey(*fromHex(ourKey), false));
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(client().balance(owner));
}

std::vector<std::string> ethersArguments() { return {nodeURL(), "0x" + ethersKey}; }

const Rows rows{
    {.name = "transfer to receipt on anvil",
     .ours = repeat(transfer),
     .reference = "ethers (node)",
     .theirs = inNode("transfer", ethersArguments)},
    {.name = "100 balance reads on anvil",
     .ours = repeat(balances),
     .reference = "ethers (node)",
     .theirs = inNode("balances", ethersArguments)},
};

} // namespace

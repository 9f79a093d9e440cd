#pragma once
// The deposit flows over the stand-in's portal and its own local chains (anvil per seeded chain,
// the deposit mocks placed): a signed-in client, the page's assets, the run's environment over an
// in-memory store, and reads and sends on the chains that the end-to-end tests compare with.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CallData.hpp"
#include "DepositMemoryStore.hpp"
#include "Encoding/JS.hpp"
#include "KeySigner.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

namespace kovra::test {

using namespace kovra::VantriNewPosition;

class DepositChainsRig : public ::testing::Test {
protected:
    PortalRig rig;
    std::unique_ptr<standin::LocalChains> chains;
    DevAccount key = devAccount(0);
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::vector<Asset> assets;
    Environment env;

    // The chains to start; every seeded one when empty. A test that needs few starts only those.
    std::vector<uint64_t> ids;

    void SetUp() override
    {
        if (ids.empty())
            for (const auto& chain : rig.state.seed().chains)
                if (!chain.unlisted) ids.push_back(chain.chainId); // the deposit services stand on listed chains only
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", ids);
        chains->prepare(rig.state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), rig.state);

        env.client = rig.makeClient()->forWallet(key.address); // the key's requests
        env.client->signAndConnect(key.address, "bsc", key.signer().sign);
        const Page page = loadPage(*env.client);
        const Json config(page.config.value_or(JsonObject()));
        assets = supportedAssets(&config, page.balances);
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(signerOf(key.privateKey));
        env.store = store;
        env.confirm = [](const std::string&) { return true; };
        env.rpcDefaults = {};
        for (const auto& chain : rig.state.chains()) env.rpcDefaults[static_cast<int64_t>(chain.chainId)] = chain.rpc;
        env.session = std::make_shared<URLSession>();
        // A pause of the run lets the chains seal what they were sent, and no more: anvil answers a
        // send before its block is sealed, and a run's few polls with instant pauses could all come
        // before it on a busy machine.
        env.sleep = [this](double) {
            for (const auto& chain : rig.state.chains()) settled(chain.chainId);
        };
        env.limits = SendLimits{UIntBytes(10'000'000), *UIntBytes::fromText("1000000000000")};
        env.contracts = {};
    }
    void TearDown() override
    {
        env.session.reset();
        chains->stop();
    }

    // The asset as the page resolves it, with its network.
    Asset asset(const std::string& network, const std::string& symbol) const
    {
        auto found = resolveAsset(assets, TextCase::lower(symbol), network);
        if (!found) throw std::runtime_error("no " + symbol + " on " + network);
        return *found;
    }
    Json rpc(uint64_t chainId, const std::string& method, JsonArray params) const
    {
        return JSONRPCClient(rig.state.chain(chainId)->rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
    }
    BigUInt balance(uint64_t chainId, const std::string& token, const std::string& holder) const
    {
        const Json result = rpc(chainId, "eth_call",
                                {Json::objectOf({{"to", token}, {"data", encodeCall("balanceOf(address)", {Json(holder)})}}),
                                 Json("latest")});
        return bigint(&result);
    }
    // The hashes the portal recorded on a route.
    std::vector<std::string> recorded(const std::string& route, const std::string& field = "tx_hash") const
    {
        std::vector<std::string> hashes;
        for (const Json& request : rig.state.depositRequests())
            if (request.find("route")->string() && *request.find("route")->string() == route)
                hashes.push_back(JS::string(request.find("body")->find(field)));
        return hashes;
    }
    // A token of a running chain as the page would offer it (the native coin for an empty symbol).
    Asset onChain(uint64_t chainId, const std::string& network, const std::string& symbol, bool stable) const
    {
        Asset paid;
        const auto chain = rig.state.chain(chainId);
        paid.address = "0x0000000000000000000000000000000000000000";
        paid.decimals = 18;
        paid.isNative = symbol.empty();
        paid.symbol = paid.isNative ? chain->native.symbol : symbol;
        for (const auto& token : chain->tokens)
            if (!paid.isNative && token.seed.symbol == symbol) {
                paid.address = token.address;
                paid.decimals = token.seed.decimals;
            }
        paid.isStable = stable;
        paid.networkId = network;
        paid.chainId = static_cast<int64_t>(chainId);
        for (const auto& known : networks())
            if (known.id == network) paid.network = known;
        return paid;
    }
    // A token of the Brisel hub (Arbitrum).
    Asset onHub(const std::string& symbol) const { return onChain(42161, "arbitrum", symbol, true); }
    BigUInt read(uint64_t chainId, const std::string& contract, const std::string& data) const
    {
        const Json result = rpc(chainId, "eth_call", {Json::objectOf({{"to", contract}, {"data", data}}), Json("latest")});
        return bigint(&result);
    }
    BigUInt allowance(uint64_t chainId, const std::string& token, const std::string& spender) const
    {
        return read(chainId, token, encodeCall("allowance(address,address)", {Json(key.address), Json(spender)}));
    }
    uint64_t blockNumber(uint64_t chainId) const { return Quantity::decodeUInt64(rpc(chainId, "eth_blockNumber", {})); }
    // A mined transaction from an unlocked account of the node (the wallet's own, or the deployer
    // that works the mocks' test switches).
    Json sendFrom(uint64_t chainId, const std::string& from, const std::string& to, const std::string& data) const
    {
        const Json hash = rpc(chainId, "eth_sendTransaction",
                              {Json::objectOf({{"from", from}, {"to", to}, {"data", data}, {"gas", "0x30d40"}})});
        return minedReceipt(chainId, hash);
    }
    // anvil answers a send before its automatic block is sealed.
    Json minedReceipt(uint64_t chainId, const Json& hash) const
    {
        Json receipt = rpc(chainId, "eth_getTransactionReceipt", {hash});
        for (int tries = 0; receipt.isNull() && tries < 4000; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            receipt = rpc(chainId, "eth_getTransactionReceipt", {hash});
        }
        return receipt.isObject() ? receipt : Json::emptyObject();
    }
    // Waits until the node has sealed every transaction it was sent: a run that returns before its
    // transfer is mined (a record the portal refused) leaves the balance to read after this.
    void settled(uint64_t chainId) const
    {
        for (int tries = 0; tries < 4000; ++tries) {
            const Json status = rpc(chainId, "txpool_status", {});
            if (status.find("pending") && Quantity::decodeUInt64(*status.find("pending")) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void operate(uint64_t chainId, const std::string& contract, const std::string& data) const
    {
        ASSERT_EQ("0x1", JS::string(sendFrom(chainId, std::string(standin::LocalChains::deployer), contract, data).find("status")));
    }
    // The wallet's transactions mined after a block, in order: {"to", "input", "block", "hash", "value"}.
    std::vector<Json> sentSince(uint64_t chainId, uint64_t block) const
    {
        std::vector<Json> out;
        for (uint64_t number = block + 1; number <= blockNumber(chainId); ++number) {
            const Json mined = rpc(chainId, "eth_getBlockByNumber", {Json(Quantity::encode(UIntBytes(number))), Json(true)});
            for (const Json& tx : *mined.find("transactions")->array())
                if (TextCase::lower(JS::string(tx.find("from"))) == TextCase::lower(key.address))
                    out.push_back(Json::objectOf({{"to", TextCase::lower(JS::string(tx.find("to")))},
                                                  {"input", JS::string(tx.find("input"))},
                                                  {"block", static_cast<double>(number)},
                                                  {"hash", TextCase::lower(JS::string(tx.find("hash")))},
                                                  {"value", JS::string(tx.find("value"))}}));
        }
        return out;
    }
    static std::string words(std::string_view signature, std::initializer_list<BigUInt> values)
    {
        Bytes data;
        for (const BigUInt& value : values) {
            const Bytes word = standin::CallData::uint(value);
            data.insert(data.end(), word.begin(), word.end());
        }
        return standin::CallData::encode(signature, data);
    }
    static std::string approval(const std::string& spender, const BigUInt& amount)
    {
        return encodeCall("approve(address,uint256)", {Json(spender), amount});
    }
    DepositInput input(const Asset& paid, double total, const std::string& strategy) const
    {
        DepositInput in;
        in.asset = paid;
        in.total = total;
        in.allocations = {{strategy, 100}};
        in.briselDebridgeBefore = true;
        return in;
    }
};

} // namespace kovra::test

// The route flows end to end over the stand-in's portal and its local chains: balances move by the
// exact units, and the hashes the portal recorded (after it found each transfer on the chain) are
// the chain's. A record the portal refuses is kept for the next run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DepositMemoryStore.hpp"
#include "KeySigner.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriChainWaits.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Encoding/JS.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

class DepositFlowsOnLocalChains : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::unique_ptr<standin::LocalChains> chains;
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::vector<Asset> assets;
    Environment env;

    void SetUp() override
    {
        std::vector<uint64_t> ids;
        for (const auto& chain : rig.state.seed().chains) ids.push_back(chain.chainId);
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", ids);
        chains->prepare(rig.state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), rig.state);

        env.client = rig.makeClient();
        env.client->signAndConnect(key.address, "bsc", key.signer().sign);
        const Page page = loadPage(*env.client);
        const Json config(page.config.value_or(JsonObject()));
        assets = supportedAssets(&config, page.balances);
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
        env.store = store;
        env.confirm = [](const std::string&) { return true; };
        env.rpcDefaults = {};
        for (const auto& chain : rig.state.chains()) env.rpcDefaults[static_cast<int64_t>(chain.chainId)] = chain.rpc;
        env.session = std::make_shared<URLSession>();
        env.sleep = [](double) {};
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
    std::vector<std::string> recorded(const std::string& route) const
    {
        std::vector<std::string> hashes;
        for (const Json& request : rig.state.depositRequests())
            if (request.find("route")->string() && *request.find("route")->string() == route)
                hashes.push_back(JS::string(request.find("body")->find("tx_hash")));
        return hashes;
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

} // namespace

TEST_F(DepositFlowsOnLocalChains, CollateralGoesToCustodyAndThePortalPricesWhatArrived)
{
    const Asset wbtc = asset("eth", "WBTC");
    const std::string custody = *wbtc.custodyAddress;
    DepositInput in = input(wbtc, 1234.5, "ultra");
    in.unitPrice = 97250;
    CollateralQuote quote;
    quote.data = *Json::parse(R"({"amount":0.01269409,"amount_raw":"1269409"})").object();
    quote.forUsd = 1234.5;
    in.collateralQuote = quote;

    const BigUInt before = balance(1, wbtc.address, custody);
    EXPECT_EQ(Outcome::done("Received. Your position of $1,234.50 is open.", 3.5), deposit(in, env));
    EXPECT_EQ(before + BigUInt(1'269'409), balance(1, wbtc.address, custody));
    const auto hashes = recorded("wallet/collateral/record-deposit");
    ASSERT_EQ(1u, hashes.size());
    const Json receipt = rpc(1, "eth_getTransactionReceipt", {Json(hashes[0])});
    EXPECT_EQ(Json("0x1"), *receipt.find("status"));

    // The portal cannot take the record now: the transfer stands, and its record waits for the next run.
    test::answerWith(rig.portal, "POST", "/api/v2/portal/wallet/collateral/record-deposit", test::hostileAnswers()[7]);
    EXPECT_EQ(Outcome::done("WBTC sent. Your position appears once the transfer confirms.", 3.5), deposit(in, env));
    EXPECT_EQ(before + BigUInt(2 * 1'269'409), balance(1, wbtc.address, custody));
    EXPECT_TRUE(store->values.contains(keptRecordsKey(key.address)));
    rig.restore("POST", "/api/v2/portal/wallet/collateral/record-deposit");
    postKeptRecords(*env.client, *store, key.address);
    EXPECT_EQ(2u, recorded("wallet/collateral/record-deposit").size());
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));

    // A made-up hash, or the same transfer twice, is refused by the portal.
    const JsonObject twice = portalAnswer(
        *env.client,
        VantriDepositRequests::collateralRecord(Json::objectOf({{"chain", "eth"}, {"tx_hash", hashes[0]}})));
    EXPECT_FALSE(answerOk(twice));
    const JsonObject madeUp = portalAnswer(
        *env.client, VantriDepositRequests::collateralRecord(
                         Json::objectOf({{"chain", "eth"}, {"tx_hash", "0x" + std::string(64, 'a')}})));
    EXPECT_FALSE(answerOk(madeUp));
}

TEST_F(DepositFlowsOnLocalChains, DirectOnUlvarTransfersTolkToTheTreasuryAsALegacyTransaction)
{
    const Asset tolk = asset("ulvar", "TOLK");
    const uint64_t chainId = static_cast<uint64_t>(*tolk.chainId);
    const std::string treasury = rig.state.seed().portal.brisel.treasury;
    const BigUInt before = balance(chainId, tolk.address, treasury);
    EXPECT_EQ(Outcome::done("Deposit received on Ulvar — your Brisel shares mint shortly.", 3.5),
              deposit(input(tolk, 60, "brisel"), env));
    EXPECT_EQ(before + BigUInt(60'000'000), balance(chainId, tolk.address, treasury));
    const auto hashes = recorded("brisel/record-direct-deposit");
    ASSERT_EQ(1u, hashes.size());
    const Json sent = rpc(chainId, "eth_getTransactionByHash", {Json(hashes[0])});
    EXPECT_EQ(Json(TextCase::lower(key.address)), Json(TextCase::lower(JS::string(sent.find("from")))));
    // Under the repository's bundle settings (the second run of this test) the chain is the Ulvar network's.
    if (std::getenv("KOVRA_BUNDLE_SETTINGS")) {
        EXPECT_EQ(static_cast<int64_t>(chainId), ulvarChainId());
    }
    if (ulvarChainId() == static_cast<int64_t>(chainId)) {
        EXPECT_EQ(Json("0x0"), *sent.find("type"));
        EXPECT_EQ(Json("0x4c4b40"), *sent.find("gasPrice"));
    }
    EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
}

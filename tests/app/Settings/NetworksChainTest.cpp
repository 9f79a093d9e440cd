// The network editor against real nodes started with chosen chain ids (100, outside the
// catalogue; 137 and 1, built-in): the detected chain id, the mismatch of an edit, duplicates,
// trimmed addresses, the test a changed address gets before saving, and the active engine's switch.
#include <gtest/gtest.h>

#include "Accounts/ChainCatalog.hpp"
#include "LocalChains.hpp"
#include "Network/URLSession.hpp"
#include "SettingsBench.hpp"
#include "Views/Settings/AddEditNetworkModel.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/EVMWalletEngine.hpp"
#include "Wallet/NetworkRecords.hpp"
#include "Wallet/PriceCache.hpp"

using namespace kovra;
using Status = AddEditNetworkModel::RPCStatus;

namespace {

// anvil's first development account, funded with 10000 ETH on every node.
constexpr const char* devAccount = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

// The active engine is a real EVM engine; a switch publishes a switched copy, as the application does.
class EngineHost : public test::FakeSettingsHost {
public:
    std::string activeChainId() const override { return engine ? engine->chainId() : std::string(); }
    void refreshNetworks() override { ++refreshes; }
    void changeActiveNetwork(const Json& network) override
    {
        auto next = engine->clone();
        next->changeActiveNetwork(network);
        engine = std::move(next);
        ++switches;
    }
    EVMWallet& wallet() const { return dynamic_cast<EVMWalletEngine&>(*engine).wallet(); }
    std::shared_ptr<URLSession> urlSession() const override { return session; }

    std::shared_ptr<WalletEngine> engine;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    int switches = 0;
    int refreshes = 0;
};

class NetworksOnChain : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        chains = new standin::LocalChains(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", {100, 137, 1});
    }
    static void TearDownTestSuite()
    {
        chains->stop();
        delete chains;
    }
    void SetUp() override
    {
        host.storage_ = bench.stack.storage;
        host.session_ = bench.host.session_;
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    static QString url(uint64_t chainId)
    {
        for (const auto& node : chains->nodes())
            if (node.chainId == chainId) return QString::fromStdString(node.url);
        ADD_FAILURE() << "no node of chain " << chainId;
        return {};
    }
    static bool tested(AddEditNetworkModel& model)
    {
        model.testConnection();
        return test::until([&] { return model.rpcStatus() != Status::testing; });
    }
    // Saves and waits until the save, with any test it starts, is over.
    static bool saved(AddEditNetworkModel& model)
    {
        model.save();
        return test::until([&] { return model.rpcStatus() != Status::testing && !model.isSaving(); });
    }
    std::unique_ptr<AddEditNetworkModel> adding(const QString& rpc)
    {
        auto model = std::make_unique<AddEditNetworkModel>(host, std::nullopt);
        model->setName(QStringLiteral("Gnosis"));
        model->setSymbol(QStringLiteral("xdai"));
        model->setRPCURL(rpc);
        return model;
    }

    static inline standin::LocalChains* chains = nullptr;
    test::SettingsBench bench;
    EngineHost host;
};

TEST_F(NetworksOnChain, AddingLearnsTheChainIdOnceAndRefusesDuplicates)
{
    auto model = adding(QStringLiteral("  ") + url(100) + QStringLiteral(" \n"));
    ASSERT_TRUE(tested(*model));
    EXPECT_EQ(model->rpcStatus(), Status::success);
    EXPECT_EQ(model->rpcMessage(), "RPC connection verified. Chain ID 100 detected.");
    EXPECT_EQ(model->detectedChainId(), "100");
    EXPECT_EQ(model->validatedRPC(), url(100)); // tested trimmed
    ASSERT_TRUE(saved(*model));
    EXPECT_EQ(host.paths, (std::vector<std::string>{"/settings/networks"}));
    const JsonArray custom = ChainCatalog::customNetworks(*bench.stack.storage);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(*custom[0].find("rpc")->string(), url(100).toStdString());
    EXPECT_EQ(*custom[0].find("symbol")->string(), "XDAI");
    EXPECT_EQ(custom[0].find("chainId")->exactInt64(), 100);
    EXPECT_EQ(host.switches, 0);
    EXPECT_EQ(host.refreshes, 1); // the engine's list takes the new network in; its network stays

    // A new network is saved only once a test has found its chain id.
    auto again = adding(url(100));
    ASSERT_TRUE(saved(*again));
    EXPECT_EQ(host.lastAlert(), "Missing Fields: Please complete all required network fields.");
    ASSERT_TRUE(tested(*again));
    ASSERT_TRUE(saved(*again));
    EXPECT_EQ(host.lastAlert(), "Duplicate Chain ID: Chain ID 100 already exists.");
    auto mainnet = adding(url(1));
    ASSERT_TRUE(tested(*mainnet));
    ASSERT_TRUE(saved(*mainnet));
    EXPECT_EQ(mainnet->rpcMessage(), "RPC connection verified. Chain ID 1 detected.");
    EXPECT_EQ(host.lastAlert(), "Duplicate Chain ID: Chain ID 1 already exists.");
    EXPECT_EQ(ChainCatalog::customNetworks(*bench.stack.storage).size(), 1u);
}

TEST_F(NetworksOnChain, EditingChecksTheChainAndRetestsAChangedAddress)
{
    AddEditNetworkModel model(host, std::string("137"));
    model.load();
    model.setRPCURL(url(100));
    ASSERT_TRUE(tested(model));
    EXPECT_EQ(model.rpcStatus(), Status::error);
    EXPECT_EQ(model.rpcMessage(), "Chain ID mismatch: expected 137, received 100.");
    EXPECT_EQ(model.detectedChainId(), "137");
    // A save of that address runs the test again and writes nothing.
    ASSERT_TRUE(saved(model));
    EXPECT_EQ(model.rpcMessage(), "Chain ID mismatch: expected 137, received 100.");
    EXPECT_TRUE(NetworkRecords::overrideKeys(bench.stack.storage.get()).empty());
    EXPECT_TRUE(host.paths.empty());

    model.setRPCURL(url(137));
    EXPECT_EQ(model.rpcStatus(), Status::idle);
    ASSERT_TRUE(saved(model));
    EXPECT_EQ(model.rpcMessage(), "RPC connection verified.");
    EXPECT_EQ(host.paths, (std::vector<std::string>{"/settings/networks"}));
    auto override = NetworkRecords::overrideOf(bench.stack.storage.get(), "137");
    ASSERT_TRUE(override);
    EXPECT_EQ(*override->find("rpc")->string(), url(137).toStdString());
    EXPECT_EQ(host.switches, 0); // not the active network: only the stored value changes
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(NetworksOnChain, EditingTheActiveNetworkSwitchesTheEngineAtOnce)
{
    host.engine = std::make_shared<EVMWalletEngine>(
        EVMWallet(bench.stack.storage, devAccount, "137", host.session, std::make_shared<PriceCache>()));
    ASSERT_EQ(host.activeChainId(), "137");
    AddEditNetworkModel model(host, std::string("137"));
    model.load();
    model.setRPCURL(url(137));
    ASSERT_TRUE(saved(model));
    EXPECT_EQ(host.switches, 1);
    EXPECT_EQ(host.wallet().rpc(), url(137).toStdString());
    // The next balance read reaches the new endpoint.
    EXPECT_DOUBLE_EQ(host.wallet().nativeBalance(), 10000.0);
    // An engine built afresh from storage starts on the saved address too.
    EVMWallet fresh(bench.stack.storage, devAccount, "137", host.session, std::make_shared<PriceCache>());
    EXPECT_EQ(fresh.rpc(), url(137).toStdString());
}

} // namespace

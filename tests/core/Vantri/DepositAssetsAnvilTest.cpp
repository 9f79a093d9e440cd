// The new-position page's assets over the stand-in's portal and its local chains: the deposit
// tokens that sit at the catalogue's addresses on the local chains are offered with the balances
// the chains hold, beside the Tolk entry and the collateral.
#include <gtest/gtest.h>

#include "LocalChains.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

TEST(DepositAssetsOnLocalChains, SupportedAssetsListTheTokensTheLocalChainsHold)
{
    test::PortalRig rig;
    std::vector<uint64_t> ids;
    for (const auto& chain : rig.state.seed().chains)
        if (!chain.unlisted) ids.push_back(chain.chainId); // the deposit services stand on listed chains only
    standin::LocalChains chains(KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", ids);
    chains.prepare(rig.state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), rig.state);

    auto client = rig.makeClient();
    const test::DevAccount key = test::devAccount(0);
    client->signAndConnect(key.address, "bsc", key.signer().sign);
    Page page = loadPage(*client->forWallet(key.address));
    ASSERT_TRUE(page.config.has_value());
    const Json config(*page.config);

    struct Row {
        std::string network, symbol, address;
        double balance;
        bool collateral;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> listed;
    for (const Asset& asset : supportedAssets(&config, page.balances))
        listed.push_back({asset.networkId, asset.symbol, TextCase::lower(asset.address), asset.balance, asset.isCollateral});
    const std::vector<Row> expected = {
        {"eth", "USDT", "0xdac17f958d2ee523a2206206994597c13d831ec7", 830, false},
        {"bsc", "USDT", "0x55d398326f99059ff775485246999027b3197955", 615.2, false},
        {"ulvar", "TOLK", "", 0, false},
        {"eth", "WBTC", "", 0.0315, true},
    };
    ASSERT_EQ(expected.size(), listed.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].network + " " + expected[i].symbol);
        EXPECT_EQ(expected[i].network, listed[i].network);
        EXPECT_EQ(expected[i].symbol, listed[i].symbol);
        if (!expected[i].address.empty()) {
            EXPECT_EQ(expected[i].address, listed[i].address);
        }
        EXPECT_DOUBLE_EQ(expected[i].balance, listed[i].balance);
        EXPECT_EQ(expected[i].collateral, listed[i].collateral);
    }
    chains.stop();
}

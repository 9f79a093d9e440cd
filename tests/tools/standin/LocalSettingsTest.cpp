// The bundle settings the application runs with beside the stand-in, and the loopback rule that
// guards them: nothing in them may lead off this machine.
#include <gtest/gtest.h>

#include "JsonFile.hpp"
#include "LocalSettings.hpp"
#include "Loopback.hpp"
#include "StandinServer.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPreparedActions.hpp"

using namespace kovra;
using namespace kovra::standin;

namespace {

// Gives each service and node a port of its own, so an expected address in the tests shows which
// target reached a setting. The result is a fresh value on each call: a test can change one entry
// without affecting another test.
LocalSettings::Targets targets()
{
    LocalSettings::Targets t;
    t.services = {{"portal", "http://127.0.0.1:7001"}, {"maker", "http://127.0.0.1:7002"},
                  {"prices", "http://127.0.0.1:7003"}, {"images", "http://127.0.0.1:7004"},
                  {"ulvar", "http://127.0.0.1:7005"}};
    // The ports end like the chain ids: 56 is at 8056 and 59144 at 8144. Chain 43114 is in the
    // bundle's networks but has no node here, which lets the tests see where such a network goes.
    t.chains = {{1, "http://127.0.0.1:8001"}, {56, "http://127.0.0.1:8056"}, {4242424242, "http://127.0.0.1:8042"},
                {59144, "http://127.0.0.1:8144"}};
    t.settings = {{"wulvarAddress", "0x700b6A60ce7EaaEA56F065753d8dcB9653dbAD35"}};
    // Mixed case on purpose of comparison: the settings keep this spelling, while the limits read
    // from them hold it in lower case.
    t.vaults = {{56, "0x5FbDB2315678afecb367f032d93F642f64180aa3"}};
    t.solana = "http://127.0.0.1:8899";
    t.nowhere = "http://127.0.0.1:7999";
    return t;
}

// Follows the keys one level at a time. Once a key is missing the node stays null for the
// remaining steps, so a missing setting and one that is not a string both give "<missing>" and a
// failed comparison instead of a crash.
std::string text(const Json& settings, std::initializer_list<std::string_view> path)
{
    const Json* node = &settings;
    for (auto step : path) node = node ? node->find(step) : nullptr;
    return node && node->string() ? *node->string() : "<missing>";
}

} // namespace

TEST(StandinLoopback, OnlyThisMachinesAddressesCount)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080/x", true},         {"https://127.0.0.1", true},
        {"http://127.10.0.3/", true},              {"http://localhost:80/api", true},
        {"HTTP://LOCALHOST", true},                {"http://[::1]:8545", true},
        {"ws://user:pw@127.0.0.1:1/x", true},      {"http://127.0.0.1@evil.example/", false},
        {"http://127.0.0.1.evil.example/", false}, {"https://evil.example/?next=http://127.0.0.1", false},
        {"http://127.1/", false},                  {"http://[::2]/", false},
        {"http://localhost.evil.example", false},  {"http://10.0.0.5:8545", false},
        {"https://vantri.invalid", false},         {"http://[::1", false},
    };
    for (const auto& [address, loopback] : cases) EXPECT_EQ(Loopback::isLoopback(address), loopback) << address;

    // The path names the first address that leads outside. In "a", item 0 is no address and item 1
    // is loopback, so item 2 with its key "c" is reported as v.a[2].c.
    Json value = Json::parse(R"({"a": ["x", {"b": "http://127.0.0.1:1"}, {"c": "https://api.example/"}], "d": "plain"})");
    EXPECT_EQ(Loopback::firstOutside(value, "v"), std::optional<std::string>("v.a[2].c"));
    // Keys are checked as well as values: here the value is the number 1, and the key itself is
    // the outside address.
    EXPECT_EQ(Loopback::firstOutside(Json::parse(R"({"https://x.example": 1})"), "v"), std::optional<std::string>("v.https://x.example"));
    // A data: URI carries its content with it and names no host, so it is not reported.
    EXPECT_EQ(Loopback::firstOutside(Json::parse(R"({"data": "data:image/svg+xml,<svg/>"})"), "v"), std::nullopt);
}

TEST(StandinLocalSettings, EveryAddressOfTheBundleMovesOntoThisMachine)
{
    Json bundle = readJsonFile(KOVRA_BUNDLE_FILE);
    // A setting that a later issue adds is parked too.
    bundle.set("updateFeedURL", "https://updates.kovra.invalid/feed/appcast.json");
    const Json settings = LocalSettings::make(bundle, targets());

    // This walks the whole tree but would also accept a setting moved to the wrong local port; the
    // exact comparisons below catch that.
    EXPECT_EQ(Loopback::firstOutside(settings, "settings"), std::nullopt);
    EXPECT_EQ(text(settings, {"vantriWebOrigin"}), "http://127.0.0.1:7001");
    EXPECT_EQ(text(settings, {"makerApiOrigin"}), "http://127.0.0.1:7002");
    EXPECT_EQ(text(settings, {"coingeckoBase"}), "http://127.0.0.1:7003");
    EXPECT_EQ(text(settings, {"tokenLogoRoot"}), "http://127.0.0.1:7004/logos/");
    EXPECT_EQ(text(settings, {"chainIconHost"}), "http://127.0.0.1:7004");
    EXPECT_EQ(text(settings, {"wulvarAddress"}), "0x700b6A60ce7EaaEA56F065753d8dcB9653dbAD35");
    // The origin is replaced by the one where nothing listens and the path stays:
    // /feed/appcast.json now follows port 7999.
    EXPECT_EQ(text(settings, {"updateFeedURL"}), "http://127.0.0.1:7999/feed/appcast.json");
    // Seeded chains at their nodes; the Ulvar chain, like the Ulvar network, through the Ulvar node.
    EXPECT_EQ(text(settings, {"networks", "EVM", "1", "Mainnet", "rpc"}), "http://127.0.0.1:8001");
    EXPECT_EQ(text(settings, {"networks", "EVM", "59144", "Mainnet", "rpc"}), "http://127.0.0.1:8144");
    // The chain has a node of its own in the targets, at port 8042, yet this setting has to name
    // the "ulvar" service at 7005.
    EXPECT_EQ(text(settings, {"networks", "EVM", "4242424242", "Mainnet", "rpc"}), "http://127.0.0.1:7005/");
    EXPECT_EQ(text(settings, {"networks", "Ulvar", "1", "Mainnet", "rpc"}), "http://127.0.0.1:7005/");
    // The Solana network at the local Solana node.
    EXPECT_EQ(text(settings, {"networks", "NON-EVM", "3", "Mainnet", "rpc"}), "http://127.0.0.1:8899");
    // Its cluster is its own, learned from its first answer.
    EXPECT_EQ(text(settings, {"networks", "NON-EVM", "3", "genesisHash"}), "");
    // Everything else where nothing listens, its path kept: other networks, explorers.
    EXPECT_EQ(text(settings, {"networks", "Ulvar", "1", "Testnet", "rpc"}), "http://127.0.0.1:7999");
    // No target exists for chain 43114, so it gets the 7999 origin, with the bundle's path
    // /ext/bc/C/rpc after it.
    EXPECT_EQ(text(settings, {"networks", "EVM", "43114", "Mainnet", "rpc"}), "http://127.0.0.1:7999/ext/bc/C/rpc");
    EXPECT_EQ(text(settings, {"networks", "NON-EVM", "3", "Mainnet", "explorer"}), "http://127.0.0.1:7999");
    // With no Solana node the address falls back to 7999, neither left empty nor kept as the
    // bundle has it.
    auto withoutSolana = targets();
    withoutSolana.solana.clear();
    EXPECT_EQ(text(LocalSettings::make(bundle, withoutSolana), {"networks", "NON-EVM", "3", "Mainnet", "rpc"}), "http://127.0.0.1:7999");
    EXPECT_EQ(text(settings, {"networks", "EVM", "1", "Mainnet", "explorer"}), "http://127.0.0.1:7999");
    // Prepared actions on the vault's chain call the seeded vault only, through its node, within
    // the bundle's fee bound.
    EXPECT_EQ(*settings.find("vantriVaults")->find("56")->find("contracts"),
              Json(JsonArray{Json("0x5FbDB2315678afecb367f032d93F642f64180aa3")}));
    EXPECT_EQ(*settings.find("vantriVaults")->find("56")->find("maxFeeWei"),
              *bundle.find("vantriVaults")->find("56")->find("maxFeeWei"));
    // Reads the finished settings through the application's own parser, to show that they work
    // there and not only look right. The vault address comes back in lower case, the fee bound as
    // a number, and the node address is the one chain 56 has in the networks, port 8056.
    const PreparedActionLimits limits = PreparedActionLimits::from(settings);
    const PreparedActionLimits::Chain vaultChain{{"0x5fbdb2315678afecb367f032d93f642f64180aa3"},
                                                 *UIntBytes::fromText(*bundle.find("vantriVaults")->find("56")->find("maxFeeWei")->string()),
                                                 "http://127.0.0.1:8056"};
    // The whole map is compared, so a limit for any chain other than 56 fails too.
    EXPECT_EQ(limits.chains, (std::map<uint64_t, PreparedActionLimits::Chain>{{56, vaultChain}}));
    // deBridge's answers may name only the DLN stub of each local EVM chain, none on the Ulvar chain.
    const Json stub(JsonArray{Json("0xeF4fB24aD0916217251F553c0596F8Edc630EB66")});
    EXPECT_EQ(*settings.find("debridgeContracts")->find("1"), stub);
    EXPECT_EQ(*settings.find("debridgeContracts")->find("59144"), stub);
    // These two are absent for different reasons: 43114 has no local node, while 4242424242 has
    // one but is the Ulvar chain.
    EXPECT_EQ(settings.find("debridgeContracts")->find("43114"), nullptr);
    EXPECT_EQ(settings.find("debridgeContracts")->find("4242424242"), nullptr);
    // Only the contracts are narrowed to the local chains; the list of chain ids is carried over
    // unchanged.
    EXPECT_EQ(*settings.find("debridgeEvmChainIds"), *bundle.find("debridgeEvmChainIds"));
    // The rest of the layout stays.
    EXPECT_EQ(*settings.find("version"), *bundle.find("version"));
    EXPECT_EQ(*settings.find("ulvarChainId"), *bundle.find("ulvarChainId"));
}

// Each case starts again from targets() and spoils one entry, so the error can come from that
// entry alone. The message has to name the setting the bad target ended up in, not the target; if
// make() accepted it, errorOf would give "<no error>".
TEST(StandinLocalSettings, ATargetOffThisMachineOrAVaultWithoutAFeeBoundStopsTheStart)
{
    const Json bundle = readJsonFile(KOVRA_BUNDLE_FILE);
    auto outside = targets();
    outside.services["portal"] = "http://10.1.2.3:7001";
    EXPECT_EQ(test::errorOf([&] { LocalSettings::make(bundle, outside); }),
              "settings.vantriWebOrigin: an address outside this machine");
    outside = targets();
    // A chain's node address ends up under its network, so the message names networks.EVM.56 and
    // not the chains map.
    outside.chains[56] = "https://bsc-dataseed.bnbchain.org";
    EXPECT_EQ(test::errorOf([&] { LocalSettings::make(bundle, outside); }),
              "settings.networks.EVM.56.Mainnet.rpc: an address outside this machine");
    outside = targets();
    outside.settings["tolkAddress"] = "https://tolk.example/";
    EXPECT_EQ(test::errorOf([&] { LocalSettings::make(bundle, outside); }), "settings.tolkAddress: an address outside this machine");
    outside = targets();
    outside.solana = "https://api.mainnet-beta.solana.com";
    EXPECT_EQ(test::errorOf([&] { LocalSettings::make(bundle, outside); }),
              "settings.networks.NON-EVM.3.Mainnet.rpc: an address outside this machine");
    // A vault where the bundle bounds no fee is not allowed by inventing a bound.
    outside = targets();
    // The same vault address is accepted on chain 56, so the refusal here depends on the chain.
    // Its message comes without the "settings." prefix of the address check.
    outside.vaults[1] = "0x5FbDB2315678afecb367f032d93F642f64180aa3";
    EXPECT_EQ(test::errorOf([&] { LocalSettings::make(bundle, outside); }),
              "vantriVaults: the bundle settings allow no vault on chain 1");
}

TEST(StandinLocalSettings, TheSeedsWUlvarAddressesAreTheOnlyDepositsAllowed)
{
    LocalSettings::Targets t = targets();
    // Adds the seed's values to the targets in place, so it has to run before make() reads them.
    LocalSettings::addSeedSettings(test::standinSeed(), t);
    const Json settings = LocalSettings::make(readJsonFile(KOVRA_BUNDLE_FILE), t);
    const SeedSwapBackend swap = test::standinSeed().swapBackend;
    // The order counts in this comparison: the custody wallet first, then the deposit signer. A
    // third address would fail it.
    EXPECT_EQ(*settings.find("wulvarDepositAddresses"), Json(JsonArray{Json(swap.custodyWallet), Json(swap.depositSigner)}));
    EXPECT_EQ(text(settings, {"dexCustodyWallet"}), swap.custodyWallet);
    EXPECT_EQ(text(settings, {"ulvarEthTokenAddress"}), "0x00000000000000000000000000000000001e0a17");
    // Without the seed the bundle's placeholders stay, which allow nothing.
    const Json bare = LocalSettings::make(readJsonFile(KOVRA_BUNDLE_FILE), targets());
    EXPECT_EQ(*bare.find("wulvarDepositAddresses"), Json(JsonArray{Json(""), Json("")}));
}

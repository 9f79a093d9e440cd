// The swap form's balances on anvil: native coins and tokens in whole units, tried over the RPC
// candidates in turn, and "unavailable" (never "0") when no candidate answers.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilTokens.hpp"
#include "FakeServer.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

constexpr const char* kHolder = "0x00000000000000000000000000000000005a9e01";
// The tests count on nothing listening on this loopback port, so a request to it ends without an
// answer.
const std::string kDead = "http://127.0.0.1:9/";

// node is built from the session inherited from SwapRig, which works because the base is
// initialised before this struct's own members. network() takes its chain id from the running
// node, so only the RPC address differs between the networks the tests build.
struct AnvilRig : SwapRig {
    std::shared_ptr<EVMClient> node = EVMClient::connect(anvilURL(), session);
    SwapNetwork network(const std::string& rpc) const
    {
        return {static_cast<int64_t>(node->chainId()), "", std::nullopt, "Local", rpc, "ETH"};
    }
};

SwapToken nativeCoin() { return {18, true, std::nullopt, "Ether", "ETH", std::string(SwapConstants::nativeTokenAddress)}; }

} // namespace

TEST(SwapBalancesOnAnvil, NativeAndTokenBalancesInWholeUnits)
{
    AnvilRig rig;
    anvilCall(*rig.node, "anvil_setBalance", {Json(kHolder), Json("0x14d1120d7b160000")}); // 1.5 ETH
    auto tokens = deployTestTokens(*rig.node);
    // A token with 6 decimals shows whether the token's own scale is used: 2500000 units are 2.5
    // at 6 places, but would be nearly nothing at the coin's 18.
    auto six = std::find_if(tokens.begin(), tokens.end(), [](const TestToken& t) { return t.decimals == 6; });
    ASSERT_NE(six, tokens.end());
    giveTokens(*rig.node, *six, kHolder, *UIntBytes::fromText("2500000"));
    const SwapToken token{6, false, std::nullopt, six->name, six->symbol, six->address};

    const auto network = rig.network(anvilURL());
    EXPECT_EQ(rig.swap->balances().balance(network, kHolder, nativeCoin()), "1.5");
    EXPECT_EQ(rig.swap->balances().balance(network, kHolder, token), "2.5");
    // An account that was given nothing is still a real answer from the node, formatted as "0.0".
    // An empty holder gives the plain "0" instead, so the two cases stay distinguishable.
    EXPECT_EQ(rig.swap->balances().balance(network, "0x00000000000000000000000000000000005a9e02", nativeCoin()), "0.0");
    EXPECT_EQ(rig.swap->balances().balance(network, "", nativeCoin()), "0");
}

TEST(SwapBalancesOnAnvil, ADeadFirstAddressThenALiveOne)
{
    AnvilRig rig;
    anvilCall(*rig.node, "anvil_setBalance", {Json(kHolder), Json("0x4563918244f40000")}); // 5 ETH
    SwapEndpoints endpoints{rig.maker.url(), {}};
    const int64_t chainId = static_cast<int64_t>(rig.node->chainId());
    // Two candidates have to be passed over before the balance comes back: the network's own dead
    // address and a text that cannot be parsed as a URL.
    endpoints.fallbackRPC = {{chainId, {"not a url", anvilURL()}}};
    SwapService swap(endpoints, rig.store.stack.storage, rig.session, rig.clock);
    EXPECT_EQ(swap.balances().balance(rig.network(kDead), kHolder, nativeCoin()), "5.0");
}

TEST(SwapBalancesOnAnvil, NoAddressAnsweringIsUnavailableNotZero)
{
    AnvilRig rig;
    // A node that answers with errors, one that answers nonsense, and one where nothing listens.
    FakeServer failing;
    failing.reply("POST", "/", 500, "");
    FakeServer nonsense;
    // Valid JSON-RPC with status 200, but "lots" is no hex quantity, so it has to count as no
    // answer just like the 500.
    nonsense.reply("POST", "/", 200, R"({"jsonrpc":"2.0","id":1,"result":"lots"})");
    auto session = std::make_shared<URLSession>(); // closes its connections before the servers stop
    SwapEndpoints endpoints{rig.maker.url(), {}};
    const int64_t chainId = static_cast<int64_t>(rig.node->chainId());
    endpoints.fallbackRPC = {{chainId, {failing.url("/"), nonsense.url("/")}}};
    SwapService swap(endpoints, rig.store.stack.storage, session, rig.clock);
    // rig.network(kDead) adds the third useless candidate. An empty optional lets the form tell an
    // unknown balance from an account that holds nothing.
    EXPECT_EQ(swap.balances().balance(rig.network(kDead), kHolder, nativeCoin()), std::nullopt);
}

TEST(SwapBalancesOnAnvil, TheUsersOverrideIsTriedFirst)
{
    AnvilRig rig;
    anvilCall(*rig.node, "anvil_setBalance", {Json(kHolder), Json("0x14d1120d7b160000")});
    const int64_t chainId = static_cast<int64_t>(rig.node->chainId());
    FakeServer wrong; // would answer 1 wei
    wrong.reply("POST", "/", 200, R"({"jsonrpc":"2.0","id":1,"result":"0x1"})");
    JsonObject overrides;
    // Overrides are keyed by the chain id as decimal text. The spaces around the address check
    // that it is trimmed before use.
    overrides.set(std::to_string(chainId), Json::objectOf({{"rpc", Json(" " + anvilURL() + " ")}}));
    rig.store.storage.setObject("networkRpcOverrides", Json(std::move(overrides)));
    // 0x14d1120d7b160000 is 1.5 * 10^18 wei, hence "1.5". Had the network's own address been used,
    // its 0x1 would have given 0.000000000000000001.
    EXPECT_EQ(rig.swap->balances().balance(rig.network(wrong.url("/")), kHolder, nativeCoin()), "1.5");
    // The candidates are asked one after another, not all at once: once the override has answered,
    // the network's own address gets no request.
    EXPECT_TRUE(wrong.requests().empty());
}

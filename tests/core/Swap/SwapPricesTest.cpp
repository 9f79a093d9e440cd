// The swap form's USD prices over the stand-in's price API, and the RPC addresses a balance tries.
#include <gtest/gtest.h>

#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Checks the USD prices the balances service reports, and the order of RPC addresses it would try
// for a network. The price tests run a PriceRig, whose service asks a local price server, and
// count that server's requests to tell a kept price from a new one. Time moves only when a test
// advances the manual clock, so the expiry of a kept price can be hit to the second. The
// candidates test needs no price server: it stores an override first, then builds a service around
// it.
const std::string kPricePath = "/api/v3/simple/price";

struct PriceRig : SwapRig {
    StandinServer prices{state, "prices"};
    // Declared after the server, so that its kept connections close before the server stops.
    std::shared_ptr<URLSession> priceSession = std::make_shared<URLSession>();
    // Built by a lambda so that the price address can be set before the service exists. It reads
    // the server and session, so it has to be declared after both.
    std::shared_ptr<SwapService> priced = [this] {
        SwapEndpoints endpoints{maker.url(), {}};
        endpoints.coingecko = prices.url();
        return std::make_shared<SwapService>(endpoints, store.stack.storage, priceSession, clock);
    }();
    // Counts whatever reached the price server, on any path, so an unexpected lookup shows up as
    // well.
    int asked() const { return static_cast<int>(prices.requests().size()); }
};

} // namespace

TEST(SwapPrices, AskOncePerMinuteAndStablecoinsNever)
{
    PriceRig rig;
    // Stablecoins are worth a fixed 1.0 and match in either letter case, with no request.
    EXPECT_EQ(rig.priced->balances().usdPrice("usdc"), 1.0);
    EXPECT_EQ(rig.priced->balances().usdPrice("USDT"), 1.0);
    EXPECT_EQ(rig.asked(), 0);

    EXPECT_EQ(rig.priced->balances().usdPrice("eth"), 3120.55);
    EXPECT_EQ(rig.prices.last().target, kPricePath + "?ids=ethereum&vs_currencies=usd");
    // 59 seconds after the first answer the kept price still serves, and \"ETH\" finds what
    // \"eth\" stored. One second more makes 60, and the price is asked again: it expires at the
    // full minute, not after it.
    rig.clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(rig.priced->balances().usdPrice("ETH"), 3120.55);
    EXPECT_EQ(rig.asked(), 1);
    rig.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(rig.priced->balances().usdPrice("ETH"), 3120.55);
    EXPECT_EQ(rig.asked(), 2);

    // A symbol the table does not know asks nothing.
    EXPECT_EQ(rig.priced->balances().usdPrice("DAI"), 0);
    EXPECT_EQ(rig.asked(), 2);
}

TEST(SwapPrices, AZeroPriceIsKeptAndFailuresAreNot)
{
    PriceRig rig;
    // A well-formed answer that lacks the coin gives a price of 0. That 0 is kept like any other
    // price, so the second call sends no request.
    rig.prices.reply("GET", kPricePath, 200, R"({"other":{"usd":5}})");
    EXPECT_EQ(rig.priced->balances().usdPrice("BNB"), 0);
    EXPECT_EQ(rig.priced->balances().usdPrice("BNB"), 0);
    EXPECT_EQ(rig.asked(), 1);

    for (const auto& answer : hostileAnswers()) {
        PriceRig hostile;
        answerWith(hostile.prices, "GET", kPricePath, answer);
        EXPECT_EQ(hostile.priced->balances().usdPrice("ARB"), 0) << answer.name;
        // The clock stands still between the two calls, so a kept 0 is still within its minute and
        // hides this new price of 0.5.
        hostile.prices.reply("GET", kPricePath, 200, R"({"arbitrum":{"usd":0.5}})");
        // Only a well-formed answer (an object, whatever it holds) is kept; after anything else
        // the price is asked again.
        const bool kept = answer.name == "wrong types" || answer.name == "slow";
        EXPECT_EQ(hostile.priced->balances().usdPrice("ARB"), kept ? 0 : 0.5) << answer.name;
    }
}

TEST(SwapCandidates, OverrideFirstThenTheNetworkThenFallbacksWithoutRepeats)
{
    struct Case {
        const char* name;
        const char* overrides; // the stored "networkRpcOverrides", or null
        const char* rpc;
        std::vector<std::string> expected;
    };
    // Followed through for the third case: the override gives f1, the network's own f1 is a
    // repeat, and the fallbacks f1, f2, f1 add just f2. Overrides are keyed by chain id, so one
    // stored under 1 does not touch chain 56.
    const Case cases[] = {
        {"no override", nullptr, "https://a.example", {"https://a.example", "https://f1.example", "https://f2.example"}},
        {"override trimmed and first", R"({"56":{"rpc":"  https://mine.example \n"}})", " https://a.example\t",
         {"https://mine.example", "https://a.example", "https://f1.example", "https://f2.example"}},
        {"override equal to the network's", R"({"56":{"rpc":"https://f1.example"}})", "https://f1.example",
         {"https://f1.example", "https://f2.example"}},
        {"an override that is not a web address is skipped", R"({"56":{"rpc":"file:///etc/passwd"}})", "",
         {"https://f1.example", "https://f2.example"}},
        {"another chain's override", R"({"1":{"rpc":"https://one.example"}})", "https://a.example",
         {"https://a.example", "https://f1.example", "https://f2.example"}},
    };
    for (const auto& c : cases) {
        SwapRig rig;
        if (c.overrides) rig.store.storage.setObject("networkRpcOverrides", Json::parse(c.overrides));
        SwapEndpoints endpoints{rig.maker.url(), {}};
        // The first fallback is listed twice on purpose, so repeats within the fallback list are
        // tested too.
        endpoints.fallbackRPC = {{56, {"https://f1.example", "https://f2.example", "https://f1.example"}}};
        SwapService swap(endpoints, rig.store.stack.storage, rig.session, rig.clock);
        SwapNetwork network{56, "", std::nullopt, "BNB Chain", c.rpc, "BNB"};
        EXPECT_EQ(swap.balances().rpcCandidates(network), c.expected) << c.name;
    }
}

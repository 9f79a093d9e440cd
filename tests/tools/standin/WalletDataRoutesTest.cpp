// The wallet data routes of the stand-in that need no chain read: the swap backend's token list,
// prices, token images and chain icons. (The portfolio list with its balances is checked against
// the local chains in standin_process_test.)
#include <gtest/gtest.h>

#include "StandinServer.hpp"

using namespace kovra;
using namespace kovra::standin;

namespace {

class WalletDataRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A chain as the stand-in records it after deploying; nothing here reads its node.
        const Seed& seed = state.seed();
        LocalChain linea;
        linea.chainId = 59144;
        linea.rpc = "http://127.0.0.1:9";
        // The seed entry is picked by position. The expected texts below need entry 3 to be the
        // one with Ether as its coin, USDC as token 0 and WETH as token 1, so reordering the seed
        // breaks them.
        linea.native = seed.chains[3].native;
        // Each seed token is paired with a made-up contract address that the tests look up again.
        // The address of repeated 3s is left out on purpose, as the unknown contract in the 404
        // cases.
        linea.tokens = {{seed.chains[3].tokens[0], "0x1111111111111111111111111111111111111111"},
                        {seed.chains[3].tokens[1], "0x2222222222222222222222222222222222222222"}};
        state.addChain(linea);
    }

    struct Answer {
        int status = 0;
        std::string type;
        std::string body;
        Json json() const { return Json::parse(body); }
    };
    static Answer get(test::FakeServer& server, const std::string& target)
    {
        httplib::Client client(server.url());
        auto result = client.Get(target.c_str());
        // Without a response the status stays 0, which no test expects, so a failed request shows
        // up as a failed status check.
        if (!result) return {};
        return {result->status, result->get_header_value("Content-Type"), result->body};
    }

    // Declaration order matters: the state is built from the clock and the servers from the state,
    // and destruction runs in reverse, so the servers go first.
    ManualClock clock;
    State state{test::standinSeed(), clock};
    test::StandinServer maker{state, "maker"};
    test::StandinServer prices{state, "prices"};
    test::StandinServer images{state, "images"};
    test::StandinServer portal{state, "portal"};
};

} // namespace

TEST_F(WalletDataRoutes, TheSwapBackendListsASeededChainsCoinAndTokens)
{
    Answer answer = get(maker, "/api/v2/wulvar-swap/ulvar_getSupportedTokens?chainId=59144");
    ASSERT_EQ(answer.status, 200);
    const std::string logos = images.url("/tokens/");
    // The whole reply is compared as text, so key order counts too. The chain's coin comes first
    // under the zero address, then the tokens in the order SetUp recorded them.
    EXPECT_EQ(answer.json().dump(),
              R"({"status":"success","data":{"chainId":59144,"tokens":[)"
              R"({"address":"0x0000000000000000000000000000000000000000","decimals":18,"logo":")" + logos + R"(ETH.svg","name":"Ether","symbol":"ETH"},)"
              R"({"address":"0x1111111111111111111111111111111111111111","decimals":6,"logo":")" + logos + R"(USDC.svg","name":"USD Coin","symbol":"USDC"},)"
              R"({"address":"0x2222222222222222222222222222222222222222","decimals":18,"logo":")" + logos + R"(WETH.svg","name":"Wrapped Ether","symbol":"WETH"}]},"message":""})");
    // A well-formed id of a chain that was not recorded gives an empty list, while an id that is
    // not a number is refused.
    EXPECT_EQ(get(maker, "/api/v2/wulvar-swap/ulvar_getSupportedTokens?chainId=25").json().find("data")->find("tokens")->size(), 0u);
    EXPECT_EQ(get(maker, "/api/v2/wulvar-swap/ulvar_getSupportedTokens?chainId=x").status, 400);
}

TEST_F(WalletDataRoutes, PricesComeFromTheSeed)
{
    EXPECT_EQ(get(maker, "/api/v2/price/ulvar_getUlvarCoinMarketPrice").body, R"({"status":"success","data":0.0421,"message":""})");
    // Three ids are asked for and two come back: an id without a price is left out of the reply
    // and causes no error.
    EXPECT_EQ(get(prices, "/api/v3/simple/price?ids=ethereum,wrapped-bitcoin,monad&vs_currencies=usd").body,
              R"({"ethereum":{"usd":3120.55},"wrapped-bitcoin":{"usd":97250}})");
    EXPECT_EQ(get(prices, "/api/v3/simple/price?ids=ethereum&vs_currencies=eur").body, "{}");
}

TEST_F(WalletDataRoutes, ImagesAreOurOwnDrawings)
{
    struct Case {
        std::string target;
        int status;
        // The angle brackets tie the match to the complete text of an element, so a longer label
        // around the same letters would not pass. Unused for the 404 row.
        std::string letters; // drawn in the picture
    };
    const std::vector<Case> cases{
        {"/tokens/USDC.svg", 200, ">USDC<"},
        {"/logos/blockchains/linea/assets/0x2222222222222222222222222222222222222222/logo.png", 200, ">WETH<"},
        {"/logos/blockchains/linea/assets/0x3333333333333333333333333333333333333333/logo.png", 404, ""},
        {"/icons/chains/rsz_linea.jpg", 200, ">LI<"},
    };
    for (const Case& c : cases) {
        Answer answer = get(images, c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        if (c.status != 200) continue;
        EXPECT_EQ(answer.type, "image/svg+xml") << c.target;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix check.
        EXPECT_EQ(answer.body.rfind("<svg ", 0), 0u) << c.target;
        EXPECT_NE(answer.body.find(c.letters), std::string::npos) << c.target;
    }
    // The coin route must resolve the same contract address to the picture that the images server
    // serves for USDC.
    Answer coin = get(maker, "/api/v2/ulvar_token/coins/contract/0x1111111111111111111111111111111111111111");
    EXPECT_EQ(*coin.json().find("data")->find("image"), Json(images.url("/tokens/USDC.svg")));
    EXPECT_EQ(get(maker, "/api/v2/ulvar_token/coins/contract/0x3333333333333333333333333333333333333333").status, 404);
}

TEST_F(WalletDataRoutes, ThePortfolioListWantsAWallet)
{
    Answer refused = get(portal, "/api/portfolio?wallet=nobody");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(*refused.json().find("success"), Json(false));
    // Linea is not a chain of the portfolio list: nothing is read from its node.
    Answer empty = get(portal, "/api/portfolio?wallet=0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.json().find("data")->find("assets")->size(), 0u);
}

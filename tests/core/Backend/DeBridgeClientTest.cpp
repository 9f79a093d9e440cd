#include <gtest/gtest.h>

#include <thread>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/DeBridgeClient.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {


// The order of the members matters: state takes the clock, api takes the state, and client takes
// the api's URL, the session and the same clock. Members are built in the order they are declared,
// so moving one up would hand over something not yet built.
struct DeBridgeRig {
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer api{state, "debridge"};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    DeBridgeClient client{api.url(), session, clock};

    // Compares the path without its query, so token lists for chains 1 and 56 add to the same
    // count.
    int count(const std::string& path) const
    {
        int n = 0;
        for (const auto& request : api.requests()) n += request.path == path;
        return n;
    }
    std::string target() const { return api.last().target; }
    // This and seededOrder read the same first entry of the seed, so they belong together as a
    // transaction and its first order. The seed must hold at least one entry whose first id is a
    // string.
    std::string seededHash() const { return state.seed().debridge.orderIds.begin()->first; }
    std::string seededOrder() const { return *state.seed().debridge.orderIds.begin()->second.front().string(); }
};

} // namespace

// The request count goes up only when the client asks the server. At 599 seconds the list still
// comes from the cache; at exactly 600 it has expired and is read again.
TEST(DeBridgeClient, KeepsTokenListsForTenMinutesAndFallsBackToTheStaleOne)
{
    DeBridgeRig rig;
    auto first = rig.client.tokens(1);
    EXPECT_EQ(first.size(), rig.state.seed().debridge.tokens.at(1).object()->size());
    EXPECT_EQ(rig.target(), "/token-list?chainId=1");
    EXPECT_EQ(rig.api.last().header("Accept"), "application/json");
    rig.clock.advance(599s);
    EXPECT_EQ(rig.client.tokens(1), first);
    EXPECT_EQ(rig.count("/token-list"), 1);
    rig.clock.advance(1s);
    EXPECT_EQ(rig.client.tokens(1), first);
    EXPECT_EQ(rig.count("/token-list"), 2);

    // After a failure the old list comes back, even expired; a chain never read gives none.
    rig.api.reply("GET", "/token-list", 503, "");
    // 601 seconds after the second read, chain 1 has expired as well. Both lookups below go to the
    // failing server, which takes the count from 2 to 4.
    rig.clock.advance(601s);
    EXPECT_EQ(rig.client.tokens(1), first);
    EXPECT_TRUE(rig.client.tokens(56).empty());
    EXPECT_EQ(rig.count("/token-list"), 4);

    // {} is cached as an empty list for ten minutes.
    rig.api.reply("GET", "/token-list", 200, "{}");
    EXPECT_TRUE(rig.client.tokens(56).empty());
    // The seeded list is back, but chain 56 still gives the cached empty one and the count stays
    // at 5. Once 600 seconds have passed, it is read again and has two tokens.
    rig.api.clearRoutes();
    EXPECT_TRUE(rig.client.tokens(56).empty());
    EXPECT_EQ(rig.count("/token-list"), 5);
    rig.clock.advance(600s);
    EXPECT_EQ(rig.client.tokens(56).size(), 2u);
}

// Unlike a token list, a chain reply without a usable list is not cached: the second call asks
// again although the clock has not moved. A good list lasts 600 seconds, and if the next read is
// not JSON, the old list is returned.
TEST(DeBridgeClient, CachesOnlyAChainListItCanUse)
{
    DeBridgeRig rig;
    rig.api.reply("GET", "/supported-chains-info", 200, R"({"other":[]})");
    EXPECT_TRUE(rig.client.supportedChains().empty());
    rig.api.clearRoutes();
    auto chains = rig.client.supportedChains();
    EXPECT_EQ(chains.size(), 5u);
    EXPECT_EQ(rig.count("/supported-chains-info"), 2);
    rig.clock.advance(599s);
    EXPECT_EQ(rig.client.supportedChains(), chains);
    EXPECT_EQ(rig.count("/supported-chains-info"), 2);
    rig.clock.advance(1s);
    rig.api.reply("GET", "/supported-chains-info", 200, "not json");
    EXPECT_EQ(rig.client.supportedChains(), chains);
    EXPECT_EQ(rig.count("/supported-chains-info"), 3);
}

// Eight threads make 20 rounds each on one client, odd workers asking for chain 1 and even ones
// for chain 56, so both caches are filled and read at the same time. The failures are counted in
// an atomic and checked after the join.
TEST(DeBridgeClient, SharesItsCachesAcrossWorkers)
{
    DeBridgeRig rig;
    std::vector<std::thread> workers;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                if (rig.client.tokens(i % 2 ? 1 : 56).empty()) ++wrong;
                if (rig.client.supportedChains().size() != 5u) ++wrong;
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong, 0);
}

// An order id is the first in the list, but one entry that is not a string spoils the whole list:
// ["0xa",1] gives none. A 404 or an empty body also means no order, not an error.
TEST(DeBridgeClient, FindsOrdersAndTheirStatus)
{
    DeBridgeRig rig;
    EXPECT_EQ(rig.client.orderId(rig.seededHash()), rig.seededOrder());
    EXPECT_EQ(rig.target(), "/dln/tx/" + rig.seededHash() + "/order-ids");
    EXPECT_EQ(rig.client.orderId("0x01"), std::nullopt); // {"orderIds": []}
    auto status = rig.client.orderStatus(rig.seededOrder());
    ASSERT_TRUE(status);
    EXPECT_EQ(*status->find("status")->string(), "Fulfilled");
    EXPECT_FALSE(rig.client.orderStatus("0xunknown")); // 404

    struct Row {
        std::string name;
        int status;
        std::string body;
        std::optional<std::string> id;
    };
    const std::vector<Row> rows = {
        {"404", 404, R"({"errorMessage":"no"})", std::nullopt},
        {"empty list", 200, R"({"orderIds":[]})", std::nullopt},
        {"a number among the ids", 200, R"({"orderIds":["0xa",1]})", std::nullopt},
        {"not a list", 200, R"({"orderIds":"0xa"})", std::nullopt},
        {"first of two", 200, R"({"orderIds":["0xa","0xb"]})", "0xa"},
        {"empty body", 200, "", std::nullopt},
    };
    for (const Row& row : rows) {
        rig.api.reply("GET", "/dln/tx/0xfeed/order-ids", row.status, row.body);
        EXPECT_EQ(rig.client.orderId("0xfeed"), row.id) << row.name;
    }

    // "/", " ", "?" and a dot segment stay inside their one segment.
    rig.client.orderId("a/b c");
    EXPECT_EQ(rig.target(), "/dln/tx/a%2Fb%20c/order-ids");
    rig.client.orderStatus("x?y#z");
    EXPECT_EQ(rig.target(), "/dln/order/x%3Fy%23z/status");
    rig.client.orderStatus("..");
    EXPECT_EQ(rig.target(), "/dln/order/%2E%2E/status");
}

// The replies are fixed because the queries are what is checked. Parameters arrive sorted by name,
// so the whole target can be compared as one string. The same-chain quote sends a slippage of 1 by
// itself, while the transaction sends the caller's, here 3.
TEST(DeBridgeClient, SendsQuotesAndTransactionsWithTheirQueries)
{
    DeBridgeRig rig;
    rig.api.reply("GET", "/chain/estimation", 200, R"({"estimation":{"tokenOut":{"amount":"5"}}})");
    rig.api.reply("GET", "/chain/transaction", 200, R"({"tx":{"to":"0xr"}})");
    rig.api.reply("GET", "/dln/order/create-tx", 200, R"({"orderId":"0xo"})");
    EXPECT_EQ(rig.client.sameChainQuote(1, "0xa", "0xb", "100").dump(), R"({"estimation":{"tokenOut":{"amount":"5"}}})");
    EXPECT_EQ(rig.target(), "/chain/estimation?chainId=1&slippage=1&tokenIn=0xa&tokenInAmount=100&tokenOut=0xb");
    rig.client.sameChainTx(56, "0xa", "0xb", "7", 3, "0xs", "0xr");
    EXPECT_EQ(rig.target(), "/chain/transaction?chainId=56&slippage=3&tokenIn=0xa&tokenInAmount=7&tokenInSender=0xs"
                            "&tokenOut=0xb&tokenOutRecipient=0xr");
    rig.client.crossChainQuote(1, "0xa", 56, "0xb", "9");
    EXPECT_EQ(rig.target(), "/dln/order/create-tx?dstChainId=56&dstChainTokenOut=0xb&dstChainTokenOutAmount=auto"
                            "&prependOperatingExpense=true&srcChainId=1&srcChainTokenIn=0xa&srcChainTokenInAmount=9");
    // No receiver and an empty one mean the same: the wallet 0xw is both recipient and order
    // authority on the destination chain.
    for (std::optional<std::string_view> receiver : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        rig.client.crossChainTx(1, "0xa", 56, "0xb", "9", "0xw", receiver);
        EXPECT_EQ(rig.target(), "/dln/order/create-tx?dstChainId=56&dstChainOrderAuthorityAddress=0xw&dstChainTokenOut=0xb"
                                "&dstChainTokenOutAmount=auto&dstChainTokenOutRecipient=0xw&prependOperatingExpense=true"
                                "&srcChainId=1&srcChainOrderAuthorityAddress=0xw&srcChainTokenIn=0xa"
                                "&srcChainTokenInAmount=9");
    }
    rig.client.crossChainTx(1, "0xa", 56, "0xb", "9", "0xw", "0xr");
    // The "&" at the end makes the value match as a whole, so a longer address that begins with
    // 0xr would not pass.
    EXPECT_NE(rig.target().find("dstChainOrderAuthorityAddress=0xr&"), std::string::npos);
    EXPECT_NE(rig.target().find("dstChainTokenOutRecipient=0xr&"), std::string::npos);
}

TEST(DeBridgeClient, HostileAnswers)
{
    DeBridgeRig rig;
    const auto quote = jsonReadOutcomes();
    expectHostileAnswers(rig.api, "GET", "/chain/estimation", quote,
                         [&] { return rig.client.sameChainQuote(1, "0xa", "0xb", "1").dump(); });
    // The lookups never fail: the seeded list stays the answer after every hostile one.
    const auto seeded = rig.client.tokens(1);
    // Until an object without usable "tokens" comes: that is a list, an empty one, kept from then on.
    std::map<std::string, std::string> stale;
    // The expected sizes depend on the order of the answers: "bad JSON" has to come before "wrong
    // types", whose object replaces the seeded list with an empty one. Failures after that fall
    // back to the empty list, hence "0".
    for (const HostileAnswer& answer : hostileAnswers()) stale[answer.name] = "0";
    stale["bad JSON"] = std::to_string(seeded.size());
    expectHostileAnswers(rig.api, "GET", "/token-list", stale, [&] {
        // Ages the entry to its limit before each call. Without this, the cache would answer and
        // the hostile reply would never be read.
        rig.clock.advance(600s);
        return std::to_string(rig.client.tokens(1).size());
    });
    // Any object is a status; everything else is none.
    std::map<std::string, std::string> none;
    // Starts with "none" for every answer, then sets the two that are successful replies holding
    // an object. These come back unchanged, so their text is taken from the quote table.
    for (const HostileAnswer& answer : hostileAnswers()) none[answer.name] = "none";
    none["wrong types"] = quote.at("wrong types");
    none["slow"] = quote.at("slow");
    expectHostileAnswers(rig.api, "GET", "/dln/order/0xo/status", none, [&] {
        auto status = rig.client.orderStatus("0xo");
        return status ? status->dump() : std::string("none");
    });
}

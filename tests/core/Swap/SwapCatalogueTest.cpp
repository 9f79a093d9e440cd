// The swap engine's catalogues over the stand-in's maker and deBridge services on a manual clock:
// the backend's networks and tokens, deBridge's chains and tokens, their order, their caches, the
// preload and the route kinds they decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "Fixtures.hpp"
#include "SwapRig.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {


// Member order matters here. The service is built from the server's address and the session, so
// both stand above it, and destruction runs the other way: service, session, then server. The
// backend's lists come from the inherited maker server and deBridge's from this struct's own, so a
// test can replace or count the requests of each separately.
struct CatalogueRig : SwapRig {
    StandinServer debridge{state, "debridge"};
    std::shared_ptr<URLSession> debridgeSession = std::make_shared<URLSession>(); // closes before the server stops
    std::shared_ptr<SwapService> service = [this] {
        SwapEndpoints endpoints{maker.url(), {}};
        endpoints.debridge = debridge.url();
        return std::make_shared<SwapService>(endpoints, store.stack.storage, debridgeSession, clock);
    }();
    // A plain pointer into the service, which owns the catalogue; it is valid only as long as the
    // rig lives.
    SwapCatalogue* catalogue = &service->catalogue();
};

// Each record must carry a chainId that reads as a whole number, because the result is
// dereferenced without a check. That holds for lists the catalogue has already filtered.
std::vector<int64_t> chainIds(const std::vector<Json>& records)
{
    std::vector<int64_t> ids;
    for (const Json& record : records) ids.push_back(*record.find("chainId")->exactInt64());
    return ids;
}

// The same precondition as chainIds: the key must be present in each record and hold text.
std::vector<std::string> texts(const std::vector<Json>& records, std::string_view key)
{
    std::vector<std::string> out;
    for (const Json& record : records) out.push_back(*record.find(key)->string());
    return out;
}

using Ids = std::vector<int64_t>;
using Texts = std::vector<std::string>;

} // namespace

TEST(SwapCatalogue, BackendNetworksFromTheStandin)
{
    CatalogueRig rig;
    auto networks = rig.catalogue->backendSwapNetworks();
    // Equal sizes show that no seeded chain is dropped on the way through the row filter.
    ASSERT_EQ(networks.size(), rig.state.seed().chains.size());
    EXPECT_EQ(networks[0].chainId, 1);
    EXPECT_EQ(networks[0].name, "Ethereum");
    EXPECT_EQ(networks[0].nativeToken, "ETH");
}

TEST(SwapCatalogue, BackendNetworkRows)
{
    CatalogueRig rig;
    // The first seven rows are dropped: ids that are zero, negative, fractional, boolean, absent
    // or not numeric, and a row that is no object. An id given as text, "56", is accepted. The
    // backend's 25 becomes the engine's 100000019.
    rig.maker.reply("GET", kNetworksPath, 200, envelope(R"([
        {"chainId":0,"name":"zero"}, {"chainId":-1,"name":"minus"}, {"chainId":1.5,"name":"half"},
        {"chainId":true,"name":"yes"}, {"name":"none"}, {"chainId":"abc","name":"text"}, 7,
        {"chainId":"56","name":"BNB Chain","symbol":"BSC","nativeToken":"BNB","logo":"https://l/bnb.png"},
        {"chainId":25,"logo":""},
        {"chainId":8453,"symbol":"BASE"}])"));
    // The name falls back to the symbol and then to the backend's id: 8453 is called "BASE", and
    // the row with neither is called "25", not "100000019". An empty logo turns into no logo.
    const std::vector<SwapCatalogue::BackendNetwork> expected = {
        {56, "https://l/bnb.png", "BNB Chain", "BNB", "BSC"},
        {100000019, std::nullopt, "25", "", ""},
        {8453, std::nullopt, "BASE", "", "BASE"},
    };
    EXPECT_EQ(rig.catalogue->backendSwapNetworks(), expected);
    // The symbols the WUlvar swap sends: the backend's, else the id.
    EXPECT_EQ(rig.catalogue->wulvarNetworkSymbol(56), "BSC");
    // The row for this chain exists but has an empty symbol, and that empty text is returned as it
    // is. The id stands in only for a chain without a row, as with 777 below.
    EXPECT_EQ(rig.catalogue->wulvarNetworkSymbol(100000019), "");
    EXPECT_EQ(rig.catalogue->wulvarNetworkSymbol(777), "777");
}

TEST(SwapCatalogue, BackendListsFailWithTheirTexts)
{
    struct Case {
        const char* name;
        std::string networks;
        std::string tokens;
        std::string networksError;
        std::string tokensError;
    };
    const std::string unavailableNetworks = "WUlvarApi supported networks unavailable";
    const std::string unavailableTokens = "WUlvarApi supported tokens unavailable";
    // The status has to match letter for letter, so "Success" is refused although its data is well
    // formed. Networks must come as an array and tokens as an object holding one. A null row fails
    // the whole list, whereas a number row is merely skipped, as the row tests show.
    const Case cases[] = {
        {"status in another case", R"({"status":"Success","data":[]})", R"({"status":"Success","data":{"tokens":[]}})",
         unavailableNetworks, unavailableTokens},
        {"data of the other shape", envelope("{}"), envelope("[]"), unavailableNetworks, unavailableTokens},
        {"a null row", envelope("[null]"), envelope(R"({"tokens":[null]})"),
         "Cannot read properties of null (reading 'chainId')", "Cannot read properties of null (reading 'address')"},
        {"not JSON", "{", "{", "Unexpected response: body is not JSON", "Unexpected response: body is not JSON"},
    };
    // Each case gets its own rig, so no list cached by one case can answer for the next.
    for (const auto& c : cases) {
        CatalogueRig rig;
        rig.maker.reply("GET", kNetworksPath, 200, c.networks);
        rig.maker.reply("GET", kTokensPath, 200, c.tokens);
        EXPECT_EQ(errorOf([&] { rig.catalogue->backendSwapNetworks(); }), c.networksError) << c.name;
        EXPECT_EQ(errorOf([&] { rig.catalogue->backendSwapTokens(1); }), c.tokensError) << c.name;
    }
}

TEST(SwapCatalogue, BackendTokenRows)
{
    CatalogueRig rig;
    // Decimals given as the text "6" are read as a number. Addresses are lowercased before
    // duplicates are looked for, so the first two rows are one token and the earlier one wins. A
    // row without an address stands for the native coin.
    rig.maker.reply("GET", kTokensPath, 200, envelope(R"({"tokens":[
        {"address":"0xAbC0000000000000000000000000000000000001","symbol":"USDC","decimals":"6"},
        {"address":"0xabc0000000000000000000000000000000000001","symbol":"dup"},
        {"symbol":"CRO","name":"Cronos","decimals":18,"logo":"https://l/cro.png"}, 5]})"));
    auto tokens = rig.catalogue->backendSwapTokens(100000019);
    // The request carries the backend's id 25, although the caller passed the engine's 100000019.
    EXPECT_EQ(rig.maker.last().target, kTokensPath + "?chainId=25");
    ASSERT_EQ(tokens.size(), 2u); // the number row has the zero address, which the CRO row took first
    EXPECT_EQ(tokens[0].address, "0xabc0000000000000000000000000000000000001");
    // The row has no name, so its symbol is used.
    EXPECT_EQ(tokens[0].name, "USDC");
    EXPECT_EQ(tokens[0].decimals, 6);
    EXPECT_EQ(tokens[1].address, SwapConstants::nativeTokenAddress);
    EXPECT_EQ(tokens[1].logo, "https://l/cro.png");
    // Cached under the engine's id.
    rig.catalogue->backendSwapTokens(100000019);
    // One request for two calls: the second is answered from the cache.
    EXPECT_EQ(requestsTo(rig.maker, kTokensPath), 1);
}

TEST(SwapCatalogue, BackendListsAreFreshForTenMinutesAndNeverServedStale)
{
    CatalogueRig rig;
    rig.catalogue->backendSwapNetworks();
    // 599 seconds is the last whole second at which the list is still fresh. One more second makes
    // it 600, which already counts as stale, so the limit itself is excluded.
    rig.clock.advance(std::chrono::seconds(599));
    rig.catalogue->backendSwapNetworks();
    EXPECT_EQ(requestsTo(rig.maker, kNetworksPath), 1);
    rig.clock.advance(std::chrono::seconds(1));
    // The answer is picked by its position, so reordering hostileAnswers() changes what is served
    // here.
    answerWith(rig.maker, "GET", kNetworksPath, hostileAnswers()[6]); // a 404
    // The networks call throws although an older list was held, unlike deBridge's lists, which
    // fall back to the last one.
    EXPECT_FALSE(errorOf([&] { rig.catalogue->backendSwapNetworks(); }).empty());
    EXPECT_EQ(requestsTo(rig.maker, kNetworksPath), 2);
}

TEST(SwapCatalogue, DebridgeChainRecordsAndOrder)
{
    CatalogueRig rig;
    // The five entries after Polygon are dropped: a boolean, zero, fractional or text id, and an
    // entry that is no object. The text "56" is refused here although the backend's list accepts
    // it, while the negative -5 is kept. Other entries carry link schemes that must not get
    // through, empty texts and a fractional originalChainId.
    rig.debridge.reply("GET", kChainsPath, 200, R"({"chains":[
        {"chainId":137,"chainName":"Polygon","explorerTxUrl":"https://polygonscan.com/tx/","logoURI":"javascript:void"},
        {"chainId":true}, {"chainId":0}, {"chainId":1.5}, {"chainId":"56"}, "x",
        {"chainId":999,"chainName":"Hyper","nativeToken":{"symbol":"HYPE","decimals":0},"explorerTxUrl":"file:///tmp/"},
        {"chainId":42161,"chainName":"Arbitrum","originalChainId":42161.7,"logoURI":"https://l/arb.png"},
        {"chainId":1,"chainType":"","nativeToken":{"symbol":"ETH","name":"Ether","decimals":18,"address":""}},
        {"chainId":-5,"chainName":"Minus","originalChainId":true},
        {"chainId":998,"chainName":"Aardvark"}]})");
    auto chains = rig.catalogue->supportedChains();
    // 1, 137 and 42161 come first although their names are not in alphabetical order. The rest
    // follow by name: Aardvark (998), Hyper (999), Minus (-5).
    EXPECT_EQ(chainIds(chains), (Ids{1, 137, 42161, 998, 999, -5}));
    // Comparing the dumped text also pins the order of the keys and shows which ones are left out.
    // Empty or absent values get defaults: "Chain 1" for the name, "evm" for the type and the zero
    // address for the native coin.
    EXPECT_EQ(chains[0].dump(), R"({"chainId":1,"chainName":"Chain 1","chainType":"evm","nativeToken":{"symbol":"ETH",)"
                                R"("name":"Ether","decimals":18,"address":"0x0000000000000000000000000000000000000000"},)"
                                R"("explorerTxUrl":""})");
    // The javascript: logo is removed along with its key, while the explorer link, a web address,
    // stays.
    EXPECT_EQ(chains[1].dump(), R"({"chainId":137,"chainName":"Polygon","chainType":"evm","nativeToken":{"symbol":"",)"
                                R"("name":"","decimals":18,"address":"0x0000000000000000000000000000000000000000"},)"
                                R"("explorerTxUrl":"https://polygonscan.com/tx/"})");
    // The original id 42161.7 is cut to 42161 rather than rejected.
    EXPECT_EQ(chains[2].dump(), R"({"chainId":42161,"chainName":"Arbitrum","chainType":"evm","nativeToken":{"symbol":"",)"
                                R"("name":"","decimals":18,"address":"0x0000000000000000000000000000000000000000"},)"
                                R"("explorerTxUrl":"","originalChainId":42161,"logoURI":"https://l/arb.png"})");
    // Explorer prefixes that are not web addresses are never passed on.
    EXPECT_EQ(*chains[4].find("explorerTxUrl")->string(), "");
    EXPECT_EQ(rig.catalogue->explorerTxURLSync(999), "");
    EXPECT_EQ(rig.catalogue->explorerTxURLSync(137), "https://polygonscan.com/tx/");
    // deBridge's reply does not list this chain, yet its explorer and its name below are known, so
    // they do not depend on that list.
    EXPECT_EQ(rig.catalogue->explorerTxURLSync(kUlvarChain), "https://explorer.ulvar.invalid/tx/");
    EXPECT_EQ(rig.catalogue->chainNameSync(137), "Polygon");
    EXPECT_EQ(rig.catalogue->chainNameSync(1), "Chain 1");
    EXPECT_EQ(rig.catalogue->chainNameSync(kUlvarChain), "Ulvar");
    // The symbol is the chain's name in capitals. Chain 10 is not in the reply, yet it still gets
    // a symbol.
    EXPECT_EQ(rig.catalogue->networkSymbol(998), "AARDVARK");
    EXPECT_EQ(rig.catalogue->networkSymbol(10), "OPTIMISM");

    // The same chains keyed by id give the same records.
    CatalogueRig keyed;
    keyed.debridge.reply("GET", kChainsPath, 200,
                         R"({"chains":{"137":{"chainId":137,"chainName":"Polygon"},"1":{"chainId":1,"chainName":"Ethereum"}}})");
    // The object names 137 before 1, so the result shows that the sorting applies to this shape as
    // well.
    EXPECT_EQ(chainIds(keyed.catalogue->supportedChains()), (Ids{1, 137}));
}

TEST(SwapCatalogue, DebridgeListsServeTheLastListWhenARefreshFails)
{
    for (const auto& answer : hostileAnswers()) {
        if (answer.name == "wrong types" || answer.name == "slow") continue; // well-formed objects: fresh empty lists
        CatalogueRig rig;
        const auto first = rig.catalogue->supportedChains();
        const auto firstTokens = rig.catalogue->tokens(1);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(firstTokens.empty());
        answerWith(rig.debridge, "GET", kChainsPath, answer);
        answerWith(rig.debridge, "GET", kTokenListPath, answer);
        // Exactly 600 seconds makes both lists stale, so the calls below have to try a refresh and
        // get the hostile answer.
        rig.clock.advance(std::chrono::seconds(600));
        EXPECT_EQ(rig.catalogue->supportedChains(), first) << answer.name;
        EXPECT_EQ(rig.catalogue->tokens(1), firstTokens) << answer.name;
        // The first load and the failed refresh make two requests. Reading the tokens in between
        // does not ask for the chains.
        EXPECT_EQ(requestsTo(rig.debridge, kChainsPath), 2) << answer.name;
        // Still stale, so asked again.
        rig.catalogue->supportedChains();
        // A failed refresh does not renew the list's age. If it did, this count would stay at 2
        // and a short outage would hold back the next attempt for ten minutes.
        EXPECT_EQ(requestsTo(rig.debridge, kChainsPath), 3) << answer.name;

        CatalogueRig never;
        answerWith(never.debridge, "GET", kChainsPath, answer);
        // With no earlier list to fall back on, a failure gives an empty list and no exception.
        EXPECT_TRUE(never.catalogue->supportedChains().empty()) << answer.name;
        EXPECT_TRUE(never.catalogue->isChainSupportedSync(1)) << answer.name; // the built-in set still decides
    }
}

TEST(SwapCatalogue, DebridgeTokenRecordsAndOrder)
{
    CatalogueRig rig;
    // The keys of the object are the token addresses. The entries mix a boosted symbol and its
    // lowercase twin, two spellings of the zero address, zero decimals, an ftp logo and a value
    // that is no object.
    rig.debridge.reply("GET", kTokenListPath, 200, R"({"tokens":{
        "0xAAVE000000000000000000000000000000000001":{"symbol":"AAVE","name":"Aave","decimals":18,"logoURI":"https://l/aave.png"},
        "0xdai0000000000000000000000000000000000001":{"symbol":"DAI","decimals":0,"logoURI":"ftp://l/dai.png"},
        "0x0000000000000000000000000000000000000000":{"symbol":"ETH","name":"Ether","decimals":18},
        "0X0000000000000000000000000000000000000000":{"symbol":"FAKE"},
        "0xe000000000000000000000000000000000000001":{"symbol":"usdc"},
        "0xe000000000000000000000000000000000000002":{"symbol":"USDC.e","name":"Bridged"},
        "0xe000000000000000000000000000000000000003":7}})");
    auto tokens = rig.catalogue->tokens(1);
    // The native coin leads, then DAI and USDC.e, then the others by symbol with the empty one
    // first. Both special places need an exact match: the zero address written with 0X does not
    // lead, and lowercase "usdc" is sorted among the ordinary tokens.
    EXPECT_EQ(texts(tokens, "symbol"), (Texts{"ETH", "DAI", "USDC.e", "", "AAVE", "FAKE", "usdc"}));
    // Decimals of 0 are replaced by 18, a name that is absent is taken from the symbol, and the
    // ftp logo is dropped.
    EXPECT_EQ(tokens[1].dump(), R"({"address":"0xdai0000000000000000000000000000000000001","symbol":"DAI","decimals":18,"name":"DAI"})");
    // An entry that is no object still yields a token, because its key supplies the address.
    EXPECT_EQ(tokens[3].dump(), R"({"address":"0xe000000000000000000000000000000000000003","symbol":"","decimals":18,"name":""})");
    EXPECT_EQ(*tokens[4].find("logoURI")->string(), "https://l/aave.png");
    // deBridge addresses keep the spelling they came with, while the backend's are lowercased.
    EXPECT_EQ(*tokens[4].find("address")->string(), "0xAAVE000000000000000000000000000000000001");
}

TEST(SwapCatalogue, TokenCachesOfAnyAgeAndTheirFreshness)
{
    CatalogueRig rig;
    EXPECT_FALSE(rig.catalogue->hasTokenCache(1));
    // Before the first load the synchronous read returns an empty list rather than fetching one.
    EXPECT_TRUE(rig.catalogue->tokensSync(1).empty());
    const auto list = rig.catalogue->tokens(1);
    rig.clock.advance(std::chrono::seconds(599));
    rig.catalogue->tokens(1);
    EXPECT_EQ(requestsTo(rig.debridge, kTokenListPath), 1);
    rig.clock.advance(std::chrono::hours(2));
    EXPECT_TRUE(rig.catalogue->hasTokenCache(1));
    // Age does not matter to hasTokenCache and tokensSync: more than two hours on, the same list
    // is returned and the request count stays at 1. Only tokens() looks at the age, and so makes
    // the second request.
    EXPECT_EQ(rig.catalogue->tokensSync(1), list);
    EXPECT_EQ(requestsTo(rig.debridge, kTokenListPath), 1);
    rig.catalogue->tokens(1);
    EXPECT_EQ(requestsTo(rig.debridge, kTokenListPath), 2);
}

TEST(SwapCatalogue, PreloadsNineChainsFourAtATime)
{
    CatalogueRig rig;
    JsonArray chains;
    // Ten chains with ids 1001 to 1010. One of them gets a list beforehand, which leaves nine to
    // load in groups of four, four and one.
    for (int id = 1; id <= 10; ++id) chains.push_back(Json::objectOf({{"chainId", Json(1000 + id)}}));
    rig.debridge.reply("GET", kChainsPath, 200, Json::objectOf({{"chains", Json(chains)}}).dump());
    // Each read is held until the rest of its group of four has come (the ninth is alone in its
    // group), so the reads of a group overlap however slowly the machine starts them. A bound
    // below four would hold them to the deadline and show as fewer at once.
    int inFlight = 0, most = 0;
    bool held = false; // from the preload on
    std::mutex order;
    std::condition_variable changed;
    std::vector<std::string> asked;
    // The handler runs on the server's threads, several at a time, so the counters and the list of
    // ids are only touched under the mutex.
    rig.debridge.on("GET", kTokenListPath, [&](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(order);
        most = std::max(most, ++inFlight);
        asked.push_back(request.get_param_value("chainId"));
        // Rounds the arrival number up to the end of its group: arrivals 1 to 4 give 4, 5 to 8
        // give 8, and the ninth would give 12 but is capped at 9. Without the cap the last read
        // would wait for three that do not come.
        const std::size_t groupEnd = std::min<std::size_t>((asked.size() + 3) / 4 * 4, 9);
        changed.notify_all();
        // Waiting releases the mutex, which lets the other reads of the group get in and be
        // counted. The lock is held again on return, so the decrement below is protected too.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return !held || asked.size() >= groupEnd; });
        --inFlight;
        response.set_content(R"({"tokens":{}})", "application/json");
    });
    // One chain has a list already, of any age: it is not reloaded.
    rig.catalogue->tokens(1004);
    // An hour makes the list of 1004 stale for tokens(), yet the preload still has to leave it
    // alone.
    rig.clock.advance(std::chrono::hours(1));
    {
        std::lock_guard lock(order);
        // Forgets the read of 1004, so that the counts and the group arithmetic start from zero
        // for the preload.
        asked.clear();
        most = 0;
        held = true;
    }
    rig.catalogue->preloadChains();
    EXPECT_EQ(asked.size(), 9u);
    // Both directions are checked: more than four at once would break the bound, and fewer would
    // mean the reads do not overlap.
    EXPECT_EQ(most, 4);
    // Groups in list order: the first four ids before the next four, the last alone.
    std::set<std::string> firstGroup(asked.begin(), asked.begin() + 4);
    // Compared as a set because the reads of one group may arrive in any order. 1004 is skipped,
    // so 1005 moves up into the first group.
    EXPECT_EQ(firstGroup, (std::set<std::string>{"1001", "1002", "1003", "1005"}));
    EXPECT_EQ(asked.back(), "1010");
    // The answers held no tokens, so an empty list counts as a cache as well.
    for (int id = 1001; id <= 1010; ++id) EXPECT_TRUE(rig.catalogue->hasTokenCache(id)) << id;
}

TEST(SwapCatalogue, RouteKindsWithAndWithoutAChainList)
{
    // Each pair is judged twice by the same catalogue, before and after a chain list has been
    // loaded.
    struct Case {
        int64_t from, to;
        SwapType without, with; // the list holds 1, 56 and 137
    };
    const int64_t U = kUlvarChain;
    // Both sides on the Ulvar chain use its own exchange, and one side on it uses the wrapped
    // swap, even with 25, which deBridge does not serve here. The remaining pairs need both chains
    // supported: by the built-in set until a list is loaded, by that list afterwards.
    const Case cases[] = {
        {U, U, SwapType::ulvarPyrinDex, SwapType::ulvarPyrinDex},
        {1, U, SwapType::wulvarSwap, SwapType::wulvarSwap},
        {U, 25, SwapType::wulvarSwap, SwapType::wulvarSwap},
        {1, 56, SwapType::debridgeCrossChain, SwapType::debridgeCrossChain},
        {1, 25, SwapType::unsupported, SwapType::unsupported},
        {137, 137, SwapType::debridgeSameChain, SwapType::debridgeSameChain},
        {10, 1, SwapType::debridgeCrossChain, SwapType::unsupported}, // 10 is built in, but not listed
        {1, 10, SwapType::debridgeCrossChain, SwapType::unsupported},
    };
    CatalogueRig rig;
    rig.debridge.reply("GET", kChainsPath, 200, R"({"chains":[{"chainId":1},{"chainId":56},{"chainId":137}]})");
    // This loop has to run before supportedChains(), because swapType follows the loaded list from
    // then on.
    for (const auto& c : cases) EXPECT_EQ(rig.catalogue->swapType(c.from, c.to), c.without) << c.from << " → " << c.to;
    rig.catalogue->supportedChains();
    for (const auto& c : cases) EXPECT_EQ(rig.catalogue->swapType(c.from, c.to), c.with) << c.from << " → " << c.to;
}

TEST(SwapCatalogue, CollationMatchesIntl)
{
    auto fixture = test::fixture("swap/swap-collation.json");
    for (const auto& c : fixture["cases"]) {
        // compareText takes no locale argument, so these settings must stay in force while the
        // sort below runs.
        test::DateSettings settings(c["locale"], "UTC");
        std::vector<std::string> texts = fixture["texts"];
        // A stable sort leaves texts that compare as equal in the fixture's order, so each locale
        // has exactly one expected result.
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::string& a, const std::string& b) { return SwapCatalogue::compareText(a, b) < 0; });
        EXPECT_EQ(texts, c["sorted"].get<std::vector<std::string>>()) << c["locale"];
    }
}

TEST(SwapCatalogue, SwapRecordRules)
{
    EXPECT_TRUE(SwapConstants::isNative(std::nullopt));
    // An empty address, a bare prefix in either case and the zero address with a capital X all
    // stand for the native coin.
    for (const char* native : {"", "0x", "0X", "0X0000000000000000000000000000000000000000"})
        EXPECT_TRUE(SwapConstants::isNative(std::string_view(native))) << native;
    EXPECT_FALSE(SwapConstants::isNative(std::string_view("0xdAC17F958D2ee523a2206206994597C13D831ec7")));
    SwapToken token{6, false, std::nullopt, "Tether", "USDT", ""};
    // The address decides here, not the flag: isNative is false, but the empty address still goes
    // out as the native one.
    EXPECT_EQ(token.debridgeAddress(), SwapConstants::nativeTokenAddress);
    token.tokenAddress = "0xdAC17F958D2ee523a2206206994597C13D831ec7";
    EXPECT_EQ(token.debridgeAddress(), "0xdAC17F958D2ee523a2206206994597C13D831ec7");
    // An absent logo leaves no key behind, and the keys come in alphabetical order. The dump of
    // the network below follows the same rules.
    EXPECT_EQ(token.json().dump(), R"({"decimals":6,"isNative":false,"name":"Tether","symbol":"USDT",)"
                                   R"("tokenAddress":"0xdAC17F958D2ee523a2206206994597C13D831ec7"})");
    SwapNetwork network{1, "blue", std::nullopt, "Ethereum", "", "ETH"};
    EXPECT_EQ(network.json().dump(), R"({"chainId":1,"color":"blue","name":"Ethereum","rpc":"","symbol":"ETH"})");
    SwapNetwork withEmptyLogo = network;
    withEmptyLogo.logoURI = "";
    // No logo and an empty logo are different values when networks are compared.
    EXPECT_NE(network, withEmptyLogo);
    EXPECT_EQ(swapTypeFromRaw("WULVAR_SWAP"), SwapType::wulvarSwap);
    EXPECT_EQ(swapTypeFromRaw("wulvar_swap"), std::nullopt);
    EXPECT_EQ(SwapCatalogue::toBackendChainId(100000019), 25);
    // An id that is already the backend's passes through unchanged, so converting twice does no
    // harm.
    EXPECT_EQ(SwapCatalogue::toBackendChainId(25), 25);
}

TEST(SwapCatalogue, TheStandinListsItsLocalChainsAndTheirCoins)
{
    CatalogueRig rig;
    auto chains = rig.catalogue->supportedChains();
    EXPECT_EQ(chainIds(chains), (Ids{1, 56, 42161, 59144, 7565164}));
    EXPECT_EQ(*chains[2].find("chainName")->string(), "Arbitrum");
    EXPECT_EQ(*chains[3].find("chainName")->string(), "Linea");
    EXPECT_EQ(*chains[3].find("nativeToken")->find("symbol")->string(), "ETH");
    auto bsc = rig.catalogue->tokens(56);
    // The chain's own coin comes first, ahead of the stablecoin.
    EXPECT_EQ(texts(bsc, "symbol"), (Texts{"BNB", "USDT"}));
    EXPECT_EQ(*bsc[1].find("address")->string(), "0x55d398326f99059ff775485246999027b3197955");
}

// The deposit engine's portal requests over the stand-in's portal (the fake-server kit on a manual
// clock): the exact requests, the page's three loads in flight together, the deposit record's
// retry on "pending confirmation", and what every hostile answer gives.
#include <gtest/gtest.h>

#include <future>

#include "PortalRig.hpp"
#include "Network/TransportError.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// The fixture's reply() puts this in front of its path. Calls that go to rig.portal directly, and
// the expected targets, must add it themselves.
const std::string p = "/api/v2/portal/";

class NewPositionPortal : public ::testing::Test {
protected:
    // Declared before the portal, so that it outlives the server threads that wait on it.
    test::Gate gate;
    // The client below is made from the rig, so the rig must come first; it is also destroyed
    // after the client.
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient()->forWallet(test::devAccount(0).address); // key0's requests
    // Declared after client, whose initialiser runs first and therefore calls devAccount(0)
    // itself: key0 does not exist yet at that point.
    test::DevAccount key0 = test::devAccount(0);

    // Signs in before each test, so that the requests under test can carry the session token some
    // of them look for.
    void SetUp() override { client->signAndConnect(key0.address, "bsc", key0.signer().sign); }

    // The newest reply for a method and path replaces the one before, which lets a loop script an
    // answer per case.
    void reply(const std::string& method, const std::string& path, int status, const std::string& body)
    {
        rig.portal.reply(method, p + path, status, body);
    }
    // The failure's sentence, "ok" when the call returned.
    template <typename F>
    std::string outcome(F call)
    {
        // Only Failure becomes a sentence. A transport failure or another exception escapes and
        // fails the test, so it cannot pass for a refusal.
        try {
            call();
            return "ok";
        } catch (const Failure& failure) {
            return failure.message();
        }
    }
};

} // namespace

TEST_F(NewPositionPortal, SendsTheExactRequests)
{
    // Only the requests matter in this test, so one harmless answer serves each route.
    const std::string ok = R"({"ok":true,"data":{"x":1}})";
    for (const std::string path : {"wallet/intake-config", "wallet/multi-chain-balances", "wallet/brisel-ulvar-balance",
                                   "strategy-top-apr", "wallet/collateral/quote"})
        reply("GET", path, 200, ok);
    for (const std::string path : {"deposit-route-quote", "deposit-swap-quote", "brisel/bridge-estimate", "deposits"})
        reply("POST", path, 200, ok);

    const std::string token = "0x55d398326f99059fF775485246999027B3197955";
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string method, target, body;
    };
    // Bodies and targets are compared as text, so the order of the keys and the form of the
    // numbers count: 100 must not become 100.0. An empty token or symbol is left out, not sent
    // empty. For collateral a given amount wins over the USD figure: 1.5 and 3000 send only
    // amount=1.5. With neither, the literal text undefined goes out as amount_usd.
    const Case cases[] = {
        {"intake", [&] { loadIntakeConfig(*client); }, "GET", p + "wallet/intake-config", ""},
        {"balances", [&] { loadMultiChainBalances(*client); }, "GET", p + "wallet/multi-chain-balances", ""},
        {"brisel ulvar", [&] { loadBriselUlvarBalance(*client); }, "GET", p + "wallet/brisel-ulvar-balance", ""},
        {"top apr", [&] { fetchTopPoolApr(*client); }, "GET", p + "strategy-top-apr?strategy=ultra_safe", ""},
        {"quote", [&] { quoteDeposit(*client, "bsc", token, 250.5, "brisel_seeker"); }, "POST", p + "deposit-route-quote",
         R"({"amount":250.5,"source_chain":"bsc","input_token":")" + token + R"(","strategy_name":"brisel_seeker"})"},
        {"swap quote", [&] { fetchSwapQuote(*client, "arbitrum", token, 100, "ultra_safe"); }, "POST",
         p + "deposit-swap-quote",
         R"({"amount":100,"source_chain":"arbitrum","input_token":")" + token + R"(","strategy_name":"ultra_safe"})"},
        {"estimate, bare", [&] { fetchBridgeEstimate(*client, "bsc", 100); }, "POST", p + "brisel/bridge-estimate",
         R"({"amount":100,"source_chain":"bsc"})"},
        {"estimate, empty token", [&] { fetchBridgeEstimate(*client, "bsc", 100, "", std::nullopt); }, "POST",
         p + "brisel/bridge-estimate", R"({"amount":100,"source_chain":"bsc"})"},
        {"estimate, full", [&] { fetchBridgeEstimate(*client, "eth", 12.5, token, 6); }, "POST",
         p + "brisel/bridge-estimate",
         R"({"amount":12.5,"source_chain":"eth","src_decimals":6,"src_token":")" + token + R"("})"},
        {"collateral, amount", [&] { fetchCollateralQuote(*client, 1.5, 3000, "eth", "wstETH"); }, "GET",
         p + "wallet/collateral/quote?amount=1.5&chain=eth&symbol=wstETH", ""},
        {"collateral, usd", [&] { fetchCollateralQuote(*client, std::nullopt, 250, "eth", ""); }, "GET",
         p + "wallet/collateral/quote?amount_usd=250&chain=eth", ""},
        {"collateral, neither", [&] { fetchCollateralQuote(*client, std::nullopt, std::nullopt, "arbitrum"); }, "GET",
         p + "wallet/collateral/quote?amount_usd=undefined&chain=arbitrum", ""},
        {"record", [&] { recordDepositWithRetry(*client, Json::parse(R"({"tx_hash":"0xab","amount":5})"), {}); }, "POST",
         p + "deposits", R"({"tx_hash":"0xab","amount":5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Read straight after the call, since last() holds only the newest request.
        auto sent = rig.portal.last();
        EXPECT_EQ(c.method, sent.method);
        EXPECT_EQ(c.target, sent.target);
        EXPECT_EQ(c.body, sent.body);
        EXPECT_FALSE(sent.header("X-Session-Token").empty());
    }
}

TEST_F(NewPositionPortal, PayloadsAndFallbacks)
{
    // A null data field does not count as a payload: the whole answer is handed back. Otherwise
    // the content of data is returned, whatever its type.
    EXPECT_EQ(Json::parse(R"({"ok":true,"data":null})"), payload(Json::parse(R"({"ok":true,"data":null})")));
    EXPECT_EQ(Json::parse("[1]"), payload(Json::parse(R"({"ok":true,"data":[1]})")));

    reply("POST", "deposit-route-quote", 200, R"({"ok":true,"data":[1,2]})");
    // The caller expects an object, so an array gives an empty one and not a failure.
    EXPECT_TRUE(quoteDeposit(*client, "bsc", "0x1", 1, "m").empty());
    reply("POST", "deposit-route-quote", 200, R"({"ok":true,"data":null,"route":"r"})");
    // With data null the whole answer is the payload, so the route beside it is found.
    EXPECT_EQ("r", *quoteDeposit(*client, "bsc", "0x1", 1, "m").find("route")->string());

    struct Case {
        std::string path, method, body;
        std::function<void()> call;
        std::string message;
    };
    // Each answer has status 200, so the outcome depends on the body alone. An error message that
    // is not empty is passed on; an empty one, a plain text or none gives the call's own sentence.
    // The route quote accepts an answer without "ok", while the swap quote refuses it, and refuses
    // the text "true" as well.
    const Case cases[] = {
        {"wallet/intake-config", "GET", R"({"ok":false,"error":{"message":"Intake closed"}})",
         [&] { loadIntakeConfig(*client); }, "Intake closed"},
        {"wallet/intake-config", "GET", R"({"ok":false})", [&] { loadIntakeConfig(*client); },
         "Failed to load intake config."},
        {"deposit-route-quote", "POST", R"({"ok":false,"error":{"message":""}})",
         [&] { quoteDeposit(*client, "bsc", "0x1", 1, "m"); }, "Quote failed."},
        // Only an answer that itself says "ok" true leads to a swap; the route quote keeps the portal's rule.
        {"deposit-swap-quote", "POST", R"({"ok":"true","error":"text only"})",
         [&] { fetchSwapQuote(*client, "bsc", "0x1", 1, "m"); }, "Swap quote failed."},
        {"deposit-swap-quote", "POST", R"({"data":{"swap_required":true}})",
         [&] { fetchSwapQuote(*client, "bsc", "0x1", 1, "m"); }, "Swap quote failed."},
        {"deposit-swap-quote", "POST", R"({"ok":"yes","error":{"message":"Route closed"}})",
         [&] { fetchSwapQuote(*client, "bsc", "0x1", 1, "m"); }, "Route closed"},
        {"deposit-route-quote", "POST", R"({"data":{"amount_raw":"1"}})",
         [&] { quoteDeposit(*client, "bsc", "0x1", 1, "m"); }, "ok"},
        {"deposit-swap-quote", "POST", R"({"ok":false,"error":"text only"})",
         [&] { fetchSwapQuote(*client, "bsc", "0x1", 1, "m"); }, "Swap quote failed."},
        {"brisel/bridge-estimate", "POST", R"({"ok":false,"error":{"message":"No route"}})",
         [&] { fetchBridgeEstimate(*client, "bsc", 1); }, "No route"},
        {"brisel/bridge-estimate", "POST", R"({"ok":false})", [&] { fetchBridgeEstimate(*client, "bsc", 1); },
         "Estimate failed."},
    };
    for (const auto& c : cases) {
        reply(c.method, c.path, 200, c.body);
        EXPECT_EQ(c.message, outcome(c.call)) << c.path << " " << c.body;
    }

    // The collateral quote is the caller's to judge, failure and all.
    reply("GET", "wallet/collateral/quote", 422, R"({"error":{"message":"Too small"}})");
    // Does not throw on the 422: the answer comes back as an object with "ok" false and the status
    // added, neither of which is in the body.
    auto quote = fetchCollateralQuote(*client, 1, std::nullopt, "eth");
    EXPECT_EQ(false, quote.find("ok")->boolean());
    EXPECT_EQ(422, *quote.find("status")->number());
}

TEST_F(NewPositionPortal, PageLoadsTogetherAndKeepsAFailedConfiguration)
{
    for (const std::string path : {"wallet/intake-config", "wallet/multi-chain-balances", "wallet/brisel-ulvar-balance"}) {
        // The handler runs later on a server thread, so it keeps its own copies of path and of the
        // waiter; the loop variable is gone by then.
        rig.portal.on("GET", p + path, [this, path, wait = gate.waiter()](const httplib::Request&, httplib::Response& response) {
            wait();
            if (path == "wallet/intake-config") {
                response.status = 503;
                response.set_content(R"({"ok":false,"error":{"message":"Config down"}})", "application/json");
            } else if (path == "wallet/multi-chain-balances") {
                response.set_content(R"({"ok":true,"data":[{"chain":"bsc","tokens":[{"amount":3}]}]})", "application/json");
            } else {
                response.set_content(R"({"ok":true,"data":{"balance":"12.5"}})", "application/json");
            }
        });
    }
    // loadPage does not return until its answers are in, and the gate holds those back. It
    // therefore needs a thread of its own while this one watches the gate.
    auto loading = std::async(std::launch::async, [&] { return loadPage(*client); });
    // Loads made one after another would stop at the first held request, and the gate would never
    // hold three.
    ASSERT_TRUE(gate.held(3)) << "the three loads were not in flight together";
    // Must follow the check: an open gate would let the requests through one by one and prove
    // nothing.
    gate.open();
    Page page = loading.get();
    // A failed configuration does not make loadPage throw. The exception is kept in the page, and
    // the balances that did arrive stay usable.
    EXPECT_FALSE(page.config);
    // An ASSERT, because rethrowing a null exception_ptr below would be undefined behaviour.
    ASSERT_TRUE(page.configError);
    EXPECT_EQ("Config down", outcome([&] { std::rethrow_exception(page.configError); }));
    ASSERT_EQ(1u, page.balances.count("bsc"));
    ASSERT_TRUE(page.briselUlvar);
    EXPECT_EQ("12.5", *page.briselUlvar->find("balance")->string());
    for (const std::string path : {"wallet/intake-config", "wallet/multi-chain-balances", "wallet/brisel-ulvar-balance"}) {
        // Exactly one request each, so the 503 was not tried again.
        ASSERT_EQ(1, rig.count("GET", p + path)) << path;
    }
    for (const auto& request : rig.portal.requests()) {
        // The log also holds requests outside wallet/, which this check passes over.
        if (!request.path.starts_with(p + "wallet/")) continue;
        EXPECT_FALSE(request.header("X-Session-Token").empty());
    }
}

TEST_F(NewPositionPortal, RecordRetriesWhilePendingConfirmation)
{
    const Json record = Json::parse(R"({"tx_hash":"0xab"})");
    std::vector<double> pauses;
    // Stands in for the real pause: it notes the seconds and returns at once, so the test does not
    // wait.
    Sleep sleep = [&](double seconds) { pauses.push_back(seconds); };

    // Four pending answers in any letter case: four posts, four pauses, the last message.
    int posts = 0;
    rig.portal.on("POST", p + "deposits", [&](const httplib::Request&, httplib::Response& response) {
        ++posts;
        response.status = 400;
        // The number in the text tells which answer was reported. Message 4 shows that the last
        // one wins, not the first.
        response.set_content(R"({"ok":false,"error":{"message":"Deposit PENDING Confirmation )" + std::to_string(posts) +
                                 R"("}})",
                             "application/json");
    });
    EXPECT_EQ("Deposit PENDING Confirmation 4", outcome([&] { recordDepositWithRetry(*client, record, sleep); }));
    EXPECT_EQ(4, posts);
    // The pause comes after each pending answer, the fourth included, though no post follows that
    // one.
    EXPECT_EQ((std::vector<double>{3, 3, 3, 3}), pauses);

    // Pending twice, then accepted: the payload.
    posts = 0;
    pauses.clear();
    rig.portal.on("POST", p + "deposits", [&](const httplib::Request&, httplib::Response& response) {
        if (++posts <= 2) {
            response.status = 400;
            // Here the error is a plain text and not an object with a message; both forms must be
            // recognised as pending.
            response.set_content(R"({"ok":false,"error":"pending confirmation"})", "application/json");
        } else {
            response.set_content(R"({"ok":true,"data":{"id":7}})", "application/json");
        }
    });
    Json accepted = recordDepositWithRetry(*client, record, sleep);
    EXPECT_EQ(7, *accepted.find("id")->number());
    EXPECT_EQ(3, posts);
    EXPECT_EQ((std::vector<double>{3, 3}), pauses);

    struct Case {
        int status;
        std::string body, message;
    };
    // None of these is tried again. The same pending text with status 500 ends at once, unlike the
    // 400 above. An error counts even beside "ok" true and status 200. An empty 409 is reported by
    // its status text, "Conflict".
    const Case once[] = {
        {400, R"({"ok":false,"error":{"message":"Amount too small"}})", "Amount too small"},
        {500, R"({"ok":false,"error":{"message":"pending confirmation"}})", "pending confirmation"},
        {200, R"({"ok":true,"error":"Duplicate deposit"})", "Duplicate deposit"},
        {200, R"({"ok":true,"error":{"message":""}})", "Deposit was sent but could not be recorded."},
        {200, R"({"ok":false})", "Deposit was sent but could not be recorded."},
        {409, "", "Conflict"},
    };
    for (const auto& c : once) {
        posts = 0;
        pauses.clear();
        rig.portal.on("POST", p + "deposits", [&](const httplib::Request&, httplib::Response& response) {
            ++posts;
            response.status = c.status;
            response.set_content(c.body, "application/json");
        });
        EXPECT_EQ(c.message, outcome([&] { recordDepositWithRetry(*client, record, sleep); })) << c.body;
        // One post and no pause: repeating a final refusal would only delay the message.
        EXPECT_EQ(1, posts) << c.body;
        EXPECT_TRUE(pauses.empty()) << c.body;
    }
}

TEST_F(NewPositionPortal, HostileAnswersGiveTheFallbacks)
{
    // What each loader makes of each answer: "ok" for a value, "transport" for the client's own
    // failure passed on, else the Failure's sentence.
    struct Expected {
        std::string intake, quote, record;
        bool balances, brisel; // something came back
    };
    // A 200 that cannot be read still gives a value here: the loaders and the record return
    // normally, and only the balances come out empty. A body that is too large is a transport
    // failure for the first three calls, while the optional loads give nothing. With the wrong
    // types, the record turns its message 42 into text. The optional loads also give nothing for
    // each error status.
    const std::map<std::string, Expected> expected = {
        {"bad JSON", {"ok", "ok", "ok", false, true}},
        {"wrong types", {"ok", "ok", "42", false, false}},
        {"top-level array", {"ok", "ok", "ok", false, true}},
        {"empty body", {"ok", "ok", "ok", false, true}},
        {"huge body", {"transport", "transport", "transport", false, false}},
        {"400 with a message", {"Bad request from the stand-in", "Bad request from the stand-in",
                                "Bad request from the stand-in", false, false}},
        // The client puts the status text into "error" as a text: the loaders take their fallback, the
        // record takes the text.
        {"404 without a message", {"Failed to load intake config.", "Quote failed.", "Not Found", false, false}},
        {"500 with a message", {"Failed to load intake config.", "Quote failed.", "Internal failure", false, false}},
        {"503 without a message",
         {"Failed to load intake config.", "Quote failed.", "Service Unavailable", false, false}},
        {"HTML error page", {"Failed to load intake config.", "Quote failed.", "Bad Gateway", false, false}},
        {"slow", {"ok", "ok", "ok", false, true}},
    };
    // Unlike the fixture's outcome(), this also names a TransportError, so the table can tell the
    // client's failure from the portal's refusal.
    auto run = [&](const std::function<void()>& call) -> std::string {
        try {
            call();
            return "ok";
        } catch (const Failure& failure) {
            return failure.message();
        } catch (const TransportError&) {
            return "transport";
        }
    };
    for (const test::HostileAnswer& answer : test::hostileAnswers()) {
        SCOPED_TRACE(answer.name);
        // An answer added to the shared list without a row here stops the test with its name in
        // the trace, before at() would throw.
        ASSERT_TRUE(expected.count(answer.name));
        const Expected& want = expected.at(answer.name);
        // The six routes get the same answer, so the row shows how differently the calls treat it.
        test::answerWith(rig.portal, "GET", p + "wallet/intake-config", answer);
        test::answerWith(rig.portal, "POST", p + "deposit-route-quote", answer);
        test::answerWith(rig.portal, "POST", p + "deposits", answer);
        test::answerWith(rig.portal, "GET", p + "wallet/multi-chain-balances", answer);
        test::answerWith(rig.portal, "GET", p + "wallet/brisel-ulvar-balance", answer);
        test::answerWith(rig.portal, "GET", p + "strategy-top-apr", answer);
        std::vector<double> pauses;
        EXPECT_EQ(want.intake, run([&] { loadIntakeConfig(*client); }));
        EXPECT_EQ(want.quote, run([&] { quoteDeposit(*client, "bsc", "0x1", 1, "m"); }));
        EXPECT_EQ(want.record, run([&] { recordDepositWithRetry(*client, Json::emptyObject(), [&](double s) {
                                       pauses.push_back(s);
                                   }); }));
        // No answer in the list may start the pending retry.
        EXPECT_TRUE(pauses.empty());
        // These three calls stand outside run() because they must not throw: a failure is an empty
        // result for them. The table has one flag for the last two, since both give an optional
        // and behave alike.
        EXPECT_EQ(want.balances, !loadMultiChainBalances(*client).empty());
        EXPECT_EQ(want.brisel, loadBriselUlvarBalance(*client).has_value());
        EXPECT_EQ(want.brisel, fetchTopPoolApr(*client).has_value());
    }
}

TEST_F(NewPositionPortal, TheStandinAnswersFromItsSeedAndKeepsWhatItReceived)
{
    JsonObject config = loadIntakeConfig(*client);
    std::vector<std::string> chains;
    for (const auto& chain : *config.find("chains")->array()) chains.push_back(*chain.find("chain")->string());
    EXPECT_EQ((std::vector<std::string>{"eth", "bsc", "linea"}), chains);
    EXPECT_EQ(50, *config.find("minimum_deposit_usd")->number());
    EXPECT_EQ("WBTC", *config.find("collateral_assets")->at(0)->find("symbol")->string());
    EXPECT_EQ("ulvar", *config.find("brisel_ulvar_tolk")->find("chain")->string());

    // BNB Chain's seeded USDT has 18 decimals.
    JsonObject quote = quoteDeposit(*client, "bsc", "0x0000000000000000000000000000000000000001", 120.5, "brisel_seeker");
    // 120.5 times 10^18. It travels as text because a number of this size is beyond the integers a
    // double holds exactly.
    EXPECT_EQ("120500000000000000000", *quote.find("amount_raw")->string());
    EXPECT_TRUE(quote.find("deposit_id")->isString());
    EXPECT_EQ("0x0000000000000000000000000000000000a00038",
              TextCase::lower(*quote.find("route_meta")->find("intake_router")->string()));
    EXPECT_EQ("Unsupported source chain", outcome([&] { fetchSwapQuote(*client, "solana", "0x1", 100, "m"); }));
    // 10 USD is under the minimum of 50 that the configuration above reports.
    EXPECT_EQ("The minimum deposit is 50 USD", outcome([&] { fetchSwapQuote(*client, "eth", "0x1", 10, "m"); }));
    EXPECT_DOUBLE_EQ(1.6, *fetchBridgeEstimate(*client, "eth", 100).find("fee_usd")->number());
    JsonObject collateral = fetchCollateralQuote(*client, std::nullopt, 9725, "eth", "WBTC");
    // 9725 USD giving 0.1 puts the seeded price at 97,250 USD. The quote returns the whole answer,
    // so payload() has to take the data out first.
    EXPECT_DOUBLE_EQ(0.1, *payload(Json(collateral)).find("amount")->number());
    EXPECT_EQ(400, *fetchCollateralQuote(*client, std::nullopt, std::nullopt, "eth").find("status")->number());

    // A second server over the same state: what the portal side has kept can be read through this
    // one.
    test::StandinServer control(rig.state, "control");
    httplib::Client http(control.url());
    auto answer = http.Get("/_standin/deposit-requests");
    ASSERT_TRUE(answer);
    Json kept = payload(Json::parse(answer->body));
    ASSERT_TRUE(kept.isArray());
    std::vector<std::string> routes;
    for (const auto& request : *kept.array()) routes.push_back(*request.find("route")->string());
    // Refused requests are kept as well, in order of arrival: both swap quotes and the last
    // collateral quote failed. The calls above and this list must change together, and so must the
    // positions 1 and 6 used below.
    EXPECT_EQ((std::vector<std::string>{"wallet/intake-config", "deposit-route-quote", "deposit-swap-quote",
                                        "deposit-swap-quote", "brisel/bridge-estimate", "wallet/collateral/quote",
                                        "wallet/collateral/quote"}),
              routes);
    EXPECT_EQ(120.5, *kept.at(1)->find("body")->find("amount")->number());
    EXPECT_EQ("undefined", *kept.at(6)->find("query")->find("amount_usd")->string());
    EXPECT_EQ(TextCase::lower(key0.address), *kept.at(1)->find("wallet")->string());
}

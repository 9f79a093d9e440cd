// The portal client over the stand-in's portal routes: the envelope and portalResponse rules with
// hostile answers, the single sign-in and retry on a 401, the whitelist refusal, every endpoint's
// request shape, the page and number helpers, and concurrent requests of two wallets.
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "ClientHostileAnswers.hpp"
#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

const std::string me = "/api/v2/portal/me";

// The status is 0 when the call returned, the error's own status for a VantriError, and -2 for a
// transport failure. -1 is only the default and is never set by outcomeOf.
struct Outcome {
    bool ok = false;
    int status = -1;
    std::optional<std::string> code;
    std::string message;
    JsonObject object;
};

// The call must return a JsonObject, so callers testing a call without one wrap it and return an
// empty object. Exceptions of other types are not caught and fail the test.
template <typename F>
Outcome outcomeOf(F&& call)
{
    try {
        return {true, 0, std::nullopt, {}, call()};
    } catch (const VantriError& error) {
        return {false, error.status(), error.code(), error.message(), {}};
    } catch (const TransportError& error) {
        return {false, -2, std::nullopt, error.what(), {}};
    }
}

class VantriClientTest : public ::testing::Test {
protected:
    // Declared before the client, which is made from it; members are built in this order and
    // destroyed in reverse.
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);

    std::string signIn(const test::DevAccount& account)
    {
        // Signs in directly with the account's signer and not through the client's provider, so
        // rig.providerCalls does not count it.
        client->signAndConnect(account.address, "bsc", account.signer().sign);
        // The token is returned so that a test can later tell whether it was replaced.
        return *rig.sessions->token(account.address);
    }
    // The profile as a request of key0, whom the tests sign in.
    Outcome getMe()
    {
        return outcomeOf([&] { return client->forWallet(key0.address)->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/me"); });
    }
};

TEST_F(VantriClientTest, EnvelopeRulesOverFixedAndHostileAnswers)
{
    signIn(key0);
    std::vector<std::optional<std::string>> refused;
    // Must stay unused through all the rows, the plain 403 included: only a refusal by the
    // whitelist calls it.
    client->setOnAccessDenied([&](const std::optional<std::string>& wallet) { refused.push_back(wallet); });
    // failStatus and message are compared only in rows that expect a failure.
    struct Case {
        std::string name;
        int status;
        std::string body;
        bool ok;
        int failStatus;
        std::string message;
    };
    // A 2xx answer fails only when ok is exactly false, so a page that is not JSON or a text in ok
    // still passes, and a failure may carry status 200. The message comes from error, then from
    // the top-level message, then from the fixed phrase with the status; an empty text is passed
    // over.
    const std::vector<Case> cases = {
        {"2xx not JSON", 200, "<html>hello</html>", true, 0, ""},
        {"ok is a text", 200, R"({"ok":"x","data":1})", true, 0, ""},
        {"ok false, empty error message, top-level message", 200,
         R"({"ok":false,"error":{"message":""},"message":"Top level"})", false, 200, "Top level"},
        {"only ok false", 200, R"({"ok":false})", false, 200, "Vantri API error: 200"},
        {"500: error text wins over message", 500, R"({"error":"Internal failure","message":"Something broke"})", false, 500,
         "Internal failure"},
        {"403 without the whitelist text", 403, R"({"ok":false,"error":{"message":"Forbidden here"}})", false, 403,
         "Forbidden here"},
        {"202 ok true", 202, R"({"ok":true})", true, 0, ""},
    };
    for (const Case& c : cases) {
        // Replaces the answer the previous row left on the route.
        rig.portal.reply("GET", me, c.status, c.body);
        Outcome out = getMe();
        EXPECT_EQ(out.ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(out.status, c.failStatus) << c.name;
            EXPECT_EQ(out.message, c.message) << c.name;
            EXPECT_FALSE(out.code) << c.name;
        }
    }
    EXPECT_TRUE(refused.empty());

    // Runs the shared set of hostile answers on the same route; the first function gives the
    // message this client falls back to for a status.
    test::expectClientHostileAnswers(
        rig.portal, "GET", me, [](int status) { return "Vantri API error: " + std::to_string(status); },
        [&] { client->profile(); });
    // A typed endpoint gives "data" as it came, null when there is none.
    rig.portal.reply("GET", me, 200, R"({"ok":true})");
    EXPECT_TRUE(client->profile().isNull());
    rig.portal.reply("GET", me, 200, R"({"ok":true,"data":{}})");
    EXPECT_EQ(client->profile(), Json::emptyObject());
    // Only the sign-in at the top: no answer in this test made the client sign in again.
    EXPECT_EQ(rig.signIns(), 1);
}

TEST_F(VantriClientTest, TheWhitelistRefusalCallsTheHookWithTheLowerCasedWallet)
{
    std::vector<std::optional<std::string>> refused;
    // The id is kept because a hook can only be removed with the id it was set under.
    auto id = client->setOnAccessDenied([&](const std::optional<std::string>& wallet) { refused.push_back(wallet); });

    // No wallet selected: the hook hears none.
    rig.portal.reply("GET", "/api/v2/portal/deposits", 403, R"({"ok":false,"error":{"message":"Wallet is not on the whitelist"}})");
    // This client is bound to no wallet, so the hook below is called with nullopt.
    Outcome out = outcomeOf([&] { return client->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/deposits"); });
    EXPECT_EQ(out.status, 403);
    EXPECT_EQ(out.code, std::optional<std::string>("wallet_not_approved"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0]);

    // A wallet off the allow-list, signed in: the stand-in's own refusal of a portal route.
    const auto key2 = test::devAccount(2);
    rig.restore("GET", "/api/v2/portal/deposits");
    // Signing in succeeds for this wallet; only the portal route refuses it.
    signIn(key2);
    const auto signedIn = client->forWallet(key2.address);
    out = outcomeOf([&] { return signedIn->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/deposits"); });
    EXPECT_EQ(out.status, 403);
    EXPECT_EQ(out.message, "Wallet is not on the whitelist");
    ASSERT_EQ(refused.size(), 2u);
    // The client was made with the address as the account writes it, yet the hook gets it in lower
    // case, so a listener must compare in lower case.
    EXPECT_EQ(refused[1], std::optional<std::string>(TextCase::lower(key2.address)));
    // portalResponse refuses the same way.
    out = outcomeOf([&] { return signedIn->portalResponse(HTTPClient::Method::get, "deposits"); });
    // portalResponse returns other failures as data, but this refusal is thrown and calls the hook
    // as well.
    EXPECT_EQ(out.code, std::optional<std::string>("wallet_not_approved"));
    EXPECT_EQ(refused.size(), 3u);

    // A removed hook is quiet; removing with a stale id leaves the newer hook.
    int newer = 0;
    // Setting a hook replaces the earlier one, which makes the first id stale.
    auto second = client->setOnAccessDenied([&](const std::optional<std::string>&) { ++newer; });
    client->removeOnAccessDenied(id);
    // The outcome is ignored; the request is made only to trigger the refusal.
    outcomeOf([&] { return signedIn->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/deposits"); });
    EXPECT_EQ(newer, 1);
    client->removeOnAccessDenied(second);
    outcomeOf([&] { return signedIn->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/deposits"); });
    EXPECT_EQ(newer, 1);
    // Still 3: the first hook heard nothing after it was replaced.
    EXPECT_EQ(refused.size(), 3u);
}

TEST_F(VantriClientTest, A401SignsInOnceAndRetriesOnce)
{
    // Kept to show below that the sign-in replaced it, and used again later as a token the portal
    // no longer accepts.
    const std::string first = signIn(key0);
    const auto mine = client->forWallet(key0.address);
    ASSERT_TRUE(mine->isAuthenticated());

    // The session ended at the portal: one sign-in of the same wallet, one retry.
    rig.state.expireSessions(std::nullopt);
    Json profile = mine->profile();
    // The retried answer belongs to the same wallet, so the new session was not opened for another
    // one.
    EXPECT_EQ(*profile.find("wallet_address"), Json(TextCase::lower(key0.address)));
    EXPECT_EQ(rig.signIns(), 2);
    // The first sign-in was made directly by the test, so the provider was asked only for the
    // second.
    EXPECT_EQ(rig.providerCalls, 1);
    EXPECT_NE(*rig.sessions->token(key0.address), first);

    // Two 401s in a row: one sign-in, one retry, then the 401 with the token gone.
    rig.portal.reply("GET", me, 401, R"({"ok":false,"error":{"message":"Invalid or expired session"}})");
    // The fixed 401 also answers the retry. The client must then give up, since signing in again
    // on each 401 would never end.
    Outcome out = getMe();
    EXPECT_EQ(out.status, 401);
    EXPECT_EQ(out.message, "Invalid or expired session");
    EXPECT_EQ(rig.signIns(), 3);
    EXPECT_EQ(rig.count("GET", me), 4); // two for the expired session, two for this call
    // The refused token is gone from the one place it was kept.
    EXPECT_FALSE(mine->isAuthenticated());
    EXPECT_FALSE(rig.sessions->token(key0.address));

    // Without a provider the 401 fails at once; a provider that gives nothing is asked once.
    auto bare = rig.makeClient(false);
    rig.sessions->setToken(first, key0.address); // a token the portal no longer knows
    // This client has no provider but shares the rig's session store, so it sends the old token
    // and has no way to replace it.
    out = outcomeOf([&] { return bare->forWallet(key0.address)->envelopeJSON(HTTPClient::Method::get, "api/v2/portal/me"); });
    EXPECT_EQ(out.status, 401);
    // Unchanged from above: no sign-in was tried.
    EXPECT_EQ(rig.signIns(), 3);
    int asked = 0;
    // The provider returns an empty optional, as when no signer is at hand. The client must ask it
    // once and then report the 401.
    VantriClient nothing(rig.portal.url(), std::make_shared<URLSession>(), nullptr, [&](const std::optional<std::string>&) {
        ++asked;
        return std::optional<VantriClient::Signer>();
    });
    // With an empty body there is no message to take, so the fixed phrase with the status is
    // expected.
    rig.portal.reply("GET", me, 401, "");
    out = outcomeOf([&] { return nothing.envelopeJSON(HTTPClient::Method::get, "api/v2/portal/me"); });
    EXPECT_EQ(out.status, 401);
    EXPECT_EQ(out.message, "Vantri API error: 401");
    EXPECT_EQ(asked, 1);
}

// The token is kept once, in the session store: a wallet named in another letter case is the same
// wallet, for its requests and for forgetting its session.
TEST_F(VantriClientTest, ATokenStoredUnderOneLetterCaseServesTheOther)
{
    const std::string lower = TextCase::lower(key0.address);
    // Without a capital letter in the address both spellings would be equal and the test would
    // prove nothing.
    ASSERT_NE(lower, key0.address);
    signIn(key0);
    const auto mine = client->forWallet(lower);
    EXPECT_TRUE(mine->isAuthenticated());
    EXPECT_EQ(*mine->profile().find("wallet_address"), Json(lower));
    // The lower-case client found the existing token; a second sign-in would mean that the store
    // treats the spellings as two wallets.
    EXPECT_EQ(rig.signIns(), 1);
    // Cleared through one spelling and checked through the other.
    mine->clearSession();
    EXPECT_FALSE(client->forWallet(key0.address)->isAuthenticated());
    EXPECT_EQ(rig.sessions->token(key0.address), std::nullopt);
}

TEST_F(VantriClientTest, ConcurrentRequestsOfOneWalletShareOneSignIn)
{
    signIn(key0);
    const auto mine = client->forWallet(key0.address);
    rig.state.expireSessions(std::nullopt);
    // Declared after mine, so if the test ends early these futures are destroyed first, and each
    // waits there for its thread, which uses mine by reference.
    std::vector<std::future<Json>> calls;
    for (int i = 0; i < 6; ++i) calls.push_back(std::async(std::launch::async, [&] { return mine->profile(); }));
    // get rethrows whatever a thread threw, so a failed request fails the test here.
    for (auto& call : calls) EXPECT_EQ(*call.get().find("wallet_address"), Json(TextCase::lower(key0.address)));
    // Whoever got the 401 first signed in; every other request used that token.
    EXPECT_EQ(rig.signIns(), 2);
}

TEST_F(VantriClientTest, RequestsOfTwoWalletsNeverCrossTheirTokens)
{
    // Requests of two wallets at once: each carries its own wallet's token, and a refused one is
    // retried only after a sign-in of that wallet.
    signIn(key0);
    // Both wallets are signed in before the expiry below, which ends every session, so each thread
    // starts with a refused token.
    signIn(key1);
    rig.state.expireSessions(std::nullopt);
    // Runs in both threads at once. Each turn takes a new wallet client from the shared one, so
    // the token is looked up again under contention. A profile of the other wallet ends the run
    // with false.
    auto run = [&](const test::DevAccount& account) {
        for (int i = 0; i < 5; ++i) {
            const auto mine = client->forWallet(account.address);
            Json profile = mine->profile();
            if (*profile.find("wallet_address") != Json(TextCase::lower(account.address))) return false;
        }
        return true;
    };
    auto a = std::async(std::launch::async, run, key0);
    auto b = std::async(std::launch::async, run, key1);
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_EQ(rig.signIns(), 4); // two at the start, one per wallet after the expiry
}

TEST_F(VantriClientTest, PortalResponseReturnsFailuresAsData)
{
    // ok and error are Json values and not plain types, because an error may be a text or a
    // number.
    struct Case {
        std::string name;
        int status;
        std::string body;
        Json ok;
        Json error; // null: no "error" member expected
    };
    // A failure whose error is absent or null gets the message, or else the phrase for its status;
    // 599 has no phrase of its own and takes the one for its class. An error that is not null
    // stays as it is, even a number. On a 2xx answer ok is filled in as true only when the body
    // has none, so an explicit false survives.
    const std::vector<Case> cases = {
        {"404 empty body", 404, "", false, "Not Found"},
        {"500 error null with a message", 500, R"({"error":null,"message":"Down for maintenance"})", false,
         "Down for maintenance"},
        {"500 error null without a message", 500, R"({"error":null})", false, "Internal Server Error"},
        {"422 keeps a non-null error of any type", 422, R"({"error":42})", false, 42},
        {"unknown 5xx gets its class phrase", 599, "", false, "Server Error"},
        {"2xx ok false is returned", 200, R"({"ok":false,"data":1})", false, Json()},
        {"2xx without ok", 201, R"({"data":1})", true, Json()},
    };
    for (const Case& c : cases) {
        rig.portal.reply("GET", "/api/v2/portal/portfolio/summary", c.status, c.body);
        JsonObject out = client->portalResponse(HTTPClient::Method::get, "portfolio/summary");
        EXPECT_EQ(*out.find("ok"), c.ok) << c.name;
        // None of the bodies has a status member; the client adds it.
        EXPECT_EQ(*out.find("status"), Json(c.status)) << c.name;
        // With no error expected, an absent member and a null one are both accepted.
        if (c.error.isNull()) EXPECT_FALSE(out.find("error") && !out.find("error")->isNull()) << c.name;
        else EXPECT_EQ(*out.find("error"), c.error) << c.name;
    }
    // A 401 without a way to sign in comes back as data too.
    auto bare = rig.makeClient(false);
    rig.restore("GET", "/api/v2/portal/portfolio/summary");
    // Nothing is signed in here and this client has no provider, so the 401 is final and is
    // returned, not thrown.
    JsonObject out = bare->portalResponse(HTTPClient::Method::get, "portfolio/summary");
    EXPECT_EQ(*out.find("status"), Json(401));
    EXPECT_EQ(*out.find("error")->find("message"), Json("Missing session token")); // the portal's own member, kept
}

TEST_F(VantriClientTest, EveryEndpointSendsItsRequestShape)
{
    signIn(key0);
    const auto mine = client->forWallet(key0.address);
    // The common start of the paths below, none of which may appear twice in a request.
    const std::string p = "/api/v2/portal/";
    // Each row gives a name, the call, then the expected method, path with query, body and a flag.
    // Query parameters stand in alphabetical order, and options not given are left out, not sent
    // as null. An id is escaped into one path segment, so "a b/c" becomes a%20b%2Fc. A breakdown
    // amount that is absent, zero, negative or infinite sends no amount_usdt, while 100.0 is
    // written as 100. The flag is true for summaries, positions and position details, but false
    // when positionsPage is called with false.
    rig.expectRequests({
        {"profile", [&] { mine->profile(); }, "GET", p + "me", "", false},
        {"accessStatus", [&] { mine->accessStatus(); }, "GET", p + "access-status", "", false},
        {"updateSettings",
         [&] {
             // The client wraps this object in a "settings" member, so the caller passes only the
             // settings themselves.
             JsonObject settings;
             settings.set("live_fee_counter_enabled", false);
             mine->updateSettings(settings);
         },
         "PATCH", p + "me", R"({"settings":{"live_fee_counter_enabled":false}})", false},
        {"checkAgentName", [&] { mine->checkAgentName("Ada Lovelace"); }, "GET", p + "me/agent-name/check?name=Ada%20Lovelace",
         "", false},
        {"updateAgentName", [&] { mine->updateAgentName("Ada"); }, "PATCH", p + "me", R"({"agent_name":"Ada"})", false},
        {"portfolioSummary", [&] { mine->portfolioSummary(); }, "GET", p + "portfolio/summary", "", true},
        {"portfolioSummary with source", [&] { mine->portfolioSummary("chain"); }, "GET",
         p + "portfolio/summary?live_fee_source=chain", "", true},
        {"portfolioTransactions", [&] { mine->portfolioTransactions("deposit", 3); }, "GET",
         p + "portfolio/transactions?page=3&type=deposit", "", false},
        {"vaultConfig", [&] { mine->vaultConfig(); }, "GET", p + "wallet/vault-config", "", false},
        {"intakeConfig", [&] { mine->intakeConfig(); }, "GET", p + "wallet/intake-config", "", false},
        {"multiChainBalances", [&] { mine->multiChainBalances(); }, "GET", p + "wallet/multi-chain-balances", "", false},
        {"depositRouteQuote", [&] { mine->depositRouteQuote(250, "bsc", std::nullopt, "stable_yield"); }, "POST",
         p + "deposit-route-quote", R"({"amount":250,"source_chain":"bsc","strategy_name":"stable_yield"})", false},
        {"depositRouteQuote fraction", [&] { mine->depositRouteQuote(0.1, "ethereum", "USDC", std::nullopt); }, "POST",
         p + "deposit-route-quote", R"({"amount":0.1,"source_chain":"ethereum","input_token":"USDC"})", false},
        {"strategyTopApr", [&] { mine->strategyTopApr("stable_yield"); }, "GET", p + "strategy-top-apr?strategy=stable_yield",
         "", false},
        {"deposits", [&] { mine->deposits(); }, "GET", p + "deposits", "", false},
        {"createDeposit without options",
         [&] { mine->createDeposit(100, "bsc", "0x" + std::string(64, 'a'), std::nullopt, std::nullopt); }, "POST",
         p + "deposits", R"({"amount_usdt":100,"source_chain":"bsc","tx_hash":"0x)" + std::string(64, 'a') + R"("})", false},
        {"createDeposit with approval only",
         [&] { mine->createDeposit(12.5, "bsc", "0x" + std::string(64, 'b'), std::nullopt, "0x" + std::string(64, 'c')); },
         "POST", p + "deposits",
         R"({"amount_usdt":12.5,"source_chain":"bsc","tx_hash":"0x)" + std::string(64, 'b') + R"(","approval_tx_hash":"0x)" +
             std::string(64, 'c') + R"("})",
         false},
        {"positions", [&] { mine->positions(std::nullopt, 1, std::nullopt); }, "GET", p + "positions?page=1", "", true},
        {"positions all options", [&] { mine->positions("active", 2, 50); }, "GET",
         p + "positions?page=2&per_page=50&status=active", "", true},
        {"positionsPage cached", [&] { mine->positionsPage(std::nullopt, 1, std::nullopt, false); }, "GET",
         p + "positions?page=1", "", false},
        {"positionDetail escaped", [&] { mine->positionDetail("a b/c", false, std::nullopt); }, "GET",
         p + "positions/a%20b%2Fc", "", true},
        {"positionDetail with activity", [&] { mine->positionDetail("101", true, "chain"); }, "GET",
         p + "positions/101?include=activity&live_fee_source=chain", "", true},
        {"positionSnapshots", [&] { mine->positionSnapshots("42", "24h"); }, "GET", p + "positions/42/snapshots?period=24h",
         "", false},
        {"exitPosition", [&] { mine->exitPosition("103"); }, "POST", p + "positions/103/exit", "", false},
        {"positionStatus", [&] { mine->positionStatus(101); }, "GET", p + "positions/101/status", "", false},
        {"positionJourney", [&] { mine->positionJourney(101); }, "GET", p + "positions/101/journey", "", false},
        {"withdrawalAvailability", [&] { mine->withdrawalAvailability(); }, "GET", p + "withdrawals/availability", "", false},
        {"createFastWithdrawal", [&] { mine->createFastWithdrawal(5000, "bsc", "USDT"); }, "POST", p + "withdrawals/fast",
         R"({"destination_chain":"bsc","destination_token":"USDT","target_amount_usdt":5000})", false},
        {"createBestOutcomeWithdrawal", [&] { mine->createBestOutcomeWithdrawal(99.5, "bsc", "USDT"); }, "POST",
         p + "withdrawals/best-outcome",
         R"({"destination_chain":"bsc","destination_token":"USDT","target_amount_usdt":99.5})", false},
        {"activeBestOutcomeIntent", [&] { mine->activeBestOutcomeIntent(); }, "GET", p + "withdrawals/best-outcome/active",
         "", false},
        {"bestOutcomeIntent", [&] { mine->bestOutcomeIntent("bo/1"); }, "GET", p + "withdrawals/best-outcome/bo%2F1", "",
         false},
        {"cancelBestOutcomeIntent", [&] { mine->cancelBestOutcomeIntent("bo 2"); }, "POST",
         p + "withdrawals/best-outcome/bo%202/cancel", "", false},
        {"withdrawalBreakdown none", [&] { mine->withdrawalBreakdown(7, std::nullopt); }, "GET",
         p + "withdrawals/breakdown?position_id=7", "", false},
        {"withdrawalBreakdown zero", [&] { mine->withdrawalBreakdown(7, 0.0); }, "GET",
         p + "withdrawals/breakdown?position_id=7", "", false},
        {"withdrawalBreakdown negative", [&] { mine->withdrawalBreakdown(7, -5.0); }, "GET",
         p + "withdrawals/breakdown?position_id=7", "", false},
        {"withdrawalBreakdown infinite", [&] { mine->withdrawalBreakdown(7, INFINITY); }, "GET",
         p + "withdrawals/breakdown?position_id=7", "", false},
        {"withdrawalBreakdown whole", [&] { mine->withdrawalBreakdown(7, 100.0); }, "GET",
         p + "withdrawals/breakdown?amount_usdt=100&position_id=7", "", false},
        {"withdrawalBreakdown fraction", [&] { mine->withdrawalBreakdown(7, 12.5); }, "GET",
         p + "withdrawals/breakdown?amount_usdt=12.5&position_id=7", "", false},
        {"pendingWithdrawals", [&] { mine->pendingWithdrawals(std::nullopt); }, "GET", p + "withdrawals/pending", "", false},
        {"pendingWithdrawals of one", [&] { mine->pendingWithdrawals(101); }, "GET",
         p + "withdrawals/pending?position_id=101", "", false},
    });
}

TEST_F(VantriClientTest, ExitAndWithdrawalRequestsChangeThePortal)
{
    signIn(key0);
    const auto mine = client->forWallet(key0.address);
    EXPECT_EQ(mine->positionStatus(101), Json::parse(R"({"position_id":101,"status":"active"})"));
    mine->exitPosition("101");
    EXPECT_EQ(*mine->positionStatus(101).find("status"), Json("exiting"));
    // The position is already exiting, so a second request must surface as a conflict, 409, and
    // not pass silently.
    Outcome again = outcomeOf([&] {
        mine->exitPosition("101");
        return JsonObject();
    });
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(*mine->pendingWithdrawals(101).find("has_pending"), Json(true));

    // Read before the intent is made, because the checks below are relative to it and need no
    // fixed balance.
    const double before = *mine->withdrawalAvailability().find("available_usdt")->number();
    Json intent = mine->createBestOutcomeWithdrawal(500, "bsc", "USDT");
    // An open intent reserves its amount at once: 500 less is available until it is settled or
    // cancelled.
    EXPECT_EQ(*mine->withdrawalAvailability().find("available_usdt")->number(), before - 500);
    // The active route wraps the intent in a member, while creating one returns it bare.
    EXPECT_EQ(*mine->activeBestOutcomeIntent().find("intent"), intent);
    const std::string id = *intent.find("id")->string();
    EXPECT_EQ(*mine->cancelBestOutcomeIntent(id).find("status"), Json("cancelled"));
    EXPECT_TRUE(VantriClient::bestOutcomeTerminalStatuses().count("cancelled"));
    // Nothing under way: the active intent is the one that ended last, this cancelled one.
    const Json last = *mine->activeBestOutcomeIntent().find("intent");
    EXPECT_EQ(*last.find("id"), Json(id));
    EXPECT_EQ(*last.find("status"), Json("cancelled"));
    // Cancelling releases the reserved 500.
    EXPECT_EQ(*mine->withdrawalAvailability().find("available_usdt")->number(), before);
    // An intent that has ended cannot be cancelled again.
    EXPECT_EQ(outcomeOf([&] {
                  mine->cancelBestOutcomeIntent(id);
                  return JsonObject();
              }).status,
              409);
}

TEST(VantriClientHelpers, PositionsPageMetaAndNumbers)
{
    test::PortalRig rig;
    auto client = rig.makeClient();
    const std::string path = "/api/v2/portal/positions";
    // page and perPage are what the caller asks for, items is the length of the resulting list,
    // and meta is the exact text expected.
    struct Case {
        std::string body;
        int64_t page;
        std::optional<int64_t> perPage;
        std::size_t items;
        std::string meta;
    };
    // Missing figures are filled in: page from the request, per_page from the request or else the
    // number of items, total from the number of items, and total_pages as 1. In the second row
    // per_page is null, so the requested 20 is used. In the third the top-level meta replaces the
    // nested one entirely: total is 1, not 40, and page stays the text "9". Data without a list,
    // such as null or an object with only "items", gives an empty page.
    const std::vector<Case> cases = {
        {R"({"ok":true,"data":[1,2,3]})", 2, std::nullopt, 3, R"({"page":2,"per_page":3,"total":3,"total_pages":1})"},
        {R"({"ok":true,"data":{"data":[1],"meta":{"page":5,"per_page":null,"total":40,"total_pages":8}}})", 1, 20, 1,
         R"({"page":5,"per_page":20,"total":40,"total_pages":8})"},
        {R"({"ok":true,"meta":{"page":"9"},"data":{"data":[1],"meta":{"page":5,"total":40}}})", 1, std::nullopt, 1,
         R"({"page":"9","per_page":1,"total":1,"total_pages":1})"},
        {R"({"ok":true,"data":null})", 4, std::nullopt, 0, R"({"page":4,"per_page":0,"total":0,"total_pages":1})"},
        {R"({"ok":true,"data":{"items":[1]}})", 1, 10, 0, R"({"page":1,"per_page":10,"total":0,"total_pages":1})"},
    };
    for (const Case& c : cases) {
        rig.portal.reply("GET", path, 200, c.body);
        auto page = client->positionsPage(std::nullopt, c.page, c.perPage, true);
        EXPECT_EQ(page.data.size(), c.items) << c.body;
        // Compared as text, so the order of the members counts and the text "9" is not taken for
        // the number 9.
        EXPECT_EQ(Json(page.meta).dump(), c.meta) << c.body;
    }

    // Numbers are written as JavaScript prints them: no ".0" on whole values, an exponent from
    // 1e21 up, and plain 0 for negative zero.
    const std::vector<std::pair<double, std::string>> numbers = {
        {250.0, "250"}, {12.5, "12.5"}, {0.1, "0.1"}, {-3.0, "-3"}, {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {-0.0, "0"},
    };
    for (const auto& [value, text] : numbers) EXPECT_EQ(VantriClient::number(value), text) << text;

    // The whole set is compared, so adding or removing a status in the client needs the same
    // change here.
    EXPECT_EQ(VantriClient::bestOutcomeTerminalStatuses(),
              (std::set<std::string, std::less<>>{"settled", "partial_settled", "failed", "failed_terminal", "cancelled",
                                                  "expired", "needs_review"}));
    EXPECT_EQ(VantriClient::statusText(404), "Not Found");
    EXPECT_EQ(VantriClient::statusText(503), "Service Unavailable");
    // 418 has no phrase in the client's table, so it gets the one for all 4xx; a status outside
    // the known classes, such as 0, gives an empty text.
    EXPECT_EQ(VantriClient::statusText(418), "Client Error");
    EXPECT_EQ(VantriClient::statusText(0), "");
}

TEST(VantriClientHelpers, SegmentMatchesEncodeURIComponent)
{
    Json fixture = Json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/vantri/client.json"));
    // A reference into fixture, which must stay alive for the whole loop.
    const JsonArray& table = *fixture.find("segments")->array();
    // An emptied or cut fixture would otherwise let the loop pass with nothing compared.
    ASSERT_GT(table.size(), 50u);
    for (const Json& row : table)
        EXPECT_EQ(VantriClient::segment(*row.find("text")->string()), *row.find("encoded")->string())
            << *row.find("text")->string();
    // Bytes that are not UTF-8 are encoded too, never passed into the path as they are.
    EXPECT_EQ(VantriClient::segment(std::string("a/\xff")), "a%2F%FF");
}

TEST(VantriClientHelpers, ErrorMessageSources)
{
    struct Case {
        std::string body;
        std::string message;
    };
    // A text inside error comes first, then error itself when it is a text, then the top-level
    // message. Empty texts and other types are passed over, so the 5 in error yields "outer" and a
    // lone numeric message yields nothing. An empty result leaves the choice of a fallback to the
    // caller.
    const std::vector<Case> cases = {
        {R"({"error":{"message":"inner"},"message":"outer"})", "inner"},
        {R"({"error":{"message":""},"message":"outer"})", "outer"},
        {R"({"error":"text","message":"outer"})", "text"},
        {R"({"error":"","message":""})", ""},
        {R"({"error":5,"message":"outer"})", "outer"},
        {R"({"message":7})", ""},
        {R"({})", ""},
    };
    // The parsed value is a temporary, but it lives to the end of the full expression, so the
    // pointer into it holds for the call.
    for (const Case& c : cases) EXPECT_EQ(VantriClient::errorMessage(*Json::parse(c.body).object()), c.message) << c.body;
}

TEST(VantriClientHelpers, ASlowAnswerEndsWhenItsCallerIsCancelled)
{
    test::PortalRig rig;
    auto client = rig.makeClient();
    // Declared before the future below, so it outlives the thread that depends on it.
    test::Gate never;
    // The route gives no answer until the gate opens, so only the cancellation can end the call.
    rig.hold("GET", "/api/v2/portal/me", never);
    CancelToken token;
    auto call = std::async(std::launch::async, [&] {
        // Set up inside the worker, because the scope has to surround the request on the thread
        // that makes it.
        CancelScope scope(token);
        return outcomeOf([&] {
            client->profile();
            return JsonObject();
        });
    });
    ASSERT_TRUE(never.held(1));
    token.cancel();
    // Bounded, so a cancellation that has no effect is reported as a failure here.
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(call.get().status, -2); // the transport's cancellation
    // Opened only after the call has ended, which shows that no answer was involved, and lets the
    // held request finish before the rig is destroyed.
    never.open();
}

} // namespace

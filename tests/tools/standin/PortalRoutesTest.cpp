// The portal's sign-in and access routes of the stand-in, served by the tests' fake-server kit on
// a manual clock: what the real portal accepts and what it refuses, with its statuses; the routes
// of the portfolio page's snapshot over the seeded book; and the control routes that change the
// stand-in's state.
#include <gtest/gtest.h>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "PortalCalls.hpp"
#include "RouterPositions.hpp"
#include "Signing/Ethereum.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::standin;
using namespace std::chrono_literals;

namespace {

using test::Answer;
using test::devKey;
using test::DevKey;

class PortalRoutes : public test::PortalCalls {
protected:
    // A call of a route under the portal's API.
    Answer portalCall(const std::string& method, const std::string& path, const std::string& token = {},
                      std::optional<Json> body = std::nullopt, httplib::Headers headers = {})
    {
        return call(method, "/api/v2/portal/" + path, token, std::move(body), std::move(headers));
    }
};

} // namespace

TEST_F(PortalRoutes, ASeededKeySignsInAndReadsItsProfileAndAccess)
{
    const DevKey key = devKey(0);
    Answer nonce = nonceFor(key.address);
    ASSERT_EQ(nonce.status, 200);
    EXPECT_EQ(*nonce.body.find("ok"), Json(true));
    const std::string message = *nonce.data().find("message")->string();
    const std::string issued = *nonce.data().find("nonce")->string();
    // The message names the wallet, the host the client used and the nonce.
    EXPECT_NE(message.find(key.address), std::string::npos);
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(portal.port())), std::string::npos);
    EXPECT_NE(message.find("Nonce: " + issued), std::string::npos);

    Answer connected = connect(key.address, Json(issued), Ethereum::signMessage(message, key.secret));
    ASSERT_EQ(connected.status, 200) << connected.message();
    const std::string token = *connected.data().find("session_token")->string();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(*connected.data().find("user")->find("agent_name"), Json("Kestrel"));
    EXPECT_EQ(*connected.data().find("has_positions"), Json(true)); // the seeded portfolio

    Answer me = portalCall("GET", "me", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(*me.data().find("wallet_address"), Json(TextCase::lower(key.address)));
    Answer access = portalCall("GET", "access-status", token);
    EXPECT_EQ(*access.data().find("allowed"), Json(true));
    // A route no issue serves yet: past the checks, not found.
    EXPECT_EQ(portalCall("GET", "no-such-page", token).status, 404);

    // A wallet given in lower case signs in as well.
    Answer lower = nonceFor(TextCase::lower(key.address));
    EXPECT_EQ(connect(TextCase::lower(key.address), *lower.data().find("nonce"),
                      Ethereum::signMessage(*lower.data().find("message")->string(), key.secret))
                  .status,
              200);
}

TEST_F(PortalRoutes, SignInsTheRealPortalRefuses)
{
    const DevKey key = devKey(0);
    const DevKey other = devKey(1);
    struct Case {
        const char* name;
        std::function<Answer()> attempt;
        int status;
        const char* message;
    };
    auto signed_ = [&](const Answer& nonce, const Bytes& secret) {
        return Ethereum::signMessage(*nonce.data().find("message")->string(), secret);
    };
    const std::vector<Case> cases{
        {"wrong signer", [&] {
             Answer nonce = nonceFor(key.address);
             return connect(key.address, *nonce.data().find("nonce"), signed_(nonce, other.secret));
         }, 401, "Signature does not match wallet"},
        {"reused nonce", [&] {
             Answer nonce = nonceFor(key.address);
             connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret));
             return connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret));
         }, 401, "Invalid or expired nonce"},
        {"nonce used up by a failed try", [&] {
             Answer nonce = nonceFor(key.address);
             connect(key.address, *nonce.data().find("nonce"), signed_(nonce, other.secret));
             return connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret));
         }, 401, "Invalid or expired nonce"},
        {"expired nonce", [&] {
             Answer nonce = nonceFor(key.address);
             clock.advance(State::nonceLifetime);
             return connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret));
         }, 401, "Invalid or expired nonce"},
        {"another wallet's nonce", [&] {
             Answer nonce = nonceFor(other.address);
             return connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret));
         }, 401, "Nonce was issued for another wallet"},
        {"unknown nonce", [&] { return connect(key.address, Json("feedface"), "0x" + std::string(130, '1')); }, 401,
         "Invalid or expired nonce"},
        {"signature that does not read", [&] {
             Answer nonce = nonceFor(key.address);
             return connect(key.address, *nonce.data().find("nonce"), "0x1234");
         }, 401, "Invalid signature"},
        {"no signature", [&] {
             Answer nonce = nonceFor(key.address);
             return connect(key.address, *nonce.data().find("nonce"), "");
         }, 400, "wallet_address, nonce and signature are required"},
        {"nonce for no wallet", [&] { return portalCall("POST", "auth/nonce", {}, Json::emptyObject()); }, 400,
         "wallet_address is required"},
        {"nonce for a bad address", [&] { return nonceFor("0x1234"); }, 400, "Invalid wallet address"},
    };
    for (const Case& c : cases) {
        Answer answer = c.attempt();
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.message(), c.message) << c.name;
        EXPECT_EQ(*answer.body.find("ok"), Json(false)) << c.name;
    }
    // A nonce is good until its lifetime is over.
    Answer nonce = nonceFor(key.address);
    clock.advance(State::nonceLifetime - 1s);
    EXPECT_EQ(connect(key.address, *nonce.data().find("nonce"), signed_(nonce, key.secret)).status, 200);
}

TEST_F(PortalRoutes, EverySignedInRouteChecksTheSession)
{
    const std::string token = signIn(0);
    const std::string otherToken = signIn(1);
    const std::string owner = devKey(0).address;
    struct Case {
        const char* name;
        std::function<Answer()> call;
        int status;
        const char* message;
    };
    const std::vector<Case> cases{
        {"no token", [&] { return portalCall("GET", "me"); }, 401, "Missing session token"},
        {"unknown token", [&] { return portalCall("GET", "me", std::string(64, 'a')); }, 401, "Invalid or expired session"},
        {"another wallet's token (header)",
         [&] { return portalCall("GET", "access-status", otherToken, std::nullopt, {{"X-Wallet-Address", owner}}); }, 401,
         "Session does not belong to this wallet"},
        {"another wallet's token (query)", [&] { return portalCall("GET", "deposits?wallet=" + owner, otherToken); }, 401,
         "Session does not belong to this wallet"},
        {"another wallet's token (body)",
         [&] { return portalCall("POST", "deposits", otherToken, Json::objectOf({{"wallet_address", owner}})); }, 401,
         "Session does not belong to this wallet"},
        {"own token, own wallet in capitals",
         [&] { return portalCall("GET", "me", token, std::nullopt, {{"X-Wallet-Address", "0x" + TextCase::upper(owner.substr(2))}}); },
         200, ""},
        {"own token, own wallet",
         [&] { return portalCall("GET", "me", token, std::nullopt, {{"X-Wallet-Address", TextCase::lower(owner)}}); }, 200, ""},
        {"no token on an unserved route", [&] { return portalCall("DELETE", "positions/7"); }, 401, "Missing session token"},
    };
    for (const Case& c : cases) {
        Answer answer = c.call();
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.message(), c.message) << c.name;
    }

    // Sessions end after their lifetime, and at sign-out.
    clock.advance(State::sessionLifetime - 1s);
    EXPECT_EQ(portalCall("GET", "me", token).status, 200);
    EXPECT_EQ(portalCall("DELETE", "auth/session", token).status, 200);
    EXPECT_EQ(portalCall("GET", "me", token).message(), "Invalid or expired session");
    clock.advance(1s);
    EXPECT_EQ(portalCall("GET", "me", otherToken).message(), "Invalid or expired session");
}

TEST_F(PortalRoutes, AnOffListWalletSignsInButIsRefusedEverywhereElse)
{
    const std::string token = signIn(2);
    Answer access = portalCall("GET", "access-status", token);
    EXPECT_EQ(access.status, 200);
    EXPECT_EQ(*access.data().find("allowed"), Json(false));
    EXPECT_EQ(portalCall("GET", "me", token).status, 200);
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "portfolio/summary"}, {"POST", "deposits"}, {"GET", "wallet/vault-config"}}) {
        Answer refused = portalCall(method, path, token, method == "POST" ? std::optional(Json::emptyObject()) : std::nullopt);
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_EQ(refused.message(), "Wallet is not on the whitelist") << path;
    }
}

TEST_F(PortalRoutes, TheProfileTakesAnAgentNameAndSettings)
{
    const std::string token = signIn(1);
    EXPECT_EQ(*portalCall("GET", "me", token).data().find("agent_name"), Json());
    Answer named = portalCall("PATCH", "me", token, Json::objectOf({{"agent_name", "Osprey"}}));
    EXPECT_EQ(*named.data().find("agent_name"), Json("Osprey"));
    portalCall("PATCH", "me", token, Json::objectOf({{"settings", Json::objectOf({{"live_fee_counter_enabled", true}})}}));
    Answer me = portalCall("GET", "me", token);
    EXPECT_EQ(*me.data().find("agent_name"), Json("Osprey"));
    EXPECT_EQ(*me.data().find("settings_json")->find("live_fee_counter_enabled"), Json(true));
    EXPECT_EQ(portalCall("PATCH", "me", token, Json::objectOf({{"agent_name", 7}})).status, 400);
}

TEST_F(PortalRoutes, PlatformTouchIsRecordedWithoutASession)
{
    Answer touched = portalCall("POST", "platform-touch", {},
                                Json::objectOf({{"wallet_address", "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"},
                                                {"app_type", "macos"},
                                                {"app_version", "0.1.0"}}));
    EXPECT_EQ(touched.status, 200);
    ASSERT_EQ(state.touches().size(), 1u);
    EXPECT_EQ(state.touches()[0].dump(),
              R"({"wallet_address":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","app_type":"macos","app_version":"0.1.0","session_token_sent":false})");
    EXPECT_EQ(portalCall("POST", "platform-touch", {}, Json::objectOf({{"wallet_address", "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"}})).status,
                      400);
    EXPECT_EQ(portalCall("POST", "platform-touch", {}, Json::objectOf({{"wallet_address", "nobody"}, {"app_type", "macos"}, {"app_version", "1"}}))
                          .status,
                      400);
    EXPECT_EQ(state.touches().size(), 1u);
}

TEST_F(PortalRoutes, ControlRoutesChangeWhatThePortalAnswers)
{
    const std::string token = signIn(0);
    const std::string otherToken = signIn(1);
    const std::string wallet = devKey(0).address;

    // Off the allow-list and back on.
    EXPECT_EQ(controlCall("allow-list", Json::objectOf({{"wallet", wallet}, {"allowed", false}})).status, 200);
    EXPECT_EQ(*portalCall("GET", "access-status", token).data().find("allowed"), Json(false));
    EXPECT_EQ(portalCall("GET", "deposits", token).status, 403);
    controlCall("allow-list", Json::objectOf({{"wallet", wallet}, {"allowed", true}}));
    EXPECT_EQ(*portalCall("GET", "access-status", token).data().find("allowed"), Json(true));
    EXPECT_EQ(controlCall("allow-list", Json::objectOf({{"wallet", wallet}})).status, 400);

    // The next two answers of a route fail as asked, then the route answers again.
    EXPECT_EQ(controlCall("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", "/api/v2/portal/me"},
                                                     {"count", 2}, {"status", 503}, {"body", "down"}, {"content_type", "text/plain"}}))
                  .status,
              200);
    EXPECT_EQ(portalCall("GET", "me", token).status, 503);
    EXPECT_EQ(portalCall("GET", "me", token).status, 503);
    EXPECT_EQ(portalCall("GET", "me", token).status, 200);
    // A delayed fault waits on the stand-in's clock, not the wall clock.
    controlCall("faults", Json::objectOf({{"method", "GET"}, {"path", "/api/v2/portal/me"}, {"delay_ms", 30000}, {"status", 504}}));
    const auto before = clock.monotonic();
    EXPECT_EQ(portalCall("GET", "me", token).status, 504);
    EXPECT_EQ(clock.monotonic() - before, 30s);
    EXPECT_EQ(controlCall("faults", Json::objectOf({{"method", "GET"}, {"path", "me"}})).status, 400);
    // A hung-up answer: the route does its work, then the connection closes before the body, once.
    EXPECT_EQ(controlCall("faults", Json::objectOf({{"method", "PATCH"}, {"path", "/api/v2/portal/me"}, {"hang_up", true}})).status,
              200);
    EXPECT_EQ(portalCall("PATCH", "me", token, Json::objectOf({{"agent_name", "Heron"}})).status, 0);
    EXPECT_EQ(*portalCall("GET", "me", token).data().find("agent_name"), Json("Heron"));
    EXPECT_EQ(portalCall("PATCH", "me", token, Json::objectOf({{"agent_name", "Kite"}})).status, 200);
    EXPECT_EQ(controlCall("faults", Json::objectOf({{"method", "PATCH"}, {"path", "/api/v2/portal/me"}, {"hang_up", "yes"}})).status,
              400);

    // Time moves on: the nonce lifetime and the session lifetime run out.
    Answer nonce = nonceFor(wallet);
    EXPECT_EQ(controlCall("clock/advance", Json::objectOf({{"seconds", 300}})).status, 200);
    EXPECT_EQ(connect(wallet, *nonce.data().find("nonce"), Ethereum::signMessage(*nonce.data().find("message")->string(), devKey(0).secret))
                  .message(),
              "Invalid or expired nonce");

    // Sessions of one wallet end, the others stay; then all of them.
    EXPECT_EQ(*controlCall("sessions/expire", Json::objectOf({{"wallet", TextCase::upper(wallet)}})).data().find("expired"), Json(1));
    EXPECT_EQ(portalCall("GET", "me", token).status, 401);
    EXPECT_EQ(portalCall("GET", "me", otherToken).status, 200);
    controlCall("sessions/expire", Json::emptyObject());
    EXPECT_EQ(portalCall("GET", "me", otherToken).status, 401);

    // Back to the seed: the allow-list and profiles as seeded, reports and sessions gone.
    const std::string again = signIn(1);
    portalCall("PATCH", "me", again, Json::objectOf({{"agent_name", "Osprey"}}));
    controlCall("allow-list", Json::objectOf({{"wallet", devKey(1).address}, {"allowed", false}}));
    state.recordTouch(Json::emptyObject());
    EXPECT_EQ(controlCall("reset", Json::emptyObject()).status, 200);
    EXPECT_TRUE(state.touches().empty());
    EXPECT_EQ(portalCall("GET", "me", again).status, 401);
    EXPECT_TRUE(state.isAllowed(devKey(1).address));
    EXPECT_EQ(*state.profile(devKey(1).address).find("agent_name"), Json());
}

TEST_F(PortalRoutes, TheSnapshotOfTheSeededPortfolio)
{
    const std::string token = signIn(0);
    // The summary's figures are those of the positions' pools: their capital (the vault holding's
    // among it), their fees, nothing waiting for a pool; the positions list holds the Capital-Safe
    // ledger and the vault holding's record beside the positions, with the page beside the list.
    Answer summary = portalCall("GET", "portfolio/summary?live_fee_source=cache", token);
    ASSERT_EQ(summary.status, 200);
    EXPECT_EQ(summary.data().find("pending_positions")->size(), 0u);
    const double capital = 1200.0 + 400 + 250 + 150 + 938.1 + 537.5 + 490.15 + 259.75 + 1046.3;
    const double fees = 36.8 + 12.3 + 7.15 + 5.1 + 70.1 + 42.5 + 8.15 + 4.35;
    EXPECT_EQ(*summary.data().find("total_deployed_live_usdt"), Json(capital));
    EXPECT_EQ(*summary.data().find("displayed_fees_usdt"), Json(fees));
    EXPECT_EQ(JS::number(summary.data().find("total_buffered_usdt")), 0);
    EXPECT_EQ(*summary.data().find("total_current_value_usdt"), Json(capital + 0 + 14.2 + fees));
    Answer positions = portalCall("GET", "positions?status=active&page=1&per_page=50", token);
    ASSERT_TRUE(positions.data().isArray());
    EXPECT_EQ(positions.data().size(), 4u);
    EXPECT_EQ(*positions.data().at(2)->find("id"), Json("ledger:capital-safe:4"));
    const Json& vault = *positions.data().at(3);
    EXPECT_EQ(*vault.find("id"), Json("ledger:brisel-seeker:1"));
    EXPECT_EQ(*vault.find("current_value_usdt"), Json(1046.3));
    EXPECT_EQ(*vault.find("pnl_usdt"), Json(46.3));
    EXPECT_EQ(*vault.find("source"), Json("brisel_vault_user_shares"));
    EXPECT_EQ(*vault.find("pools")->at(0)->find("source"), Json("brisel_vault_user_shares"));
    EXPECT_EQ(*positions.body.find("meta")->find("total"), Json(4));
    // Each position is worth its pools' own value and the fees they harvested.
    auto member = [](const Json& pool, const char* key) { return pool.find(key) ? JS::number(pool.find(key)) : 0.0; };
    for (const Json& position : *positions.data().array()) {
        double sum = 0;
        for (const Json& pool : *position.find("pools")->array())
            sum += member(pool, "current_value_usdt") + member(pool, "current_value_usd") + member(pool, "fees_collected_usd");
        EXPECT_NEAR(sum, JS::number(position.find("current_value_usdt")), 1e-9) << JS::string(position.find("id"));
    }

    // Details of the ids asked for that are the wallet's, each with the rows only a detail lists.
    Answer details = portalCall("GET", "positions/details?ids=102%2C999%2C101&live_fee_source=recompute", token);
    ASSERT_EQ(details.status, 200) << details.message();
    const Json& items = *details.data().find("items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(*items.at(0)->find("id"), Json(102));
    // Position 101's four seeded pools, then the empty idle-cash placeholder only its detail lists.
    ASSERT_EQ(items.at(1)->find("pools")->size(), 5u);
    EXPECT_EQ(*items.at(1)->find("pools")->at(4)->find("pair"), Json("Vault Idle Cash"));
    EXPECT_EQ(*details.data().find("live_fee_source"), Json("recompute"));
    for (const char* ids : {"", "1,", "1,a", "-1", "12345678901234567"})
        EXPECT_EQ(portalCall("GET", std::string("positions/details?ids=") + ids, token).status, 400) << ids;
    std::string many = "1";
    for (int i = 0; i < 50; ++i) many += ",1";
    EXPECT_EQ(portalCall("GET", "positions/details?ids=" + many, token).status, 400);

    // Pending withdrawals: the seeded ones, then one asked for here.
    Answer requests = portalCall("GET", "withdraw/requests?status=pending", token);
    EXPECT_EQ(requests.data().find("requests")->size(), 2u);
    ASSERT_EQ(portalCall("POST", "withdrawals/fast", token,
                         Json::objectOf({{"destination_chain", "bsc"}, {"destination_token", "USDT"}, {"target_amount_usdt", 40}}))
                  .status,
              201);
    requests = portalCall("GET", "withdraw/requests?status=pending", token);
    ASSERT_EQ(requests.data().find("requests")->size(), 3u);
    EXPECT_EQ(*requests.data().find("requests")->at(2)->find("source_chain"), Json("bsc"));
    EXPECT_EQ(portalCall("GET", "withdraw/requests?status=processing", token).data().find("requests")->size(), 2u);
    EXPECT_EQ(portalCall("GET", "withdraw/requests?status=completed", token).data().find("requests")->size(), 0u);

    EXPECT_EQ(*portalCall("GET", "reposition/requests", token).data().find("buffer_usd"), Json(85.4));
    EXPECT_EQ(*portalCall("GET", "brisel/holdings", token).data().find("current_value_usd"), Json(1046.3));

    // A wallet without a seeded portfolio: no holding, no buffer, nothing pending.
    const std::string other = signIn(1);
    EXPECT_TRUE(portalCall("GET", "brisel/holdings", other).data().isNull());
    EXPECT_EQ(*portalCall("GET", "reposition/requests", other).data().find("buffer_usd"), Json(0));
    EXPECT_EQ(portalCall("GET", "withdraw/requests", other).data().find("requests")->size(), 0u);
    EXPECT_EQ(portalCall("GET", "positions/details?ids=101", other).data().find("items")->size(), 0u);

    // Every route needs the session; the control service turns the holdings into a missing endpoint.
    for (const char* path : {"withdraw/requests", "reposition/requests", "brisel/holdings", "positions/details?ids=1"})
        EXPECT_EQ(portalCall("GET", path).status, 401) << path;
    controlCall("faults", Json::objectOf({{"service", "portal"}, {"method", "GET"}, {"path", "/api/v2/portal/brisel/holdings"},
                                          {"status", 404}, {"count", 1000}}));
    EXPECT_EQ(portalCall("GET", "brisel/holdings", token).status, 404);
}

TEST_F(PortalRoutes, ARecordedDepositJoinsTheGrossDepositsAfterAShortWhile)
{
    const std::string token = signIn(0);
    auto gross = [&] { return *portalCall("GET", "portfolio/summary", token).data().find("total_deposit_input_usdt")->number(); };
    const double before = gross();
    Answer created = portalCall("POST", "deposits", token,
                                Json::objectOf({{"amount_usdt", 250}, {"source_chain", "bsc"}, {"tx_hash", "0x" + std::string(64, 'd')}}));
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(gross(), before);
    clock.advance(19s);
    EXPECT_EQ(gross(), before);
    clock.advance(1s);
    EXPECT_EQ(gross(), before + 250);
    EXPECT_EQ(*portalCall("GET", "portfolio/summary", token).data().find("total_invested_usdt")->number(), 4500 + 250);
}

// Two records of one transfer that pass their checks together (a retry beside the first record)
// credit it once: the vault, the holdings and the gross deposits rise by its amount, not twice.
TEST_F(PortalRoutes, ATransferNotedTwiceIsCreditedOnce)
{
    const std::string token = signIn(0);
    const std::string wallet = devKey(0).address;
    auto summaryFigure = [&](const char* key) { return JS::number(portalCall("GET", "portfolio/summary", token).data().find(key)); };
    auto vault = [&] { return JS::number(portalCall("GET", "brisel/holdings", token).data().find("current_value_usd")); };
    const double holdings = summaryFigure("total_current_value_usdt");
    const double gross = summaryFigure("total_deposit_input_usdt");
    const double held = vault();
    const std::string hash = "0x" + std::string(64, 'c');
    RouterPositions::note(state, wallet, "brisel_seeker", 77.8, "eth", hash);
    RouterPositions::note(state, wallet, "brisel_seeker", 77.8, "eth", TextCase::upper(hash));
    clock.advance(std::chrono::seconds(static_cast<int>(RouterPositions::settleSeconds)));
    EXPECT_NEAR(summaryFigure("total_current_value_usdt"), holdings + 77.8, 1e-9);
    EXPECT_NEAR(summaryFigure("total_deposit_input_usdt"), gross + 77.8, 1e-9);
    EXPECT_NEAR(vault(), held + 77.8, 1e-9);
}

// The explorer's vaults are the portfolio's: the wallet's Brisel vault holding is the Brisel vault's
// entry, listed once, at the holding's value and deposits, before and after a Brisel deposit (a
// collateral transfer to custody) settles; the wallet's holdings are the portfolio's total; the
// vault's shares sit in no pool.
TEST_F(PortalRoutes, TheExplorerListsTheBriselHoldingOnceAtThePortfoliosFigures)
{
    const std::string token = signIn(0);
    const std::string wallet = devKey(0).address;
    auto agree = [&](double pools) {
        const Json holding = portalCall("GET", "brisel/holdings", token).data();
        const Json summary = portalCall("GET", "portfolio/summary", token).data();
        const Answer answer = call("GET", "/api/explorer/vaults", {}, std::nullopt, {{"X-Wallet-Address", wallet}});
        ASSERT_EQ(answer.status, 200);
        std::vector<const Json*> brisel;
        for (const Json& vault : *answer.data().find("vaults")->array())
            if (JS::string(vault.find("strategy_name")) == "brisel_seeker") brisel.push_back(&vault);
        ASSERT_EQ(brisel.size(), 1u);
        EXPECT_EQ(JS::string(brisel[0]->find("vault_id")), "brisel-seeker-arbitrum");
        EXPECT_EQ(JS::string(brisel[0]->find("chain")), "arbitrum");
        EXPECT_EQ(JS::number(brisel[0]->find("user_position_count")), 0);
        EXPECT_NEAR(JS::number(brisel[0]->find("user_value_usd")), JS::number(holding.find("current_value_usd")), 0.005);
        EXPECT_NEAR(JS::number(brisel[0]->find("user_deposited_usd")), JS::number(holding.find("total_deposited_usd")), 0.005);
        const Json& walletSummary = *answer.data().find("wallet_summary");
        EXPECT_NEAR(JS::number(walletSummary.find("total_holdings_usdt")), JS::number(summary.find("total_current_value_usdt")),
                    0.005);
        EXPECT_EQ(JS::number(walletSummary.find("pool_count")), pools);
    };
    agree(8);
    if (HasFatalFailure()) return;
    RouterPositions::note(state, wallet, "brisel_seeker", 72.35, "eth", "0x" + std::string(64, 'd'));
    clock.advance(std::chrono::seconds(static_cast<int>(RouterPositions::settleSeconds)));
    agree(8);
}

// A withdrawal is counted once it is paid out: until then it is a pending request and the figures
// stand; once delivered, its amount leaves the positions that can be withdrawn (and so the
// holdings and what Withdraw offers), and joins what was withdrawn, once however often it is read.
TEST_F(PortalRoutes, ADeliveredWithdrawalLeavesTheHoldingsOnce)
{
    const std::string token = signIn(0);
    auto summaryFigure = [&](const char* key) { return JS::number(portalCall("GET", "portfolio/summary", token).data().find(key)); };
    // What Withdraw offers: the capital of the active positions that are no ledger or vault shares.
    auto withdrawable = [&] {
        double sum = 0;
        const Answer positions = portalCall("GET", "positions?status=active&page=1&per_page=50", token);
        for (const Json& row : *positions.data().array())
            if (!row.find("source")) sum += JS::number(row.find("current_value_usdt"));
        return sum;
    };
    auto pendingCount = [&] { return portalCall("GET", "withdraw/requests?status=pending", token).data().find("requests")->size(); };
    const double holdings = summaryFigure("total_current_value_usdt");
    const double withdrawn = summaryFigure("total_withdrawn_usdt");
    const double available = withdrawable();
    ASSERT_NEAR(available, 2061.35 + 1588.2, 1e-9);

    for (double amount : {100.0, 50.0}) {
        const double before = summaryFigure("total_current_value_usdt");
        const double offered = withdrawable();
        Answer made = portalCall("POST", "withdrawals/fast", token,
                                 Json::objectOf({{"destination_chain", "bsc"}, {"destination_token", "USDT"}, {"target_amount_usdt", amount}}));
        ASSERT_EQ(made.status, 201) << made.message();
        const std::string id = JS::string(made.data().find("intent_id"));
        // On its way: listed beside the seeded requests; the figures wait for the delivery.
        EXPECT_EQ(pendingCount(), 3u) << amount;
        EXPECT_EQ(summaryFigure("total_current_value_usdt"), before) << amount;
        EXPECT_EQ(withdrawable(), offered) << amount;

        clock.advance(61s);
        Answer delivered = portalCall("GET", "withdrawals/best-outcome/" + id, token);
        ASSERT_EQ(JS::string(delivered.data().find("status")), "settled") << amount;
        portalCall("GET", "withdrawals/best-outcome/" + id, token); // read again: counted once
        EXPECT_NEAR(summaryFigure("total_current_value_usdt"), before - amount, 1e-6) << amount;
        EXPECT_NEAR(withdrawable(), offered - amount, 1e-6) << amount;
        EXPECT_EQ(pendingCount(), 2u) << amount;
    }
    EXPECT_NEAR(summaryFigure("total_current_value_usdt"), holdings - 150, 1e-6);
    EXPECT_NEAR(summaryFigure("total_withdrawn_usdt"), withdrawn + 150, 1e-6);
    EXPECT_NEAR(withdrawable(), available - 150, 1e-6);
    // Each position is still worth its pools' value and fees; the ledger and the vault keep theirs.
    const Answer positions = portalCall("GET", "positions?status=active&page=1&per_page=50", token);
    for (const Json& position : *positions.data().array()) {
        double sum = 0;
        for (const Json& pool : *position.find("pools")->array())
            sum += JS::number(JS::logicalOr({pool.find("current_value_usdt"), pool.find("current_value_usd")})) +
                   JS::number(pool.find("fees_collected_usd"));
        EXPECT_NEAR(sum, JS::number(position.find("current_value_usdt")), 1e-6) << JS::string(position.find("id"));
        if (JS::string(position.find("id")) == "ledger:brisel-seeker:1") {
            EXPECT_EQ(JS::number(position.find("current_value_usdt")), 1046.3);
        }
    }
}

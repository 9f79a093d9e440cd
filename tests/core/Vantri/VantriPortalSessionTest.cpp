// The portal session over the stand-in: reuse of a stored session, a new sign-in when the portal no
// longer knows it for the wallet, the admission check, the signature against ethers, the texts that
// are never signed, and two wallets signing in at once on one client.
#include <future>

#include <gtest/gtest.h>

#include "PortalRig.hpp"
#include "Session/SessionError.hpp"
#include "Session/WalletsSigner.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPortalSession.hpp"

using namespace kovra;
using namespace std::chrono_literals;
namespace Session = kovra::VantriPortalSession;

namespace {

WalletAccount evmAccount(const test::DevAccount& dev)
{
    WalletAccount account;
    account.type = "EVM";
    account.publicKey = dev.address;
    account.privateKey = SecretString(dev.privateKey);
    account.accountName = "Account";
    return account;
}

Wallets listsOf(std::vector<WalletAccount> evm)
{
    Wallets wallets;
    wallets.EVM = std::move(evm);
    if (!wallets.EVM.empty()) wallets.ACTIVE = wallets.EVM.front();
    return wallets;
}

// The portal session with core's signer over the same lists, as the unlocked session's would.
Session::Result ensure(VantriClient& client, const std::optional<Wallets>& lists, const std::optional<std::string>& preferred,
                       const Session::Chosen& chosen = {})
{
    return Session::ensure(client, lists, preferred, WalletsSigner::of(lists.value_or(Wallets{})), chosen);
}

class PortalSessionTest : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);
    test::DevAccount key2 = test::devAccount(2);
    std::vector<std::optional<std::string>> refused;

    void SetUp() override
    {
        client->setOnAccessDenied([this](const std::optional<std::string>& wallet) { refused.push_back(wallet); });
    }
    std::optional<Wallets> only(const test::DevAccount& dev) { return listsOf({evmAccount(dev)}); }
};

TEST_F(PortalSessionTest, SignsInOnceThenReusesTheStoredSession)
{
    // Told the chosen wallet, and whether a session is held for it, before any request.
    std::vector<std::pair<std::string, bool>> chosen;
    std::size_t requestsWhenChosen = 0;
    const Session::Chosen tell = [&](const std::string& address, bool hasSession) {
        chosen.emplace_back(address, hasSession);
        requestsWhenChosen = rig.portal.requests().size();
    };
    auto first = ensure(*client, only(key0), std::nullopt, tell);
    EXPECT_EQ(first.wallet.address, key0.address);
    ASSERT_TRUE(first.connectResult);
    EXPECT_TRUE(first.connectResult->find("session_token"));
    ASSERT_TRUE(first.profile);
    EXPECT_EQ(*first.profile->find("agent_name"), Json("Kestrel"));
    EXPECT_EQ(*first.access.find("allowed"), Json(true));
    EXPECT_EQ(rig.signIns(), 1);

    // A new client over the same store: the stored session is checked and used.
    auto later = rig.makeClient();
    EXPECT_EQ(requestsWhenChosen, 0u);
    auto second = ensure(*later, only(key0), std::nullopt, tell);
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, bool>>{{key0.address, false}, {key0.address, true}}));
    EXPECT_FALSE(second.connectResult);
    ASSERT_TRUE(second.profile);
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_EQ(later->wallet(), std::optional<std::string>(key0.address));
    EXPECT_TRUE(later->isAuthenticated());
}

TEST_F(PortalSessionTest, AStoredSessionOfAnotherWalletIsReplacedByASignIn)
{
    ensure(*client, only(key1), std::nullopt);
    // key0's entry holds key1's session: the profile names another wallet.
    rig.sessions->setToken(*rig.sessions->token(key1.address), key0.address);
    auto result = ensure(*client, only(key0), std::nullopt);
    EXPECT_TRUE(result.connectResult);
    EXPECT_EQ(*result.profile->find("wallet_address"), Json(TextCase::lower(key0.address)));
    EXPECT_NE(rig.sessions->token(key0.address), rig.sessions->token(key1.address));
    EXPECT_EQ(rig.signIns(), 2);
}

TEST_F(PortalSessionTest, OnlyTheBooleanTrueAdmits)
{
    for (const std::string allowed : {"1", "\"true\"", "null", "false"}) {
        refused.clear();
        rig.portal.reply("GET", "/api/v2/portal/access-status", 200, R"({"ok":true,"data":{"allowed":)" + allowed + "}}");
        try {
            ensure(*client, only(key0), std::nullopt);
            ADD_FAILURE() << allowed << " admitted";
        } catch (const VantriError& error) {
            EXPECT_TRUE(error.isWhitelistDenied()) << allowed;
            EXPECT_EQ(error.status(), 403);
            EXPECT_EQ(error.message(), Session::deniedMessage());
        }
        ASSERT_EQ(refused.size(), 1u) << allowed;
        EXPECT_EQ(refused[0], std::optional<std::string>(TextCase::lower(key0.address)));
    }
    // Off the stand-in's allow-list: the portal's own answer; a stored session is denied without
    // a new sign-in.
    rig.restore("GET", "/api/v2/portal/access-status");
    const int before = rig.signIns();
    EXPECT_THROW(ensure(*client, only(key2), std::nullopt), VantriError);
    EXPECT_THROW(ensure(*client, only(key2), std::nullopt), VantriError);
    EXPECT_EQ(rig.signIns(), before + 1);
}

TEST_F(PortalSessionTest, NoRequestWithoutAUsableKey)
{
    WalletAccount odd = evmAccount(key0);
    odd.privateKey = SecretString("0x" + std::string(63, 'a'));
    try {
        ensure(*client, listsOf({odd}), std::nullopt);
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error, VantriError(0, std::nullopt, std::string(SessionError::foreignKey)));
    }
    // A signer that holds no key of the chosen account (another session's, a locked one).
    try {
        Session::ensure(*client, only(key0), std::nullopt, WalletsSigner::of(*only(key1)));
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error, VantriError(0, std::nullopt, std::string(SessionError::noSuchAccount)));
    }
    for (const std::optional<Wallets>& none : {std::optional<Wallets>(), std::optional<Wallets>(listsOf({}))}) {
        try {
            ensure(*client, none, std::nullopt);
            ADD_FAILURE();
        } catch (const VantriError& error) {
            EXPECT_EQ(error.message(), Session::noEvmWallet);
            EXPECT_EQ(error.status(), 0);
        }
    }
    EXPECT_TRUE(rig.portal.requests().empty());
}

TEST_F(PortalSessionTest, SavedSessionsThatCannotBeReadStopTheSignInAndStayAsTheyAre)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    app->setJSON(AppStoreVantriSessions::key, asBytes(R"({"0xab":{"token":)"));
    const std::string before = test::readFile(dir / "kovra-desktop-store.json");
    VantriClient stuck(rig.portal.url(), std::make_shared<URLSession>(), std::make_shared<AppStoreVantriSessions>(app));
    const std::string unreadable(VantriSessionError::unreadable);

    // No wallet is chosen and nothing is asked of the portal.
    bool chosen = false;
    EXPECT_EQ(test::errorOf([&] {
                  ensure(stuck, only(key0), std::nullopt, [&](const std::string&, bool) { chosen = true; });
              }),
              unreadable);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(rig.portal.requests().empty());
    // A sign-in asked for directly: the new token is neither stored over the value nor held.
    EXPECT_EQ(test::errorOf([&] { stuck.signAndConnect(key0.address, "bsc", key0.signer().sign); }), unreadable);
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_EQ(stuck.wallet(), std::nullopt);
    EXPECT_EQ(test::readFile(dir / "kovra-desktop-store.json"), before);
}

TEST_F(PortalSessionTest, TheSignInSignatureIsTheOneEthersMakes)
{
    Json fixture = Json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/vantri/client.json"));
    test::DevAccount fixed{*fixture.find("address")->string(), *fixture.find("privateKey")->string()};
    for (const Json& row : *fixture.find("signIn")->array()) {
        Json nonce = Json::emptyObject();
        nonce.set("nonce", "n-1");
        nonce.set("message", *row.find("message"));
        Json answer = Json::emptyObject();
        answer.set("ok", true);
        answer.set("data", nonce);
        rig.portal.reply("POST", "/api/v2/portal/auth/nonce", 200, answer.dump());
        rig.portal.reply("POST", "/api/v2/portal/auth/connect", 200, R"({"ok":true,"data":{}})");
        EXPECT_THROW(ensure(*client, only(fixed), std::nullopt), VantriError); // no token: access refused
        auto connect = rig.portal.requests();
        auto sent = std::find_if(connect.rbegin(), connect.rend(), [](const auto& r) { return r.path == "/api/v2/portal/auth/connect"; });
        ASSERT_NE(sent, connect.rend());
        Json body = Json::parse(sent->body);
        EXPECT_EQ(*body.find("signature"), *row.find("signature")) << *row.find("message")->string();
        EXPECT_EQ(body.dump(), R"({"chain":"bsc","nonce":"n-1","signature":)" + row.find("signature")->dump() +
                                   R"(,"wallet_address":")" + fixed.address + R"("})");
    }
}

TEST_F(PortalSessionTest, MessagesThatAreNeverSigned)
{
    const std::vector<std::string> refusedTexts = {
        "Ulvar Wallet Auth: 1800000000000",
        "  ulvar wallet AUTH: 1",
        "Sign in\x07 now",
        std::string(2049, 'a'),
        std::string("bad \xff utf-8"),
        "",
    };
    int signed_ = 0;
    VantriClient::Sign sign = [&](const std::string&) {
        ++signed_;
        return std::string("0x");
    };
    for (const std::string& text : refusedTexts) {
        Json nonce = Json::emptyObject();
        nonce.set("nonce", "n");
        nonce.set("message", Json(text));
        Json answer = Json::emptyObject();
        answer.set("ok", true);
        answer.set("data", nonce);
        std::string dumped;
        try {
            dumped = answer.dump();
        } catch (const std::exception&) {
            // Not UTF-8: the portal's bytes as they would arrive.
            dumped = R"({"ok":true,"data":{"nonce":"n","message":")" + text + R"("}})";
        }
        rig.portal.reply("POST", "/api/v2/portal/auth/nonce", 200, dumped);
        try {
            client->signAndConnect(key0.address, "bsc", sign);
            ADD_FAILURE() << text;
        } catch (const VantriError& error) {
            EXPECT_EQ(error.status(), 0);
        }
    }
    EXPECT_EQ(signed_, 0);
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 0);
    // The same through ensure: refused before any signature.
    rig.portal.reply("POST", "/api/v2/portal/auth/nonce", 200,
                     R"({"ok":true,"data":{"nonce":"n","message":"Ulvar Wallet Auth: 1800000000000"}})");
    try {
        ensure(*client, only(key0), std::nullopt);
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error.message(), "Vantri sent a sign-in message that Kovra does not sign.");
    }
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 0);
}

TEST_F(PortalSessionTest, ANetworkOrServerFailureKeepsTheSession)
{
    ensure(*client, only(key0), std::nullopt);
    const auto token = rig.sessions->token(key0.address);

    // A server failure of the profile: the session stays, and says why there is no profile.
    rig.portal.reply("GET", "/api/v2/portal/me", 503, "");
    auto check = Session::validatedProfile(*client, key0.address);
    EXPECT_EQ(check.problem, Session::ProfileProblem::unavailable);
    EXPECT_EQ(check.reason, "Vantri API error: 503");
    EXPECT_EQ(rig.sessions->token(key0.address), token);
    // ensure goes on with the access check, without a new signature.
    auto result = ensure(*client, only(key0), std::nullopt);
    EXPECT_FALSE(result.profile);
    EXPECT_FALSE(result.connectResult);
    EXPECT_EQ(rig.signIns(), 1);

    // A portal that cannot be reached: the same.
    auto offline = std::make_shared<VantriClient>(test::BlackHole().url(), std::make_shared<URLSession>(), rig.sessions);
    check = Session::validatedProfile(*offline, key0.address);
    EXPECT_EQ(check.problem, Session::ProfileProblem::unavailable);
    EXPECT_EQ(rig.sessions->token(key0.address), token);

    // The portal refusing the token signs the wallet out.
    rig.restore("GET", "/api/v2/portal/me");
    rig.state.expireSessions(std::nullopt);
    auto bare = rig.makeClient(false);
    check = Session::validatedProfile(*bare, key0.address);
    EXPECT_EQ(check.problem, Session::ProfileProblem::signedOut);
    EXPECT_FALSE(rig.sessions->token(key0.address));
    EXPECT_FALSE(bare->isAuthenticated());
    EXPECT_EQ(Session::validatedProfile(*bare, key0.address).problem, Session::ProfileProblem::noSession);
}

TEST_F(PortalSessionTest, ALateRefusalSignsOutOnlyTheSessionItWasAbout)
{
    ensure(*client, only(key0), std::nullopt);
    auto bare = rig.makeClient(false);
    bare->use(key0.address);
    const auto refusedToken = rig.sessions->token(key0.address);
    ASSERT_TRUE(refusedToken);

    // The profile request goes out with the first session; its 401 comes back only after the
    // wallet has signed in again.
    test::Gate gate;
    rig.portal.on("GET", "/api/v2/portal/me", [wait = gate.waiter()](const httplib::Request&, httplib::Response& response) {
        wait();
        response.status = 401;
        response.set_content(R"({"ok":false,"error":"session expired"})", "application/json");
    });
    auto check = std::async(std::launch::async, [&] { return Session::validatedProfile(*bare, key0.address); });
    ASSERT_TRUE(gate.held(1));
    bare->signAndConnect(key0.address, VantriClient::signInChain, key0.signer().sign);
    const auto freshToken = rig.sessions->token(key0.address);
    ASSERT_TRUE(freshToken);
    ASSERT_NE(freshToken, refusedToken);
    gate.open();

    EXPECT_EQ(check.get().problem, Session::ProfileProblem::signedOut);
    EXPECT_EQ(rig.sessions->token(key0.address), freshToken);
    EXPECT_TRUE(bare->isAuthenticated());

    // A refusal of the session still held signs it out, in memory and in the store.
    check = std::async(std::launch::async, [&] { return Session::validatedProfile(*bare, key0.address); });
    EXPECT_EQ(check.get().problem, Session::ProfileProblem::signedOut);
    EXPECT_FALSE(rig.sessions->token(key0.address));
    EXPECT_FALSE(bare->isAuthenticated());
}

// The stored session has expired: the profile's 401 makes the client sign in again inside the
// call, and the portal then refuses the new session too. The refusal was of that new session, so
// it is signed out, in memory and in the store, whatever the refusal says.
TEST_F(PortalSessionTest, ARefusalOfTheSessionSignedInDuringTheCallSignsItOut)
{
    const test::HostileAnswer refusals[] = {
        {"403 without the whitelist text", 403, R"({"ok":false,"error":{"message":"Forbidden"}})"},
        {"403 without a body", 403, ""},
        {"the whitelist refusal", 403, R"({"ok":false,"error":{"message":")" + Session::deniedMessage() + R"("}})"},
        {"401 again", 401, R"({"ok":false,"error":"Invalid or expired session"})"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        ensure(*client, only(key0), std::nullopt);
        ASSERT_TRUE(rig.sessions->token(key0.address));
        rig.state.expireSessions(key0.address);
        // The portal turns on the session the client's own sign-in brings.
        auto reconnecting = std::make_shared<VantriClient>(
            rig.portal.url(), std::make_shared<URLSession>(), rig.sessions,
            [&](const std::optional<std::string>&) -> std::optional<VantriClient::Signer> {
                rig.state.addFault({"portal", "GET", "/api/v2/portal/me", 1, refusal.status, refusal.body,
                                    refusal.contentType, refusal.delay});
                return key0.signer();
            });
        const int signIns = rig.signIns();
        const int profiles = rig.count("GET", "/api/v2/portal/me");

        EXPECT_EQ(Session::validatedProfile(*reconnecting, key0.address).problem, Session::ProfileProblem::signedOut);
        EXPECT_EQ(rig.signIns(), signIns + 1);
        EXPECT_EQ(rig.count("GET", "/api/v2/portal/me"), profiles + 2) << "one retry after the sign-in";
        EXPECT_FALSE(rig.sessions->token(key0.address));
        EXPECT_FALSE(reconnecting->isAuthenticated());
    }
}

TEST_F(PortalSessionTest, TwoWalletsSignInAtOnceOnOneClient)
{
    // Each ensure's requests carry its own wallet's token while the other selects its wallet.
    for (int round = 0; round < 3; ++round) {
        rig.state.expireSessions(std::nullopt);
        auto a = std::async(std::launch::async, [&] { return ensure(*client, only(key0), std::nullopt); });
        auto b = std::async(std::launch::async, [&] { return ensure(*client, only(key1), std::nullopt); });
        auto ra = a.get();
        auto rb = b.get();
        ASSERT_TRUE(ra.profile && rb.profile);
        EXPECT_EQ(*ra.profile->find("wallet_address"), Json(TextCase::lower(key0.address)));
        EXPECT_EQ(*rb.profile->find("wallet_address"), Json(TextCase::lower(key1.address)));
        EXPECT_EQ(*ra.access.find("wallet_address"), Json(TextCase::lower(key0.address)));
        EXPECT_EQ(*rb.access.find("wallet_address"), Json(TextCase::lower(key1.address)));
    }
    EXPECT_EQ(rig.signIns(), 6); // one per wallet per round, never a repeat
    EXPECT_TRUE(refused.empty());
}

TEST(VantriPortalSessionTexts, DeniedMessageNamesTheOperator)
{
    EXPECT_TRUE(Session::deniedMessage().starts_with("Wallet is not on the whitelist. Email "));
    EXPECT_TRUE(Session::deniedMessage().ends_with(" to request access."));
    EXPECT_TRUE(VantriError(403, std::nullopt, Session::deniedMessage()).isWhitelistDenied());
    EXPECT_FALSE(VantriError(403, std::nullopt, "wallet is not on the whitelist").isWhitelistDenied());
    EXPECT_TRUE(VantriError(0, "wallet_not_approved", "anything").isWhitelistDenied());
}

} // namespace

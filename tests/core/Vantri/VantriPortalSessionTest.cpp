// The portal session over the stand-in: reuse of a stored session, a new sign-in when the portal no
// longer knows it for the wallet, the admission check, the signature against ethers, the texts that
// are never signed, nothing signed while the wallet is locked, and two wallets signing in at once
// on one client.
#include <deque>
#include <map>
#include <future>

#include <gtest/gtest.h>

#include "PortalRig.hpp"
#include "Session/SessionError.hpp"
#include "SessionWallet.hpp"
#include "SignInTexts.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriPortalSession.hpp"

using namespace kovra;
using namespace std::chrono_literals;
namespace Session = kovra::VantriPortalSession;

namespace {

Wallets listsOf(std::vector<WalletAccount> evm)
{
    Wallets wallets;
    wallets.EVM = std::move(evm);
    if (!wallets.EVM.empty()) wallets.ACTIVE = wallets.EVM.front();
    return wallets;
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
    std::deque<test::SessionWallet> wallets;

    // An unlocked wallet session holding the lists.
    std::shared_ptr<const AuthSession> holding(const std::optional<Wallets>& lists) { return wallets.emplace_back(lists).session(); }
    std::map<std::string, std::shared_ptr<const AuthSession>> onlyOf;

    // An unlocked wallet session holding only the account (one per account and test).
    std::shared_ptr<const AuthSession> only(const test::DevAccount& dev)
    {
        auto& session = onlyOf[dev.address];
        if (!session) session = holding(listsOf({test::keyedAccount(dev)}));
        return session;
    }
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
    auto first = Session::ensure(*client, only(key0), std::nullopt, tell);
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
    auto second = Session::ensure(*later, only(key0), std::nullopt, tell);
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, bool>>{{key0.address, false}, {key0.address, true}}));
    EXPECT_FALSE(second.connectResult);
    ASSERT_TRUE(second.profile);
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_TRUE(later->forWallet(key0.address)->isAuthenticated());
}

TEST_F(PortalSessionTest, AStoredSessionOfAnotherWalletIsReplacedByASignIn)
{
    Session::ensure(*client, only(key1), std::nullopt);
    // key0's entry holds key1's session: the profile names another wallet.
    rig.sessions->setToken(*rig.sessions->token(key1.address), key0.address);
    auto result = Session::ensure(*client, only(key0), std::nullopt);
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
            Session::ensure(*client, only(key0), std::nullopt);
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
    EXPECT_THROW(Session::ensure(*client, only(key2), std::nullopt), VantriError);
    EXPECT_THROW(Session::ensure(*client, only(key2), std::nullopt), VantriError);
    EXPECT_EQ(rig.signIns(), before + 1);
}

TEST_F(PortalSessionTest, NoRequestWithoutAUsableKey)
{
    WalletAccount odd = test::keyedAccount(key0);
    odd.privateKey = SecretString("0x" + std::string(63, 'a'));
    try {
        Session::ensure(*client, holding(listsOf({odd})), std::nullopt);
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error, VantriError(0, std::nullopt, std::string(SessionError::foreignKey)));
    }
    // A session that holds no key of the chosen account (another wallet's).
    try {
        Session::ensure(*client, only(key1), Session::Wallet{key0.address});
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error, VantriError(0, std::nullopt, std::string(SessionError::noSuchAccount)));
    }
    for (const std::optional<Wallets>& none : {std::optional<Wallets>(), std::optional<Wallets>(listsOf({}))}) {
        try {
            Session::ensure(*client, holding(none), std::nullopt);
            ADD_FAILURE();
        } catch (const VantriError& error) {
            EXPECT_EQ(error.message(), Session::noEvmWallet);
            EXPECT_EQ(error.status(), 0);
        }
    }
    EXPECT_TRUE(rig.portal.requests().empty());
}

// The pages that read no profile name the agent from the saved sessions: the portal's name is
// kept there at each sign-in and each check of a saved session.
TEST_F(PortalSessionTest, TheProfilesAgentNameIsKeptBesideTheSession)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    auto saved = std::make_shared<AppStoreVantriSessions>(app);
    VantriClient signing(rig.portal.url(), std::make_shared<URLSession>(), saved);
    EXPECT_EQ(saved->agentName(key0.address), std::nullopt);
    Session::ensure(signing, only(key0), std::nullopt);
    EXPECT_EQ(saved->agentName(key0.address), std::optional<std::string>("Kestrel"));

    // A name kept from before, checked against the saved session's profile.
    saved->setAgentName("Old name", key0.address);
    VantriClient later(rig.portal.url(), std::make_shared<URLSession>(), saved);
    Session::ensure(later, only(key0), std::nullopt);
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_EQ(saved->agentName(key0.address), std::optional<std::string>("Kestrel"));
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
                  Session::ensure(stuck, only(key0), std::nullopt, [&](const std::string&, bool) { chosen = true; });
              }),
              unreadable);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(rig.portal.requests().empty());
    // A sign-in asked for directly stops before it asks anything, as the stored sessions, the
    // token it would send among them, cannot be read; nothing is written over them.
    EXPECT_EQ(test::errorOf([&] { stuck.signAndConnect(key0.address, "bsc", key0.signer().sign); }), unreadable);
    EXPECT_TRUE(rig.portal.requests().empty());
    EXPECT_EQ(test::errorOf([&] { stuck.forWallet(key0.address)->isAuthenticated(); }), unreadable);
    EXPECT_EQ(test::readFile(dir / "kovra-desktop-store.json"), before);
}

TEST_F(PortalSessionTest, TheSignInSignatureIsTheOneEthersMakes)
{
    Json fixture = Json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/vantri/client.json"));
    test::DevAccount fixed{*fixture.find("address")->string(), *fixture.find("privateKey")->string()};
    auto session = only(fixed);
    const VantriClient::Signer signer = Session::signer({fixed.address}, session);
    EXPECT_EQ(signer.address, fixed.address);
    for (const Json& row : *fixture.find("signIn")->array())
        EXPECT_EQ(Json(signer.sign(*row.find("message")->string())), *row.find("signature")) << row.find("message")->dump();

    // The sign-in connects that signature of the stand-in's text, with the nonce exactly as issued.
    std::optional<test::Issued> issued;
    test::rewriteNonce(rig.portal, rig.state, [&](const test::Issued& answer) {
        issued = answer;
        return answer;
    });
    // (The fixture's wallet is not on the stand-in's allow-list: signed in, then refused.)
    EXPECT_THROW(Session::ensure(*client, session, std::nullopt), VantriError);
    ASSERT_TRUE(issued);
    auto sent = rig.portal.requests();
    auto connect = std::find_if(sent.rbegin(), sent.rend(), [](const auto& r) { return r.path == "/api/v2/portal/auth/connect"; });
    ASSERT_NE(connect, sent.rend());
    EXPECT_EQ(connect->body, R"({"chain":"bsc","nonce":)" + issued->nonce.dump() + R"(,"signature":)" +
                                 Json(signer.sign(issued->message)).dump() + R"(,"wallet_address":")" + fixed.address +
                                 R"("})");
}

// Whatever else the nonce answer asks to sign is refused before any signature, and nothing is
// connected: directly, and through ensure with the wallet's own key.
TEST_F(PortalSessionTest, OnlyThePortalsOwnSignInTextIsSigned)
{
    auto session = only(key0);
    for (const test::SignInText& row : test::signInTexts(key1.address)) {
        SCOPED_TRACE(row.name);
        test::rewriteNonce(rig.portal, rig.state, row.rewrite);
        int signatures = 0;
        const VantriClient::Sign counting = [&](const std::string& message) {
            ++signatures;
            return key0.signer().sign(message);
        };
        const int connects = rig.count("POST", "/api/v2/portal/auth/connect");
        try {
            client->signAndConnect(key0.address, "bsc", counting);
            EXPECT_TRUE(row.signs);
        } catch (const VantriError& error) {
            // A text the wallet signs reaches the portal, which may still refuse a rewritten one.
            if (!row.signs) {
                EXPECT_EQ(error.status(), 0);
                EXPECT_TRUE(error.message() == VantriClient::unsignableMessage ||
                            error.message() == "No sign-in message from Vantri")
                    << error.message();
            }
        }
        EXPECT_EQ(signatures, row.signs ? 1 : 0);
        EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), connects + (row.signs ? 1 : 0));
        if (row.signs) continue;

        client->forWallet(key0.address)->clearSession();
        try {
            Session::ensure(*client, session, std::nullopt);
            ADD_FAILURE() << "signed in";
        } catch (const VantriError& error) {
            EXPECT_EQ(error.status(), 0) << error.message();
        }
        EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), connects);
    }
}

// While the wallet is locked nothing signs in: ensure refuses before any request, a lock that
// comes while the nonce is on its way stops the signature, and a 401 finds no signer.
TEST_F(PortalSessionTest, NothingIsSignedWhileTheWalletIsLocked)
{
    test::SessionWallet& wallet = wallets.emplace_back(listsOf({test::keyedAccount(key0)}));
    auto session = wallet.session();
    auto reconnecting = std::make_shared<VantriClient>(rig.portal.url(), std::make_shared<URLSession>(), rig.sessions,
                                                       Session::reconnectProvider(session));
    const VantriError locked(0, std::nullopt, std::string(Session::lockedWallet));

    wallet.lock();
    EXPECT_EQ(test::errorOf([&] { Session::ensure(*reconnecting, session, std::nullopt); }), locked.message());
    EXPECT_TRUE(rig.portal.requests().empty());
    EXPECT_FALSE(Session::reconnectProvider(session)(key0.address));

    // Locked between the nonce and its signature.
    wallet.unlock();
    test::rewriteNonce(rig.portal, rig.state, [&](const test::Issued& issued) {
        wallet.lock();
        return issued;
    });
    EXPECT_EQ(test::errorOf([&] { Session::ensure(*reconnecting, session, std::nullopt); }), locked.message());
    EXPECT_EQ(rig.signIns(), 1);
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 0);

    // Unlocked, it signs in; the portal then forgets the session and the wallet locks: the 401
    // finds no signer and nothing is signed.
    rig.restore("POST", "/api/v2/portal/auth/nonce");
    wallet.unlock();
    Session::ensure(*reconnecting, session, std::nullopt);
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 1);
    rig.state.expireSessions(std::nullopt);
    wallet.lock();
    try {
        reconnecting->profile();
        ADD_FAILURE();
    } catch (const VantriError& error) {
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_EQ(rig.signIns(), 2);
    // Locked once the signer was handed out: the signature is refused.
    wallet.unlock();
    rig.state.expireSessions(std::nullopt);
    test::rewriteNonce(rig.portal, rig.state, [&](const test::Issued& issued) {
        wallet.lock();
        return issued;
    });
    EXPECT_THROW(reconnecting->profile(), VantriError);
    EXPECT_EQ(rig.signIns(), 3);
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 1);
    // Unlocked again, the 401 signs in again.
    rig.restore("POST", "/api/v2/portal/auth/nonce");
    wallet.unlock();
    rig.state.expireSessions(std::nullopt);
    EXPECT_EQ(*reconnecting->profile().find("wallet_address"), Json(TextCase::lower(key0.address)));
    EXPECT_EQ(rig.count("POST", "/api/v2/portal/auth/connect"), 2);
}

TEST_F(PortalSessionTest, ANetworkOrServerFailureKeepsTheSession)
{
    Session::ensure(*client, only(key0), std::nullopt);
    const auto token = rig.sessions->token(key0.address);

    // A server failure of the profile: the session stays, and says why there is no profile.
    rig.portal.reply("GET", "/api/v2/portal/me", 503, "");
    auto check = Session::validatedProfile(*client, key0.address);
    EXPECT_EQ(check.problem, Session::ProfileProblem::unavailable);
    EXPECT_EQ(check.reason, "Vantri API error: 503");
    EXPECT_EQ(rig.sessions->token(key0.address), token);
    // ensure goes on with the access check, without a new signature.
    auto result = Session::ensure(*client, only(key0), std::nullopt);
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
    EXPECT_FALSE(bare->forWallet(key0.address)->isAuthenticated());
    EXPECT_EQ(Session::validatedProfile(*bare, key0.address).problem, Session::ProfileProblem::noSession);
}

TEST_F(PortalSessionTest, ALateRefusalSignsOutOnlyTheSessionItWasAbout)
{
    Session::ensure(*client, only(key0), std::nullopt);
    auto bare = rig.makeClient(false);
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
    EXPECT_TRUE(bare->forWallet(key0.address)->isAuthenticated());

    // A refusal of the session still stored signs it out.
    check = std::async(std::launch::async, [&] { return Session::validatedProfile(*bare, key0.address); });
    EXPECT_EQ(check.get().problem, Session::ProfileProblem::signedOut);
    EXPECT_FALSE(rig.sessions->token(key0.address));
    EXPECT_FALSE(bare->forWallet(key0.address)->isAuthenticated());
}

// The stored session has expired: the profile's 401 makes the client sign in again inside the
// call, and the portal then refuses the new session too. The refusal was of that new session, so
// it is signed out, whatever the refusal says.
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
        Session::ensure(*client, only(key0), std::nullopt);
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
        EXPECT_FALSE(reconnecting->forWallet(key0.address)->isAuthenticated());
    }
}

TEST_F(PortalSessionTest, TwoWalletsSignInAtOnceOnOneClient)
{
    // Each ensure's requests carry its own wallet's token while the other selects its wallet.
    for (int round = 0; round < 3; ++round) {
        rig.state.expireSessions(std::nullopt);
        auto session0 = only(key0), session1 = only(key1);
        auto a = std::async(std::launch::async, [&] { return Session::ensure(*client, session0, std::nullopt); });
        auto b = std::async(std::launch::async, [&] { return Session::ensure(*client, session1, std::nullopt); });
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

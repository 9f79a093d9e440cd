// The portal's origin and the stores of its session tokens.
#include <fstream>

#include <gtest/gtest.h>

#include "Encoding/TextCase.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Vantri/VantriSessionStore.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

namespace kovra {
namespace {

TEST(VantriEnv, OriginDropsAFinalApiPathOnly)
{
    const std::string builtIn = VantriEnv::originOf("not a url");
    EXPECT_EQ(builtIn + "/api", VantriEnv::defaultAPIBaseURL());
    const std::pair<const char*, std::string> cases[] = {
        {"https://portal.example/api", "https://portal.example"},
        {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080"},
        {"https://portal.example/api/v1", "https://portal.example/api/v1"},
        {"https://portal.example/apix", "https://portal.example/apix"},
        {"https://portal.example/API", "https://portal.example/API"},
        {"https://portal.example", "https://portal.example"},
        {"ftp://portal.example/api", builtIn},
        {"", builtIn},
        // Plain http only to this machine: a session token never crosses a network in the clear.
        {"http://portal.example/api", builtIn},
        {"http://localhost:3000/api", "http://localhost:3000"},
        {"http://[::1]:3000/api", "http://[::1]:3000"},
        {"http://127.0.0.1.portal.example/api", builtIn},
        {"http://127.0.0.1@portal.example/api", builtIn},
        {"https://", builtIn},
        {"https://portal.example/a b", builtIn},
    };
    for (const auto& [base, origin] : cases) EXPECT_EQ(VantriEnv::originOf(base), origin) << base;
    // The variable as written, with blanks and trailing slashes, gives the bare origin.
    EXPECT_EQ(VantriEnv::originOf(VantriEnv::resolveAPIBaseURL("  https://portal.example/api//\n")),
              "https://portal.example");
}

// A checksummed and a lower-case address are one wallet: each store finds its token under either,
// a new token replaces it wherever it is kept, and it is forgotten under either. A token is
// dropped only while it is the one that was refused.
TEST(VantriSessionStore, BothStoresFindAWalletInAnyLetterCase)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    const std::string mixed = "0xAbCdEf0123456789aBcDeF0123456789AbCdEf01";
    const std::string lower = TextCase::lower(mixed);
    const std::string upper = "0x" + TextCase::upper(mixed.substr(2));
    std::pair<const char*, std::shared_ptr<VantriSessionStore>> stores[] = {
        {"settings file", std::make_shared<AppStoreVantriSessions>(app)},
        {"memory", std::make_shared<MemoryVantriSessions>()},
    };
    for (auto& [name, sessions] : stores) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sessions->token(mixed), std::nullopt);
        sessions->setToken("t1", mixed);
        for (const auto& wallet : {mixed, lower, upper, " " + lower + "\n"}) EXPECT_EQ(sessions->token(wallet), "t1") << wallet;
        sessions->setToken("t2", lower);
        EXPECT_EQ(sessions->token(mixed), "t2");
        sessions->clearToken(upper, "t1"); // a token already replaced
        EXPECT_EQ(sessions->token(mixed), "t2");
        sessions->clearToken(upper, "t2");
        EXPECT_EQ(sessions->token(lower), std::nullopt);
        sessions->setToken("t3", lower);
        sessions->clear(upper);
        EXPECT_EQ(sessions->token(mixed), std::nullopt);
        // Another wallet is another wallet.
        sessions->setToken("t4", mixed);
        EXPECT_EQ(sessions->token(lower.substr(0, 41) + "2"), std::nullopt);
        sessions->clear(mixed);
    }
}

TEST(VantriSessionStore, SettingsFileKeepsTokensAndAgentNames)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    AppStoreVantriSessions sessions(app);

    EXPECT_EQ(sessions.token("0xAb"), std::nullopt);
    sessions.setToken("t1", "0xab");
    EXPECT_EQ(sessions.token("0xab"), "t1");
    EXPECT_EQ(sessions.token("0xAB"), "t1");
    sessions.setAgentName("Agent", "0xAB"); // into the wallet's one entry
    sessions.setToken("t2", "0xAb");
    EXPECT_EQ(sessions.agentName("0xab"), "Agent");
    EXPECT_EQ(sessions.agentName("0xAB"), "Agent");
    sessions.setAgentName("New", "0xcd");
    EXPECT_EQ(sessions.token("0xcd"), std::nullopt); // an empty token reads as none
    EXPECT_EQ(test::text(app->json("vantri_sessions")),
              R"({"0xab":{"token":"t2","agent_name":"Agent"},"0xcd":{"agent_name":"New","token":""}})");
    // A refused token goes, the agent name stays; forgetting the session takes the entry.
    sessions.clearToken("0xAB", "t2");
    EXPECT_EQ(sessions.token("0xab"), std::nullopt);
    EXPECT_EQ(sessions.agentName("0xAB"), "Agent");
    EXPECT_EQ(test::text(app->json("vantri_sessions")),
              R"({"0xab":{"agent_name":"Agent"},"0xcd":{"agent_name":"New","token":""}})");
    sessions.clear("0xCD");
    EXPECT_EQ(test::text(app->json("vantri_sessions")), R"({"0xab":{"agent_name":"Agent"}})");

    // An earlier version may have kept one wallet under two names: the one asked for exactly comes
    // first, a token or a name is taken from either, and forgetting takes both.
    app->setJSON("vantri_sessions", asBytes(R"({"0xAB":{"token":"","agent_name":"Upper"},"0xab":{"token":"old"}})"));
    EXPECT_EQ(sessions.token("0xAB"), "old");
    EXPECT_EQ(sessions.agentName("0xab"), "Upper");
    sessions.setToken("new", "0xab");
    EXPECT_EQ(test::text(app->json("vantri_sessions")),
              R"({"0xAB":{"token":"","agent_name":"Upper"},"0xab":{"token":"new"}})");
    sessions.clear("0xAb");
    EXPECT_EQ(test::text(app->json("vantri_sessions")), "{}");

    // Inside an entry, members are read loosely.
    app->setJSON("vantri_sessions", asBytes(R"({"0xab":{"agent_name":7,"token":1}})"));
    EXPECT_EQ(sessions.agentName("0xab"), "7");
    EXPECT_EQ(sessions.token("0xab"), std::nullopt);
    // A stored null is no session at all.
    app->setJSON("vantri_sessions", asBytes("null"));
    EXPECT_EQ(sessions.token("0xab"), std::nullopt);
    sessions.setToken("t3", "0xab");
    EXPECT_EQ(test::text(app->json("vantri_sessions")), R"({"0xab":{"token":"t3"}})");
}

// The sentence of the store's own error; any other failure is told apart.
template <typename F>
std::string sessionErrorOf(F&& call)
{
    try {
        call();
    } catch (const VantriSessionError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("another error: ") + e.what();
    }
    return "<no error>";
}

TEST(VantriSessionStore, SessionsThatCannotBeReadAreAnErrorAndStayAsTheyAre)
{
    MemorySecretStore keychain;
    // The keyring holds a password, whose key the values were not made with.
    keychain.write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes("peanuts"));
    const std::string unreadable(VantriSessionError::unreadable);
    EXPECT_EQ(unreadable, "Kovra cannot read its saved Vantri portal sessions. Try again, or check the settings file.");
    // The value as the settings file holds it.
    const char* stored[] = {
        R"("enc:zz")",                             // does not decrypt
        R"("plain:{\"0xab\":{\"token\":")",        // not JSON
        R"("plain:[{\"token\":\"t\"}]")",          // not an object
        R"("plain:{\"0xab\":\"t\"}")",             // an entry that is not an object
        R"("plain:{\"0xcd\":{},\"0xab\":1}")",     // one bad entry among good ones
        R"(7)",                                    // not a stored text at all
    };
    for (const char* value : stored) {
        test::TempDir dir;
        const auto file = dir / "kovra-desktop-store.json";
        {
            std::ofstream(file) << R"({"vantri_sessions":)" << value << R"(,"other":"plain:1"})";
        }
        const std::string before = test::readFile(file);
        std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
        AppStoreVantriSessions sessions(app);
        EXPECT_EQ(sessionErrorOf([&] { sessions.token("0xab"); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { sessions.agentName("0xab"); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { sessions.setToken("t", "0xab"); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { sessions.setAgentName("Agent", "0xab"); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { sessions.clear("0xab"); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { sessions.clearToken("0xab", "t"); }), unreadable) << value;
        EXPECT_EQ(test::readFile(file), before) << value;
        // Through the client: reading the wallet's token fails, and nothing is sent without it.
        VantriClient client("http://127.0.0.1:9", std::make_shared<URLSession>(), std::make_shared<AppStoreVantriSessions>(app));
        EXPECT_EQ(sessionErrorOf([&] { client.forWallet("0xab")->isAuthenticated(); }), unreadable) << value;
        EXPECT_EQ(sessionErrorOf([&] { client.forWallet("0xab")->profile(); }), unreadable) << value;
        EXPECT_EQ(test::readFile(file), before) << value;
    }
}

TEST(VantriSessionStore, MemoryStoreKeepsAnEmptyToken)
{
    MemoryVantriSessions sessions;
    sessions.setToken("", "0xab");
    EXPECT_EQ(sessions.token("0xAB"), ""); // an empty token is returned unchanged
}

} // namespace
} // namespace kovra

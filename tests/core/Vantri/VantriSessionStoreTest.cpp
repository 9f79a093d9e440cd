// The portal's origin and the stores of its session tokens.
#include <fstream>

#include <gtest/gtest.h>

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

TEST(VantriSessionStore, SettingsFileKeepsTokensAndAgentNames)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    AppStoreVantriSessions sessions(app);

    EXPECT_EQ(sessions.token("0xAb"), std::nullopt);
    sessions.setToken("t1", "0xab");
    EXPECT_EQ(sessions.token("0xab"), "t1");
    EXPECT_EQ(sessions.token("0xAB"), "t1"); // the lower-cased retry
    sessions.setAgentName("Agent", "0xab");
    sessions.setToken("t2", "0xab");
    EXPECT_EQ(sessions.agentName("0xab"), "Agent");
    EXPECT_EQ(sessions.agentName("0xAB"), std::nullopt); // exact lookup only
    sessions.setAgentName("New", "0xcd");
    EXPECT_EQ(sessions.token("0xcd"), std::nullopt); // an empty token reads as none
    EXPECT_EQ(test::text(app->json("vantri_sessions")),
              R"({"0xab":{"token":"t2","agent_name":"Agent"},"0xcd":{"agent_name":"New","token":""}})");
    // Clearing takes away what token() found, also under the lower-cased wallet; an entry of
    // another letter case that token() would not find stays.
    sessions.setToken("mixed", "0xCD");
    ASSERT_EQ(sessions.token("0xAB"), "t2");
    sessions.clear("0xAB");
    EXPECT_EQ(sessions.token("0xAB"), std::nullopt);
    EXPECT_EQ(sessions.token("0xab"), std::nullopt);
    sessions.clear("0xcd");
    EXPECT_EQ(sessions.token("0xCD"), "mixed");
    EXPECT_EQ(test::text(app->json("vantri_sessions")), R"({"0xCD":{"token":"mixed"}})");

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
        EXPECT_EQ(test::readFile(file), before) << value;
        // Through the client: loading the wallet's token fails and changes nothing.
        VantriClient client("http://127.0.0.1:9", std::make_shared<URLSession>(), std::make_shared<AppStoreVantriSessions>(app));
        EXPECT_EQ(sessionErrorOf([&] { client.loadToken("0xab"); }), unreadable) << value;
        EXPECT_FALSE(client.forWallet("0xab")->isAuthenticated()) << value;
        EXPECT_EQ(test::readFile(file), before) << value;
    }
}

TEST(VantriSessionStore, MemoryStoreIsExact)
{
    MemoryVantriSessions sessions;
    sessions.setToken("", "0xab");
    EXPECT_EQ(sessions.token("0xab"), ""); // an empty token is returned unchanged
    sessions.setToken("t", "0xab");
    EXPECT_EQ(sessions.token("0xAB"), std::nullopt);
    sessions.clear("0xAB");
    EXPECT_EQ(sessions.token("0xab"), "t");
    sessions.clear("0xab");
    EXPECT_EQ(sessions.token("0xab"), std::nullopt);
}

} // namespace
} // namespace kovra

// The cluster a Solana node must serve before a round of pending-transfer lookups believes it:
// the genesis hash the catalogue's network record carries (mainnet-beta's for the built-in
// network unless the bundle settings say otherwise), or, for a network without one, the first
// answer of its RPC address, held to from then on. Every doubt refuses: another hash, an answer
// that cannot be read, a stored hash that cannot be read.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Accounts/ChainCatalog.hpp"
#include "FakeNode.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/URLSession.hpp"
#include "Network/WebAddress.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/SolanaCluster.hpp"

using namespace kovra;

namespace {

constexpr const char* devnet = "EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG";
// mainnet-beta's genesis hash, as the cluster publishes it.
const std::string mainnet = "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d";

} // namespace

TEST(SolanaCluster, TheExpectedHashComesWithTheCataloguesNetwork)
{
    const struct {
        const char* settings;
        std::string expected;
    } cases[] = {
        {"{}", mainnet},
        {R"({"networks":{"NON-EVM":{"3":{"genesisHash":"EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG"}}}})", devnet},
        // Learned from the network's nodes.
        {R"({"networks":{"NON-EVM":{"3":{"genesisHash":""}}}})", ""},
        // A value of another type, or one given elsewhere, does not loosen the check.
        {R"({"networks":{"NON-EVM":{"3":{"genesisHash":5}}}})", mainnet},
        {R"({"networks":{"NON-EVM":{"3":{"Mainnet":{"genesisHash":""}}}}})", mainnet},
        {R"({"networks":{"NON-EVM":{"4":{"genesisHash":""}}}})", mainnet},
        {R"({"networks":{"NON-EVM":[]}})", mainnet},
        {R"({"networks":{"EVM":{"1":{"genesisHash":""}}}})", mainnet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Json catalogue = ChainCatalog::build(Json::parse(c.settings));
        const Json& chains = *catalogue.find("chains");
        EXPECT_EQ(SolanaCluster::expected(*chains.find("NON-EVM")->at(0)), c.expected);
        // Networks of other kinds have no cluster, whatever the settings say.
        for (const Json& record : *chains.find("EVM")->array()) EXPECT_EQ(record.find("genesisHash"), nullptr);
    }
    // The repository's bundle leaves the built-in network on mainnet-beta.
    EXPECT_EQ(SolanaCluster::expected(ChainCatalog::chains("NON-EVM").at(0)), mainnet);
    EXPECT_EQ(SolanaCluster::expected(Json::emptyObject()), "");
}

TEST(SolanaCluster, ANodeIsBelievedOnlyOnItsNetworksCluster)
{
    const std::string other = "4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY";
    const std::string elsewhere = "http://192.0.2.1:8899/";
    const struct {
        const char* name;
        std::string expected;
        std::optional<std::string> stored; // what the settings hold for the node's address, as JSON text
        std::string answer;                // getGenesisHash's answer after "id"
        std::optional<std::string> refusal;
        bool learns = false;
    } cases[] = {
        {"the expected cluster", mainnet, std::nullopt, "\"result\":\"" + mainnet + "\"", std::nullopt},
        {"another cluster", mainnet, std::nullopt, std::string("\"result\":\"") + devnet + "\"",
         "the node reports genesis hash " + std::string(devnet) + ", the network's is " + mainnet},
        {"a node error", mainnet, std::nullopt, R"("error":{"code":-32601,"message":"Method not found"})",
         "the node's genesis hash could not be read"},
        {"no hash", mainnet, std::nullopt, R"("result":null)", "the node's genesis hash could not be read"},
        {"first answer learned", "", std::nullopt, std::string("\"result\":\"") + devnet + "\"", std::nullopt, true},
        {"the learned cluster", "", std::string("\"") + devnet + "\"", std::string("\"result\":\"") + devnet + "\"", std::nullopt},
        {"not the learned cluster", "", "\"" + other + "\"", std::string("\"result\":\"") + devnet + "\"",
         "the node reports genesis hash " + std::string(devnet) + ", <node> served " + other + " before"},
        {"a learned hash that cannot be read", "", "5", std::string("\"result\":\"") + devnet + "\"",
         "the stored genesis hash of <node> cannot be read"},
        {"learned, the node's answer unreadable", "", std::string("\"") + devnet + "\"", R"("result":7)",
         "the node's genesis hash could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::Stack stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
        test::FakeNode fake;
        fake.on("getGenesisHash", [&c](const nlohmann::json&) { return c.answer; });
        SolanaClient node(fake.url(), "confirmed", std::make_shared<URLSession>());
        // Providers put an access key into the address: a refusal names the node by its host only.
        const std::string address = fake.url() + "?api-key=access-key-1234";
        JsonObject learned;
        learned.set(elsewhere, other);
        if (c.stored) learned.set(address, Json::parse(*c.stored, {.allowFragments = true}));
        stack.storage->setObject(SolanaCluster::learnedKey, Json(learned));

        std::optional<std::string> refusal = SolanaCluster::refusal(node, c.expected, *stack.storage, address);
        if (refusal) {
            EXPECT_EQ(refusal->find("access-key-1234"), std::string::npos) << *refusal;
            const std::string host = WebAddress::hostOf(address);
            if (auto at = refusal->find(host); at != std::string::npos) refusal->replace(at, host.size(), "<node>");
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(fake.calls("getGenesisHash").size(), 1u);
        // Only a first answer is stored; another address's stays.
        if (c.learns) learned.set(address, devnet);
        EXPECT_EQ(stack.storage->object(SolanaCluster::learnedKey), Json(learned));
    }

    // Settings that hold something else than an object of hashes are not written over.
    test::TempDir dir;
    test::Stack stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    test::FakeNode fake;
    fake.result("getGenesisHash", std::string("\"") + devnet + "\"");
    SolanaClient node(fake.url(), "confirmed", std::make_shared<URLSession>());
    stack.storage->setObject(SolanaCluster::learnedKey, Json::parse("[1]"));
    EXPECT_EQ(SolanaCluster::refusal(node, "", *stack.storage, fake.url()), "the stored genesis hashes cannot be read");
    EXPECT_EQ(stack.storage->object(SolanaCluster::learnedKey), Json::parse("[1]"));
}

// The Solana engine's rounds of pending-transfer lookups against a scripted node, for answers a
// real node does not give on demand: a node of another cluster, status lists that do not match
// the request, a node without the old ledger. None of them fails a transfer; the real runtime's
// rounds are in SolanaWalletNodeTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Encoding/Base58.hpp"
#include "PendingTransfer.hpp"
#include "SolanaEngineFixture.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/SolanaCluster.hpp"

using namespace kovra;
using kovra::test::SolanaEngineFixture;
using nlohmann::json;
using Outcome = PendingTransfers::Outcome;

namespace {

constexpr const char* devnet = "EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG";
constexpr const char* testnet = "4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY";
constexpr uint64_t finalizedHeight = 1'000;

std::string signature(uint8_t seed)
{
    return Base58::encode(Bytes(64, seed));
}

// A node on one cluster whose ledger holds `statuses` (signature → status JSON): answered from its
// recent statuses only for `recent` signatures unless the history is searched, and in lists as
// long as the request unless told to answer `answer` instead.
struct ScriptedCluster {
    std::map<std::string, std::string> statuses;
    std::vector<std::string> recent;
    std::optional<std::string> answer;

    void serve(test::FakeNode& fake, const std::string& genesisHash = devnet)
    {
        fake.result("getGenesisHash", "\"" + genesisHash + "\"");
        fake.result("getBlockHeight", std::to_string(finalizedHeight));
        fake.on("getSignatureStatuses", [this](const json& params) {
            if (answer) return R"("result":{"context":{"slot":9},"value":)" + *answer + "}";
            const bool search = params.size() > 1 && params[1].value("searchTransactionHistory", false);
            std::string list;
            for (const auto& asked : params[0]) {
                const std::string text = asked.get<std::string>();
                const bool held = search || std::find(recent.begin(), recent.end(), text) != recent.end();
                auto found = statuses.find(text);
                list += (list.empty() ? "" : ",") + (held && found != statuses.end() ? found->second : std::string("null"));
            }
            return R"("result":{"context":{"slot":9},"value":[)" + list + "]}";
        });
    }
};

struct LookupFixture : SolanaEngineFixture {
    // A transfer of the owner sent `age` before the clock's time whose blockhash is valid to
    // `lastValid`.
    Json pending(const std::string& hash, std::chrono::milliseconds age, uint64_t lastValid = finalizedHeight - 1)
    {
        TransferRecord record = test::pendingTransfer(hash, owner, "3", "NON-EVM");
        record.timestamp = clock.nowMilliseconds() - age.count();
        record.lastValidBlockHeight = lastValid;
        return record.json();
    }
    void save(JsonArray records) { stack.storage->setObject(TransactionStore::key, Json(std::move(records))); }
    std::string status(const std::string& hash) const
    {
        for (const Json& record : history())
            if (*record.find("hash") == Json(hash)) return *record.find("txStatus")->string();
        return "<none>";
    }
    // The signatures of each getSignatureStatuses request, and whether it searched the history.
    std::vector<std::pair<std::vector<std::string>, bool>> asked() const
    {
        std::vector<std::pair<std::vector<std::string>, bool>> out;
        for (const auto& call : node.fake.calls("getSignatureStatuses")) {
            const json& params = call["params"];
            out.emplace_back(params[0].get<std::vector<std::string>>(),
                             params.size() > 1 && params[1].value("searchTransactionHistory", false));
        }
        return out;
    }
};

const std::string finalized = R"({"slot":7,"confirmations":null,"err":null,"confirmationStatus":"finalized"})";
const std::string reverted = R"({"slot":7,"confirmations":null,"err":{"InstructionError":[0,"Custom"]},"confirmationStatus":"finalized"})";

} // namespace

// All of a round's signatures go in one request that searches the ledger too, so that recent and
// older ones are found alike, each answer in its place; only those without a status past their
// blockhash are asked once more, together, and have lapsed when the node still has none.
TEST(SolanaLookups, ARoundAsksForAllItsSignaturesTogether)
{
    using std::chrono::minutes;
    using std::chrono::seconds;
    LookupFixture f;
    ScriptedCluster cluster{{{signature(1), finalized}, {signature(2), reverted}, {signature(5), finalized}}, {signature(5)}, std::nullopt};
    cluster.serve(f.node.fake);
    f.save({f.pending(signature(1), minutes(5)), f.pending(signature(2), minutes(5)),
            f.pending(signature(3), minutes(5), finalizedHeight + 10), f.pending(signature(4), minutes(5)),
            f.pending(signature(5), seconds(10)), f.pending(signature(6), seconds(10))});

    const auto round = PendingTransfers::settle(*f.engine(), TransactionStore(f.stack.storage), f.clock);
    EXPECT_EQ(round.outcome, (Outcome{.settled = 3, .pending = 3}));
    const std::map<std::string, std::string> statuses{{signature(1), "confirmed"}, {signature(2), "failed"}, {signature(3), "pending"},
                                                      {signature(4), "pending"},   {signature(5), "confirmed"}, {signature(6), "pending"}};
    for (const auto& [hash, status] : statuses) EXPECT_EQ(f.status(hash), status) << hash;
    EXPECT_EQ(round.lapsed, (PendingTransfers::Lapsed{{signature(4), signature(4)}, {signature(6), signature(6)}}));
    using Asked = std::vector<std::pair<std::vector<std::string>, bool>>;
    EXPECT_EQ(f.asked(), (Asked{{{signature(1), signature(2), signature(3), signature(4), signature(5), signature(6)}, true},
                                {{signature(4), signature(6)}, true}}));
    EXPECT_EQ(f.node.fake.calls("getGenesisHash").size(), 1u);
    EXPECT_EQ(f.node.fake.calls("getBlockHeight").size(), 1u);
}

// A node on another cluster than the one learned for its address, or one whose status list
// cannot be placed, leaves every transfer pending, however many rounds find the same.
TEST(SolanaLookups, AHostileNodeFailsNothing)
{
    const struct {
        const char* name;
        std::string genesisHash;
        std::optional<std::string> answer;
        Outcome outcome;
        const char* status;
    } cases[] = {
        {"an honest node", devnet, std::nullopt, {.pending = 1}, "failed"},
        {"another cluster", testnet, std::nullopt, {.pending = 1, .unanswered = 1}, "pending"},
        {"a status list too short", devnet, "[]", {.pending = 1, .unanswered = 1}, "pending"},
        {"a status list too long", devnet, "[null,null]", {.pending = 1, .unanswered = 1}, "pending"},
        {"no status list", devnet, "null", {.pending = 1, .unanswered = 1}, "pending"},
        {"a status of another shape", devnet, R"(["finalized"])", {.pending = 1, .unanswered = 1}, "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFixture f;
        ScriptedCluster cluster;
        cluster.answer = c.answer;
        // The node's address served devnet before.
        f.stack.storage->setObject(SolanaCluster::learnedKey, Json::objectOf({{f.node.url(), Json(devnet)}}));
        cluster.serve(f.node.fake, c.genesisHash);
        f.save({f.pending(signature(1), std::chrono::minutes(5))});
        const TransactionStore store(f.stack.storage);
        const auto first = PendingTransfers::settle(*f.engine(), store, f.clock);
        EXPECT_EQ(first.outcome, c.outcome);
        PendingTransfers::settle(*f.engine(), store, f.clock, first.lapsed);
        EXPECT_EQ(f.status(signature(1)), c.status);
        EXPECT_EQ(f.node.fake.calls("getGenesisHash").size(), 2u);
        if (c.genesisHash != devnet) {
            EXPECT_TRUE(f.node.fake.calls("getSignatureStatuses").empty());
        }
    }
}

// A node keeps only so much: a transfer sent long ago that its node no longer knows is searched
// in the ledger and, still unknown, stays pending however often it is asked; the same transfer
// found there is confirmed.
TEST(SolanaLookups, AnOldSignatureUnknownToItsNodeStaysPending)
{
    const auto old = std::chrono::duration_cast<std::chrono::milliseconds>(PendingTransfers::judgeWindow) + std::chrono::hours(48);
    for (const bool inLedger : {false, true}) {
        SCOPED_TRACE(inLedger ? "in the ledger" : "unknown");
        LookupFixture f;
        ScriptedCluster cluster;
        if (inLedger) cluster.statuses[signature(1)] = finalized;
        cluster.serve(f.node.fake);
        f.save({f.pending(signature(1), old)});
        const TransactionStore store(f.stack.storage);
        PendingTransfers::Lapsed earlier;
        for (int round = 0; round < 3; ++round) {
            const auto result = PendingTransfers::settle(*f.engine(), store, f.clock, earlier);
            if (round == 0) {
                EXPECT_EQ(result.outcome, inLedger ? (Outcome{.settled = 1}) : (Outcome{.pending = 1, .undecided = 1}));
            }
            EXPECT_TRUE(result.lapsed.empty());
            earlier = {{signature(1), signature(1)}};
        }
        EXPECT_EQ(f.status(signature(1)), inLedger ? "confirmed" : "pending");
        EXPECT_TRUE(f.asked().at(0).second);
    }
}

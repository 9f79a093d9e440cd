// The settling of pending transfers over a scripted engine and real storage: which records are
// asked, on which network, what is stored, and what is never written over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "PendingTransfer.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/WalletStorage.hpp"
#include "StorageSupport.hpp"
#include "StubEngine.hpp"
#include "TestSupport.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using Status = TransferLookup::Status;

namespace {

constexpr const char* account = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

// Answers by hash; records which hashes were asked on which chain, and the rounds each chain
// started.
struct Script {
    std::mutex mutex;
    std::map<std::string, std::function<TransferLookup()>> answers;
    std::vector<std::pair<std::string, std::string>> asked; // (chain id, hash)
    std::map<std::string, int> rounds;                      // chain id → lookup rounds started
    std::function<void(const std::string& chainId)> start;  // what starting a round does besides
};

class LookupEngine final : public test::StubEngine {
public:
    LookupEngine(std::shared_ptr<Script> script, std::string chainId) : script_(std::move(script)), chainId_(std::move(chainId)) {}

    std::string networkType() const override { return "EVM"; }
    std::string publicKey() const override { return account; }
    JsonArray chains() const override
    {
        return {Json::parse(R"({"chainId":1,"symbol":"ETH"})"), Json::parse(R"({"chainId":56,"symbol":"BNB"})")};
    }
    Json activeNetwork() const override { return Json::objectOf({{"chainId", Json(chainId_)}}); }
    JsonArray listToken() override { return {}; }
    void changeActiveNetwork(const Json&) override {}
    std::shared_ptr<WalletEngine> clone() const override { return std::make_shared<LookupEngine>(script_, chainId_); }
    std::shared_ptr<WalletEngine> cloneOn(const Json& network) const override
    {
        return std::make_shared<LookupEngine>(script_, chainIdText(network.find("chainId")));
    }
    TransferLookups startLookups(const JsonArray&) override
    {
        std::function<void(const std::string&)> start;
        {
            std::lock_guard lock(script_->mutex);
            ++script_->rounds[chainId_];
            start = script_->start;
        }
        if (start) start(chainId_);
        return [script = script_, chainId = chainId_](const Json& record) {
            const std::string hash = *record.find("hash")->string();
            std::function<TransferLookup()> answer;
            {
                std::lock_guard lock(script->mutex);
                script->asked.emplace_back(chainId, hash);
                answer = script->answers[hash];
            }
            return answer ? answer() : TransferLookup{};
        };
    }

private:
    std::shared_ptr<Script> script_;
    std::string chainId_;
};

Json transfer(const std::string& hash, const std::string& chainId, std::string_view status = "pending", std::string_view from = account,
              std::string_view type = "transfer-native-token", std::string_view networkType = "EVM")
{
    TransferRecord record = test::pendingTransfer(hash, std::string(from), chainId, std::string(networkType));
    record.type = type;
    record.txStatus = status;
    return record.json();
}

TransferLookup answer(Status status, JsonObject learned = {})
{
    return TransferLookup{status, std::move(learned)};
}

struct Fixture {
    test::TempDir dir;
    test::Stack stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    TransactionStore store{stack.storage};
    std::shared_ptr<Script> script = std::make_shared<Script>();
    LookupEngine engine{script, "1"};
    // A minute after the transfers were sent.
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(test::sentAt + 60'000))};

    void save(JsonArray records) { stack.storage->setObject(TransactionStore::key, Json(std::move(records))); }
    void on(const std::string& hash, std::function<TransferLookup()> lookup) { script->answers[hash] = std::move(lookup); }
    Json stored(const std::string& hash) const
    {
        for (const Json& record : store.all())
            if (*record.find("hash") == Json(hash)) return record;
        return Json();
    }
    std::string status(const std::string& hash) const { return *stored(hash).find("txStatus")->string(); }
};

} // namespace

TEST(PendingTransfers, OnlyTheAccountsPendingTransfersAreAskedOnTheirNetworks)
{
    Fixture f;
    f.save({transfer("0xa", "1", "pending", "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266"),
            transfer("0xb", "1", "pending", account, "transfer-token"),
            transfer("0xc", "1"),
            transfer("0xd", "56"),
            transfer("0xe", "999"),
            transfer("0xf", "1", "confirmed"),
            transfer("0xg", "1", "pending", account, "swap"),
            transfer("0xh", "1", "pending", "0x1111111111111111111111111111111111111111"),
            transfer("0xi", "1", "pending", account, "transfer-native-token", "NON-EVM"),
            transfer("0xj", "1")});
    JsonObject nonce;
    nonce.set("nonce", Json(7u));
    f.on("0xa", [] { return answer(Status::confirmed); });
    f.on("0xb", [] { return answer(Status::failed); });
    f.on("0xc", [&] { return answer(Status::pending, nonce); });
    f.on("0xd", [] { return answer(Status::confirmed); });
    f.on("0xj", []() -> TransferLookup { throw WalletError("RPC connection failed."); });
    ASSERT_EQ(f.store.all().size(), 10u); // the earlier application's list moved into the history file
    const auto file = f.dir.path() / LegacyStorage::historyFileName;
    const std::string before = test::readFile(file);
    struct stat was{};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);

    const auto outcome = PendingTransfers::settle(f.engine, f.store, f.clock).outcome;
    EXPECT_EQ(outcome, (PendingTransfers::Outcome{.settled = 3, .pending = 2, .unanswered = 1}));
    // What was settled was appended: the history file holds what it held, as it was.
    struct stat now{};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(test::readFile(file).substr(0, before.size()), before);
    EXPECT_GT(test::readFile(file).size(), before.size());
    // Each on its own network; a network the engine does not offer is not asked.
    const std::vector<std::pair<std::string, std::string>> asked{{"1", "0xa"}, {"1", "0xb"}, {"1", "0xc"}, {"56", "0xd"}, {"1", "0xj"}};
    EXPECT_EQ(f.script->asked, asked);
    // One round of lookups per network, however its records lie in the history.
    EXPECT_EQ(f.script->rounds, (std::map<std::string, int>{{"1", 1}, {"56", 1}}));

    const std::map<std::string, std::string> statuses{{"0xa", "confirmed"}, {"0xb", "failed"}, {"0xc", "pending"}, {"0xd", "confirmed"},
                                                      {"0xe", "pending"}, {"0xf", "confirmed"}, {"0xg", "pending"}, {"0xh", "pending"},
                                                      {"0xi", "pending"}, {"0xj", "pending"}};
    for (const auto& [hash, status] : statuses) EXPECT_EQ(f.status(hash), status) << hash;
    // What the lookup learned is kept on a record still pending; the other fields stay as they were.
    EXPECT_EQ(*f.stored("0xc").find("nonce"), Json(7u));
    Json expected = transfer("0xa", "1", "confirmed", "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266");
    EXPECT_EQ(f.stored("0xa"), expected);
    EXPECT_EQ(f.store.all().size(), 10u);

    // Nothing left to settle on the next round but what may still land.
    f.script->asked.clear();
    EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).outcome, (PendingTransfers::Outcome{.settled = 0, .pending = 2, .unanswered = 1}));
    EXPECT_EQ(f.script->asked.size(), 2u);
    EXPECT_EQ(PendingTransfers::list(f.store, account, "evm").size(), 3u);
}

// What changed in the store while the chain was asked wins: a record settled meanwhile keeps its
// status, and a history that became unreadable is not written over.
TEST(PendingTransfers, TheStoreIsNeverWrittenOver)
{
    {
        Fixture f;
        f.save({transfer("0xa", "1"), transfer("0xb", "1")});
        f.on("0xa", [&] {
            f.store.update([](JsonArray& records) { records[0].set("txStatus", "confirmed"); });
            return answer(Status::failed);
        });
        f.on("0xb", [] { return answer(Status::confirmed); });
        EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).outcome, (PendingTransfers::Outcome{.settled = 1, .pending = 0, .unanswered = 0}));
        EXPECT_EQ(f.status("0xa"), "confirmed");
        EXPECT_EQ(f.status("0xb"), "confirmed");
    }
    {
        Fixture f;
        f.save({transfer("0xa", "1")});
        const std::string garbage = "{\"not\": \"a list\"}";
        f.on("0xa", [&] {
            f.stack.storage->setJSON(TransactionStore::key, asBytes(garbage));
            return answer(Status::confirmed);
        });
        EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).outcome, (PendingTransfers::Outcome{.settled = 0, .pending = 1, .unanswered = 1}));
        EXPECT_EQ(test::text(f.stack.storage->json(TransactionStore::key)), garbage);
        // And an unreadable history asks nothing.
        f.script->asked.clear();
        EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).outcome, PendingTransfers::Outcome{});
        EXPECT_TRUE(f.script->asked.empty());
    }
}

// One node saying that a transfer can no longer land is not enough: it fails only when a later
// round, given what the earlier one found, finds it lapsed again. What the later round hears
// instead decides; a later round that cannot ask keeps the memory for the next one.
TEST(PendingTransfers, ALapsedTransferFailsOnlyWhenALaterRoundFindsItAgain)
{
    using Outcome = PendingTransfers::Outcome;
    const PendingTransfers::Lapsed lapsedA{{"0xa", "0xa"}};
    const auto answering = [](Status status) { return [status] { return answer(status); }; };
    const std::function<TransferLookup()> unreachable = []() -> TransferLookup { throw WalletError("RPC connection failed."); };
    const struct {
        const char* name;
        std::function<TransferLookup()> later;
        const char* status;
        Outcome outcome;
        PendingTransfers::Lapsed lapsed;
    } cases[] = {
        {"lapsed again", answering(Status::lapsed), "failed", {.settled = 1}, {}},
        {"mined meanwhile", answering(Status::confirmed), "confirmed", {.settled = 1}, {}},
        {"back in the pool", answering(Status::pending), "pending", {.pending = 1}, {}},
        {"the node unreachable", unreachable, "pending", {.pending = 1, .unanswered = 1}, lapsedA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.save({transfer("0xa", "1"), transfer("0xb", "1")});
        f.on("0xa", answering(Status::lapsed));
        const auto first = PendingTransfers::settle(f.engine, f.store, f.clock);
        EXPECT_EQ(first.outcome, (Outcome{.pending = 2}));
        EXPECT_EQ(first.lapsed, lapsedA);
        EXPECT_EQ(f.status("0xa"), "pending");
        // A round that is not given the earlier one's finding decides nothing either.
        EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).lapsed, lapsedA);
        EXPECT_EQ(f.status("0xa"), "pending");

        f.on("0xa", c.later);
        const auto later = PendingTransfers::settle(f.engine, f.store, f.clock, first.lapsed);
        EXPECT_EQ(later.outcome.settled, c.outcome.settled);
        EXPECT_EQ(later.outcome.pending, c.outcome.pending + 1); // 0xb
        EXPECT_EQ(later.outcome.unanswered, c.outcome.unanswered);
        EXPECT_EQ(later.lapsed, c.lapsed);
        EXPECT_EQ(f.status("0xa"), c.status);
        EXPECT_EQ(f.status("0xb"), "pending");
        // The settled record comes back as stored.
        ASSERT_EQ(later.settled.size(), c.outcome.settled);
        if (c.outcome.settled) {
            EXPECT_EQ(later.settled[0], f.stored("0xa"));
        }
    }
    // What the earlier round found of another transfer fails nothing.
    Fixture f;
    f.save({transfer("0xa", "1")});
    f.on("0xa", answering(Status::lapsed));
    EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock, {{"0xa", "0xother"}}).lapsed, lapsedA);
    EXPECT_EQ(f.status("0xa"), "pending");
    // A history that cannot be written keeps the finding for the next round.
    f.on("0xa", [&] {
        f.stack.storage->setJSON(TransactionStore::key, asBytes(std::string_view("{broken")));
        return answer(Status::lapsed);
    });
    const auto unwritten = PendingTransfers::settle(f.engine, f.store, f.clock, lapsedA);
    EXPECT_EQ(unwritten.outcome, (Outcome{.pending = 1, .unanswered = 1}));
    EXPECT_EQ(unwritten.lapsed, lapsedA);
    EXPECT_TRUE(unwritten.settled.empty());
}

// A network whose round cannot start (its node's address unusable) leaves its records pending
// and unanswered; the other networks are asked all the same.
TEST(PendingTransfers, ARoundThatCannotStartLeavesItsNetworkPending)
{
    Fixture f;
    f.save({transfer("0xa", "1"), transfer("0xb", "56"), transfer("0xc", "1")});
    f.on("0xb", [] { return answer(Status::confirmed); });
    f.script->start = [](const std::string& chainId) {
        if (chainId == "1") throw WalletError("RPC connection failed.");
    };
    EXPECT_EQ(PendingTransfers::settle(f.engine, f.store, f.clock).outcome, (PendingTransfers::Outcome{.settled = 1, .pending = 2, .unanswered = 2}));
    EXPECT_EQ(f.status("0xa"), "pending");
    EXPECT_EQ(f.status("0xb"), "confirmed");
    EXPECT_EQ(f.script->asked, (std::vector<std::pair<std::string, std::string>>{{"56", "0xb"}}));
}

TEST(PendingTransfers, ASolanaStatusSettlesOnlyFromConfirmedOn)
{
    const struct {
        const char* status;
        Status settled;
    } cases[] = {
        {R"({"slot":5,"confirmations":1,"err":null,"confirmationStatus":"processed"})", Status::pending},
        {R"({"slot":5,"confirmations":1,"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"processed"})", Status::pending},
        {R"({"slot":5,"confirmations":2,"err":null,"confirmationStatus":"confirmed"})", Status::confirmed},
        {R"({"slot":5,"confirmations":null,"err":null,"confirmationStatus":"finalized"})", Status::confirmed},
        {R"({"slot":5,"confirmations":2,"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"confirmed"})", Status::failed},
        {R"({"slot":5,"confirmations":null,"err":"AccountInUse"})", Status::failed},
        {R"({"slot":5,"confirmations":null,"err":null})", Status::confirmed},
        {R"({"slot":5,"confirmations":3,"err":null})", Status::pending},
        {R"({"slot":5,"confirmations":null,"err":null,"confirmationStatus":"unknown"})", Status::pending},
    };
    for (const auto& c : cases) EXPECT_EQ(SolanaWallet::settledBy(Json::parse(c.status)), c.settled) << c.status;
    EXPECT_EQ((TransferLookup{Status::failed, {}}).text(), "failed");
    EXPECT_EQ(TransferLookup{}.text(), "pending");
}

// A node's word that it does not know a transfer counts only while the transfer is recent enough
// for every node to still keep it had it landed: an old transfer (a pruned index, a node without
// old ledger) is never failed, and what an earlier round found lapsed fails nothing once the
// transfer is past the window. A receipt or status still settles it at any age.
TEST(PendingTransfers, OnlyARecentTransferIsJudgedByWhatItsNodeDoesNotKnow)
{
    using Outcome = PendingTransfers::Outcome;
    using std::chrono::hours;
    using std::chrono::milliseconds;
    const PendingTransfers::Lapsed lapsedA{{"0xa", "0xa"}};
    const auto sentAt = Clock::WallTime(milliseconds(test::sentAt));
    const struct {
        const char* name;
        std::optional<int64_t> timestamp; // none: no readable time
        Clock::WallTime now;
        Status answer;
        const char* status;
        Outcome outcome;
        PendingTransfers::Lapsed lapsed;
    } cases[] = {
        {"sent a minute ago", test::sentAt, sentAt + std::chrono::minutes(1), Status::lapsed, "failed", {.settled = 1}, {}},
        {"sent just within the window", test::sentAt, sentAt + PendingTransfers::judgeWindow, Status::lapsed, "failed", {.settled = 1}, {}},
        {"sent past the window", test::sentAt, sentAt + PendingTransfers::judgeWindow + milliseconds(1), Status::lapsed, "pending",
         {.pending = 1, .undecided = 1}, {}},
        {"sent a year ago", test::sentAt, sentAt + hours(24 * 365), Status::lapsed, "pending", {.pending = 1, .undecided = 1}, {}},
        {"no time recorded", std::nullopt, sentAt, Status::lapsed, "pending", {.pending = 1, .undecided = 1}, {}},
        {"a time far ahead of the clock", test::sentAt, sentAt - hours(48), Status::lapsed, "pending", {.pending = 1, .undecided = 1}, {}},
        {"a time slightly ahead of the clock", test::sentAt, sentAt - hours(1), Status::lapsed, "failed", {.settled = 1}, {}},
        {"old but mined", test::sentAt, sentAt + hours(24 * 365), Status::confirmed, "confirmed", {.settled = 1}, {}},
        {"old and mined failed", test::sentAt, sentAt + hours(24 * 365), Status::failed, "failed", {.settled = 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Json record = transfer("0xa", "1");
        if (c.timestamp) record.set("timestamp", Json(static_cast<long long>(*c.timestamp)));
        else record.set("timestamp", Json("yesterday"));
        f.save({record});
        f.clock.setNow(c.now);
        f.on("0xa", [&c] { return answer(c.answer); });
        // Given what an earlier round found, as the watch gives it.
        const auto round = PendingTransfers::settle(f.engine, f.store, f.clock, lapsedA);
        EXPECT_EQ(round.outcome, c.outcome);
        EXPECT_EQ(round.lapsed, c.lapsed);
        EXPECT_EQ(f.status("0xa"), c.status);
    }
}

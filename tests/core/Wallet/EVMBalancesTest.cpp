/*
 * Checks how the EVM wallet reads balances, against a scripted node whose aggregate3 answers are
 * built by hand from ABI words. A Fixture registers chain 777001 with the node's URL, a test
 * writes the token table and scripts the answers, then looks at the returned rows and at the
 * requests the node received. Engines are made anew for each call, so what carries over between
 * two listings sits in storage, in the price cache or in EVMWallet's static state. The Fixture
 * constructor clears that static state, since the tests share one owner and one chain id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Accounts/TokenTables.hpp"
#include "Base/CancelToken.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "FakeNode.hpp"
#include "Network/URLSession.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using kovra::test::FakeNode;
using kovra::test::TempDir;

namespace {

constexpr const char* owner = "0x52908400098527886E0F7030069857D2E4169EE7";
// One address in mixed case and one in lower case, so both spellings go through the table and into
// call data.
constexpr const char* usdc = "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48";
constexpr const char* dai = "0x6b175474e89094c44da98b954eedeac495271d0f";

// One 32-byte ABI word as 64 hex digits without a prefix. The value fills the last 16 digits and
// 48 zeros go in front: 1'500'000 ends in 16e360.
std::string word(uint64_t value)
{
    std::string digits;
    // The highest byte comes first, because ABI integers are big-endian.
    for (int shift = 56; shift >= 0; shift -= 8) {
        static const char* hexDigits = "0123456789abcdef";
        const auto byte = static_cast<uint8_t>(value >> shift);
        digits += hexDigits[byte >> 4];
        digits += hexDigits[byte & 15];
    }
    return std::string(48, '0') + digits;
}

// An aggregate3 answer: (success, data hex) per call.
std::string aggregate3Answer(const std::vector<std::pair<bool, std::string>>& results)
{
    std::string offsets, entries;
    // Offsets count from the start of the offset table, just after the array length. With two
    // results the table takes 64 bytes, so the first entry sits at 64.
    uint64_t offset = 32 * results.size();
    for (const auto& [success, data] : results) {
        offsets += word(offset);
        // The outer remainder turns a padding of 64 into 0, so data that already fills whole
        // words, and empty data, gain nothing.
        std::string padded = data + std::string((64 - data.size() % 64) % 64, '0');
        // An entry is the success flag, the offset of its bytes (64, past the two head words),
        // their length in bytes and the padded data. Two hex digits make a byte, hence the
        // halving.
        entries += word(success ? 1 : 0) + word(64) + word(data.size() / 2) + padded;
        // The 96 bytes are the flag, offset and length words. After a first entry holding one
        // word, the second starts at 64 + 96 + 32 = 192.
        offset += 96 + padded.size() / 2;
    }
    return "\"0x" + word(32) + word(results.size()) + offsets + entries + "\"";
}

// Members are destroyed in reverse order, so their order matters: the temporary folder outlives
// the storage opened in it.
struct Fixture {
    TempDir dir;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    kovra::test::Stack stack = kovra::test::openStack(dir.path(), keychain);
    FakeNode node;
    // Its own session, closed before the node, so no kept-alive connection holds the node open.
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();

    // The engine below opens 777001 whatever id is passed here, so the two have to agree for it to
    // find this network.
    explicit Fixture(int64_t chainId = 777001)
    {
        // Both are static and outlive a test. Without this, a listing kept by an earlier test
        // could be served here, and a network marked as lacking Multicall3 would skip the batch.
        EVMWallet::clearListTokenCache();
        EVMWallet::clearMulticallUnsupported();
        JsonArray networks{Json::parse(R"({"name": "Fake", "symbol": "FAK", "nativeToken": {}})")};
        networks[0].object()->set("chainId", Json(static_cast<long long>(chainId)));
        networks[0].object()->set("rpc", Json(node.url()));
        stack.storage->setObject("customNetworks", Json(networks));
    }

    // Time moves only when a test advances it, which lets the cache's age be set to the second.
    ManualClock clock{Clock::WallTime{} + std::chrono::hours(1000)};

    EVMWallet engine() { return EVMWallet(stack.storage, owner, "777001", session, prices, clock); }

    void table(const JsonArray& rows)
    {
        TokenTables::write(*stack.storage, engine().tokenTableName(), rows);
    }
};

Json nativeRow()
{
    return TokenTables::row({.name = "Fake", .symbol = "FAK", .decimals = 18, .isNative = true});
}

Json tokenRow(std::string symbol, std::string address, int64_t decimals)
{
    return TokenTables::row({.name = symbol, .symbol = symbol, .decimals = decimals, .tokenAddress = std::move(address)});
}

// A balance that is no number gives -1, a figure none of the tests expects, so it fails the
// comparison instead of passing for 0.
double balanceOf(const JsonArray& rows, std::size_t i)
{
    return rows.at(i).find("balance")->number().value_or(-1);
}

// A row without the flag counts as read.
bool unread(const JsonArray& rows, std::size_t i)
{
    const Json* flag = rows.at(i).find("balanceUnread");
    return flag && flag->boolean() == true;
}

} // namespace

TEST(EVMBalances, OneMulticallReadsTheWholeTable)
{
    Fixture f;
    // This row has no usable address, so the batch leaves it out: five rows, but three calls and
    // three results.
    Json withStoredBalance = tokenRow("BAD", "not-an-address", 18);
    withStoredBalance.object()->set("balance", Json(7.25));
    f.table({nativeRow(), tokenRow("USDC", usdc, 6), tokenRow("DAI", dai, 18), withStoredBalance,
             tokenRow("NONE", "", 18)});
    f.prices->set({{"USDC", 1.0}, {"FAK", 2.5}});
    f.node.on("eth_call", [](const nlohmann::json& params) {
        EXPECT_EQ(params[0]["to"], "0xca11bde05977b3631167028862be2a173976ca11");
        const std::string data = params[0]["data"];
        // The token stored in mixed case is called as stored; the owner word follows balanceOf.
        EXPECT_NE(data.find("a0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"), std::string::npos);
        // 70a08231 is the selector of balanceOf(address). The 24 zeros after it pad the 20-byte
        // owner to a full word.
        EXPECT_NE(data.find("70a08231000000000000000000000000" "52908400098527886e0f7030069857d2e4169ee7"), std::string::npos);
        // Raw units are scaled by each row's decimals: 2e18 over 10^18 is 2.0 and 1'500'000 over
        // 10^6 is 1.5. The failed call still carries a 5, to show that its data is not taken as a
        // balance.
        return "\"result\":" + aggregate3Answer({{true, word(2'000'000'000'000'000'000ull)}, {true, word(1'500'000)}, {false, word(5)}});
    });

    const JsonArray rows = f.engine().listToken();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(balanceOf(rows, 0), 2.0);
    EXPECT_EQ(balanceOf(rows, 1), 1.5);
    EXPECT_EQ(balanceOf(rows, 2), 0.0); // the call failed on chain: no reading, and it says so
    EXPECT_TRUE(unread(rows, 2));
    EXPECT_FALSE(unread(rows, 1));
    EXPECT_EQ(balanceOf(rows, 3), 7.25); // no call: the stored balance stays
    EXPECT_EQ(*rows[4].find("balance"), Json(0));
    EXPECT_EQ(*rows[0].find("usdRate"), Json(2.5));
    EXPECT_EQ(*rows[1].find("usdRate"), Json(1.0));
    // The price cache holds no DAI, and a missing price reads as 0.
    EXPECT_EQ(*rows[2].find("usdRate"), Json(0.0));
    EXPECT_EQ(f.node.methods(), std::vector<std::string>{"eth_call"});

    // A listing with a failed read is not kept: the next one asks again.
    const JsonArray again = f.engine().listToken();
    EXPECT_EQ(again, rows);
    // Both listings ran at the same clock time, so a kept listing would have left the count at 1.
    EXPECT_EQ(f.node.calls().size(), 2u);
}

// A balance that could not be read is never passed off as a fresh one: not the stored figure, not
// 0; the row says so, and the next listing reads it again.
TEST(EVMBalances, AFailedReadIsMarkedUnreadAndAskedAgain)
{
    const std::string reverted = R"("error":{"code":-32000,"message":"execution reverted"})";
    // 10^18 wei, one coin. In the first two cases a separate eth_getBalance read would turn the
    // expected 0 into 1, so they also show that a call failed inside a batch is not retried by
    // itself.
    const std::string oneCoin = "\"result\":\"0xde0b6b3a7640000\"";
    const struct Case {
        const char* name;
        // The aggregate3 answer, and the eth_getBalance answer of a per-row read.
        std::string multicall, perRow;
    } cases[] = {
        {"the coin's call failed inside the batch", "\"result\":" + aggregate3Answer({{false, ""}, {true, word(1'500'000)}}), oneCoin},
        {"the coin's call answered nothing", "\"result\":" + aggregate3Answer({{true, ""}, {true, word(1'500'000)}}), oneCoin},
        {"the batch and the coin's own read failed", reverted, reverted},
        {"the batch failed and the node said nothing usable", reverted, R"("result":"not a quantity")"},
    };
    for (const Case& c : cases) {
        Fixture f;
        Json stored = nativeRow();
        stored.object()->set("balance", Json(10000)); // an old figure must not come back as the balance
        f.table({stored, tokenRow("USDC", usdc, 6)});
        f.prices->set({{"FAK", 2.0}, {"USDC", 1.0}});
        f.node.on("eth_call", [&c](const nlohmann::json& params) -> std::string {
            // The token's own read below succeeds in each case, so a failed batch leaves just the
            // coin unread.
            if (params[0]["to"] == "0xca11bde05977b3631167028862be2a173976ca11") return c.multicall;
            return "\"result\":\"0x" + word(1'500'000) + "\"";
        });
        f.node.on("eth_getBalance", [&c](const nlohmann::json&) { return c.perRow; });

        const JsonArray rows = f.engine().listToken();
        ASSERT_EQ(rows.size(), 2u) << c.name;
        EXPECT_EQ(*rows[0].find("balance"), Json(0)) << c.name;
        EXPECT_TRUE(unread(rows, 0)) << c.name;
        EXPECT_EQ(balanceOf(rows, 1), 1.5) << c.name;
        EXPECT_FALSE(unread(rows, 1)) << c.name;

        // The node answers again: the next listing reads the coin instead of serving the failure.
        f.node.on("eth_call", [](const nlohmann::json&) {
            return "\"result\":" + aggregate3Answer({{true, word(2'000'000'000'000'000'000ull)}, {true, word(1'500'000)}});
        });
        f.node.result("eth_getBalance", "\"0x1bc16d674ec80000\"");
        // The cases with a failed batch marked this network as lacking Multicall3. Left marked,
        // the token would be read by itself and get an aggregate3 answer.
        EVMWallet::clearMulticallUnsupported();
        const JsonArray later = f.engine().listToken();
        // The clock has not moved, so 2.0 also shows that the listing with the unread coin was not
        // kept.
        EXPECT_EQ(balanceOf(later, 0), 2.0) << c.name;
        EXPECT_FALSE(unread(later, 0)) << c.name;
    }
}

TEST(EVMBalances, TheCoinsDetailsReadItsBalanceOrMarkItUnread)
{
    const struct Case {
        const char* name;
        std::string answer;
        double balance;
        bool unread;
    } cases[] = {
        {"read", "\"result\":\"0x1bc16d674ec80000\"", 2.0, false},
        {"the node failed", R"("error":{"code":-32000,"message":"header not found"})", 0, true},
        {"not a quantity", R"("result":"not a quantity")", 0, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.node.on("eth_getBalance", [&c](const nlohmann::json&) { return c.answer; });
        const Json coin = f.engine().nativeTokenDetails();
        // A failed read gives 0 just as an empty account would; the unread flag is what tells them
        // apart.
        EXPECT_EQ(coin.find("balance")->number(), c.balance) << c.name;
        EXPECT_EQ(WalletTokens::isBalanceUnread(coin), c.unread) << c.name;
    }
}

TEST(EVMBalances, NoCallWithoutAReadableRow)
{
    // An address that is too short and an empty one: neither can be called, so the result is empty
    // and no request goes out.
    for (const JsonArray& rows : {JsonArray{tokenRow("BAD", "0x1234", 18)}, JsonArray{tokenRow("NONE", "", 6)}}) {
        Fixture f;
        EXPECT_TRUE(f.engine().batchBalances(rows).empty());
        EXPECT_TRUE(f.engine().batchBalances({}).empty());
        EXPECT_TRUE(f.node.calls().empty());
    }
}

TEST(EVMBalances, AFailedMulticallFallsBackToPerRowReadsForGood)
{
    for (std::size_t tokens : {3u, 4u}) { // with the native row: 4 rows read per row, 5 split 2 + 3
        Fixture f;
        JsonArray rows{nativeRow()};
        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < tokens; ++i) {
            // 39 zeros and one digit make the 40 hex digits of an address, which holds for up to
            // nine tokens.
            std::string address = "0x" + std::string(39, '0') + std::to_string(i + 1);
            addresses.push_back(address);
            rows.push_back(tokenRow("T" + std::to_string(i), address, 6));
        }
        f.table(rows); // the per-row reads take the decimals from the table
        f.node.on("eth_call", [](const nlohmann::json& params) -> std::string {
            if (params[0]["to"] == "0xca11bde05977b3631167028862be2a173976ca11")
                return R"("error":{"code":-32000,"message":"execution reverted"})";
            return "\"result\":\"0x" + word(2'500'000) + "\"";
        });
        f.node.result("eth_getBalance", "\"0xde0b6b3a7640000\"");

        const EVMWallet::BalanceMap balances = f.engine().batchBalances(rows);
        ASSERT_EQ(balances.size(), rows.size()) << tokens;
        EXPECT_EQ(balances.at("__native__"), 1.0);
        for (const std::string& address : addresses) EXPECT_EQ(balances.at(address), 2.5) << address;
        // One refused batch, then one balanceOf per token. The batch is not tried again for the
        // parts the rows are split into.
        EXPECT_EQ(f.node.calls("eth_call").size(), 1 + tokens) << tokens;
        EXPECT_EQ(f.node.calls("eth_getBalance").size(), 1u);

        // The network is remembered, by a new engine too.
        f.node.clearCalls();
        f.engine().batchBalances(rows);
        EXPECT_EQ(f.node.calls("eth_call").size(), tokens);
        for (const auto& call : f.node.calls("eth_call")) EXPECT_NE(call["params"][0]["to"], "0xca11bde05977b3631167028862be2a173976ca11");
    }
}

TEST(EVMBalances, TokenBalanceNeedsTheDecimals)
{
    Fixture f;
    f.node.on("eth_call", [](const nlohmann::json& params) -> std::string {
        const std::string data = params[0]["data"];
        // 0x313ce567 is the selector of decimals(); rfind from position 0 tests for a prefix.
        // Other calls get a balance.
        if (data.rfind("0x313ce567", 0) == 0) return R"("error":{"code":-32000,"message":"execution reverted"})";
        return "\"result\":\"0x" + word(1'500'000) + "\"";
    });
    // Not in the table and decimals() fails: 0 although the balance was read.
    EXPECT_EQ(f.engine().tokenBalance(usdc), 0.0);
    // The table's decimals spare the call.
    f.table({tokenRow("USDC", usdc, 6)});
    f.node.clearCalls();
    // The table holds the mixed-case spelling and the lower-case one finds it. The single request
    // is the balance.
    EXPECT_EQ(f.engine().tokenBalance("0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"), 1.5);
    EXPECT_EQ(f.node.calls("eth_call").size(), 1u);
}

TEST(EVMBalances, AListingIsServedFromTheCacheForSixtySeconds)
{
    Fixture f;
    f.table({nativeRow()});
    int served = 0;
    f.node.on("eth_call", [&served](const nlohmann::json&) {
        // Each answer is one coin higher than the last, so the balance tells which request a
        // listing came from.
        ++served;
        return "\"result\":" + aggregate3Answer({{true, word(served * 1'000'000'000'000'000'000ull)}});
    });
    EXPECT_EQ(balanceOf(f.engine().listToken(), 0), 1.0);
    f.clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(balanceOf(f.engine().listToken(), 0), 1.0);
    EXPECT_EQ(served, 1);
    // At exactly 60 seconds the kept listing has expired.
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(balanceOf(f.engine().listToken(), 0), 2.0);
    // Emptied on request.
    EVMWallet::clearListTokenCache();
    EXPECT_EQ(balanceOf(f.engine().listToken(), 0), 3.0);
    EXPECT_EQ(served, 3);
}

// The home calls a load off when the account changes under it. What that load could not read is
// neither kept for the next load nor taken as the network lacking Multicall3.
TEST(EVMBalances, ACalledOffListingLeavesNothingBehind)
{
    Fixture f;
    f.table({nativeRow(), tokenRow("USDC", usdc, 6)});
    f.node.on("eth_call", [](const nlohmann::json&) {
        return "\"result\":" + aggregate3Answer({{true, word(10'000'000'000'000'000'000ull)}, {true, word(1'500'000)}});
    });
    // 10^19 wei, the same ten coins the batch reports. The balances thus match either way, and the
    // list of methods shows which path was taken.
    f.node.result("eth_getBalance", "\"0x8ac7230489e80000\"");
    {
        CancelToken load;
        load.cancel();
        // The scope ends with this block, so the listing after it runs without the cancelled
        // token.
        CancelScope scope(load);
        const JsonArray rows = f.engine().listToken();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(unread(rows, 0));
        EXPECT_TRUE(unread(rows, 1));
    }

    f.node.clearCalls();
    const JsonArray rows = f.engine().listToken();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(balanceOf(rows, 0), 10.0);
    EXPECT_EQ(balanceOf(rows, 1), 1.5);
    EXPECT_FALSE(unread(rows, 0));
    // Had the cancelled load marked the network, the coin would have been read through
    // eth_getBalance.
    EXPECT_EQ(f.node.methods(), std::vector<std::string>{"eth_call"}); // still one batch
}

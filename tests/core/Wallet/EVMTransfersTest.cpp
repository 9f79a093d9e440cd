// The EVM engine's token import and details, fee estimates, transfers and receipts against a
// scripted node, for the answers a real node will not give on demand (refusals, receipts that
// never come, malformed values). The same operations run against anvil in EVMWalletAnvilTest.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Accounts/TokenTables.hpp"
#include "Encoding/TextCase.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Encoding/Units.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Network/URLSession.hpp"
#include "Session/SessionError.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/EVMWalletEngine.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngines.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeNode;
using kovra::test::TempDir;

namespace {

// A throwaway key of the tests; its EIP-55 address is the account.
const SecretString privateKey("0x41722a621b64a7d76e3b1e1648d6c78fd7457b50260fd9d158f37c8ffd9ebfb4");
// The stored account of that key, as the session would lend it.
const WalletsSigner& signer()
{
    // Built on first use and then shared, so the tests borrow one signer by reference.
    static const WalletsSigner held = kovra::test::signerOf(privateKey.reveal());
    return held;
}
// Its letters are all capitals and still pass the EIP-55 check, as the accepted transfers below
// show.
const std::string recipient = "0x52908400098527886E0F7030069857D2E4169EE7";
constexpr const char* usdc = "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48";
// Goes into the scripted receipts. The hash a transfer returns is compared with the one the node
// reports as sent, not with this.
constexpr const char* txHash = "0x1111111111111111111111111111111111111111111111111111111111111111";

// One ABI word, written from the last digit leftwards until the value runs out; the other digits
// stay 0. 1000 ends in 3e8. At most 16 digits are written, the width of a uint64.
std::string word(uint64_t value)
{
    static const char* digits = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 63; i >= 48 && value; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 15];
    return out;
}

// An ABI string answer.
std::string abiString(const std::string& text)
{
    // Two hex digits per byte. The unsigned char keeps bytes above 127 from giving a negative
    // index.
    std::string hex;
    for (unsigned char c : text) {
        static const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // Fills the last word with zeros: "USDC" is 8 digits and gains 56. An empty text gains none,
    // so its answer is just the offset and a length of 0.
    hex += std::string((64 - hex.size() % 64) % 64, '0');
    // The offset of the string, 32, comes first, then its length in bytes before padding, then the
    // bytes.
    return word(32) + word(text.size()) + hex;
}

// A fresh store, node and price cache for each case, with engines built on demand over them. The
// session is declared after the node and so destroyed before it, which closes its connections
// first.
struct Fixture {
    TempDir dir;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    kovra::test::Stack stack = kovra::test::openStack(dir.path(), keychain);
    FakeNode node;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
    // The starting time is the timestamp the history record is expected to carry, down to the 123
    // milliseconds.
    ManualClock clock{Clock::WallTime{} + std::chrono::milliseconds(1'700'000'000'123)};
    // Derived from the key, so signer() holds the key of the very account the engine works for.
    std::string account = Accounts::evm(privateKey.reveal()).address;

    // The extra text is pasted into the network's JSON object as its last members, so it has to be
    // valid JSON members without a closing comma. The network's symbol FAKE differs from the
    // coin's FAK, which shows where a symbol was taken from.
    explicit Fixture(const std::string& extra = R"("nativeToken": {"symbol": "FAK", "decimals": 18})")
    {
        // Both caches are static and the fixtures share one account and chain id, so state from an
        // earlier case would otherwise reach this one.
        EVMWallet::clearListTokenCache();
        EVMWallet::clearMulticallUnsupported();
        JsonArray networks{Json::parse(R"({"name": "Fake", "symbol": "FAKE", "chainId": 777001, )" + extra + "}")};
        networks[0].object()->set("rpc", Json(node.url()));
        stack.storage->setObject("customNetworks", Json(networks));
    }

    EVMWallet engine() { return EVMWallet(stack.storage, account, "777001", session, prices, clock); }
    void table(const JsonArray& rows) { TokenTables::write(*stack.storage, engine().tokenTableName(), rows); }

    // A token contract at any address: name, symbol, decimals, supply and the account's balance.
    void token(const std::string& name, const std::string& symbol, uint64_t decimals, uint64_t supply, uint64_t balance)
    {
        // The handler runs after this function has returned, so it keeps copies of the arguments.
        // It does not look at the address called: whichever contract is asked, this token answers.
        node.on("eth_call", [=](const nlohmann::json& params) -> std::string {
            const std::string data = params[0]["data"];
            // "0x" and eight digits: the four-byte function selector.
            const std::string selector = data.substr(0, 10);
            if (selector == "0x06fdde03") return "\"result\":\"0x" + abiString(name) + "\"";
            if (selector == "0x95d89b41") return "\"result\":\"0x" + abiString(symbol) + "\"";
            if (selector == "0x313ce567") return "\"result\":\"0x" + word(decimals) + "\"";
            if (selector == "0x18160ddd") return "\"result\":\"0x" + word(supply) + "\"";
            if (selector == "0x70a08231") return "\"result\":\"0x" + word(balance) + "\"";
            // Other selectors are refused, the aggregate3 batch among them, so a listing on this
            // node falls back to reading row by row.
            return R"("error":{"code":-32000,"message":"execution reverted"})";
        });
    }

    // What a node needs to take a transfer; the receipt is the caller's.
    void acceptsSends()
    {
        // The base fee and the gas price are both 0x3b9aca00, or 10^9 wei. The estimate further
        // down, 0x5208, is 21000 gas.
        node.result("eth_getBlockByNumber", R"({"number":"0x10","baseFeePerGas":"0x3b9aca00","timestamp":"0x65"})");
        node.result("eth_gasPrice", R"("0x3b9aca00")");
        node.result("eth_maxPriorityFeePerGas", R"("0x1")");
        node.result("eth_getTransactionCount", R"("0x0")");
        node.result("eth_estimateGas", R"("0x5208")");
        node.acceptRawTransactions();
    }
    // "0x1" is a transaction that succeeded, "0x0" one that was reverted. The receipt's block 0x11
    // is one after the latest block set in acceptsSends.
    void minedWithStatus(const char* status)
    {
        node.result("eth_getTransactionReceipt", std::string(R"({"transactionHash":")") + txHash +
                                                     R"(","blockNumber":"0x11","status":")" + status +
                                                     R"(","gasUsed":"0x5208","logs":[]})");
    }
};

Json nativeRow() { return TokenTables::row({.name = "Fake", .symbol = "FAK", .decimals = 18, .isNative = true}); }
// The symbol doubles as the name, so a stored row is told from one read off the contract, which
// calls itself "USD Coin".
Json tokenRow(std::string symbol, std::string address, int64_t decimals)
{
    return TokenTables::row({.name = symbol, .symbol = symbol, .decimals = decimals, .tokenAddress = std::move(address)});
}

} // namespace

namespace {

// One address has a capital letter and the other none, so comparing them with the lower-case
// addresses in requests needs care with letter case.
const std::string wulvar = "0x00000000000000000000000000000000000000A1";
const std::string tolk = "0x00000000000000000000000000000000000000a2";

// Bundle settings that make the fixture's network the Ulvar network, with its two seeded tokens.
struct UlvarSettings {
    TempDir folder;
    // Optional so that the destructor can end the override at a chosen moment, before the settings
    // are read again.
    std::optional<kovra::test::ScopedBundleFile> env;

    explicit UlvarSettings(Fixture& f)
    {
        EVMWallet::allChains(*f.stack.storage); // the catalogue is built once, before the settings below
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the settings are pointed at it.
        std::ofstream(folder.path() / "bundle.json")
            << R"({"ulvarChainId": 777001, "wulvarAddress": ")" << wulvar << R"(", "tolkAddress": ")" << tolk << R"("})";
        env.emplace(folder.path() / "bundle.json");
    }
    ~UlvarSettings()
    {
        // The override goes before the reload; the other way round the reload would take the Ulvar
        // settings in again and they would reach later tests.
        env.reset();
        BundleSettings::reload();
    }
};

} // namespace

// On the Ulvar network the listing puts the wrapped coin and Tolk first, read from their
// contracts; their addresses are bundle settings.
TEST(EVMTokens, UlvarNetworkListingSeedsTwoTokens)
{
    Fixture f;
    UlvarSettings ulvar(f);

    // Shared with the handler, so one assignment turns the contracts from refusing to answering
    // without scripting the node again.
    auto readable = std::make_shared<bool>(false);
    f.node.on("eth_call", [=](const nlohmann::json& params) -> std::string {
        const std::string to = params[0]["to"];
        const std::string selector = params[0]["data"].get<std::string>().substr(0, 10);
        // The batch is refused even once the contracts answer, so balances are read row by row and
        // the handler needs no aggregate3 answer.
        if (!*readable || to == "0xca11bde05977b3631167028862be2a173976ca11")
            return R"("error":{"code":-32000,"message":"execution reverted"})";
        const bool isTolk = to == TextCase::lower(tolk);
        if (selector == "0x06fdde03") return "\"result\":\"0x" + abiString(isTolk ? "Tolk Token" : "") + "\"";
        if (selector == "0x95d89b41") return "\"result\":\"0x" + abiString(isTolk ? "TOLK" : "") + "\"";
        if (selector == "0x313ce567") return "\"result\":\"0x" + word(isTolk ? 9 : 0) + "\"";
        return "\"result\":\"0x" + word(0) + "\"";
    });
    f.node.result("eth_getBalance", R"("0x0")");
    f.table({nativeRow()});

    // Contracts that cannot be read: nothing seeded.
    EXPECT_EQ(f.engine().listToken().size(), 1u);
    // The stored table is checked as well as the listing, since a half-read token written there
    // would stay.
    EXPECT_EQ(f.engine().storedTokens().size(), 1u);

    *readable = true;
    // The one-row listing would otherwise still be fresh, as the clock stands still.
    EVMWallet::clearListTokenCache();
    const JsonArray rows = f.engine().listToken();
    ASSERT_EQ(rows.size(), 3u);
    const JsonArray stored = f.engine().storedTokens();
    ASSERT_EQ(stored.size(), 3u);
    // Gives an empty text when the catalogue has no icon of that type, so the expected rows can be
    // built either way.
    auto icon = [](const char* type) {
        const Json* value = ChainCatalog::accountIcons().find(type);
        return value && value->string() ? *value->string() : std::string();
    };
    // Tolk is stored with the general EVM icon and a rate of 1; the wrapped coin has its own icon
    // and no rate set.
    Json tolkRow = TokenTables::row({.name = "Tolk Token", .symbol = "TOLK", .decimals = 9, .tokenAddress = tolk, .icon = icon("EVM"), .usdRate = 1});
    Json wulvarRow = TokenTables::row({.name = "Wrapped Ulvar", .symbol = "WUlvar", .decimals = 18, .tokenAddress = wulvar, .icon = icon("Ulvar")});
    // The seeded tokens go ahead of the coin that was already there, Tolk first.
    EXPECT_EQ(stored[0], tolkRow);
    EXPECT_EQ(stored[1], wulvarRow);
    EXPECT_EQ(*stored[2].find("isNative"), Json(true));
    EXPECT_EQ(*rows[0].find("usdRate"), Json(0.0)); // the listing's rates come from the price cache

    // Both there, in any letter case: no contract is read again.
    JsonArray relettered = stored;
    // Upper-casing also turns the prefix into "0X", so its first two characters are put back.
    relettered[0].object()->set("tokenAddress", Json(TextCase::upper(tolk).replace(0, 2, "0x")));
    relettered[1].object()->set("tokenAddress", Json(TextCase::lower(wulvar)));
    f.table(relettered);
    EVMWallet::clearListTokenCache();
    f.node.clearCalls();
    EXPECT_EQ(f.engine().listToken().size(), 3u);
    // 0x06fdde03 is name(). Balance reads may still reach the contracts; a request for the name
    // would mean the token was being seeded again.
    for (const auto& call : f.node.calls("eth_call"))
        EXPECT_NE(call["params"][0]["data"].get<std::string>().substr(0, 10), "0x06fdde03");
}

// Loads run side by side (the home, the send picker and the warm-up each list the same table), and
// an import may land while they do. Each writer's rows must survive the others' writes, and once
// seeded the two tokens are never read from their contracts again. The node holds its answers so
// that each load reads the table before the other writes, the worst order a busy machine gives.
TEST(EVMTokens, SideBySideWritersKeepEachOthersRows)
{
    const std::string imported = "0x00000000000000000000000000000000000000b3";
    // Counts the requests that have reached the node. The lock is needed because two loads ask at
    // the same time.
    struct Gate {
        std::mutex mutex;
        std::map<std::string, int> arrivals; // per contract and selector
    };
    enum class Second { Imports, ListsWithoutTolk };
    // The second thread either imports a token or runs another listing that is refused Tolk; the
    // first thread always lists.
    struct Case {
        const char* name;
        Second second;
        std::vector<std::string> expected; // token addresses of the stored table, in any order
    };
    const Case cases[] = {
        {"an import beside a listing", Second::Imports, {wulvar, tolk, imported}},
        {"a listing that cannot read Tolk beside one that can", Second::ListsWithoutTolk, {wulvar, tolk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        UlvarSettings ulvar(f);
        f.table({nativeRow()});
        const std::string key = f.engine().tokenTableName();
        auto storage = f.stack.storage;
        // Reads the stored table itself, so the node can hold an answer back until another
        // writer's row has really landed.
        auto holds = [storage, key](const std::string& address) {
            return TokenTables::hasTokenAddress(TokenTables::read(*storage, key), address);
        };
        // Waits (bounded) until the condition holds: the order the case needs, never a deadlock.
        auto until = [](const std::function<bool()>& condition) {
            // 4000 waits of 5 ms, about 20 seconds at most. After that the answer goes out anyway
            // and the checks at the end decide the case.
            for (int i = 0; i < 4000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        auto gate = std::make_shared<Gate>();
        const Second second = c.second;
        f.node.on("eth_call", [=](const nlohmann::json& params) -> std::string {
            const std::string to = params[0]["to"];
            const std::string selector = params[0]["data"].get<std::string>().substr(0, 10);
            // Refused before it is counted, so balances are read row by row and the gate sees
            // token contracts only.
            if (to == "0xca11bde05977b3631167028862be2a173976ca11")
                return R"("error":{"code":-32000,"message":"execution reverted"})";
            int arrival = 0;
            {
                // The lock covers the counting alone. Held during the waits below, it would keep
                // out the very request being waited for.
                std::lock_guard lock(gate->mutex);
                // The number says which request of its kind this is: 2 for the wrapped coin's name
                // means that both listings have got that far.
                arrival = ++gate->arrivals[to + selector];
            }
            auto arrived = [gate](const std::string& call) {
                // Looking up a call not yet seen adds an entry of 0 to the map, so even this read
                // needs the lock.
                std::lock_guard lock(gate->mutex);
                return gate->arrivals[call];
            };
            const bool isWulvar = to == TextCase::lower(wulvar), isTolk = to == tolk;
            // In both cases the writer that finishes last started from a table without the other's
            // row. Writing that old copy back would lose the row.
            if (second == Second::Imports) {
                // The import reads its contract once the listing has read the table; the listing
                // stores the wrapped coin once the import has stored its row.
                if (to == imported) until([&] { return arrived(TextCase::lower(wulvar) + "0x06fdde03") > 0; });
                // decimals() is the wrapped coin's answer held back here, so the listing cannot
                // complete that row until the import is in the table.
                if (isWulvar && selector == "0x313ce567") until([&] { return holds(imported); });
            } else {
                // Both listings read the table before either writes; the second stores the wrapped
                // coin once the first has stored Tolk, and cannot read Tolk itself.
                if (isWulvar && selector == "0x06fdde03" && arrival <= 2)
                    until([&] { return arrived(TextCase::lower(wulvar) + "0x06fdde03") >= 2; });
                // Arrivals are counted per selector, so the second decimals() request belongs to
                // the listing that comes behind.
                if (isWulvar && selector == "0x313ce567" && arrival == 2) until([&] { return holds(tolk); });
                // The first request for each of Tolk's facts is answered and repeats are refused,
                // so just one reading of the token can succeed.
                if (isTolk && arrival > 1) return R"("error":{"code":-32000,"message":"execution reverted"})";
            }
            const std::string name = isWulvar ? "Wrapped Ulvar" : isTolk ? "Tolk" : "Imported";
            const std::string symbol = isWulvar ? "WUlvar" : isTolk ? "TOLK" : "IMP";
            if (selector == "0x06fdde03") return "\"result\":\"0x" + abiString(name) + "\"";
            if (selector == "0x95d89b41") return "\"result\":\"0x" + abiString(symbol) + "\"";
            if (selector == "0x313ce567") return "\"result\":\"0x" + word(18) + "\"";
            return "\"result\":\"0x" + word(0) + "\"";
        });
        f.node.result("eth_getBalance", R"("0x0")");

        // Each thread makes its own engine. What they share is the storage, the session, the node
        // and the static caches, which is where their writes meet.
        std::thread first([&] { f.engine().listToken(); });
        std::thread other([&] {
            if (second == Second::Imports) f.engine().importToken(imported);
            else f.engine().listToken();
        });
        // Both have to finish before the table is read, and before the locals they hold by
        // reference go away.
        first.join();
        other.join();

        const JsonArray stored = f.engine().storedTokens();
        // The extra row is the native coin. The exact size also rules out a token stored twice.
        EXPECT_EQ(stored.size(), c.expected.size() + 1);
        for (const std::string& address : c.expected) EXPECT_TRUE(holds(address)) << address;

        // Seeded for good: a later listing reads no token's facts from its contract.
        EVMWallet::clearListTokenCache();
        // Drops the calls of the two loads, so the loop below sees the later listing alone.
        f.node.clearCalls();
        EXPECT_EQ(f.engine().listToken().size(), c.expected.size() + 1);
        for (const auto& call : f.node.calls("eth_call")) {
            const std::string selector = call["params"][0]["data"].get<std::string>().substr(0, 10);
            EXPECT_NE(selector, "0x06fdde03");
            EXPECT_NE(selector, "0x95d89b41");
        }
    }
}

// An estimate is the node's figure plus a fifth; when no figure can be had it is a fixed one,
// 21000 for the coin and 65000 for a token. A refused request is tried once more with a smaller
// amount before that.
TEST(EVMFees, EstimatesWithHeadroomAndFixedFallbacks)
{
    struct Case {
        const char* name;
        std::optional<FeeRequest> request;
        std::vector<std::string> answers; // per eth_estimateGas request in turn; "" is a refusal
        const char* expected;
        std::vector<std::string> sent; // the "value" or "data" tail of each request
    };
    // The recipient in lower case, as the requests carry it.
    const std::string to = "0x52908400098527886e0f7030069857d2e4169ee7";
    // Call data of transfer(address,uint256): the selector a9059cbb, the recipient padded with 24
    // zeros to a word, then the amount as a word.
    const std::string transferOf1000 = "a9059cbb000000000000000000000000" + to.substr(2) + word(1000);
    const std::string transferOf1 = "a9059cbb000000000000000000000000" + to.substr(2) + word(1);
    // 0x5208 is 21000, and with a fifth on top 25200; 0xfde8 is 65000 and gives 78000. The fixed
    // fallbacks get no headroom. An amount with a point is sent as value 0 for the coin, while for
    // a token it sends no request at all.
    const Case cases[] = {
        {"no request", std::nullopt, {}, "21000", {}},
        {"native", FeeRequest::transfer(recipient, "1000"), {"0x5208"}, "25200", {"0x3e8"}},
        {"native amount with a point", FeeRequest::transfer(recipient, "1.5"), {"0x5208"}, "25200", {"0x0"}},
        {"native refused, then zero value", FeeRequest::transfer(recipient, "1000"), {"", "0x5208"}, "25200", {"0x3e8", "0x0"}},
        {"native refused twice", FeeRequest::transfer(recipient, "1000"), {"", ""}, "21000", {"0x3e8", "0x0"}},
        {"native undecodable", FeeRequest::transfer(recipient, "1000"), {"12", "\"0xzz\""}, "21000", {"0x3e8", "0x0"}},
        {"token", FeeRequest::token(usdc, recipient, "1000"), {"0xfde8"}, "78000", {transferOf1000}},
        {"token amount with a point", FeeRequest::token(usdc, recipient, "1.5"), {}, "65000", {}},
        {"token to a short address", FeeRequest::token(usdc, "0x1234", "1000"), {}, "65000", {}},
        {"token refused, retried with 1", FeeRequest::token(usdc, recipient, "1000"), {"", "0xfde8"}, "78000",
         {transferOf1000, transferOf1}},
        {"token refused twice", FeeRequest::token(usdc, recipient, "1000"), {"", ""}, "65000", {transferOf1000, transferOf1}},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The handler holds its own share of the list and of the position in it, so successive
        // requests take successive answers.
        auto answers = std::make_shared<std::vector<std::string>>(c.answers);
        auto next = std::make_shared<std::size_t>(0);
        f.node.on("eth_estimateGas", [answers, next](const nlohmann::json&) -> std::string {
            // A request beyond the listed answers is refused like an empty one; the count check
            // below then reports it.
            const std::string answer = *next < answers->size() ? (*answers)[(*next)++] : "";
            if (answer.empty()) return R"("error":{"code":-32000,"message":"execution reverted: too much"})";
            // Plain hex gets its quotes here. 12 goes out as a bare JSON number and a text already
            // in quotes as it stands, which gives the two undecodable answers.
            return "\"result\":" + (answer[0] == '"' || answer == "12" ? answer : "\"" + answer + "\"");
        });
        EXPECT_EQ(f.engine().estimateFee(c.request), c.expected) << c.name;
        const auto calls = f.node.calls("eth_estimateGas");
        // The count shows whether a retry was made, and stops the case before the loop reads past
        // the expected requests.
        ASSERT_EQ(calls.size(), c.sent.size()) << c.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& params = calls[i]["params"];
            ASSERT_EQ(params.size(), 1u) << c.name; // no block tag
            EXPECT_EQ(params[0]["from"], TextCase::lower(f.account)) << c.name;
            // The request is not tested for being absent: the case without one sends nothing, so
            // this loop does not run for it.
            if (c.request->kind == FeeRequest::Kind::transfer) {
                EXPECT_EQ(params[0]["to"], to) << c.name;
                EXPECT_EQ(params[0]["value"], c.sent[i]) << c.name;
            } else {
                EXPECT_EQ(params[0]["to"], TextCase::lower(usdc)) << c.name;
                // A token transfer moves no coin; its amount is in the call data.
                EXPECT_FALSE(params[0].contains("value")) << c.name;
                EXPECT_EQ(params[0]["data"], "0x" + c.sent[i]) << c.name;
            }
        }
    }
}

TEST(EVMTokens, ImportPutsTheTokenSecond)
{
    // This text takes the place of the default nativeToken member, so the network has an icon and
    // no coin details.
    Fixture f(R"("icon": "https://icons.example/fake.png")");
    f.table({nativeRow(), tokenRow("OLD", "0x00000000000000000000000000000000000000aa", 6)});
    // The supply is above 2^53, past which a double cannot hold each integer. The stored row
    // therefore shows 123456789012345680, and it is the raw supply, not divided by the decimals.
    f.token("USD Coin", "USDC", 6, 123456789012345678ull, 0);
    f.engine().importToken(usdc);
    JsonArray rows = f.engine().storedTokens();
    ASSERT_EQ(rows.size(), 3u);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(rows[1].dump(), R"({"name":"USD Coin","symbol":"USDC","decimals":6,"total_supply":123456789012345680,"balance":0,)"
                              R"("tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","icon":"https://icons.example/fake.png",)"
                              R"("isNative":false,"usdRate":0})");
    EXPECT_EQ(*rows[2].find("symbol"), Json("OLD"));

    // The same contract in any letters: nothing asked, nothing changed, the first spelling kept.
    f.node.clearCalls();
    // As imported, in lower case, and with capitals after the prefix. The prefix is cut off first
    // so that it stays "0x".
    for (const std::string& again : {std::string(usdc), TextCase::lower(usdc), "0x" + TextCase::upper(std::string(usdc).substr(2))}) {
        f.engine().importToken(again);
        EXPECT_TRUE(f.node.calls().empty()) << again;
        rows = f.engine().storedTokens();
        ASSERT_EQ(rows.size(), 3u) << again;
        EXPECT_EQ(*rows[1].find("tokenAddress"), Json(usdc)) << again;
    }

    // Into an empty table it goes first; a network without an icon gives an empty one.
    Fixture g;
    g.token("USD Coin", "USDC", 6, 1, 0);
    g.engine().importToken(usdc);
    ASSERT_EQ(g.engine().storedTokens().size(), 1u);
    EXPECT_EQ(*g.engine().storedTokens()[0].find("icon"), Json(""));
}

TEST(EVMTokens, AListingRightAfterAnImportShowsTheToken)
{
    // The wallet home lists the table just after the import: its cached listing must not hide
    // the new row.
    Fixture f;
    f.table({nativeRow()});
    f.node.result("eth_getBalance", R"("0x0")");
    // This listing is kept, and the clock does not move, so it would still be fresh for the
    // listing after the import.
    ASSERT_EQ(f.engine().listToken().size(), 1u);
    f.token("USD Coin", "USDC", 6, 1, 2'000'000);
    f.engine().importToken(usdc);
    const JsonArray rows = f.engine().listToken();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[1].find("symbol"), Json("USDC"));
}

TEST(EVMTokens, ImportOfWhatIsNoTokenFails)
{
    Fixture f;
    f.node.error("eth_call", R"({"code":-32000,"message":"execution reverted"})");
    // The node's own words are replaced by a sentence for the user, and the table stays without a
    // half-read row.
    EXPECT_EQ(errorOf([&] { f.engine().importToken(usdc); }), "Failed to import token. Please enter valid token address.");
    EXPECT_TRUE(f.engine().storedTokens().empty());
}

TEST(EVMTokens, Details)
{
    Fixture f;
    // The rate is found by symbol, for the stored record and for the one read from the contract
    // alike.
    f.prices->set({{"USDC", 0.99}});
    f.token("USD Coin", "USDC", 6, 1000, 2'500'000);
    Json stored = tokenRow("USDC", usdc, 6);
    f.table({stored});
    // A stored record, whatever the letters asked for: fresh balance and rate, the rest as stored.
    Json details = f.engine().tokenDetails(TextCase::upper(usdc).replace(0, 2, "0x"));
    EXPECT_EQ(*details.find("balance"), Json(2.5));
    EXPECT_EQ(*details.find("usdRate"), Json(0.99));
    // The contract would say "USD Coin", so "USDC" shows that the stored name was used.
    EXPECT_EQ(*details.find("name"), Json("USDC"));
    EXPECT_EQ(f.node.calls("eth_call").size(), 1u); // the balance only

    // A stored record without decimals is read from the chain.
    f.table({tokenRow("USDC", usdc, 0)});
    f.node.clearCalls();
    details = f.engine().tokenDetails(usdc);
    EXPECT_EQ(*details.find("name"), Json("USD Coin"));
    EXPECT_EQ(*details.find("decimals"), Json(6));
    // The supply is given in raw units, while the balance below is divided by 10^6: 2'500'000
    // becomes 2.5.
    EXPECT_EQ(*details.find("total_supply"), Json(1000.0));
    EXPECT_EQ(*details.find("balance"), Json(2.5));
    EXPECT_EQ(*details.find("tokenAddress"), Json(usdc));
    EXPECT_EQ(*details.find("usdRate"), Json(0.99));

    // No token there: nine keys, empty and zero.
    f.node.error("eth_call", R"({"code":-32000,"message":"execution reverted"})");
    // The address is blank too, not the one asked for. An empty symbol is how a transfer
    // recognises that there is no token, as the last part of the next test shows.
    EXPECT_EQ(f.engine().tokenDetails("0x00000000000000000000000000000000000000bb").dump(),
              R"({"name":"","symbol":"","decimals":0,"total_supply":0,"balance":0,"tokenAddress":"","icon":"","isNative":false,"usdRate":0})");
}

// Each of these has to stop before the broadcast, as a sent transaction cannot be taken back.
TEST(EVMTransfers, RefusedBeforeAnythingIsSigned)
{
    struct Case {
        const char* name;
        bool token;
        std::string to;
        TransferAmount amount;
        // The key stored for the account, which in two cases cannot be used for it.
        std::string key;
        const char* error;
    };
    // The recipient with a single letter changed from E to e, so the spelling no longer matches
    // its checksum.
    const std::string badChecksum = "0x52908400098527886E0F7030069857D2E4169Ee7";
    // An amount travels with the decimals it was written for, and these must equal the asset's:
    // "1" at 6 decimals is 10^6 units, at 18 it is 10^18. The two bad keys differ in kind: "0X"
    // does not read as a key, while 0x11...11 is a working key of another address. 2.500001 at 6
    // decimals is one unit above the balance of 2'500'000.
    const Case cases[] = {
        {"mixed case failing EIP-55", false, badChecksum, {"1", 18}, std::string(privateKey.reveal()),
         "Invalid recipient address. Please check it and try again."},
        {"token to mixed case failing EIP-55", true, badChecksum, {"1", 6}, std::string(privateKey.reveal()),
         "Invalid recipient address. Please check it and try again."},
        {"short recipient", false, "0x1234", {"1", 18}, std::string(privateKey.reveal()),
         "Invalid recipient address. Please check it and try again."},
        {"amount in other decimals", false, recipient, {"1", 6}, std::string(privateKey.reveal()), "Invalid amount."},
        {"token amount in other decimals", true, recipient, {"1", 18}, std::string(privateKey.reveal()), "Invalid amount."},
        {"zero", false, recipient, {"0.0", 18}, std::string(privateKey.reveal()), "Invalid amount."},
        {"exponent", false, recipient, {"1e3", 18}, std::string(privateKey.reveal()), "Invalid amount."},
        {"a stored key that does not read", false, recipient, {"1", 18}, "0X" + std::string(64, '1'), SessionError::foreignKey.data()},
        {"a stored key of another address", false, recipient, {"1", 18}, "0x" + std::string(64, '1'), SessionError::foreignKey.data()},
        {"more than the balance", true, recipient, {"2.500001", 6}, std::string(privateKey.reveal()), "Insufficient balance."},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The node would take the transfer, so the refusal has to come from the engine.
        f.acceptsSends();
        f.token("USD Coin", "USDC", 6, 1000, 2'500'000);
        // Pairs the fixture's account with the case's key, right or wrong.
        const WalletsSigner key = kovra::test::signerWith(f.account, c.key);
        const std::string error = errorOf([&] {
            if (c.token) f.engine().transferToken(usdc, c.to, c.amount, key);
            else f.engine().transferNative(c.to, c.amount, key);
        });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(f.node.calls("eth_sendRawTransaction").empty()) << c.name;
        // A refused transfer leaves no history entry either, not even a failed one.
        EXPECT_TRUE(TransactionStore(f.stack.storage).all().empty()) << c.name;
    }

    // 18 decimals: three wei over the balance is over it, though a double reads both as 2.5.
    {
        Fixture f;
        f.acceptsSends();
        // Near 2.5e18 neighbouring doubles are 512 apart, so a difference of 3 is visible to
        // whole-number arithmetic only.
        f.token("Ether Token", "ETK", 18, 1000, 2'500'000'000'000'000'000);
        EXPECT_EQ(errorOf([&] { f.engine().transferToken(usdc, recipient, {"2.500000000000000003", 18}, signer()); }),
                  "Insufficient balance.");
        EXPECT_TRUE(f.node.calls("eth_sendRawTransaction").empty());
    }

    // A token whose details carry no symbol.
    Fixture f;
    f.node.error("eth_call", R"({"code":-32000,"message":"execution reverted"})");
    // The key given here is unreadable as well, yet the error names the token: the token's details
    // are checked before the key.
    EXPECT_EQ(errorOf([&] { f.engine().transferToken(usdc, recipient, {"1", 0}, kovra::test::signerWith(f.account, "nokey")); }),
              "Invalid token address. Please try with valid token address.");
}

TEST(EVMTransfers, NativeTransferIsRecordedOnceMined)
{
    Fixture f;
    f.acceptsSends();
    f.minedWithStatus("0x1");
    f.prices->set({{"FAK", 2.0}});
    // 2^53 + 1 wei: no double holds it.
    SentTransfer sent = f.engine().transferNative(TextCase::lower(recipient), {"0.009007199254740993", 18}, signer());
    EXPECT_EQ(sent.hash, f.node.sentHash());
    EXPECT_FALSE(sent.pending);
    EXPECT_EQ(sent.historyError, std::nullopt);
    const JsonArray history = TransactionStore(f.stack.storage).all();
    ASSERT_EQ(history.size(), 1u);
    // The expected record, with the values known only after sending left blank and filled in
    // below. The recipient keeps the lower case it was given in, and the amount is a text in wei,
    // since a JSON number would round it.
    Json expected = Json::parse(R"({"id":"","timestamp":1700000000123,"source":"extension","type":"transfer-native-token",)"
                                R"("hash":"","networkType":"EVM","from":"","to":"0x52908400098527886e0f7030069857d2e4169ee7",)"
                                R"("amount":"9007199254740993","symbol":"FAK","decimals":18,"chainId":"777001","rpc":"",)"
                                R"("txStatus":"confirmed","usdValue":0})");
    expected.object()->set("id", Json(sent.hash));
    expected.object()->set("hash", Json(sent.hash));
    expected.object()->set("from", Json(f.account));
    expected.object()->set("rpc", Json(f.node.url()));
    // Worked out with the same conversion to a double, so the comparison can be exact.
    expected.object()->set("usdValue", Json(*Units::readDouble("0.009007199254740993") * 2.0));
    EXPECT_EQ(history[0], expected);

    // 1000 coins and a wei: past where a double's text turns to exponent form, still exact.
    f.engine().transferNative(recipient, {"1000.000000000000000001", 18}, signer());
    // The newest record comes first, so index 0 is the second transfer.
    EXPECT_EQ(*TransactionStore(f.stack.storage).all()[0].find("amount"), Json("1000000000000000000001"));
    EXPECT_EQ(f.node.calls("eth_sendRawTransaction").size(), 2u);

    // A native token without symbol or decimals: the network's symbol and 18.
    Fixture g(R"("nativeToken": {"name": "Fake"})");
    g.acceptsSends();
    g.minedWithStatus("0x1");
    g.engine().transferNative(recipient, {"2", 18}, signer());
    const Json record = TransactionStore(g.stack.storage).all().at(0);
    // FAKE is the network's own symbol; the fixture's usual coin would have given FAK.
    EXPECT_EQ(*record.find("symbol"), Json("FAKE"));
    EXPECT_EQ(*record.find("decimals"), Json(18));
}

TEST(EVMTransfers, AfterTheBroadcastTheHashIsTheAnswer)
{
    // The receipt never comes within the wait: pending, recorded as pending, not a failure.
    {
        Fixture f;
        f.acceptsSends();
        // A null result is how a node answers for a transaction that is not in a block yet.
        f.node.result("eth_getTransactionReceipt", "null");
        SentTransfer sent = f.engine().transferNative(recipient, {"1", 18}, signer());
        EXPECT_EQ(sent.hash, f.node.sentHash());
        EXPECT_TRUE(sent.pending);
        const JsonArray history = TransactionStore(f.stack.storage).all();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(*history[0].find("txStatus"), Json("pending"));
        EXPECT_GE(f.node.calls("eth_getTransactionReceipt").size(), 60u); // every 2 s for 120 s
    }
    // The node goes away while we wait: the same.
    {
        Fixture f;
        f.acceptsSends();
        // The transfer has already been broadcast, so an error while asking for the receipt says
        // nothing about its fate. Reporting a failure could lead the user to send it twice.
        f.node.error("eth_getTransactionReceipt", R"({"code":-32603,"message":"503 service unavailable"})");
        SentTransfer sent = f.engine().transferNative(recipient, {"1", 18}, signer());
        EXPECT_EQ(sent.hash, f.node.sentHash());
        EXPECT_TRUE(sent.pending);
    }
    // A token transfer whose history cannot be written still answers the hash.
    {
        Fixture f;
        f.acceptsSends();
        f.minedWithStatus("0x1");
        f.token("USD Coin", "USDC", 6, 1000, 2'500'000);
        // Text that is no JSON, put there before the send, so adding a record to the history has
        // to fail.
        f.stack.storage->setJSON(TransactionStore::key, asBytes(std::string_view("{broken")));
        SentTransfer sent = f.engine().transferToken(usdc, recipient, {"2.5", 6}, signer()); // the whole balance
        EXPECT_EQ(sent.hash, f.node.sentHash());
        EXPECT_FALSE(sent.pending);
        ASSERT_TRUE(sent.historyError.has_value());
        // The unreadable history is left as it was instead of being replaced by a list with just
        // the new record.
        EXPECT_EQ(kovra::test::text(f.stack.storage->json(TransactionStore::key)), "{broken");
        const auto raw = f.node.calls("eth_sendRawTransaction");
        // A failure to write the history does not send the transfer again.
        ASSERT_EQ(raw.size(), 1u);
    }
}

TEST(EVMTransfers, FailuresThatAreFailures)
{
    struct Case {
        const char* name;
        std::string method;
        std::string error; // the node's error object, or "" for a reverted receipt
        const char* sentence;
    };
    // Two cases share the code -32003 and two share -32000, yet each has its own sentence, so the
    // node's message decides and not its code.
    const Case cases[] = {
        {"reverted on chain", "", "", "Transaction reverted by contract. Please verify the transaction details."},
        {"no funds", "eth_sendRawTransaction", R"({"code":-32003,"message":"insufficient funds for gas * price + value"})",
         "Insufficient balance."},
        {"nonce", "eth_sendRawTransaction", R"({"code":-32003,"message":"Nonce too low"})", "Transaction nonce conflict. Please try again."},
        {"underpriced", "eth_sendRawTransaction", R"({"code":-32000,"message":"transaction underpriced"})",
         "Gas fee too low. Please try again with higher gas."},
        {"other", "eth_sendRawTransaction", R"({"code":-32000,"message":"something else"})", "Failed to transfer token. Please try again."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.acceptsSends();
        // Matters to the first case alone; the others fail at the broadcast, before a receipt is
        // asked for.
        f.minedWithStatus("0x0");
        // Takes the place of the accepting answer set by acceptsSends, so it has to come after it.
        if (!c.method.empty()) f.node.error(c.method, c.error);
        EXPECT_EQ(errorOf([&] { f.engine().transferNative(recipient, {"1", 18}, signer()); }), c.sentence) << c.name;
        EXPECT_TRUE(TransactionStore(f.stack.storage).all().empty()) << c.name;
    }
}

// The revert text carries the receipt's numbers: a block 503 or a gas figure 502 in it is no sign
// of an unreachable node, so the user reads that the contract reverted.
TEST(EVMTransfers, ARevertWhoseNumbersHoldStatusCodesIsStillARevert)
{
    Fixture f;
    f.acceptsSends();
    // Block 0x1f7 is 503 and gas 0x1f6 is 502, and the digits 502 and 503 also stand in the
    // sender's address. Searching the error text for such numbers would take this revert for a
    // node that is down.
    f.node.result("eth_getTransactionReceipt", std::string(R"({"transactionHash":")") + txHash +
                                                 R"(","blockNumber":"0x1f7","status":"0x0","gasUsed":"0x1f6","cumulativeGasUsed":"0x1f6",
                                                   "from":"0x5290840009852788502f7030069857d2e4169503","logs":[]})");
    EXPECT_EQ(errorOf([&] { f.engine().transferNative(recipient, {"1", 18}, signer()); }),
              "Transaction reverted by contract. Please verify the transaction details.");
}

TEST(EVMTransfers, TokenTransferTakesTheGivenGasLimitAndNonce)
{
    Fixture f;
    f.acceptsSends();
    f.minedWithStatus("0x1");
    f.token("USD Coin", "USDC", 6, 1000, 2'500'000);
    f.prices->set({{"USDC", 1.0}});
    // The limit is read although it has a plus sign. Limit and nonce both being given, the node is
    // asked for neither.
    SentTransfer sent = f.engine().transferToken(usdc, recipient, {"1.25", 6}, signer(), "+90000", "7");
    EXPECT_EQ(sent.hash, f.node.sentHash());
    EXPECT_TRUE(f.node.calls("eth_estimateGas").empty());
    EXPECT_TRUE(f.node.calls("eth_getTransactionCount").empty());
    const JsonArray history = TransactionStore(f.stack.storage).all();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(*history[0].find("type"), Json("transfer-token"));
    // 1.25 at 6 decimals, in raw units. The dollar value below uses the 1.25 and the rate of 1.
    EXPECT_EQ(*history[0].find("amount"), Json("1250000"));
    EXPECT_EQ(*history[0].find("tokenAddress"), Json(usdc));
    EXPECT_EQ(*history[0].find("symbol"), Json("USDC"));
    EXPECT_EQ(*history[0].find("decimals"), Json(6));
    EXPECT_EQ(*history[0].find("usdValue"), Json(1.25));

    // Unreadable limits count as absent.
    Fixture g;
    g.acceptsSends();
    g.minedWithStatus("0x1");
    g.token("USD Coin", "USDC", 6, 1000, 2'500'000);
    // Neither a word nor a negative number is usable, so the estimate and the nonce are each asked
    // of the node once.
    g.engine().transferToken(usdc, recipient, {"1", 6}, signer(), "ninety", "-1");
    EXPECT_EQ(g.node.calls("eth_estimateGas").size(), 1u);
    EXPECT_EQ(g.node.calls("eth_getTransactionCount").size(), 1u);
}

TEST(EVMReceipts, FlattenedForDisplay)
{
    // Addresses in log topics are full words, hence the 24 zeros in front of the 40 digits.
    const std::string from = "0x000000000000000000000000f39fd6e51aad88f6f4ce6ab8827279cfffb92266";
    const std::string to = "0x00000000000000000000000070997970c51812dc3a010c7d01b50e0d17dc79c8";
    // The hash of Transfer(address,address,uint256), the first topic of an ERC-20 transfer log.
    const std::string topic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
    const std::string contract = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";
    // 0x0f4240 is 1'000'000 units, which is 1.0 for a token of 6 decimals.
    const std::string log = R"({"address":")" + contract + R"(","topics":[")" + topic + R"(",")" + from + R"(",")" + to +
                            R"("],"data":"0x0f4240"})";
    struct Case {
        const char* name;
        std::string logs;
        std::string transaction;
        std::string block;
        const char* status; // "" for none
        JsonArray table;
        const char* expected; // the ten keys
    };
    // The value is 1.5e18 wei, and the input is empty, which makes it a plain coin transfer.
    const std::string plain = R"({"from":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","to":"0x70997970c51812dc3a010c7d01b50e0d17dc79c8",)"
                              R"("value":"0x14d1120d7b160000","input":"0x"})";
    // With a three-topic transfer log, sender and recipient come from the topics. With four topics
    // they are those of the transaction, so "to" is the contract itself. A table row with 0
    // decimals counts as unknown, and the contract's CHAIN and 18 are used. A missing status reads
    // as 0, and so does the time when the block is null or its timestamp unreadable.
    const Case cases[] = {
        {"coin transfer", "[]", plain, R"({"timestamp":"0x65"})", "0x1", {},
         R"({"amount":"1.5","tokenAddress":null,"symbol":"FAK","decimals":18,"timestamp":101,"isNative":true,)"
         R"("from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","status":1,"blockNumber":17})"},
        {"contract call moving nothing", "[]",
         R"({"from":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","to":"0x70997970c51812dc3a010c7d01b50e0d17dc79c8","value":"0x0","input":"0x1234"})",
         "null", "", {},
         R"({"amount":null,"tokenAddress":null,"symbol":"FAK","decimals":18,"timestamp":0,"isNative":true,)"
         R"("from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","status":0,"blockNumber":17})"},
        {"token from the table", "[" + log + "," + R"({"address":"0x00000000000000000000000000000000000000aa","topics":[")" + topic +
                                     R"("],"data":"0x05"})" + "]",
         R"({"from":"0x1111111111111111111111111111111111111111","to":")" + contract + R"(","value":"0x0","input":"0xa9059cbb"})",
         R"({"timestamp":"0x65"})", "0x1", {tokenRow("USDC", contract, 6)},
         R"({"amount":"1.0","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","symbol":"USDC","decimals":6,"timestamp":101,)"
         R"("isNative":false,"from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8",)"
         R"("status":1,"blockNumber":17})"},
        {"token not in the table, four topics", R"([{"address":")" + contract + R"(","topics":[")" + topic + R"(",")" + from + R"(",")" +
                                                    to + R"(","0x01"],"data":"0x0de0b6b3a7640000"}])",
         R"({"from":"0x1111111111111111111111111111111111111111","to":")" + contract + R"(","value":"0x0","data":"0xa9059cbb"})",
         R"({"timestamp":"zz"})", "0x1", {tokenRow("USDC", contract, 0)},
         R"({"amount":"1.0","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","symbol":"CHAIN","decimals":18,"timestamp":0,)"
         R"("isNative":false,"from":"0x1111111111111111111111111111111111111111","to":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48",)"
         R"("status":1,"blockNumber":17})"},
        // 2000 coins: the exact text, not a failure.
        {"large coin transfer", "[]",
         R"({"from":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","to":"0x70997970c51812dc3a010c7d01b50e0d17dc79c8","value":"0x6c6b935b8bbd400001","input":"0x"})",
         "null", "0x1", {},
         R"({"amount":"2000.000000000000000001","tokenAddress":null,"symbol":"FAK","decimals":18,"timestamp":0,"isNative":true,)"
         R"("from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","status":1,"blockNumber":17})"},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (!c.table.empty()) f.table(c.table);
        std::string receipt = R"({"transactionHash":"0xabc","blockNumber":"0x11",)";
        // An empty status leaves the key out of the receipt altogether, which is not the same as a
        // status of "0x0".
        if (*c.status) receipt += std::string(R"("status":")") + c.status + "\",";
        receipt += R"("logs":)" + c.logs + "}";
        f.node.result("eth_getTransactionReceipt", receipt);
        f.node.result("eth_getTransactionByHash", c.transaction);
        f.node.result("eth_getBlockByNumber", c.block);
        // The contract names itself differently from the table's USDC, so the symbol shows which
        // of the two was used.
        f.token("Chain Token", "CHAIN", 18, 0, 0);
        const std::optional<Json> record = f.engine().receipt("0xabc");
        ASSERT_TRUE(record) << c.name;
        JsonObject keys;
        // Copies the ten keys in a fixed order, so the text comparison depends neither on the
        // record's own order nor on the further keys it holds.
        for (const char* key : {"amount", "tokenAddress", "symbol", "decimals", "timestamp", "isNative", "from", "to", "status", "blockNumber"})
            keys.set(key, *record->find(key));
        EXPECT_EQ(Json(keys).dump(), c.expected) << c.name;
        EXPECT_EQ(*record->find("transactionHash"), Json("0xabc")) << c.name;
        // The block is looked up by the number in the receipt, and false asks for it without its
        // full transactions.
        EXPECT_EQ(f.node.calls("eth_getBlockByNumber")[0]["params"], nlohmann::json::parse(R"(["0x11",false])")) << c.name;
    }

    // A contract claiming more decimals than a uint8 holds must not size the amount text: 18.
    {
        Fixture f;
        f.node.result("eth_getTransactionReceipt", R"({"blockNumber":"0x11","status":"0x1","logs":[{"address":")" + contract +
                                                       R"(","topics":[")" + topic + R"("],"data":"0x0de0b6b3a7640000"}]})");
        f.node.result("eth_getTransactionByHash", "null");
        f.node.result("eth_getBlockByNumber", "null");
        // 2^40 decimals. Taken at its word, the amount text would need that many places.
        f.token("Huge", "HUGE", 1ull << 40, 0, 0);
        const std::optional<Json> record = f.engine().receipt("0xabc");
        ASSERT_TRUE(record);
        EXPECT_EQ(*record->find("decimals"), Json(18));
        // The data is 10^18 units, which 18 decimals make 1.0.
        EXPECT_EQ(*record->find("amount"), Json("1.0"));
        // The transaction is null and the log names no parties, so there is no sender to show.
        EXPECT_EQ(*record->find("from"), Json(""));
    }

    // Not mined yet: none, after one request.
    Fixture f;
    f.node.result("eth_getTransactionReceipt", "null");
    EXPECT_EQ(f.engine().receipt("0xabc"), std::nullopt);
    // Without a receipt there is no block number to go on, so neither the transaction nor the
    // block is asked for.
    EXPECT_EQ(f.node.calls().size(), 1u);
}

TEST(EVMWalletEngine, AnswersThroughTheEngine)
{
    Fixture f;
    // Made by the name of its network type, and used below through the general engine interface
    // instead of EVMWallet.
    auto engine = WalletEngines::make("EVM", f.stack.storage, f.account, "777001", f.session, f.prices);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->networkType(), "EVM");
    EXPECT_EQ(engine->chainId(), "777001");
    EXPECT_EQ(engine->publicKey(), f.account);
    EXPECT_EQ(engine->estimate(std::nullopt), "21000");

    // Sends go to the engine's transfers, their refusals unchanged.
    f.acceptsSends();
    f.minedWithStatus("0x1");
    const std::string sentHash = engine->sendNative(recipient, {"0.5", 18}, signer()).hash;
    EXPECT_EQ(sentHash, f.node.sentHash());
    EXPECT_EQ(errorOf([&] { engine->sendToken(usdc, "0x52908400098527886E0F7030069857D2E4169Ee7", {"1", 6}, signer()); }),
              "Invalid recipient address. Please check it and try again.");
    // The refused token transfer left no record; the one entry is the coin transfer.
    EXPECT_EQ(TransactionStore(f.stack.storage).all().size(), 1u);

    // Legacy gas price first, else the maximum fee, else none.
    f.node.result("eth_getBlockByNumber", R"({"baseFeePerGas":"0x64"})");
    f.node.result("eth_maxPriorityFeePerGas", R"("0xa")");
    f.node.result("eth_gasPrice", R"("0x3b9aca00")");
    // 0x3b9aca00 in decimal, as the interface gives prices as decimal text.
    EXPECT_EQ(engine->feeGasPrice(), "1000000000");
    f.node.error("eth_gasPrice", R"({"code":-32601,"message":"no"})");
    // The maximum fee is twice the base fee plus the tip: 2 * 100 + 10.
    EXPECT_EQ(engine->feeGasPrice(), "210");
    f.node.error("eth_getBlockByNumber", R"({"code":-32000,"message":"down"})");
    // With no gas price and no base fee there is nothing to work from, so the answer is empty and
    // not 0.
    EXPECT_EQ(engine->feeGasPrice(), std::nullopt);

    // A clone rereads the networks, on the same chain id; a chain id no longer listed gives the first.
    JsonArray networks = *f.stack.storage->object("customNetworks")->array();
    networks.push_back(Json::parse(R"({"name": "Later", "symbol": "LAT", "chainId": 777002, "rpc": "http://127.0.0.1:9/"})"));
    f.stack.storage->setObject("customNetworks", Json(networks));
    auto clone = engine->clone();
    EXPECT_EQ(clone->chainId(), "777001");
    // The engine still holds the list it was made with, so the clone has one network more.
    EXPECT_EQ(clone->chains().size(), engine->chains().size() + 1);
    // Removes the fixture's own network, 777001, which sits first in the custom list.
    networks.erase(networks.begin());
    f.stack.storage->setObject("customNetworks", Json(networks));
    // The expected id is taken from the clone's own list, so the check does not depend on which
    // network stands first there.
    EXPECT_EQ(engine->clone()->chainId(), WalletEngine::chainIdText(engine->clone()->chains()[0].find("chainId")));
}

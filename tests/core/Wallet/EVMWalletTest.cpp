/*
 * Checks how EVMWallet picks, switches and clones networks, and how its static helpers turn JSON
 * fields, addresses, numbers and RPC errors into values or text. The network tests build a Fixture
 * whose storage already holds two custom networks, put a wallet on that storage, then compare the
 * wallet's state with what was written back. Storage is the shared state: customNetworks supplies
 * records, activeNetwork keeps the one a switch chose, and activeEnvironment keeps the remembered
 * endpoint. A test must therefore store its data before the call that should see it. The helper
 * tests run tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <memory>
#include <string>

#include "Accounts/TokenTables.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Network/TransportError.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::TempDir;

namespace {

// Two networks of the user's own, after the catalogue's: one with two environments, one without.
constexpr const char* customNetworks = R"([
  {"name": "Alpha", "chainId": 424242, "symbol": "ALP", "rpc": "https://alpha.example/rpc",
   "exploreruri": "https://alpha.example/tx/",
   "environment": {"Mainnet": {"rpc": "https://alpha.example/rpc", "exploreruri": "https://alpha.example/tx/"},
                   "Testnet": {"rpc": "https://alpha-test.example/rpc", "exploreruri": "https://alpha-test.example/tx/"},
                   "Devnet": {"rpc": "https://alpha-dev.example/rpc"}}},
  {"name": "Beta", "chainId": "434343", "symbol": "BET", "rpc": "https://beta.example/rpc",
   "exploreruri": "https://beta.example/tx/"}
])";

// Member order matters: stack is opened from dir and keychain, so both must be declared before it.
// Destruction runs in reverse, which closes the stack while its directory object still exists.
struct Fixture {
    TempDir dir;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    kovra::test::Stack stack = kovra::test::openStack(dir.path(), keychain);

    // Runs once the members are initialised, so the networks are in storage before a test can call
    // engine().
    Fixture() { stack.storage->setObject("customNetworks", Json::parse(customNetworks)); }

    // Engines made from one Fixture share its storage, so what one stores is visible to the next.
    // The last two constructor arguments are null here, so these tests keep to calls that work
    // without them.
    EVMWallet engine(const std::string& chainId)
    {
        return EVMWallet(stack.storage, "0x52908400098527886E0F7030069857D2E4169EE7", chainId, nullptr, nullptr);
    }
    // An empty result means nothing is stored under the key, which the tests use to prove that a
    // call wrote nothing.
    std::optional<Json> stored(std::string_view key) const { return stack.storage->object(key); }
};

// Allowing fragments lets a bare scalar such as 56, null or a quoted string be a whole document,
// as the case tables below need.
Json fragment(std::string_view text)
{
    return Json::parse(text, {.allowFragments = true});
}

// The callers dereference the result without a check, so the key must be present, and the record
// must outlive the pointer.
const Json* field(const Json& record, std::string_view key)
{
    return record.find(key);
}

} // namespace

TEST(EVMWallet, StartsOnTheNetworkWithThatChainIdElseTheFirst)
{
    Fixture f;
    const EVMWallet alpha = f.engine("424242");
    EXPECT_EQ(alpha.symbol(), "ALP");
    EXPECT_EQ(alpha.chainId(), 424242);
    EXPECT_EQ(alpha.rpc(), "https://alpha.example/rpc");
    EXPECT_EQ(f.engine("434343").symbol(), "BET");

    // Zero, empty text and an unlisted id are not errors: the wallet falls back to the first entry
    // of chains(). The emptiness check stops the test before front() is called on an empty list.
    for (const char* unknown : {"0", "", "999999999"}) {
        const EVMWallet engine = f.engine(unknown);
        ASSERT_FALSE(engine.chains().empty());
        EXPECT_EQ(engine.activeNetwork(), engine.chains().front()) << unknown;
    }
    // A new engine starts on the network's own endpoint even with another environment remembered.
    f.stack.storage->setObject("activeEnvironment", Json("https://alpha-test.example/rpc"));
    EXPECT_EQ(f.engine("424242").rpc(), "https://alpha.example/rpc");
}

// The id may be a JSON number, text or boolean. Text must be a whole integer, sign allowed: "+10"
// gives 10 and "-3" gives -3, while "1.5", "abc" and "10 " with its trailing space give 0. True
// counts as 1 and null as 0.
TEST(EVMWallet, ChainIdOfTheActiveNetwork)
{
    struct Case {
        const char* chainId; // the network record's "chainId" as JSON
        int64_t expected;
    };
    const Case cases[] = {
        {R"("+10")", 10}, {R"("1.5")", 0}, {R"("-3")", -3}, {"56", 56}, {R"("")", 0},
        {R"("abc")", 0},  {"true", 1},     {"null", 0},     {R"("10 ")", 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        Json network = Json::parse(R"({"name": "X", "symbol": "XXX", "rpc": "https://x.example"})");
        network.object()->set("chainId", fragment(c.chainId));
        JsonArray list{network};
        // Replaces the Fixture's two networks, leaving the record under test as the sole custom
        // one.
        f.stack.storage->setObject("customNetworks", Json(list));
        EVMWallet engine = f.engine("0");
        // Selects by symbol because the chain id under test may be null or unreadable and could
        // not find the record.
        engine.changeActiveNetwork(Json::parse(R"({"symbol": "XXX"})"));
        // Stops if the switch did not happen, since an expected 0 would otherwise be compared with
        // some other network's id.
        ASSERT_EQ(engine.symbol(), "XXX") << c.chainId;
        EXPECT_EQ(engine.chainId(), c.expected) << c.chainId;
    }
}

// The remembered environment is an endpoint address, looked up among the target network's
// environments. For the Testnet endpoint, the switch to Alpha takes both rpc and explorer from
// Testnet.
TEST(EVMWallet, SwitchAppliesTheRememberedEnvironment)
{
    struct Case {
        const char* remembered; // nullptr: nothing stored
        const char* rpc;
        const char* explorer;
    };
    const Case cases[] = {
        {"https://alpha-test.example/rpc", "https://alpha-test.example/rpc", "https://alpha-test.example/tx/"},
        // An environment without its own explorer keeps the network's.
        {"https://alpha-dev.example/rpc", "https://alpha-dev.example/rpc", "https://alpha.example/tx/"},
        // An endpoint no environment of the target has: the network's own, and that is remembered.
        {"https://elsewhere.example/rpc", "https://alpha.example/rpc", "https://alpha.example/tx/"},
        {nullptr, "https://alpha.example/rpc", "https://alpha.example/tx/"},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.remembered) f.stack.storage->setObject("activeEnvironment", Json(c.remembered));
        // Starts on Beta so that going to Alpha is a real change of network.
        EVMWallet engine = f.engine("434343");
        engine.changeActiveNetwork(Json::parse(R"({"chainId": 424242})"));
        EXPECT_EQ(engine.symbol(), "ALP");
        EXPECT_EQ(engine.rpc(), c.rpc) << (c.remembered ? c.remembered : "-");
        EXPECT_EQ(engine.explorer(), c.explorer);
        // The endpoint in use is what ends up remembered. The elsewhere address is overwritten
        // with Alpha's own, and the case with nothing stored gains an entry.
        EXPECT_EQ(f.stored("activeEnvironment"), Json(c.rpc));
        // The stored record is the network as listed, not the environment's endpoints.
        const auto network = f.stored("activeNetwork");
        ASSERT_TRUE(network);
        EXPECT_EQ(*field(*network, "rpc"), Json("https://alpha.example/rpc"));
        EXPECT_EQ(*field(*network, "chainId"), Json(424242));
    }
}

// One engine goes from Alpha to Beta, back to Alpha and to Beta again. Every switch asks for a
// network other than the current one, so a switch that did nothing would fail its check.
TEST(EVMWallet, SwitchMatchesByChainIdTextThenBySymbol)
{
    Fixture f;
    EVMWallet engine = f.engine("424242");
    // The text "434343" and the number 434343 are the same chain id.
    engine.changeActiveNetwork(Json::parse(R"({"chainId": 434343})"));
    EXPECT_EQ(engine.symbol(), "BET");
    // Without a chain id the symbol decides.
    engine.changeActiveNetwork(Json::parse(R"({"symbol": "ALP"})"));
    EXPECT_EQ(engine.symbol(), "ALP");
    // A chain id that matches nothing falls back to the symbol.
    engine.changeActiveNetwork(Json::parse(R"({"chainId": 1234567, "symbol": "BET"})"));
    EXPECT_EQ(engine.symbol(), "BET");
}

TEST(EVMWallet, SwitchToANetworkThatMatchesNothingChangesAndStoresNothing)
{
    Fixture f;
    EVMWallet engine = f.engine("424242");
    const Json before = engine.activeNetwork();
    engine.changeActiveNetwork(Json::parse(R"({"chainId": 1234567, "symbol": "NOPE"})"));
    EXPECT_EQ(engine.activeNetwork(), before);
    // The Fixture stores neither key itself, so finding both absent shows that the failed switch
    // wrote nothing.
    EXPECT_FALSE(f.stored("activeNetwork"));
    EXPECT_FALSE(f.stored("activeEnvironment"));
}

TEST(EVMWallet, CloneOnAnotherNetworkStoresNothingAndLeavesTheOriginal)
{
    Fixture f;
    f.stack.storage->setObject("activeEnvironment", Json("https://alpha-test.example/rpc"));
    EVMWallet engine = f.engine("434343");
    const Json before = engine.activeNetwork();

    // The copy is on the chosen network with the remembered environment, as a switch would be.
    EVMWallet copy = engine.cloneOn(Json::parse(R"({"chainId": "424242"})"));
    EXPECT_EQ(copy.symbol(), "ALP");
    EXPECT_EQ(copy.rpc(), "https://alpha-test.example/rpc");
    EXPECT_EQ(copy.explorer(), "https://alpha-test.example/tx/");
    // Nothing is stored, and the engine it came from stays where it was.
    EXPECT_FALSE(f.stored("activeNetwork"));
    EXPECT_EQ(f.stored("activeEnvironment"), Json("https://alpha-test.example/rpc"));
    EXPECT_EQ(engine.activeNetwork(), before);

    // By symbol; and a record that matches nothing gives a copy on the engine's own network.
    EXPECT_EQ(engine.cloneOn(Json::parse(R"({"symbol": "ALP"})")).symbol(), "ALP");
    // The engine is on Beta, so the unmatched request yields a copy on Beta rather than on the
    // first network of the list.
    EXPECT_EQ(engine.cloneOn(Json::parse(R"({"chainId": 1234567, "symbol": "NOPE"})")).activeNetwork(), before);
    EXPECT_FALSE(f.stored("activeNetwork"));
}

TEST(EVMWallet, SwitchRereadsTheNetworks)
{
    Fixture f;
    EVMWallet engine = f.engine("424242");
    // The array is copied within this statement, while the temporary it was parsed from still
    // exists.
    JsonArray list = *Json::parse(customNetworks).array();
    list.push_back(Json::parse(R"({"name": "Gamma", "chainId": 454545, "symbol": "GAM", "rpc": "https://g.example"})"));
    f.stack.storage->setObject("customNetworks", Json(list));
    // Gamma was stored after the engine was built, so finding it requires reading the list again
    // during the switch.
    engine.changeActiveNetwork(Json::parse(R"({"chainId": "454545"})"));
    EXPECT_EQ(engine.symbol(), "GAM");
    // Custom networks follow the catalogue's, so the last one stored is also the last in chains().
    EXPECT_EQ(engine.chains().back(), list.back());
}

// The table name is built from the account address, the network's symbol and its current endpoint.
TEST(EVMWallet, TokenTableIsTheAccountsTableOnTheActiveNetwork)
{
    Fixture f;
    const EVMWallet engine = f.engine("424242");
    EXPECT_EQ(engine.tokenTableName(),
              TokenTables::key("0x52908400098527886E0F7030069857D2E4169EE7", "ALP", "https://alpha.example/rpc"));
    // A table that was never written reads as empty rather than as an error.
    EXPECT_TRUE(engine.storedTokens().empty());
    const JsonArray rows{TokenTables::row({.name = "Alpha", .symbol = "ALP", .isNative = true})};
    TokenTables::write(*f.stack.storage, engine.tokenTableName(), rows);
    // The engine existed before the rows were written, so storedTokens must look in storage when
    // called.
    EXPECT_EQ(engine.storedTokens(), rows);
}

// A null pointer, JSON null, arrays and objects give empty text, and booleans become 1 or 0. The
// largest unsigned 64-bit value keeps its digits exactly, although it does not fit a signed 64-bit
// integer.
TEST(EVMWallet, Text)
{
    EXPECT_EQ(EVMWallet::text(nullptr), "");
    const std::pair<const char*, const char*> cases[] = {
        {"56", "56"},   {R"("0x38")", "0x38"}, {"true", "1"}, {"false", "0"}, {"1.5", "1.5"},
        {"null", ""},   {"[1]", ""},          {"{}", ""},    {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto& [json, expected] : cases) {
        const Json value = fragment(json);
        EXPECT_EQ(EVMWallet::text(&value), expected) << json;
    }
}

// Only a number that is positive counts, and its fraction is dropped, so 8.7 gives 8. A missing,
// zero, negative, text or boolean value falls back to 18, which means a token declaring 0 decimals
// is also read as 18.
TEST(EVMWallet, Decimals)
{
    EXPECT_EQ(EVMWallet::decimals(nullptr), 18);
    const std::pair<const char*, int64_t> cases[] = {
        {R"({"decimals": 6})", 6},    {R"({"decimals": 0})", 18},   {R"({"decimals": -2})", 18},
        {R"({"decimals": "6"})", 18}, {R"({})", 18},                {R"({"decimals": 8.7})", 8},
        {R"({"decimals": true})", 18},
    };
    for (const auto& [json, expected] : cases) {
        const Json row = Json::parse(json);
        EXPECT_EQ(EVMWallet::decimals(&row), expected) << json;
    }
}

// Only a boolean true marks the native coin, and it wins over an address in the same row. The
// number 1 does not count, so that row is keyed by its address in lower case. An address that is
// not text gives an empty key.
TEST(EVMWallet, BalanceKey)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"isNative": true, "tokenAddress": "0xAB"})", "__native__"},
        {R"({"isNative": false, "tokenAddress": "0xAbCd"})", "0xabcd"},
        {R"({"isNative": 1, "tokenAddress": "0xAB"})", "0xab"},
        {R"({"tokenAddress": 5})", ""},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(EVMWallet::balanceKey(Json::parse(json)), expected) << json;
}

// The result uses EIP-55 mixed case, where a Keccak hash of the address decides the case of its
// letters. An upper-case 0X prefix is accepted and a missing prefix is added. Input without
// exactly 40 hex digits comes back unchanged: here one has 39 digits and another ends in g.
TEST(EVMWallet, Checksum)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0X5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"},
        {"0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"},
        {"dbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB"},
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae", "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae"},
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg", "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(EVMWallet::checksum(input), expected) << input;
}

TEST(EVMWallet, TrustWalletIcon)
{
    const std::string usdt = "0x55d398326f99059fF775485246999027B3197955";
    const std::string logo = "https://logos.example/assets/master/blockchains/smartchain/assets/" + usdt + "/logo.png";
    EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt, "https://logos.example/assets/master/"), logo);
    // A root with or without its final slash must give the same address, without a doubled or
    // missing separator.
    EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt, "https://logos.example/assets/master"), logo);
    EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt, ""), "");
    // A root with the file scheme is refused like an empty one.
    EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt, "file:///etc/"), "");
    EXPECT_EQ(EVMWallet::trustWalletIcon(424242, "0xab", "https://logos.example/"), "");
    EXPECT_EQ(EVMWallet::trustWalletFolder(1666600000), "harmony");
    EXPECT_EQ(EVMWallet::trustWalletFolder(1442), "polygonzkevmtestnet");

    // The root is the bundle setting; without one there is no logo address.
    kovra::test::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the settings are read.
    std::ofstream(dir.path() / "bundle.json") << R"({"tokenLogoRoot": "https://logos.example/assets/master/"})";
    {
        kovra::test::ScopedBundleFile env(dir.path() / "bundle.json");
        EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt), logo);
    }
    // Reloads once the scoped file is out of force, so the last check does not see the logo root
    // read inside the block.
    BundleSettings::reload();
    EXPECT_EQ(EVMWallet::trustWalletIcon(56, usdt), "");
}

// Rules are tried in order and the first match decides; text that matches none returns the
// caller's fallback. Letter case is ignored for "INSUFFICIENT FUNDS". Neither "nonce" nor "too
// low" is enough alone, so "nonce has already been used" and "Too low" both fall back. "HTTP 503"
// means a failed connection, but 1503 in an amount does not, and "timeout" inside "blocktimeout5"
// is not matched.
TEST(EVMWallet, ParseRpcErrorTakesTheFirstMatchingRule)
{
    const std::string fallback = "Failed to transfer token. Please try again.";
    const std::string connection = std::string(EVMWallet::rpcConnectionFailed);
    const std::pair<const char*, std::string> cases[] = {
        {"", fallback},
        {"something odd", fallback},
        {"INSUFFICIENT FUNDS for gas * price + value", "Insufficient balance."},
        {"transfer amount exceeds balance", "Insufficient balance."},
        // Earlier rules win: funds before a timeout, nonce before a reverted call.
        {"insufficient funds (timeout)", "Insufficient balance."},
        {"nonce too low: execution reverted", "Transaction nonce conflict. Please try again."},
        {"nonce has already been used", fallback},
        {"Too low", fallback},
        {"could not detect network", connection},
        {"Failed to fetch", connection},
        {"network error", connection},
        {"connect ECONNREFUSED 127.0.0.1:8545", connection},
        {"request timeout", connection},
        {"getaddrinfo ENOTFOUND node", connection},
        {"HTTP 502 Bad Gateway", connection},
        {"HTTP 503", connection},
        {"HTTP 503: <html>", connection},
        {"503 Service Unavailable", connection},
        // Numbers and words inside addresses, hashes and amounts are not statuses.
        {"execution reverted: transfer to 0x5290840009852788502F7030069857D2E4169503 paused",
         "Transaction reverted by contract. Please verify the transaction details."},
        {"transaction execution reverted (receipt={ \"blockNumber\": 503, \"hash\": \"0x502503\" })",
         "Transaction reverted by contract. Please verify the transaction details."},
        {"transaction underpriced: 1503 wei below 2502", "Gas fee too low. Please try again with higher gas."},
        {"blocktimeout5", fallback},
        {"execution reverted: ERC20: paused", "Transaction reverted by contract. Please verify the transaction details."},
        {"replacement fee too low", "Gas fee too low. Please try again with higher gas."},
        {"transaction underpriced", "Gas fee too low. Please try again with higher gas."},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(EVMWallet::parseRpcError(message, fallback), expected) << message;

    EXPECT_EQ(EVMWallet::parseRpcError(nullptr, fallback), fallback);
    const TransportError cancelled(TransportError::Kind::cancelled, "insufficient funds");
    // The kind of a transport error outranks its message: a cancelled request is reported as a
    // connection failure although its text says "insufficient funds".
    EXPECT_EQ(EVMWallet::parseRpcError(&cancelled, fallback), connection);
    const WalletError reverted("execution reverted");
    // A WalletError is judged by its message, which goes through the same rules as plain text.
    EXPECT_EQ(EVMWallet::parseRpcError(&reverted, fallback),
              "Transaction reverted by contract. Please verify the transaction details.");
}

// Accepts unsigned decimal or 0x hex text and describes the value in decimal, so "0x10" gives 16.
// Fractions, exponents, signs, empty text and words throw, and the message quotes the input as
// given. Empty input therefore leaves two spaces in a row after "convert".
TEST(EVMWallet, Bigint)
{
    EXPECT_EQ(EVMWallet::bigint("1000000000000000000").description(), "1000000000000000000");
    EXPECT_EQ(EVMWallet::bigint("0x10").description(), "16");
    EXPECT_EQ(EVMWallet::bigint("0").description(), "0");
    // The exponent test also refuses hex that holds the digit e.
    for (const char* bad : {"1.5", "1e21", "1E3", "0xe", "-1", "", "abc"})
        EXPECT_EQ(errorOf([&] { EVMWallet::bigint(bad); }), std::string("Cannot convert ") + bad + " to a BigInt") << bad;
}

// The Solana engine: construction on the catalogue's networks, balances and the token list, mint
// reads and answers of other shapes, the network switch, cloning, transaction reads, and the
// reading of base-unit amount texts. Against a scripted node; token accounts are located with
// the addresses @solana/spl-token derives. Token details and import of real mints are in
// SolanaWalletNodeTest.
#include <gtest/gtest.h>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/TextCase.hpp"
#include "SolanaEngineFixture.hpp"
#include "Wallet/WalletEngines.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::mintAccount;
using kovra::test::rpcResult;
using kovra::test::SolanaEngineFixture;
using kovra::test::tokenAccount;
using nlohmann::json;

namespace {

// Expected values are taken from this record rather than written out, so the tests follow the
// catalogue when its addresses change. Index 0 stands for the Solana network because the list
// holds one entry, which the first test asserts.
const Json& solanaNetwork()
{
    return ChainCatalog::chains("NON-EVM").at(0);
}

// A missing key or a value of another type gives a marker that matches no expected literal, so the
// test fails with a readable message instead of dereferencing null.
std::string text(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : "<not text>";
}

// The fallback is -1 because 0 is a legitimate expectation here: a balance that was degraded to
// zero must stay distinguishable from a field that is absent or not numeric.
double number(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value && value->number() ? *value->number() : -1;
}

} // namespace

TEST(SolanaWallet, BuiltOnTheCatalogueNetworkWithTheOverride)
{
    SolanaEngineFixture f;
    ASSERT_EQ(ChainCatalog::chains("NON-EVM").size(), 1u);
    // Only "3" is the network's own id. The unknown "1" and the empty id fall back to the same
    // record, which is why each pass expects chain id "3".
    for (const char* chainId : {"3", "1", ""}) {
        SolanaWallet engine(f.stack.storage, f.owner, chainId, nullptr, f.prices, f.clock, f.node.url());
        EXPECT_EQ(engine.networkType(), "NON-EVM");
        EXPECT_EQ(engine.publicKey(), f.owner);
        EXPECT_EQ(engine.chains(), ChainCatalog::chains("NON-EVM"));
        EXPECT_EQ(engine.chainId(), "3") << chainId;
        EXPECT_EQ(engine.networkName(), "Solana Chain");
        EXPECT_EQ(engine.symbol(), "SOL");
        EXPECT_EQ(engine.rpc(), f.node.url());
        EXPECT_EQ(engine.explorer(), text(solanaNetwork(), "exploreruri"));
        EXPECT_EQ(text(engine.nativeToken(), "symbol"), "SOL");
        EXPECT_EQ(number(engine.nativeToken(), "decimals"), 9);
        // The RPC address is part of the table name, so an engine with an override keeps its token
        // table apart from one on the catalogue's address. Tests that store tokens must therefore
        // ask the engine for the name.
        EXPECT_EQ(engine.tokenTableName(), "token-" + f.owner + "-SOL-" + f.node.url());
        EXPECT_EQ(engine.feeGasPrice(), std::nullopt);
    }
    // The override changes the engine's record only.
    EXPECT_EQ(text(solanaNetwork(), "rpc"), SolanaWallet(f.stack.storage, f.owner, "3", nullptr, f.prices).rpc());
}

// The factory takes no RPC override, so the whole active network can be compared with the
// catalogue record, again for the known id and an unknown one.
TEST(SolanaWallet, FactoryBuildsTheSolanaEngineForNonEVMAccounts)
{
    SolanaEngineFixture f;
    for (const char* chainId : {"3", "1"}) {
        auto engine = WalletEngines::make("NON-EVM", f.stack.storage, f.owner, chainId, nullptr, f.prices);
        ASSERT_TRUE(engine);
        EXPECT_TRUE(dynamic_cast<SolanaWallet*>(engine.get()));
        EXPECT_EQ(engine->networkType(), "NON-EVM");
        EXPECT_EQ(engine->publicKey(), f.owner);
        EXPECT_EQ(engine->activeNetwork(), solanaNetwork()) << chainId; // no override
    }
    // The key is the network type, not the name of the chain. An unrecognised type gives a null
    // pointer, not an exception.
    EXPECT_EQ(WalletEngines::make("Solana", f.stack.storage, f.owner, "3", nullptr, f.prices), nullptr);
}

// Native row first, then two SPL tokens, then a row that is neither: balances in table order, one
// request after another, to the override only; rates from the price table in any letter case.
TEST(SolanaWallet, TokenListWithFreshBalancesAndRates)
{
    SolanaEngineFixture f;
    // Thirty-two bytes make a well-formed address, so this mint passes the length check and its
    // token account is really requested. The scripted node then answers null for it.
    const std::string missingMint = Base58::encode(Bytes(32, 9));
    // The stored balances 7, 0, 5 and 4 all differ from the expected ones, so a row that kept its
    // old value would fail. The last row has neither "tokenAddress" nor "isNative", and its
    // balance must still drop from 4 to 0.
    const Json table = Json::parse(R"([
      {"name":"Solana","symbol":"SOL","decimals":9,"total_supply":0,"balance":7,"tokenAddress":"","icon":"i","isNative":true,"usdRate":0},
      {"name":"Token A","symbol":"tka","decimals":6,"total_supply":0,"balance":0,"tokenAddress":")" + f.mint + R"(","icon":"","isNative":false,"usdRate":3},
      {"name":"Token B","symbol":"TKB","decimals":6,"total_supply":0,"balance":5,"tokenAddress":")" + missingMint + R"(","icon":"","isNative":false,"usdRate":0},
      {"name":"Odd","symbol":"ODD","balance":4}
    ])");
    auto engine = f.engine();
    TokenTables::write(*f.stack.storage, engine->tokenTableName(), *table.array());
    // The keys differ in case from the rows' "SOL" and "tka". TKB and ODD have no price and so get
    // the rate 0, while the stored rate 3 of the first token must give way to 2.
    f.prices->set({{"sol", 150.0}, {"TKA", 2.0}});
    // The node answers in base units: 1500000000 divided by 10^9, for nine decimals, is the
    // expected balance 1.5.
    f.node.fake.result("getBalance", R"({"context":{"slot":1},"value":1500000000})");
    // Derived from mint and owner as the engine must do it, so the last request can be checked
    // against an address computed independently of the engine's call.
    const std::string missingAccount =
        Base58::encode(Solana::associatedTokenAddress(*Base58::decode(missingMint), *Base58::decode(f.owner)));
    // Only the owner's account for the fixture's mint exists. Any other address gets null, which
    // the engine has to read as a balance of 0 and not as a failure of the whole list.
    f.node.fake.on("getAccountInfo", [&](const json& params) {
        return rpcResult(params[0] == f.ownerTokenAccount ? tokenAccount("2.5") : "null");
    });

    JsonArray rows = engine->listToken();
    ASSERT_EQ(rows.size(), 4u);
    const double balances[] = {1.5, 2.5, 0, 0};
    const double rates[] = {150, 2, 0, 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(number(rows[i], "balance"), balances[i]) << i;
        EXPECT_EQ(number(rows[i], "usdRate"), rates[i]) << i;
        EXPECT_TRUE(rows[i].find("balance")->isNumber());
        EXPECT_EQ(text(rows[i], "name"), text(table.array()->at(i), "name"));
    }
    auto calls = f.node.fake.calls();
    ASSERT_EQ(calls.size(), 3u); // nothing for the row without address or native flag
    EXPECT_EQ(calls[0]["method"], "getBalance");
    EXPECT_EQ(calls[0]["params"], json::array({f.owner}));
    EXPECT_EQ(calls[1]["params"], json::parse(R"([")" + f.ownerTokenAccount + R"(",{"encoding":"jsonParsed"}])"));
    EXPECT_EQ(calls[2]["params"][0], missingAccount);
    // The stored table keeps its old balances.
    EXPECT_EQ(TokenTables::read(*f.stack.storage, engine->tokenTableName()), *table.array());

    // This asks the node again. The call log above was copied beforehand, so the extra request
    // does not disturb the count of three.
    Json native = engine->nativeTokenDetails();
    EXPECT_EQ(number(native, "balance"), 1.5);
    EXPECT_EQ(number(native, "usdRate"), 150);
    EXPECT_EQ(text(native, "symbol"), "SOL");
}

// Balance reads never throw in these cases: an error, an odd answer or an unusable address all
// become 0. Mint and receipt reads behave differently and pass node errors on to the caller.
TEST(SolanaWallet, BalancesDegradeToZero)
{
    struct Case {
        const char* name;
        std::string publicKey; // "" for the fixture's owner
        // Sets up the answers before the engine is built; each case has its own fixture, so no
        // script leaks into the next one.
        std::function<void(kovra::test::FakeNode&)> script;
    };
    const Case cases[] = {
        {"node error", "", [](auto& node) { node.error("getBalance", R"({"code":-32602,"message":"bad"})");
                                            node.error("getAccountInfo", R"({"code":-32602,"message":"bad"})"); }},
        {"value not a number", "", [](auto& node) { node.result("getBalance", R"({"value":"15"})");
                                                    // Numeric text such as "15" is not converted, and a
                                                    // null "uiAmount" counts as no balance.
                                                    node.result("getAccountInfo", R"({"value":{"data":{"parsed":{"info":{"tokenAmount":{"uiAmount":null}}}}}})"); }},
        {"result not an object", "", [](auto& node) { node.result("getBalance", "12");
                                                      node.result("getAccountInfo", "[]"); }},
        {"an address of 31 bytes", Base58::encode(Bytes(31, 4)), [](auto& node) { node.result("getBalance", R"({"value":1})"); }},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        c.script(f.node.fake);
        auto engine = f.engine(c.publicKey);
        EXPECT_EQ(engine->nativeBalance(), 0) << c.name;
        EXPECT_EQ(engine->tokenBalance(f.mint), 0) << c.name;
        EXPECT_EQ(engine->tokenBalance("not a mint"), 0) << c.name;
        // The script would have answered 1 for the short address, so the zero must come from a
        // length check made before any request. The empty call log confirms that for all three
        // reads.
        if (!c.publicKey.empty()) {
            EXPECT_TRUE(f.node.fake.calls().empty()) << c.name;
        }
    }
}

// The cases fix the order of the checks: the account must exist, then belong to the token program,
// then have the right size. The record without an owner also has empty data, yet it reports the
// owner error because that check comes first.
TEST(SolanaWallet, MintAccountsAndTheirErrors)
{
    struct Case {
        std::string value; // the "value" of the answer; empty: the whole result is "7"
        std::string error;
    };
    // A well-formed address that is not the token program, so only the ownership check can reject
    // the account.
    const std::string systemProgram = "11111111111111111111111111111111";
    const Case cases[] = {
        {"null", "TokenAccountNotFoundError"},
        {"", "TokenAccountNotFoundError"},
        {"[1]", "TokenAccountNotFoundError"},
        {mintAccount(5, 6, systemProgram), "TokenInvalidAccountOwnerError"},
        {R"({"data":["","base64"],"lamports":1})", "TokenInvalidAccountOwnerError"},
        {mintAccount(5, 6, std::string(SolanaWallet::tokenProgramAddress), 81), "TokenInvalidAccountSizeError"},
        {R"({"data":[],"owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"})", "TokenInvalidAccountSizeError"},
        {R"({"data":"AAAA","owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"})", "TokenInvalidAccountSizeError"},
        {R"({"data":["not base64!","base64"],"owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"})",
         "TokenInvalidAccountSizeError"},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        f.node.fake.on("getAccountInfo", [&](const json&) {
            // Replacing the whole result with 7 leaves no object to look up "value" in, which must
            // count as a missing account just as an explicit null does.
            return c.value.empty() ? std::string(R"("result":7)") : rpcResult(c.value);
        });
        auto engine = f.engine();
        EXPECT_EQ(errorOf([&] { engine->mint(f.mint); }), c.error) << c.value;
        // Where mint() throws, tokenDetails() swallows the error. "1" decodes to a single byte and
        // is refused as an address, so its result serves as the empty record to compare with.
        EXPECT_EQ(engine->tokenDetails(f.mint), engine->tokenDetails("1")) << c.value; // the empty record
    }

    SolanaEngineFixture f;
    // Both numbers sit at the edge of their types. A supply of 2^64 - 2 would round to 2^64 if it
    // passed through a double, so the exact match shows it is read as an integer.
    f.node.fake.result("getAccountInfo", R"({"context":{"slot":1},"value":)" + mintAccount(UINT64_MAX - 1, 255) + "}");
    // mint() sends the address untrimmed and leaves the verdict to the node, whereas
    // tokenDetails() checks the address first.
    EXPECT_EQ(f.engine()->mint(" as given "), (SolanaWallet::Mint{255, UINT64_MAX - 1}));
    EXPECT_EQ(f.node.fake.calls().at(0)["params"], json::parse(R"([" as given ",{"encoding":"base64"}])"));

    // From here the node reports a JSON-RPC error, which surfaces as a text built from its code
    // and message, not as one of the account errors above.
    f.node.fake.error("getAccountInfo", R"({"code":-32602,"message":"Invalid param: WrongSize"})");
    EXPECT_EQ(errorOf([&] { f.engine()->mint("x"); }), "RPC error -32602: Invalid param: WrongSize");
}

// An address that is not 32 bytes of Base58 gives the empty record without asking the node.
// (A real mint's details: SolanaWalletNodeTest.)
TEST(SolanaWallet, TokenDetailsOfNoAddress)
{
    SolanaEngineFixture f;
    auto engine = f.engine();
    // In turn: one byte too short, four characters outside the Base58 alphabet, nothing at all,
    // and a valid mint behind a space, which shows that the address is not trimmed.
    for (std::string address : {Base58::encode(Bytes(31, 3)), std::string("0OIl"), std::string(""), " " + f.mint}) {
        // Comparing the dumped text also pins the names and order of the fields, not just their
        // values.
        EXPECT_EQ(engine->tokenDetails(address).dump(),
                  R"({"name":"","symbol":"","decimals":0,"total_supply":0,"balance":0,"tokenAddress":"","icon":"","isNative":false,"usdRate":0})")
            << address;
    }
    EXPECT_TRUE(f.node.fake.calls().empty());
}

// A switch stores two things: the catalogue record as "activeNetwork" and an RPC address as
// "activeEnvironment".
TEST(SolanaWallet, ChangeActiveNetworkPersistsTheChoice)
{
    const Json& solana = solanaNetwork();
    const Json* environments = solana.find("environment");
    ASSERT_TRUE(environments && environments->find("Mainnet"));
    const std::string mainnetRPC = text(*environments->find("Mainnet"), "rpc");
    struct Case {
        const char* name;
        std::string network;
        std::optional<std::string> remembered; // stored "activeEnvironment"
        bool writes;
        std::string environment; // expected "activeEnvironment" after
    };
    // Either a matching chain id, as text or number, or a matching symbol is enough: id 3 wins
    // despite the symbol "other", and SOL wins despite id 56. A remembered environment survives
    // only if it belongs to the matched network; otherwise the network's own RPC address replaces
    // it.
    const Case cases[] = {
        {"chain id as text", R"({"chainId":"3"})", std::nullopt, true, text(solana, "rpc")},
        {"chain id as number", R"({"chainId":3,"symbol":"other"})", std::nullopt, true, text(solana, "rpc")},
        {"no chain id, same symbol", R"({"symbol":"SOL"})", std::nullopt, true, text(solana, "rpc")},
        {"unknown chain id, same symbol", R"({"chainId":56,"symbol":"SOL"})", std::nullopt, true, text(solana, "rpc")},
        {"remembered environment of the network", R"({"chainId":"3"})", mainnetRPC, true, mainnetRPC},
        {"remembered environment of another network", R"({"chainId":"3"})", "https://other.example/rpc", true,
         text(solana, "rpc")},
        {"no match", R"({"chainId":56,"symbol":"BNB"})", "https://other.example/rpc", false, ""},
        {"no chain id, no symbol", R"({"name":"Solana Chain"})", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SolanaEngineFixture f;
        if (c.remembered) f.stack.storage->setObject("activeEnvironment", Json(*c.remembered));
        auto engine = f.engine();
        engine->changeActiveNetwork(Json::parse(c.network));
        auto network = f.stack.storage->object("activeNetwork");
        auto environment = f.stack.storage->object("activeEnvironment");
        // Without a match nothing is written. The environment is compared as an optional, so one
        // check covers both an absent value staying absent and a remembered one staying unchanged.
        if (!c.writes) {
            EXPECT_FALSE(network) << c.name;
            EXPECT_EQ(environment ? std::optional<Json>(*environment) : std::nullopt,
                      c.remembered ? std::optional<Json>(Json(*c.remembered)) : std::nullopt)
                << c.name;
            continue;
        }
        ASSERT_TRUE(network && environment) << c.name;
        // The stored record is the full catalogue entry, even though the argument may carry no
        // more than an id or a symbol.
        EXPECT_EQ(*network, solana) << c.name;
        EXPECT_EQ(*environment, Json(c.environment)) << c.name;
        // The engine itself stays as it was: the caller publishes a clone.
        EXPECT_EQ(engine->rpc(), f.node.url());
    }
}

// The copy points at the catalogue's RPC address and no longer at the scripted node, so this test
// reads only its fields and asks it for no balance.
TEST(SolanaWallet, CloneRereadsTheCatalogueWithoutTheOverride)
{
    SolanaEngineFixture f;
    auto engine = f.engine();
    auto copy = engine->clone();
    ASSERT_TRUE(dynamic_cast<SolanaWallet*>(copy.get()));
    EXPECT_NE(copy.get(), engine.get());
    EXPECT_EQ(copy->publicKey(), f.owner);
    EXPECT_EQ(copy->chainId(), "3");
    EXPECT_EQ(copy->activeNetwork(), solanaNetwork());
    EXPECT_EQ(engine->rpc(), f.node.url());
}

// Unlike changeActiveNetwork, cloneOn only builds an engine. A network that matches nothing, such
// as BNB, still yields an engine on chain "3" rather than an error.
TEST(SolanaWallet, CloneOnANetworkStoresNothing)
{
    SolanaEngineFixture f;
    auto engine = f.engine();
    for (const char* network : {R"({"chainId":"3"})", R"({"symbol":"SOL"})", R"({"chainId":56,"symbol":"BNB"})"}) {
        auto copy = engine->cloneOn(Json::parse(network));
        ASSERT_TRUE(dynamic_cast<SolanaWallet*>(copy.get())) << network;
        EXPECT_NE(copy.get(), engine.get());
        EXPECT_EQ(copy->chainId(), "3") << network;
        EXPECT_EQ(copy->publicKey(), f.owner);
    }
    EXPECT_FALSE(f.stack.storage->object("activeNetwork"));
    EXPECT_FALSE(f.stack.storage->object("activeEnvironment"));
}

// A receipt read has three outcomes: the node's object passed through unchanged, an empty optional
// for a null result, and an exception for a node error. A caller can thus tell "not known yet"
// from "the request was refused".
TEST(SolanaWallet, ReceiptsAndTheLatestBlockhash)
{
    SolanaEngineFixture f;
    auto engine = f.engine();
    f.node.fake.result("getTransaction", R"({"slot":9,"meta":{"err":null},"transaction":{"signatures":["sig"]}})");
    auto found = engine->receipt("sig");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, Json::parse(R"({"slot":9,"meta":{"err":null},"transaction":{"signatures":["sig"]}})"));
    // The version limit matters because a Solana node answers with an error for a versioned
    // transaction when the request does not state one.
    EXPECT_EQ(f.node.fake.calls("getTransaction").at(0)["params"],
              json::parse(R"(["sig",{"commitment":"confirmed","maxSupportedTransactionVersion":0,"encoding":"jsonParsed"}])"));
    f.node.fake.result("getTransaction", "null");
    EXPECT_EQ(engine->receipt("unknown"), std::nullopt);
    f.node.fake.error("getTransaction", R"({"code":-32602,"message":"Invalid param: Invalid"})");
    EXPECT_EQ(errorOf([&] { engine->receipt("x"); }), "RPC error -32602: Invalid param: Invalid");

    // Solana transactions carry a recent blockhash where other chains count nonces, so
    // currentNonce() returns that hash as text.
    f.node.blockhash("HRdw6sZC5PpGwqRbsNVWQYghmZzEKcn9oNrw5qBZKawu", 7);
    EXPECT_EQ(engine->currentNonce(), "HRdw6sZC5PpGwqRbsNVWQYghmZzEKcn9oNrw5qBZKawu");
}

// An unusable address does not make construction fail. The connection gets the placeholder address
// instead, and a balance read then degrades to 0 like any other failed one.
TEST(SolanaWallet, AnRPCAddressThatIsNoURLReachesNoServer)
{
    SolanaEngineFixture f;
    SolanaWallet engine(f.stack.storage, f.owner, "3", nullptr, f.prices, f.clock, "ftp://example.com");
    EXPECT_EQ(engine.connection()->url(), SolanaWallet::placeholderRPC);
    EXPECT_EQ(engine.nativeBalance(), 0);
}

// Exponents and fractions are accepted as long as the result is whole: "2.5e6" is 2.5 times 10^6,
// or 2500000. The case 9007199254740993 is 2^53 + 1, which a double would turn into ...992, so
// plain digits must be read exactly.
TEST(SolanaWallet, IntegerReadsBaseUnitTexts)
{
    struct Case {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"1", 1},
        {"1000000", 1'000'000},
        {"1e6", 1'000'000},
        {"2.5e6", 2'500'000},
        {"+7", 7},
        {"18446744073709551615", UINT64_MAX}, // exact, where a double would round up
        {"9007199254740993", 9'007'199'254'740'993},
        {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(SolanaWallet::integer(c.text), c.value) << c.text;
}

// The two errors separate the causes. "Invalid amount." covers zero in any spelling and text that
// is not a number, including surrounding spaces. "RangeError" covers readable numbers that are no
// whole amount within 64 bits: 0.5 is not rounded, and 1.8446744073709552e19 is 385 above the
// largest value.
TEST(SolanaWallet, IntegerRefusesWhatWouldSendAnAmountNeverGiven)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        // Zero and unreadable text are refused rather than turned into one base unit.
        {"0", "Invalid amount."},
        {"0.0", "Invalid amount."},
        {"-0", "Invalid amount."},
        {"", "Invalid amount."},
        {"abc", "Invalid amount."},
        {" 5", "Invalid amount."},
        {"5 ", "Invalid amount."},
        {"1,5", "Invalid amount."},
        {"0x10", "Invalid amount."},
        {"+-1", "Invalid amount."},
        {"--1", "Invalid amount."},
        {"0.5", "RangeError"},
        {"-1", "RangeError"},
        {"NaN", "RangeError"},
        {"Infinity", "RangeError"},
        {"18446744073709551616", "RangeError"},
        {"1.8446744073709552e19", "RangeError"},
        {"1e400", "RangeError"},
    };
    for (const auto& c : cases) {
        // The exception type is checked apart from its text, since callers may catch WalletError
        // while the message decides which case it was.
        EXPECT_THROW(SolanaWallet::integer(c.text), WalletError) << c.text;
        EXPECT_EQ(errorOf([&] { SolanaWallet::integer(c.text); }), c.error) << c.text;
    }
}

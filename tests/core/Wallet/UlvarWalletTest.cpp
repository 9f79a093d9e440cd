// The Ulvar engine against a scripted node (token reads, sends and node errors on demand) and a fake
// of the maker's token-image endpoint, over a real storage stack in a temporary folder. The
// transfer of a real token on a real chain is in UlvarAnvilTest.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Accounts/AccountStore.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "FakeNode.hpp"
#include "FakeServer.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/URLSession.hpp"
#include "Session/SessionError.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/UlvarWallet.hpp"
#include "Wallet/WalletEngines.hpp"
#include "Wallet/WalletError.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeNode;
using kovra::test::FakeServer;

namespace {

// Bare hex: owner() decodes it as it stands, while the stored accounts and the signers put "0x" in
// front.
const std::string keyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
// Plays two parts: the receiver of the transfers and, in Fixture::accounts, the public key of the
// stored EVM account. Its letter case is a valid checksum, which the transfer tests depend on,
// since a mixed-case address with a wrong checksum is refused.
const std::string recipient = "0x52908400098527886E0F7030069857D2E4169EE7";
// The contract that works in full: the scripted node gives it a symbol and a balance of 3 TKN, and
// the image server knows its icon. Kept in lower case because the node script compares addresses
// as plain text.
const std::string tokenAddress = "0x00000000000000000000000000000000000000aa";
// The node answers this one's name and decimals but gives an empty symbol, which is enough for the
// engine to refuse it as a token.
const std::string noSymbolToken = "0x00000000000000000000000000000000000000bb";
// Has the symbol "TKN" like the working token, but its balance read reverts, so it shows what
// happens when just that one read fails.
const std::string noBalanceToken = "0x00000000000000000000000000000000000000cc";

// Derives the address from keyHex instead of spelling it out, so that the key and the address
// cannot drift apart. The static keeps the result, and the curve arithmetic runs once per process.
std::string owner()
{
    static const std::string address = Accounts::address(Secp256k1::publicKey(*fromHex(keyHex), false));
    return address;
}

std::string word(const std::string& hexValue) { return test::abiWord(hexValue); }

// Writes the lowest four bits first and inserts each digit at the front: 26 gives 'a', then '1',
// so "1a". The loop tests at its end so that 0 still gives "0" and not an empty string, which
// abiString needs for the length of an empty text.
std::string hexNumber(uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return out;
}

// An ABI `string` return value.
std::string abiString(const std::string& text)
{
    std::string data = hex(asBytes(text));
    // Fills the text up to a whole number of 32-byte words (64 hex digits). "TKN" is 6 digits and
    // gets 58 zeros. The outer modulo turns a full 64 into 0, so an empty text or one that exactly
    // fills its words gets no extra word.
    data.append((64 - data.size() % 64) % 64, '0');
    // The first word is the offset of the string, 32 bytes, which is where the length word starts.
    // The length counts bytes, not hex digits: 3 for "TKN".
    return word("20") + word(hexNumber(text.size())) + data;
}

// Gives one member of a JSON-RPC answer, without the braces around it. Handlers return either this
// or an "error" member in the same form.
std::string result(const std::string& dataHex) { return "\"result\":\"0x" + dataHex + "\""; }

// A scripted Ulvar node: three tokens, sends that the node takes, and receipts that never come.
struct Node {
    // The handlers can be replaced from a test through this member; a later result(), on() or
    // error() for a method takes the place of the script set in the constructor.
    FakeNode node;
    // Read at the time of each send, so a test may set it after construction. The send handler
    // holds this object's address, so a Node must stay where it was built.
    std::string sendError; // an "error" member for eth_sendRawTransaction, when set

    Node()
    {
        // 0x1092 is 4242, the chain id that Fixture::environment expects. Transfers, balance reads
        // and nonce reads are refused when the two differ.
        node.result("eth_chainId", "\"0x1092\"");
        node.on("eth_call", [](const nlohmann::json& params) {
            const std::string to = params[0]["to"];
            // The first 10 characters are "0x" and the four selector bytes; the arguments after
            // them are ignored here, so this script does not check whose balance is asked.
            const std::string selector = params[0]["data"].get<std::string>().substr(0, 10);
            const bool plain = to == tokenAddress;
            // Three outcomes hang on this answer: the working token and the one without a balance
            // say "TKN", and every other address gets an empty string. An unknown contract
            // therefore looks the same as noSymbolToken at this step.
            if (selector == "0x95d89b41") return result(abiString(plain || to == noBalanceToken ? "TKN" : ""));
            if (selector == "0x06fdde03") return result(abiString("Token"));
            // Six decimals for every contract, so 1 TKN is 1000000 units. The amounts in the
            // transfer tests are chosen around this.
            if (selector == "0x313ce567") return result(word("6"));
            if (selector == "0x18160ddd") return result(word("e8d4a51000"));
            // 0x2dc6c0 is 3000000 units, which at 6 decimals is 3. A balance read on another
            // contract drops through to the revert below.
            if (selector == "0x70a08231" && plain) return result(word("2dc6c0")); // 3 TKN
            // The std::string is spelled out because all returns of a lambda without a declared
            // return type must have the same type as result() gives.
            return std::string(R"("error":{"code":3,"message":"execution reverted"})");
        });
        node.result("eth_getTransactionCount", "\"0x5\"");
        // 0xea60 is 60000 gas; the fee test expects a fifth more than this, 72000.
        node.result("eth_estimateGas", "\"0xea60\"");
        node.result("eth_gasPrice", "\"0x3b9aca00\"");
        node.result("eth_getBlockByNumber", R"({"number":"0x10"})");
        node.on("eth_sendRawTransaction", [this](const nlohmann::json& params) {
            // The hash is worked out from the raw transaction that arrived, so a test can compare
            // the engine's answer with what was really sent and not with a fixed text.
            return sendError.empty() ? "\"result\":\"" + FakeNode::transactionHash(params[0].get<std::string>()) + "\""
                                     : "\"error\":" + sendError;
        });
        // In JSON-RPC a null receipt means that the transaction is not mined yet. Tests that need
        // a mined one replace this answer.
        node.result("eth_getTransactionReceipt", "null");
    }
    std::string url() const { return node.url(); }
};

// Builds the network record around the fake node's URL. The URL goes in twice, as the network's
// own "rpc" and as Mainnet's, and is not escaped, so it must hold no quotes or backslashes. The
// explorer addresses and the two icons all differ, which lets a test tell which part of the record
// a value came from. Devnet leaves out its explorer on purpose of the switch test.
Json ulvarNetwork(const std::string& rpc)
{
    return Json::parse(R"({"name":"Ulvar","symbol":"Ulvar","icon":"network-icon","rpc":")" + rpc +
                       R"(","chainId":4242,"exploreruri":"https://ulvar.example/explorer/tx/",
      "nativeToken":{"name":"Ulvar","symbol":"Ulvar","decimals":18,"total_supply":0,"balance":0,"tokenAddress":"",
                     "icon":"native-icon","isNative":true,"usdRate":0},
      "environment":{"Mainnet":{"rpc":")" + rpc + R"(","exploreruri":"https://ulvar.example/tx/"},
                     "Testnet":{"rpc":"https://testnet.ulvar.example/rpc","exploreruri":"https://ulvar.example/testnet-explorer/tx/"},
                     "Devnet":{"rpc":"https://devnet.ulvar.example/rpc"}}})");
}

// Everything one test needs, rebuilt for each test. The order of members matters: `chains` asks
// `node` for its URL and so must come after it, and members are destroyed in reverse, so the
// storage stack goes before its folder. Engines share the session and their delay points back at
// this object, so they have to be gone first; a test gets that by declaring them after the
// fixture.
struct Fixture {
    kovra::test::TempDir dir;
    kovra::test::Stack stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    Node node;
    FakeServer images; // the maker's API origin
    ManualClock clock;
    // Its own connections, closed before the servers stop (idle keep-alive would hold them up).
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
    // One record carries its chain id as a number and the other as text, so both forms are matched
    // in the tests. The list is read when environment() is called: a test that changes it must
    // make a new engine to see the change.
    JsonArray chains{ulvarNetwork(node.url()),
                     Json::parse(R"({"name":"Side","symbol":"SIDE","chainId":"77","rpc":"https://side.example/rpc"})")};
    // The seconds that an engine asked to wait, in order. Nothing sleeps: the delay set in
    // engine() just notes the number.
    std::vector<double> pauses;

    Fixture()
    {
        // The working token alone has an image. For other contracts the tests count on getting
        // none, which brings out the replacement icons.
        images.on("GET", "/api/v2/ulvar_token/coins/contract/" + tokenAddress, [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"data":{"image":"https://img.example/tkn.png"}})", "application/json");
        });
    }

    // The fixed 4242 is the chain id that the node must report. Leaving it out makes the engine
    // look in the bundle settings, as the chain test does.
    UlvarWallet::Environment environment() { return {chains, images.url(), &clock, 4242}; }
    // An empty public key stands for the owner. Each call builds a new engine over the same
    // storage, session and prices, so what one engine stores the next one sees.
    std::shared_ptr<UlvarWallet> engine(const std::string& chainId = "4242", const std::string& publicKey = "")
    {
        auto wallet = std::make_shared<UlvarWallet>(stack.storage, publicKey.empty() ? owner() : publicKey, chainId,
                                                    session, prices, environment());
        wallet->setDelay([this](double seconds) { pauses.push_back(seconds); });
        return wallet;
    }
    // Stores the accounts: one Ulvar account (the owner) and one EVM account; `active` is which.
    void accounts(const std::string& active)
    {
        Wallets wallets;
        WalletAccount ulvar{SecretString("0x" + keyHex), owner(), "U", "Ulvar", 1, "", false};
        WalletAccount evm{SecretString("0x" + keyHex), recipient, "E", "EVM", 2, "", false};
        wallets.Ulvar.push_back(ulvar);
        wallets.EVM.push_back(evm);
        if (active == "Ulvar") {
            wallets.ACTIVE = ulvar;
            wallets.ACTIVE->publicKey = TextCase::lower(owner()); // matched without regard to case
        } else if (active == "EVM") {
            wallets.ACTIVE = evm;
        }
        stack.storage->setObject("wallets", wallets.toJson());
    }
    // The node's URL is part of the key, so the rows belong to one account on one RPC address.
    std::string table(const std::string& who) const { return TokenTables::key(who, "Ulvar", node.url()); }
    JsonArray stored(const std::string& who) const { return TokenTables::read(*stack.storage, table(who)); }
    std::size_t imageRequests() const { return images.requests().size(); }
};

// A value that is missing or not text comes back in angle brackets, such as "<absent>" or "<5>".
// The comparison then fails with a readable message instead of following a null pointer.
std::string text(const Json& record, const char* key)
{
    const Json* value = record.find(key);
    return value && value->string() ? *value->string() : "<" + (value ? value->dump() : std::string("absent")) + ">";
}

// The owner's stored account, as the session would lend its key.
WalletsSigner key() { return kovra::test::signerOf("0x" + keyHex); }

} // namespace

TEST(UlvarWallet, StartsOnTheNetworkWithThatChainIdElseTheFirst)
{
    Fixture f;
    EXPECT_EQ(f.engine("77")->symbol(), "SIDE");
    // Ulvar is both the match for "4242" and the first in the list, so the other three ids end on
    // it by falling back.
    for (const char* chainId : {"4242", "", "1", "0x1092"}) EXPECT_EQ(f.engine(chainId)->symbol(), "Ulvar") << chainId;

    auto engine = f.engine();
    EXPECT_EQ(engine->networkType(), "Ulvar");
    EXPECT_EQ(engine->chainId(), "4242");
    EXPECT_EQ(engine->rpc(), f.node.url());
    // With no remembered environment the address comes from the top of the network record.
    // Mainnet's differs, although its "rpc" is the same URL.
    EXPECT_EQ(engine->explorer(), "https://ulvar.example/explorer/tx/");
    EXPECT_EQ(text(engine->nativeToken(), "icon"), "native-icon");
    EXPECT_EQ(engine->chains().size(), 2u);

    // An empty list leaves nothing to fall back on, and the constructor itself throws. The second
    // member is the image origin, here absent.
    UlvarWallet::Environment none{JsonArray{}, std::nullopt, &f.clock};
    EXPECT_EQ(errorOf([&] { UlvarWallet(f.stack.storage, owner(), "", f.session, f.prices, none); }), "No Ulvar network is configured.");
}

TEST(UlvarWallet, TheFactoryBuildsItForUlvarAccountsOnTheCatalogueNetwork)
{
    Fixture f;
    // Unlike Fixture::engine, the factory gets no environment, so the networks come from
    // ChainCatalog. The empty chain id matches nothing there and selects the first.
    auto engine = WalletEngines::make("Ulvar", f.stack.storage, owner(), "", f.session, f.prices);
    // Stops the test here, because the lines below would follow a null pointer.
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->networkType(), "Ulvar");
    EXPECT_EQ(engine->publicKey(), owner());
    EXPECT_EQ(engine->chains(), ChainCatalog::chains("Ulvar"));
    EXPECT_EQ(engine->activeNetwork(), ChainCatalog::chains("Ulvar").front());
}

TEST(UlvarWallet, SwitchAppliesTheRememberedEnvironmentAndStoresTheChoice)
{
    Fixture f;
    auto engine = f.engine();
    // The choice of environment is remembered by its RPC URL, not by its name. The engine looks
    // for the environment of the network whose "rpc" is the same text.
    f.stack.storage->setObject("activeEnvironment", Json("https://testnet.ulvar.example/rpc"));

    // The chain id is text here and a number in the network list, yet they match. The argument
    // only picks a network: what gets applied is the engine's own record.
    engine->changeActiveNetwork(Json::parse(R"({"chainId":"4242"})"));
    EXPECT_EQ(engine->rpc(), "https://testnet.ulvar.example/rpc");
    EXPECT_EQ(engine->explorer(), "https://ulvar.example/testnet-explorer/tx/");
    // The stored record is the network as configured, still with the fake node's URL. The Testnet
    // URL lives in "activeEnvironment" alone, so the two entries have to be read together.
    EXPECT_EQ(f.stack.storage->object("activeNetwork"), f.chains[0]); // with its own "rpc"
    EXPECT_EQ(f.stack.storage->object("activeEnvironment"), Json("https://testnet.ulvar.example/rpc"));

    // Devnet has no explorer of its own: the network's stays.
    f.stack.storage->setObject("activeEnvironment", Json("https://devnet.ulvar.example/rpc"));
    engine->changeActiveNetwork(Json::parse(R"({"chainId":4242})"));
    EXPECT_EQ(engine->rpc(), "https://devnet.ulvar.example/rpc");
    EXPECT_EQ(engine->explorer(), "https://ulvar.example/explorer/tx/");

    // By symbol when there is no chain id; a remembered URL of no environment gives the network's own.
    f.stack.storage->setObject("activeEnvironment", Json("https://elsewhere.example"));
    engine->changeActiveNetwork(Json::parse(R"({"symbol":"SIDE"})"));
    EXPECT_EQ(engine->chainId(), "77");
    EXPECT_EQ(engine->rpc(), "https://side.example/rpc");
    // The remembered URL belonged to no environment of this network, so it was overwritten with
    // the URL now in use. Keeping it would leave storage naming a node that the engine does not
    // talk to.
    EXPECT_EQ(f.stack.storage->object("activeEnvironment"), Json("https://side.example/rpc"));

    // A record that matches nothing stores nothing and changes nothing.
    f.stack.storage->remove("activeNetwork");
    // A chain id that matches nothing falls back to the symbol; here that matches nothing either.
    for (const char* unknown : {R"({"chainId":"999","symbol":"NOPE"})", R"({"symbol":"NOPE"})", R"({"symbol":5})"}) {
        // The first record has an unknown id and symbol, the second no id, and the third a symbol
        // that is a number, which must count as no match and not as an error.
        engine->changeActiveNetwork(Json::parse(unknown));
        EXPECT_EQ(engine->chainId(), "77") << unknown;
        EXPECT_EQ(f.stack.storage->object("activeNetwork"), std::nullopt) << unknown;
    }

    // The clone works on the active network's chain id, from its own record.
    auto clone = engine->clone();
    EXPECT_EQ(clone->chainId(), "77");
    EXPECT_EQ(clone->activeNetwork(), f.chains[1]);
}

TEST(UlvarWallet, CloneOnAnotherNetworkStoresNothing)
{
    Fixture f;
    auto engine = f.engine();
    // Taken before the clone is made, to show afterwards that the source engine did not move.
    const Json before = engine->activeNetwork();
    f.stack.storage->setObject("activeEnvironment", Json("https://testnet.ulvar.example/rpc"));

    auto copy = engine->cloneOn(Json::parse(R"({"chainId":4242})"));
    EXPECT_EQ(copy->chainId(), "4242");
    // The clone picks up the remembered environment just as a switch does; the difference is that
    // it writes nothing. The cast is needed to reach rpc() from the pointer that cloneOn returns.
    EXPECT_EQ(std::dynamic_pointer_cast<UlvarWallet>(copy)->rpc(), "https://testnet.ulvar.example/rpc");
    // changeActiveNetwork would have written this entry. It has to stay absent, because a clone is
    // for work beside the active engine and must not change the user's choice.
    EXPECT_EQ(f.stack.storage->object("activeNetwork"), std::nullopt);
    EXPECT_EQ(f.stack.storage->object("activeEnvironment"), Json("https://testnet.ulvar.example/rpc"));
    EXPECT_EQ(engine->activeNetwork(), before);
    // Nothing matches: the engine's own network.
    EXPECT_EQ(engine->cloneOn(Json::parse(R"({"symbol":"NOPE"})"))->activeNetwork(), before);
}

TEST(UlvarWallet, TablesBelongToTheActiveUlvarAccountElseToUndefined)
{
    struct Case {
        const char* active;
        std::string owner;
    };
    // "none-stored" leaves out the "wallets" object, and the empty text stores accounts with none
    // active. Both share the table of "undefined" with an active EVM account. For "Ulvar" the
    // active record is in lower case, but the table expected is the one under owner()'s own
    // spelling.
    const Case cases[] = {{"none-stored", "undefined"}, {"", "undefined"}, {"EVM", "undefined"}, {"Ulvar", owner()}};
    for (const auto& c : cases) {
        Fixture f;
        if (std::string(c.active) != "none-stored") f.accounts(c.active);
        // The engine gets a key that is no stored account, so the two names must differ:
        // activeTableName follows the active account in storage, tokenTableName the key the engine
        // was built with.
        auto engine = f.engine("4242", "0xSomeOtherKey");
        EXPECT_EQ(engine->activeTableName(), f.table(c.owner)) << c.active;
        EXPECT_EQ(engine->tokenTableName(), f.table("0xSomeOtherKey")) << c.active;
    }
}

// Each row's balance is the account's, read from the node; one that cannot be read says so rather
// than show 0 as if it were read.
TEST(UlvarWallet, ListingReadsEachBalanceOrMarksItUnread)
{
    const std::string twoPlaces = "0x00000000000000000000000000000000000000dd";
    Fixture f;
    auto engine = f.engine();
    // Balances 7 and 9 and the rate 3 are stale on purpose, so a listing that just handed back the
    // stored rows would fail. The third row has its address without "0x", and the last has a
    // symbol of the wrong type and no address.
    TokenTables::write(*f.stack.storage, f.table(owner()),
                       {Json::parse(R"({"symbol":"Ulvar","isNative":true,"decimals":18,"balance":7,"usdRate":3})"),
                        Json::parse(R"({"symbol":"tkn","decimals":6,"tokenAddress":")" + tokenAddress + R"(","balance":9})"),
                        // Imported: no symbol yet and a guessed 18 decimals; the contract has 2.
                        Json::parse(R"({"symbol":"","decimals":18,"tokenAddress":")" + twoPlaces.substr(2) + R"("})"),
                        Json::parse(R"({"symbol":"TKN","decimals":6,"tokenAddress":")" + noBalanceToken + R"("})"),
                        Json::parse(R"({"symbol":5})")});
    // Takes the place of the node's own script for this test. It captures by value because the
    // handler is kept by the node and runs later.
    f.node.node.on("eth_call", [=](const nlohmann::json& params) {
        const std::string to = params[0]["to"];
        const std::string data = params[0]["data"];
        // Every balance asked is the owner's.
        if (data.starts_with("0x70a08231") && data.find(TextCase::lower(owner()).substr(2)) == std::string::npos)
            return std::string(R"("error":{"code":3,"message":"not the owner"})");
        if (to == tokenAddress && data.starts_with("0x70a08231")) return result(word("2dc6c0")); // 3 TKN
        // 0x3039 is 12345. With the contract's 2 decimals that is 123.45; with the 18 guessed in
        // the row it would be next to nothing.
        if (to == twoPlaces && data.starts_with("0x70a08231")) return result(word("3039"));      // 123.45
        if (to == twoPlaces && data.starts_with("0x313ce567")) return result(word("2"));
        return std::string(R"("error":{"code":3,"message":"execution reverted"})");
    });
    f.node.node.result("eth_getBalance", R"("0x1bc16d674ec80000")"); // 2 Ulvar
    // The keys are in upper case while the rows say "Ulvar" and "tkn", so prices are found without
    // regard to case.
    f.prices->set({{"ULVAR", 0.5}, {"TKN", 2.0}});
    // The rows are already in the table, but without stored accounts the listing is empty.
    EXPECT_TRUE(engine->listToken().empty()); // no accounts stored

    f.accounts("Ulvar");
    struct Expected {
        double balance;
        bool unread;
        double rate;
    };
    // An ASSERT leaves only this lambda, not the test. It still does its work, as it keeps the
    // loop from reading past the end of `expected`.
    auto check = [](const JsonArray& rows, const std::vector<Expected>& expected) {
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].find("balance")->number(), expected[i].balance) << i;
            // A balance of 0 means two things, so the mark is checked beside the number: the last
            // row has 0 without a mark, while the token whose read reverted has 0 with one.
            EXPECT_EQ(WalletTokens::isBalanceUnread(rows[i]), expected[i].unread) << i;
            EXPECT_EQ(rows[i].find("usdRate")->number(), expected[i].rate) << i;
        }
    };
    // In order: 2 coins, 3 TKN, 123.45 of the imported token, the token whose read failed, and the
    // malformed row. The failed read still has its price of 2.0, since prices come from the cache
    // and not from the node. The imported row has no symbol to look up and gets 0.
    check(engine->listToken(), {{2, false, 0.5}, {3, false, 2.0}, {123.45, false, 0}, {0, true, 2.0}, {0, false, 0}});
    for (const auto& call : f.node.node.calls("eth_getBalance")) EXPECT_EQ(call["params"][0], TextCase::lower(owner()));

    // A node on another chain is not asked for balances: none is known.
    f.node.node.result("eth_chainId", "\"0x1\"");
    // Drops the calls of the first listing, so that the two checks for no calls below speak about
    // the second one alone.
    f.node.node.clearCalls();
    // The rates are the same as before; only what the node would have to say is marked unread. The
    // malformed row stays unmarked.
    check(engine->listToken(), {{0, true, 0.5}, {0, true, 2.0}, {0, true, 0}, {0, true, 2.0}, {0, false, 0}});
    EXPECT_TRUE(f.node.node.calls("eth_call").empty());
    EXPECT_TRUE(f.node.node.calls("eth_getBalance").empty());

    // An unreadable table is an empty one.
    f.stack.storage->setObject(f.table(owner()), Json::parse(R"([{"symbol":"x"}, 3])"));
    // The second element is no object, and that empties the whole table: the well-formed first row
    // is not listed either.
    EXPECT_TRUE(engine->listToken().empty());

}

// The coin's details carry the balance the node gives, or say that it could not be read.
TEST(UlvarWallet, CoinDetailsReadTheBalanceOrMarkItUnread)
{
    struct Row {
        const char* name;
        const char* chainId;         // what the node says it is
        const char* getBalance;      // its answer to eth_getBalance
        double balance;
        bool unread;
        bool asked;                  // whether the balance was asked at all
    };
    const std::vector<Row> rows = {
        {"read", "\"0x1092\"", R"("result":"0x1bc16d674ec80000")", 2, false, true},
        {"an error", "\"0x1092\"", R"("error":{"code":-32000,"message":"header not found"})", 0, true, true},
        {"not a quantity", "\"0x1092\"", R"("result":"lots")", 0, true, true},
        {"a node on another chain", "\"0x1\"", R"("result":"0x1bc16d674ec80000")", 0, true, false},
    };
    // A new fixture for each row, so the recorded calls that decide `asked` belong to that row
    // alone.
    for (const Row& row : rows) {
        Fixture f;
        auto engine = f.engine();
        f.accounts("Ulvar");
        f.prices->set({{"ULVAR", 0.5}});
        f.node.node.result("eth_chainId", row.chainId);
        // Copied into a std::string that the handler captures by value, which also makes the
        // handler's return type std::string.
        const std::string answer = row.getBalance;
        f.node.node.on("eth_getBalance", [answer](const nlohmann::json& params) {
            EXPECT_EQ(params[0], TextCase::lower(owner()));
            return answer;
        });
        const Json native = engine->nativeTokenDetails();
        EXPECT_EQ(text(native, "symbol"), "Ulvar") << row.name;
        // 0x1bc16d674ec80000 is 2 followed by 18 zeros, so 2 coins at 18 decimals. An error, or a
        // result that is no hex quantity, gives 0 and the mark. So does a node on chain 1, even
        // though it would have answered with 2.
        EXPECT_EQ(native.find("balance")->number(), row.balance) << row.name;
        EXPECT_EQ(WalletTokens::isBalanceUnread(native), row.unread) << row.name;
        EXPECT_EQ(native.find("usdRate")->number(), 0.5) << row.name;
        // On the wrong chain the balance is not requested at all: another chain's figure for the
        // same address would look right and be wrong.
        EXPECT_EQ(f.node.node.calls("eth_getBalance").empty(), !row.asked) << row.name;
    }
}

TEST(UlvarWallet, ImportPutsTheRowSecondAndKeepsExactDuplicatesOut)
{
    Fixture f;
    auto engine = f.engine();
    engine->importToken(tokenAddress); // no accounts: nothing happens
    EXPECT_TRUE(f.stored(owner()).empty());
    // Without accounts the import stops before it asks the image endpoint, not merely before it
    // stores the row.
    EXPECT_EQ(f.imageRequests(), 0u);

    f.accounts("Ulvar");
    engine->importToken(tokenAddress); // into an empty table: the only row
    JsonArray rows = f.stored(owner());
    ASSERT_EQ(rows.size(), 1u);
    // The row is written without asking the contract, so the name and symbol are empty and the 18
    // decimals are a guess. The contract really has 6; the listing and the transfer read the true
    // figure later.
    EXPECT_EQ(rows[0], Json::parse(R"({"name":"","symbol":"","decimals":18,"total_supply":0,"balance":0,"tokenAddress":")" +
                                   tokenAddress + R"(","icon":"https://img.example/tkn.png","isNative":false,"usdRate":0})"));
    EXPECT_TRUE(f.node.node.calls().empty()); // no contract read

    TokenTables::write(*f.stack.storage, f.table(owner()),
                       {Json::parse(R"({"symbol":"Ulvar","isNative":true})"), Json::parse(R"({"symbol":"OLD","tokenAddress":"0x01"})")});
    // The image endpoint knows nothing of this one: the network's icon.
    engine->importToken(noSymbolToken);
    // The second import of the same text adds nothing, which is why four rows and not five are
    // expected below.
    engine->importToken(noSymbolToken);
    // The same contract in capitals is another text, so another row.
    const std::string upper = "0x00000000000000000000000000000000000000BB";
    engine->importToken(upper);
    rows = f.stored(owner());
    // Two rows written above and two imported. Each import goes in at index 1, right behind the
    // coin, so the latest comes first: the one in capitals at 1, the earlier one pushed to 2 and
    // "OLD" to 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(text(rows[0], "symbol"), "Ulvar");
    EXPECT_EQ(text(rows[1], "tokenAddress"), upper);
    EXPECT_EQ(text(rows[2], "tokenAddress"), noSymbolToken);
    EXPECT_EQ(text(rows[2], "icon"), "network-icon");
    EXPECT_EQ(text(rows[3], "symbol"), "OLD");

    // An active EVM account: the table of "undefined".
    f.accounts("EVM");
    engine->importToken(tokenAddress);
    ASSERT_EQ(f.stored("undefined").size(), 1u);
    // The owner's table is unchanged: the import followed the active account, although the engine
    // was built with the owner's key.
    EXPECT_EQ(f.stored(owner()).size(), 4u);
}

TEST(UlvarWallet, CoinImageEscapesTheAddressAndAnswersNothingOnAnyFault)
{
    Fixture f;
    auto engine = f.engine();
    // The server has a route only for the address with "0x", so getting the image shows that the
    // prefix was added.
    EXPECT_EQ(engine->coinImage(tokenAddress.substr(2)), "https://img.example/tkn.png"); // "0x" put in front
    // Typed text cannot reach another path or a query of the endpoint.
    EXPECT_EQ(engine->coinImage("0x/../../admin?x=1#y"), std::nullopt);
    // The target as it went over the wire: the slashes, "?", "=" and "#" are percent-encoded, so
    // the whole text stays one path segment. The dots may stay, because without slashes they do
    // not climb to another folder.
    EXPECT_EQ(f.images.last().target, "/api/v2/ulvar_token/coins/contract/0x%2F..%2F..%2Fadmin%3Fx%3D1%23y");

    struct Case {
        const char* body;
        int status;
    };
    // Each is a successful HTTP answer with an unusable body: an image that is a number, data that
    // is no object, text that is no JSON, and a list where an object belongs. None may throw.
    const Case answers[] = {{R"({"data":{"image":5}})", 200}, {R"({"data":"x"})", 200}, {"not json", 200}, {"[]", 200}};
    for (const auto& a : answers) {
        f.images.reply("GET", "/api/v2/ulvar_token/coins/contract/0x01", a.status, a.body);
        EXPECT_EQ(engine->coinImage("0x01"), std::nullopt) << a.body;
    }
    // Any status: the body decides.
    f.images.reply("GET", "/api/v2/ulvar_token/coins/contract/0x01", 404, R"({"data":{"image":""}})");
    // An empty image is an answer, distinct from std::nullopt, and here it comes with status 404.
    EXPECT_EQ(engine->coinImage("0x01"), "");

    // No usable origin, or no server.
    for (const char* origin : {"", "ftp://x", "not a url"}) {
        // The three origins are empty, of another scheme and no URL at all. The expected chain id
        // is left out of the environment, as coinImage does not need it.
        UlvarWallet other(f.stack.storage, owner(), "", f.session, f.prices, {f.chains, std::string(origin), &f.clock});
        EXPECT_EQ(other.coinImage(tokenAddress), std::nullopt) << origin;
    }
    UlvarWallet unreachable(f.stack.storage, owner(), "", f.session, f.prices, {f.chains, "http://127.0.0.1:9", &f.clock});
    EXPECT_EQ(unreachable.coinImage(tokenAddress), std::nullopt);
}

TEST(UlvarWallet, TokenDetailsFromTheContract)
{
    Fixture f;
    auto engine = f.engine();

    // Blanks dropped and "0x" added for the reads; the address answered as given.
    const std::string typed = "\t " + tokenAddress.substr(2) + "\u3000";
    Json details = engine->tokenDetails(typed);
    // The balance is 3000000 units at 6 decimals, so 3. The total supply is 0 although the node
    // would report one. The address is passed through Json().dump() because the tab in it has to
    // be escaped inside JSON text.
    EXPECT_EQ(details, Json::parse(R"({"name":"Token","symbol":"TKN","decimals":6,"total_supply":0,"balance":3,
        "tokenAddress":)" + Json(typed).dump() + R"(,"icon":"https://img.example/tkn.png","isNative":false,"usdRate":0})"));
    for (const auto& call : f.node.node.calls("eth_call")) EXPECT_EQ(call["params"][0]["to"], tokenAddress);

    // The balance read fails: the record stands with balance 0, and the account's icon when the
    // image endpoint knows nothing.
    details = engine->tokenDetails(noBalanceToken);
    EXPECT_EQ(text(details, "symbol"), "TKN");
    EXPECT_EQ(text(details, "name"), "Token");
    EXPECT_EQ(*details.find("decimals"), Json(6));
    EXPECT_EQ(*details.find("balance"), Json(0.0));
    // The icon used here when there is no image is the catalogue's account icon, whereas
    // importToken uses the network's own icon.
    EXPECT_EQ(text(details, "icon"), ChainCatalog::accountIcon("Ulvar"));

    // An empty symbol, a contract that is not there, a node that is not there: the empty record.
    EXPECT_EQ(engine->tokenDetails(noSymbolToken), UlvarWallet::emptyToken());
    EXPECT_EQ(engine->tokenDetails("0x00000000000000000000000000000000000000dd"), UlvarWallet::emptyToken());
    // Compares the text and not the value, which also fixes the order of the keys. The decimals
    // are 0 here, unlike the 18 of an imported row.
    EXPECT_EQ(UlvarWallet::emptyToken().dump(),
              R"({"name":"","symbol":"","decimals":0,"total_supply":0,"balance":0,"tokenAddress":"","icon":"","isNative":false,"usdRate":0})");
    // Each change of the list needs the new engine made on the next line.
    f.chains[0] = ulvarNetwork("http://127.0.0.1:9/");
    EXPECT_EQ(f.engine()->tokenDetails(tokenAddress), UlvarWallet::emptyToken());
    f.chains[0] = ulvarNetwork("not-a-url");
    EXPECT_EQ(f.engine()->tokenDetails(tokenAddress), UlvarWallet::emptyToken());
}

TEST(UlvarWallet, TransferRefusesBeforeSigning)
{
    Fixture f;
    auto engine = f.engine();
    struct Case {
        std::string token;
        std::string to;
        TransferAmount amount;
        std::string privateKey;
        std::string error;
    };
    // The owner has 3 TKN, or 3000000 units. "3.000001" is one unit more and fails on the balance.
    // "1.0000001" has seven places, more than the contract's 6, so it is an invalid amount even
    // though the caller claimed 18. Zero and exponent notation are refused as well. The last case
    // has a key that does not belong to the owner.
    const Case cases[] = {
        {noSymbolToken, recipient, {"1", 6}, "0x" + keyHex, "Invalid token address. Please try with valid token address."},
        {"0x00000000000000000000000000000000000000dd", recipient, {"1", 6}, "0x" + keyHex,
         "Invalid token address. Please try with valid token address."},
        // The balance could not be read: any positive amount is too much.
        {noBalanceToken, recipient, {"0.000001", 6}, "0x" + keyHex, "Insufficient balance."},
        {tokenAddress, recipient, {"3.000001", 6}, "0x" + keyHex, "Insufficient balance."},
        // The amount is read with the contract's decimals (6), whatever the row said.
        {tokenAddress, recipient, {"1.0000001", 18}, "0x" + keyHex, "Invalid amount."},
        {tokenAddress, recipient, {"0", 6}, "0x" + keyHex, "Invalid amount."},
        {tokenAddress, recipient, {"1e3", 6}, "0x" + keyHex, "Invalid amount."},
        // A mixed-case address whose checksum fails is a typo, not an address.
        {tokenAddress, "0x52908400098527886E0F7030069857D2E4169Ee7", {"1", 6}, "0x" + keyHex,
         "Invalid recipient address. Please check it and try again."},
        {tokenAddress, "0x1234", {"1", 6}, "0x" + keyHex, "Invalid recipient address. Please check it and try again."},
        {tokenAddress, recipient, {"1", 6}, "0x1234", std::string(SessionError::foreignKey)},
    };
    for (const auto& c : cases) {
        // Clears the calls of the case before, so the check for no send below is about this one.
        f.node.node.clearCalls();
        // The signer is built for the owner's address with whatever key the case gives, which is
        // how the last row offers a key that is not the account's.
        EXPECT_EQ(errorOf([&] { engine->transferToken(c.token, c.to, c.amount, kovra::test::signerWith(owner(), c.privateKey)); }), c.error)
            << c.token << " " << c.amount.text;
        EXPECT_TRUE(f.node.node.calls("eth_sendRawTransaction").empty());
    }
    // The waits belong to mined transfers, so a refusal must come back at once.
    EXPECT_TRUE(f.pauses.empty());

    // No node at the URL.
    f.chains[0] = ulvarNetwork("http://127.0.0.1:9/");
    EXPECT_EQ(errorOf([&] { f.engine()->transferToken(tokenAddress, recipient, {"1", 6}, key()); }),
              "RPC connection failed. Consider switching the RPC in Settings > Networks.");
}

TEST(UlvarWallet, NodeRejectionsBecomeSentences)
{
    struct Case {
        const char* error;
        const char* sentence;
    };
    // The 503 in "HTTP 503" is a status and blames the connection; the 503 at the end of an
    // address in the next row is not. "nonce too low" has no sentence of its own and gets the
    // general one.
    const Case cases[] = {
        {R"({"code":-32000,"message":"insufficient funds for gas * price + value"})", "Insufficient balance."},
        {R"({"code":3,"message":"execution reverted: transfer amount exceeds balance"})", "Insufficient balance."},
        {R"({"code":-32000,"message":"execution reverted"})", "Failed to transfer token. Please try again."},
        {R"({"code":-32000,"message":"upstream returned HTTP 503"})",
         "RPC connection failed. Consider switching the RPC in Settings > Networks."},
        {R"({"code":-32000,"message":"transfer to 0x52908400098527886E0F7030069857D2E4169503 refused"})",
         "Failed to transfer token. Please try again."},
        {R"({"code":-32000,"message":"Account not found"})", "Account not found on this network."},
        {R"({"code":-32000,"message":"nonce too low"})", "Failed to transfer token. Please try again."},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The node fails at the send alone. The token, balance and gas reads before it succeed, so
        // the sentence must come from the error of eth_sendRawTransaction.
        f.node.sendError = c.error;
        EXPECT_EQ(errorOf([&] { f.engine()->transferToken(tokenAddress, recipient, {"1.5", 6}, key()); }), c.sentence) << c.error;
    }
}

// The node took the transaction but no receipt comes within two minutes: the hash is the answer,
// never a failure that would invite a second send.
TEST(UlvarWallet, APendingTransferGivesItsHash)
{
    Fixture f;
    auto engine = f.engine();
    // sendToken gives the hash together with the pending flag, so the caller can tell a
    // transaction that is still waiting from a mined one.
    SentTransfer sent = engine->sendToken(tokenAddress, recipient, {"1.5", 6}, key());
    EXPECT_EQ(sent.hash, f.node.node.sentHash());
    EXPECT_TRUE(sent.pending);
    // One send only: waiting for the receipt must not send the transaction again.
    ASSERT_EQ(f.node.node.calls("eth_sendRawTransaction").size(), 1u);
    EXPECT_EQ(f.node.node.calls("eth_getTransactionReceipt").size(), 60u); // every 2 s for 120 s
    // The two minutes of polling do not go through the delay given to the engine. That one carries
    // just the pauses after a mined transfer, and this transfer was not mined.
    EXPECT_TRUE(f.pauses.empty());
    EXPECT_TRUE(f.stack.storage->object("transactions") == std::nullopt); // no history record

    // Mined but reverted: nothing moved, and that is a failure.
    f.node.node.result("eth_getTransactionReceipt", R"({"status":"0x0","blockNumber":"0x11","gasUsed":"0x5208",
        "transactionHash":"0x)" + std::string(64, 'f') + R"("})");
    // Status 0x0 says that the transaction is in a block but was rolled back. It raises the
    // general error where the missing receipt above returned a result, because here the outcome is
    // known.
    EXPECT_EQ(errorOf([&] { engine->sendToken(tokenAddress, recipient, {"1.5", 6}, key()); }),
              "Failed to transfer token. Please try again.");
    EXPECT_TRUE(f.pauses.empty());
}

TEST(UlvarWallet, NativeSendsAreRefusedNotFaked)
{
    Fixture f;
    // Held through the base type, so the calls go the way the rest of the wallet makes them.
    std::shared_ptr<WalletEngine> engine = f.engine();
    EXPECT_EQ(errorOf([&] { engine->sendNative(recipient, {"1", 18}, key()); }),
              "Sending native Ulvar is not available yet. Nothing was sent; you can still send Ulvar tokens.");
    // The refusal comes before any request, even the one for the chain id.
    EXPECT_TRUE(f.node.node.calls().empty());
    EXPECT_TRUE(f.pauses.empty());
    EXPECT_EQ(engine->estimate(FeeRequest::transfer(recipient, "1")), std::nullopt);
    EXPECT_EQ(engine->estimate(std::nullopt), std::nullopt);
    EXPECT_EQ(engine->feeGasPrice(), std::nullopt);
    EXPECT_TRUE(f.node.node.calls().empty());
}

TEST(UlvarWallet, ErrorSentences)
{
    const std::string fallback = "fallback";
    const std::string rpcFailed = "RPC connection failed. Consider switching the RPC in Settings > Networks.";
    struct Case {
        std::optional<std::string> message;
        bool isNetwork;
        std::string sentence;
    };
    // The first row shows that the network flag outweighs the text. Matching ignores case and
    // wants whole words, so "blocktimeout" is no timeout. A number such as 502 or 503 counts when
    // it is given as an HTTP status, not as an amount or the tail of an address. When two rules
    // fit, as with "insufficient funds, timeout", the balance rule comes first.
    const Case cases[] = {
        {"insufficient funds", true, rpcFailed},
        {std::nullopt, false, fallback},
        {"", false, fallback},
        {"Insufficient allowance", false, "Insufficient balance."},
        {"ERC20: transfer amount EXCEEDS BALANCE", false, "Insufficient balance."},
        {"Failed to fetch", false, rpcFailed},
        {"Network Error", false, rpcFailed},
        {"connect ECONNREFUSED 127.0.0.1", false, rpcFailed},
        {"request timeout", false, rpcFailed},
        {"getaddrinfo ENOTFOUND x", false, rpcFailed},
        {"HTTP 502", false, rpcFailed},
        {"status=503", false, rpcFailed},
        {"execution reverted: amount 503 above the cap", false, fallback},
        {"sent to 0x52908400098527886E0F7030069857D2E4169502", false, fallback},
        {"blocktimeout", false, fallback},
        {"insufficient funds, timeout", false, "Insufficient balance."}, // the first rule wins
        {"account not found", false, "Account not found on this network."},
        {"execution reverted", false, fallback},
    };
    // The optional text is turned into an optional view; the view points into `c.message`, which
    // outlives the call.
    for (const auto& c : cases)
        EXPECT_EQ(UlvarWallet::parseRpcError(c.message ? std::optional<std::string_view>(*c.message) : std::nullopt, c.isNetwork,
                                             fallback),
                  c.sentence)
            << c.message.value_or("<none>");
}

TEST(UlvarWallet, DecimalConversions)
{
    EXPECT_EQ(UlvarWallet::convertToDecimals("1.5", 6), "1500000");
    // Exact to the last digit, which a calculation in double would not promise: 0.1 has no exact
    // binary form.
    EXPECT_EQ(UlvarWallet::convertToDecimals("0.1", 18), "100000000000000000");
    EXPECT_EQ(UlvarWallet::convertToDecimals("2", 0), "2");
    // In order: an exponent, a sign, seven places where 6 fit, a word, and nothing. Digits that do
    // not fit are refused, not rounded away.
    for (const char* bad : {"1e21", "-1", "1.2345678", "NaN", ""})
        EXPECT_EQ(errorOf([&] { UlvarWallet::convertToDecimals(bad, 6); }), "invalid decimal value") << bad;

    EXPECT_EQ(UlvarWallet::formatDecimals("1500000", 6), "1.5");
    // At least one decimal place is always written, so a whole number ends in ".0", even with 0
    // decimals.
    EXPECT_EQ(UlvarWallet::formatDecimals("2000000", 6), "2.0");
    EXPECT_EQ(UlvarWallet::formatDecimals("5", 0), "5.0");
    // The input is a count of the smallest units, so it must be a plain integer: a fraction or an
    // exponent raises an error.
    EXPECT_EQ(errorOf([] { UlvarWallet::formatDecimals("1500000.5", 6); }), "Cannot convert 1500000.5 to a BigInt");
    EXPECT_EQ(errorOf([] { UlvarWallet::formatDecimals("1e+21", 6); }), "Cannot convert 1e+21 to a BigInt");
}

// A mined transfer pauses twice for 5 s so the node's balances catch up; a clone pauses on the
// engine's clock again (the default), not through the delay its source was given.
TEST(UlvarWallet, MinedTransfersPauseAndClonesHaveTheDefaultDelay)
{
    Fixture f;
    f.node.node.result("eth_getTransactionReceipt", R"({"status":"0x1","blockNumber":"0x11","gasUsed":"0x5208",
        "transactionHash":"0x)" + std::string(64, 'f') + R"("})");
    auto engine = f.engine();
    // Sends the whole balance of 3 TKN: an amount equal to the balance is allowed, and only more
    // is refused.
    SentTransfer sent = engine->sendToken(tokenAddress, recipient, {"3", 6}, key());
    EXPECT_EQ(sent.hash, f.node.node.sentHash());
    EXPECT_FALSE(sent.pending);
    EXPECT_EQ(f.pauses, (std::vector<double>{5, 5}));
    // The receipt was there at the first look, so no polling wait mixes with the two pauses.
    EXPECT_EQ(f.node.node.calls("eth_getTransactionReceipt").size(), 1u);

    auto clone = engine->clone();
    // Read after the first transfer, so the difference below is the clone's alone.
    const auto before = f.clock.monotonic();
    const std::string cloneHash = clone->sendToken(tokenAddress, recipient, {"3", 6}, key()).hash;
    EXPECT_EQ(cloneHash, f.node.node.sentHash());
    EXPECT_EQ(f.pauses.size(), 2u);
    // Two pauses of 5 s, spent on the fixture's manual clock, so no real time passes. The clone's
    // receipt is there at once and adds no wait of its own.
    EXPECT_EQ(f.clock.monotonic() - before, std::chrono::seconds(10));
}

// Signing takes the chain id the node reports. A node that serves another chain than the
// configured Ulvar one (a wrong or hostile RPC address) is refused before anything is signed.
TEST(UlvarWallet, ANodeOnAnotherChainGetsNothingSigned)
{
    struct Case {
        const char* name;
        std::optional<uint64_t> configured; // the environment's; none: the bundle's
        const char* bundle;                  // bundle settings text, or nullptr for none
        const char* reported;                // the node's eth_chainId
        std::string error;                   // empty: the transfer goes out
    };
    const std::string wrong = "The node at this RPC address is on chain 1, not on the Ulvar network (chain 4242). Nothing was "
                              "sent; check the RPC address in Settings > Networks.";
    const std::string unset = "The Ulvar network's chain id is not configured, so its node cannot be checked. Nothing was sent.";
    // The engine's own setting is used when there is one, else the bundle's. A bundle value of 0
    // counts as not set, even though that node also reports 0 and the two would be equal; text in
    // place of a number counts as not set too. Without a known chain id the engine refuses, as it
    // has nothing to compare with.
    const Case cases[] = {
        {"the configured chain", 4242, nullptr, "\"0x1092\"", ""},
        {"another chain", 4242, nullptr, "\"0x1\"", wrong},
        {"the bundle's chain", std::nullopt, R"({"ulvarChainId": 4242})", "\"0x1092\"", ""},
        {"another chain than the bundle's", std::nullopt, R"({"ulvarChainId": 4242})", "\"0x1\"", wrong},
        {"no chain id anywhere", std::nullopt, nullptr, "\"0x1092\"", unset},
        {"a bundle chain id of 0", std::nullopt, R"({"ulvarChainId": 0})", "\"0x0\"", unset},
        {"a bundle chain id that is text", std::nullopt, R"({"ulvarChainId": "4242"})", "\"0x1092\"", unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kovra::test::TempDir settings;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next line points the settings at it. A case without bundle settings still
        // gets a file, an empty object, so nothing from outside the test comes in.
        std::ofstream(settings.path() / "bundle.json") << (c.bundle ? c.bundle : "{}");
        kovra::test::ScopedBundleFile env(settings.path() / "bundle.json");

        Fixture f;
        f.node.node.result("eth_chainId", c.reported);
        f.node.node.result("eth_getTransactionReceipt", R"({"status":"0x1","blockNumber":"0x11","gasUsed":"0x5208"})");
        UlvarWallet::Environment environment = f.environment();
        environment.chainId = c.configured;
        UlvarWallet engine(f.stack.storage, owner(), "4242", f.session, f.prices, environment);
        engine.setDelay([](double) {});
        const std::string error = errorOf([&] { engine.transferToken(tokenAddress, recipient, {"1", 6}, key()); });
        // errorOf gives "<no error>" when nothing was thrown.
        EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error);
        EXPECT_EQ(f.node.node.calls("eth_sendRawTransaction").size(), c.error.empty() ? 1u : 0u);
        if (!c.error.empty()) {
            // The check guards the reads as well: a receipt or nonce from another chain would be
            // about something else. The fee estimate does not fail but gives its default of 21000.
            EXPECT_EQ(errorOf([&] { engine.receipt("0x" + std::string(64, 'f')); }), c.error);
            EXPECT_EQ(errorOf([&] { engine.currentNonce(); }), c.error);
            EXPECT_EQ(engine.estimateFee(FeeRequest::transfer(recipient, "1")), "21000");
            // The nonce is not even requested, so the chain id is compared first.
            EXPECT_TRUE(f.node.node.calls("eth_getTransactionCount").empty());
        }
    }
    // The last case's bundle file is gone by now. Reading the settings again keeps its values out
    // of the tests that follow in the same process.
    BundleSettings::reload();
}

TEST(UlvarWallet, ReceiptsAreFlattenedWithTheAccountsTokenTable)
{
    const std::string hash = "0x" + std::string(64, 'e');
    const std::string transferTopic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
    // An indexed address fills a whole 32-byte word: 24 zeros in front of the 40 digits of the
    // address.
    const auto topic = [](const std::string& address) { return "0x" + std::string(24, '0') + TextCase::lower(address.substr(2)); };
    const std::string tokenLog = R"({"address":")" + tokenAddress + R"(","topics":[")" + transferTopic + R"(",")" + topic(owner()) +
                                 R"(",")" + topic(recipient) + R"("],"data":"0x2dc6c0"})";
    Fixture f;
    f.accounts("Ulvar");
    auto engine = f.engine();
    EXPECT_EQ(engine->receipt(hash), std::nullopt); // not mined yet

    // The transaction goes to the contract and moves no coin. The receiver and the amount of the
    // token transfer therefore have to come from the log, not from "to" and "value".
    f.node.node.result("eth_getTransactionByHash", R"({"from":")" + TextCase::lower(owner()) + R"(","to":")" + tokenAddress +
                                                       R"(","value":"0x0","input":"0xa9059cbb"})");
    f.node.node.result("eth_getBlockByNumber", R"({"number":"0x11","timestamp":"0x6553f100"})");
    f.node.node.result("eth_getTransactionReceipt", R"({"transactionHash":")" + hash +
                                                        R"(","blockNumber":"0x11","status":"0x1","gasUsed":"0x5208","logs":[)" +
                                                        tokenLog + "]}");
    // A token the table does not describe: decimals and symbol from the contract.
    Json read = *engine->receipt(hash);
    // The log's data 0x2dc6c0 is 3000000 units, divided by the contract's 6 decimals. The
    // addresses below come back in checksum form although the log has them in lower case.
    EXPECT_EQ(*read.find("amount"), Json("3.0"));
    EXPECT_EQ(*read.find("symbol"), Json("TKN"));
    EXPECT_EQ(*read.find("decimals"), Json(6));
    EXPECT_EQ(*read.find("isNative"), Json(false));
    EXPECT_EQ(*read.find("from"), Json(owner()));
    EXPECT_EQ(*read.find("to"), Json(recipient));
    EXPECT_EQ(*read.find("tokenAddress"), Json(Accounts::checksum(tokenAddress)));
    EXPECT_EQ(*read.find("status"), Json(1));
    EXPECT_EQ(*read.find("blockNumber"), Json(17));
    // 0x6553f100 in the block's record; the receipt itself carries no time, so the block is read
    // for it.
    EXPECT_EQ(*read.find("timestamp"), Json(1700000000));

    // One the account's table describes: its symbol and decimals.
    TokenTables::write(*f.stack.storage, f.table(owner()),
                       {TokenTables::row({.name = "Known", .symbol = "KNW", .decimals = 3, .tokenAddress = tokenAddress})});
    f.node.node.clearCalls();
    read = *engine->receipt(hash);
    // The same 3000000 units with the 3 decimals of the stored row give 3000.0. The odd figure is
    // intended: it shows that the table is used ahead of the contract.
    EXPECT_EQ(*read.find("amount"), Json("3000.0"));
    EXPECT_EQ(*read.find("symbol"), Json("KNW"));
    // With a row in the table the contract is not asked at all.
    EXPECT_TRUE(f.node.node.calls("eth_call").empty());

    // A plain coin transfer of 1.5 Ulvar.
    f.node.node.result("eth_getTransactionByHash", R"({"from":")" + TextCase::lower(owner()) + R"(","to":")" +
                                                       TextCase::lower(recipient) + R"(","value":"0x14d1120d7b160000","input":"0x"})");
    f.node.node.result("eth_getTransactionReceipt", R"({"transactionHash":")" + hash +
                                                        R"(","blockNumber":"0x11","status":"0x0","gasUsed":"0x5208","logs":[]})");
    read = *engine->receipt(hash);
    // 0x14d1120d7b160000 is 1.5 times 10 to the 18th. The log list is empty, so the amount is the
    // transaction's own value, and it is reported even though status 0 says the transfer failed.
    EXPECT_EQ(*read.find("amount"), Json("1.5"));
    EXPECT_EQ(*read.find("symbol"), Json("Ulvar"));
    EXPECT_EQ(*read.find("isNative"), Json(true));
    EXPECT_EQ(*read.find("status"), Json(0));

    // Request failures pass through.
    f.node.node.error("eth_getTransactionReceipt", R"({"code":-32000,"message":"header not found"})");
    // The node's code and message arrive as they are, unlike in transfers and currentNonce, which
    // turn them into sentences for the user.
    EXPECT_EQ(errorOf([&] { engine->receipt(hash); }), "RPC error -32000: header not found");
}

TEST(UlvarWallet, CurrentNonceCountsPendingTransactions)
{
    Fixture f;
    auto engine = f.engine();
    EXPECT_EQ(engine->currentNonce(), "5");
    const auto calls = f.node.node.calls("eth_getTransactionCount");
    ASSERT_EQ(calls.size(), 1u);
    // The "pending" tag makes the node count transactions that are sent but not yet mined. With
    // the mined ones alone, a second send could reuse the nonce of a waiting one.
    EXPECT_EQ(calls[0]["params"], nlohmann::json::array({TextCase::lower(owner()), "pending"}));

    const std::pair<const char*, const char*> failures[] = {
        {R"({"code":-32000,"message":"boom"})", "Unable to fetch nonce. Check your network connection."},
        {R"({"code":-32000,"message":"upstream said HTTP 503"})",
         "RPC connection failed. Consider switching the RPC in Settings > Networks."},
        {R"({"code":-32000,"message":"account not found"})", "Account not found on this network."},
    };
    for (const auto& [error, sentence] : failures) {
        f.node.node.error("eth_getTransactionCount", error);
        EXPECT_EQ(errorOf([&] { engine->currentNonce(); }), sentence) << error;
    }
    f.node.node.result("eth_getTransactionCount", "\"nonsense\"");
    // A result that is no hex quantity is treated like a node error and not read as nonce 0.
    EXPECT_EQ(errorOf([&] { engine->currentNonce(); }), "Unable to fetch nonce. Check your network connection.");
    f.chains[0] = ulvarNetwork("http://127.0.0.1:9/");
    EXPECT_EQ(errorOf([&] { f.engine()->currentNonce(); }),
              "RPC connection failed. Consider switching the RPC in Settings > Networks.");
}

TEST(UlvarWallet, FeeEstimatesAreGasLimitsOnTheUlvarNode)
{
    struct Case {
        const char* name;
        std::optional<FeeRequest> request;
        const char* nodeAnswer; // eth_estimateGas: a result, or nullptr for an error
        std::string gas;
        std::size_t requests;
    };
    // The node's figure is raised by a fifth: 60000 becomes 72000 and 21000 becomes 25200. When
    // there is no usable figure the answer is 21000 for a coin transfer or no request, and 65000
    // for a token. A refusal costs two requests because the engine tries once more; a bad token
    // recipient costs none.
    const Case cases[] = {
        {"no request", std::nullopt, "\"0xea60\"", "21000", 0},
        {"a coin transfer", FeeRequest::transfer(recipient, "1000"), "\"0xea60\"", "72000", 1},
        {"a coin amount that is no integer: estimated at 0", FeeRequest::transfer(recipient, "1.5"), "\"0xea60\"", "72000", 1},
        {"a token transfer", FeeRequest::token(tokenAddress, recipient, "1500000"), "\"0x5208\"", "25200", 1},
        {"a token recipient that is no address", FeeRequest::token(tokenAddress, "0x1234", "1"), "\"0x5208\"", "65000", 0},
        {"the node refuses a coin transfer", FeeRequest::transfer(recipient, "1"), nullptr, "21000", 2},
        {"the node refuses a token transfer", FeeRequest::token(tokenAddress, recipient, "1"), nullptr, "65000", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A null answer scripts an error, so both tries of that case fail.
        if (c.nodeAnswer) f.node.node.result("eth_estimateGas", c.nodeAnswer);
        else f.node.node.error("eth_estimateGas", R"({"code":3,"message":"execution reverted"})");
        EXPECT_EQ(f.engine()->estimateFee(c.request), c.gas);
        const auto calls = f.node.node.calls("eth_estimateGas");
        // Leaves the test on a wrong count, before the first call is looked at.
        ASSERT_EQ(calls.size(), c.requests);
        if (!calls.empty()) {
            EXPECT_EQ(calls[0]["params"][0]["from"], TextCase::lower(owner()));
        }
    }
    // The interface's estimate stays none: no Ulvar fee line on the send screen.
    Fixture f;
    EXPECT_EQ(f.engine()->estimate(FeeRequest::transfer(recipient, "1")), std::nullopt);
    f.chains[0] = ulvarNetwork("http://127.0.0.1:9/");
    // With no node at the address the estimate still answers, with the default for a token
    // transfer, instead of throwing.
    EXPECT_EQ(f.engine()->estimateFee(FeeRequest::token(tokenAddress, recipient, "1")), "65000");
}

// The stored network records: the explorer's stored form, the records a save writes key by key,
// the grouping by chain-id text, the merged list with overrides, and stored values of the wrong
// shape left as they are.
#include <gtest/gtest.h>

#include <filesystem>

#include "Accounts/ChainCatalog.hpp"
#include "Storage/LegacyStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/NetworkRecords.hpp"

using namespace kovra;
namespace NR = kovra::NetworkRecords;

namespace {

Json parsed(std::string_view text)
{
    JsonParseOptions options;
    options.allowFragments = true;
    return Json::parse(text, options);
}

const Json* findId(const JsonArray& chains, std::string_view id)
{
    for (const Json& record : chains)
        if (NR::idOf(record) == id) return &record;
    return nullptr;
}

std::string settingsText(const test::MemoryStack& stack)
{
    return test::readFile(stack.dir.path() / LegacyStorage::settingsFileName);
}

TEST(NetworkRecords, ExplorerTxGivesOneTrailingTxPath)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x", "x/tx/"},     {"x/", "x/tx/"}, {"x/tx", "x/tx/"}, {"x/tx/", "x/tx/"}, {"x///", "x/tx/"},
        {"", ""},           {"///", ""},     {"https://scan.example/tx/", "https://scan.example/tx/"},
        {"https://scan.example/", "https://scan.example/tx/"},
    };
    for (const auto& [address, stored] : cases) EXPECT_EQ(NR::explorerTx(address), stored) << address;
}

TEST(NetworkRecords, WebAddressesAndChainIds)
{
    const std::pair<std::string, bool> addresses[] = {
        {"https://rpc.example", true}, {"http://127.0.0.1:8545/", true}, {"HTTPS://rpc.example/x", true},
        {"file:///etc/passwd", false}, {"ftp://rpc.example", false},    {"gopher://rpc.example", false},
        {"http:///x", false},          {"rpc.example", false},          {"https://rpc example", false},
    };
    for (const auto& [address, ok] : addresses) EXPECT_EQ(NR::isWebAddress(address), ok) << address;

    EXPECT_FALSE(NR::chainIdProblem(1));
    EXPECT_FALSE(NR::chainIdProblem(0x7fffffffffffffffULL));
    EXPECT_EQ(NR::chainIdProblem(0), "The endpoint reports chain ID 0, which no network can use.");
    EXPECT_EQ(NR::chainIdProblem(0x8000000000000000ULL),
              "The endpoint reports chain ID 9223372036854775808, which no network can use.");
    EXPECT_TRUE(NR::chainIdProblem(0xffffffffffffffffULL));
}

TEST(NetworkRecords, NewAddressesTravelEncryptedOrStayOnThisComputer)
{
    const std::pair<std::string, bool> addresses[] = {
        {"https://rpc.example", true},
        {"HTTPS://rpc.example/x", true},
        {"http://127.0.0.1:8545", true},
        {"http://127.9.9.9/", true},
        {"HTTP://127.0.0.1:8545", true},
        {"http://localhost:8545/", true},
        {"http://[::1]:8545", true},
        {"http://example.com", false},
        {"http://rpc.example:8545/", false},
        {"http://192.168.1.20:8545", false},
        {"http://0.0.0.0:8545", false},
        {"http://127.0.0.1.evil.com", false},
        {"http://localhost.evil.com/", false},
        {"http://127.0.0.1@evil.com/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"ftp://127.0.0.1", false},
    };
    const NR::Problem rpcRefused{"Unencrypted RPC URL", std::string(NR::plainHTTPText)};
    const NR::Problem explorerRefused{"Unencrypted Explorer URL", std::string(NR::plainHTTPText)};
    for (const auto& [address, taken] : addresses) {
        EXPECT_EQ(NR::isPrivateAddress(address), taken) << address;
        if (!NR::isWebAddress(address)) continue;
        // A new network's RPC and explorer addresses, each refused with its sentence and nothing written.
        test::MemoryStack stack;
        const std::string before = settingsText(stack);
        auto rpc = NR::save(&stack.storage, {"N", "X", address, ""}, std::nullopt, "", "100", "", "");
        auto explorer = NR::save(&stack.storage, {"M", "Y", "https://rpc.example", address}, std::nullopt, "", "200", "", "");
        EXPECT_EQ(rpc.problem, taken ? std::nullopt : std::optional(rpcRefused)) << address;
        EXPECT_EQ(explorer.problem, taken ? std::nullopt : std::optional(explorerRefused)) << address;
        if (!taken) {
            EXPECT_EQ(settingsText(stack), before) << address;
        }
    }
}

TEST(NetworkRecords, StoredPlainHTTPKeepsWorkingAndIsMarked)
{
    test::MemoryStack stack;
    stack.storage.setObject(NR::customKey, parsed(R"([
        {"name":"Lan","symbol":"L","chainId":100,"rpc":"http://node.lan:8545","exploreruri":"http://scan.lan/tx/",
         "environment":{"Mainnet":{"rpc":"http://node.lan:8545","exploreruri":"http://scan.lan/tx/"}}},
        {"name":"Local","symbol":"C","chainId":200,"rpc":"http://127.0.0.1:8545","exploreruri":""}])"));
    stack.storage.setObject(NR::overridesKey, parsed(R"({"137":{"rpc":"http://polygon.lan","exploreruri":""}})"));
    const JsonArray chains = EVMWallet::allChains(stack.storage);
    const Json lan = *findId(chains, "100");
    EXPECT_EQ(*lan.find("rpc")->string(), "http://node.lan:8545");
    EXPECT_TRUE(NR::sendsInClear(lan));
    EXPECT_FALSE(NR::sendsInClear(*findId(chains, "200")));
    EXPECT_TRUE(NR::sendsInClear(*findId(chains, "137")));
    EXPECT_FALSE(NR::sendsInClear(*findId(chains, "1")));
    EXPECT_TRUE(NR::sendsInClear(parsed(R"({"rpc":"https://a","exploreruri":"http://scan.example/tx/"})")));

    // Renamed with its addresses as stored (the explorer as typed, without "/tx"): kept.
    auto saved = NR::save(&stack.storage, {"Lan node", "L", "http://node.lan:8545", "http://scan.lan"}, lan, "100", "100",
                          "http://node.lan:8545", "");
    EXPECT_FALSE(saved.problem);
    EXPECT_EQ(*ChainCatalog::customNetworks(stack.storage)[0].find("name")->string(), "Lan node");
    // Another plain-http host is a new address.
    saved = NR::save(&stack.storage, {"Lan", "L", "http://other.lan:8545", ""}, lan, "100", "100", "http://node.lan:8545", "");
    EXPECT_EQ(saved.problem, (NR::Problem{"Unencrypted RPC URL", std::string(NR::plainHTTPText)}));
    saved = NR::save(&stack.storage, {"Lan", "L", "http://node.lan:8545", "http://other.lan"}, lan, "100", "100",
                     "http://node.lan:8545", "");
    EXPECT_EQ(saved.problem, (NR::Problem{"Unencrypted Explorer URL", std::string(NR::plainHTTPText)}));
    // An override of a built-in network is new too, unless it is the one stored.
    const Json ethereum = *findId(chains, "1");
    saved = NR::save(&stack.storage, {"", "", "http://mainnet.lan", ""}, ethereum, "1", "", "https://eth.example", "");
    EXPECT_EQ(saved.problem, (NR::Problem{"Unencrypted RPC URL", std::string(NR::plainHTTPText)}));
    EXPECT_FALSE(NR::save(&stack.storage, {"", "", "http://polygon.lan", ""}, *findId(chains, "137"), "137", "",
                          "http://polygon.lan", "").problem);
    EXPECT_FALSE(NR::save(&stack.storage, {"", "", "http://localhost:8545", ""}, ethereum, "1", "", "https://eth.example", "").problem);
}

TEST(NetworkRecords, NewRecordKeyByKey)
{
    const auto form = NR::normalized({"  Gnosis \n", " xdai\t", " http://127.0.0.1:8545 ", " https://gnosisscan.io/tx "});
    EXPECT_EQ(NR::newRecord(form, 100),
              parsed(R"({"name":"Gnosis","symbol":"XDAI","icon":"","rpc":"http://127.0.0.1:8545","chainId":100,
                "exploreruri":"https://gnosisscan.io/tx/",
                "nativeToken":{"name":"Gnosis","symbol":"XDAI","decimals":18,"total_supply":0,"balance":0,
                  "tokenAddress":"","icon":"","isNative":true,"usdRate":0},
                "environment":{"Mainnet":{"rpc":"http://127.0.0.1:8545","exploreruri":"https://gnosisscan.io/tx/"}}})"));
    EXPECT_EQ(NR::normalized({"n", "eth", "r", ""}).symbol, "ETH");
    EXPECT_EQ(NR::normalized({"n", "eth", "r", "///"}).explorer, "");
}

TEST(NetworkRecords, OverrideWriteAndReset)
{
    const JsonObject others = *parsed(R"({"1":{"rpc":"https://a","exploreruri":""}})").object();
    struct Case {
        const char* name;
        NR::Form form;
        const char* expected;
    } cases[] = {
        {"changed rpc", {"", "", "https://b", ""}, R"({"1":{"rpc":"https://a","exploreruri":""},
            "137":{"rpc":"https://b","exploreruri":""}})"},
        {"explorer only", {"", "", "https://polygon", "https://scan/tx/"}, R"({"1":{"rpc":"https://a","exploreruri":""},
            "137":{"rpc":"https://polygon","exploreruri":"https://scan/tx/"}})"},
        {"back to the default", {"", "", "https://polygon", ""}, R"({"1":{"rpc":"https://a","exploreruri":""}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json(NR::withOverride(others, "137", c.form, "https://polygon")), parsed(c.expected)) << c.name;
    JsonObject with137 = NR::withOverride(others, "137", {"", "", "https://b", ""}, "https://polygon");
    EXPECT_EQ(Json(NR::withOverride(with137, "137", {"", "", "https://polygon", ""}, "https://polygon")), Json(others));
}

TEST(NetworkRecords, CustomEditKeepsWhatTheFormDoesNotHold)
{
    const JsonArray stored = *parsed(R"([
        {"name":"A","symbol":"A","chainId":100,"icon":"i","rpc":"r","exploreruri":"e/tx/",
         "nativeToken":{"name":"A","symbol":"A","decimals":18,"usdRate":2},
         "environment":{"Mainnet":{"rpc":"r","exploreruri":"e/tx/"},"Testnet":{"rpc":"t"}}},
        {"name":"B","chainId":"200"},
        {"name":"A2","chainId":"100","nativeToken":"odd"}])").array();
    const JsonArray edited = NR::withCustomEdit(stored, "100", {"New", "NEW", "https://n", ""});
    EXPECT_EQ(Json(edited), parsed(R"([
        {"name":"New","symbol":"NEW","chainId":100,"icon":"i","rpc":"https://n","exploreruri":"",
         "nativeToken":{"name":"New","symbol":"NEW","decimals":18,"usdRate":2},
         "environment":{"Mainnet":{"rpc":"https://n","exploreruri":""},"Testnet":{"rpc":"t"}}},
        {"name":"B","chainId":"200"},
        {"name":"New","chainId":"100","nativeToken":{"name":"New","symbol":"NEW"},"symbol":"NEW","rpc":"https://n",
         "exploreruri":"","environment":{"Mainnet":{"rpc":"https://n","exploreruri":""}}}])"));

    // A chain id stored as a number or as the same digits is removed together.
    EXPECT_EQ(Json(NR::withoutNetwork(stored, "100")), parsed(R"([{"name":"B","chainId":"200"}])"));
}

TEST(NetworkRecords, UpdatedActiveRecord)
{
    const Json loaded = parsed(R"({"name":"Polygon","symbol":"POL","chainId":137,"rpc":"old","exploreruri":"x/tx/",
        "nativeToken":{"name":"Polygon","symbol":"POL"},"environment":{"Mainnet":{"rpc":"old","exploreruri":"x/tx/"}}})");
    EXPECT_EQ(NR::updatedActive(loaded, false, {"Ignored", "IGN", "https://new", ""}),
              parsed(R"({"name":"Polygon","symbol":"POL","chainId":137,"rpc":"https://new","exploreruri":"x/tx/",
        "nativeToken":{"name":"Polygon","symbol":"POL"},"environment":{"Mainnet":{"rpc":"https://new","exploreruri":"x/tx/"}}})"));
    EXPECT_EQ(NR::updatedActive(loaded, true, {"Mine", "MY", "https://new", "y/tx/"}),
              parsed(R"({"name":"Mine","symbol":"MY","chainId":137,"rpc":"https://new","exploreruri":"y/tx/",
        "nativeToken":{"name":"Mine","symbol":"MY"},"environment":{"Mainnet":{"rpc":"https://new","exploreruri":"y/tx/"}}})"));
}

TEST(NetworkRecords, GroupingFollowsTheChainIdText)
{
    test::MemoryStack stack;
    stack.storage.setObject(NR::customKey, parsed(R"([{"name":"Gnosis","chainId":100},{"name":"Mine","chainId":"1"}])"));
    const auto groups = NR::group(EVMWallet::allChains(stack.storage));
    ASSERT_EQ(groups.custom.size(), 1u);
    EXPECT_EQ(NR::idOf(groups.custom[0]), "100");
    EXPECT_EQ(groups.builtIn.size(), ChainCatalog::chains("EVM").size() + 1);
    EXPECT_EQ(*groups.builtIn.back().find("name")->string(), "Mine");
    EXPECT_TRUE(NR::isBuiltIn("137"));
    EXPECT_FALSE(NR::isBuiltIn("100"));
}

TEST(NetworkRecords, OneWrongOverrideDropsEveryOverrideButKeepsTheKeys)
{
    test::MemoryStack stack;
    stack.storage.setObject(NR::overridesKey, parsed(R"({"137":{"rpc":"https://mine","exploreruri":""}})"));
    EXPECT_EQ(*findId(EVMWallet::allChains(stack.storage), "137")->find("rpc")->string(), "https://mine");

    stack.storage.setObject(NR::overridesKey,
                            parsed(R"({"137":{"rpc":"https://mine","exploreruri":""},"56":{"rpc":7}})"));
    EXPECT_NE(*findId(EVMWallet::allChains(stack.storage), "137")->find("rpc")->string(), "https://mine");
    EXPECT_EQ(NR::overrideKeys(&stack.storage), (std::set<std::string, std::less<>>{"137", "56"}));
    // The editor still reads the entries one by one.
    EXPECT_EQ(*NR::overrideOf(&stack.storage, "137")->find("rpc")->string(), "https://mine");
}

TEST(NetworkRecords, SaveAddsOnceAndNeverSwitchesForAnAdd)
{
    test::MemoryStack stack;
    const NR::Form form{"Gnosis", "xdai", "http://127.0.0.1:1", "https://gnosisscan.io"};
    auto saved = NR::save(&stack.storage, form, std::nullopt, "", "100", "", "100");
    EXPECT_FALSE(saved.problem);
    EXPECT_FALSE(saved.active);
    saved = NR::save(&stack.storage, form, std::nullopt, "", "100", "", "");
    EXPECT_EQ(saved.problem, (NR::Problem{"Duplicate Chain ID", "Chain ID 100 already exists."}));
    EXPECT_EQ(NR::save(&stack.storage, form, std::nullopt, "", "1", "", "").problem,
              (NR::Problem{"Duplicate Chain ID", "Chain ID 1 already exists."}));
    const auto custom = ChainCatalog::customNetworks(stack.storage);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(*custom[0].find("symbol")->string(), "XDAI");
    EXPECT_EQ(*custom[0].find("exploreruri")->string(), "https://gnosisscan.io/tx/");
}

TEST(NetworkRecords, SaveRefusals)
{
    const NR::Problem missing{"Missing Fields", "Please complete all required network fields."};
    struct Case {
        const char* name;
        NR::Form form;
        const char* detected;
        NR::Problem problem;
    } cases[] = {
        {"no name", {" ", "X", "https://r", ""}, "100", missing},
        {"no symbol", {"N", "", "https://r", ""}, "100", missing},
        {"no chain id", {"N", "X", "https://r", ""}, "", missing},
        {"chain id 0", {"N", "X", "https://r", ""}, "0", missing},
        {"chain id too wide", {"N", "X", "https://r", ""}, "9223372036854775808", missing},
        {"rpc scheme", {"N", "X", "file:///etc/passwd", ""}, "100",
         {"Invalid RPC URL", "Only http and https RPC addresses are supported."}},
        {"explorer scheme", {"N", "X", "https://r", "javascript:alert(1)"}, "100",
         {"Invalid Explorer URL", "Enter an http or https block explorer address, or leave it empty."}},
        {"explorer without host", {"N", "X", "https://r", "https:///x"}, "100",
         {"Invalid Explorer URL", "Enter an http or https block explorer address, or leave it empty."}},
    };
    for (const Case& c : cases) {
        test::MemoryStack stack;
        const std::string before = settingsText(stack);
        EXPECT_EQ(NR::save(&stack.storage, c.form, std::nullopt, "", c.detected, "", "").problem, c.problem) << c.name;
        EXPECT_EQ(settingsText(stack), before) << c.name;
    }
}

TEST(NetworkRecords, WrongShapedStoredValuesAreNeverWrittenOver)
{
    const Json polygon = *findId(ChainCatalog::chains("EVM"), "137");
    struct Case {
        const char* name;
        std::string_view key;
        const char* stored;
        bool adding;
    } cases[] = {
        {"custom list of texts, add", NR::customKey, R"(["a","b"])", true},
        {"custom object, add", NR::customKey, R"({"a":1})", true},
        {"custom list, edit", NR::customKey, R"([{"chainId":100},3])", false},
        {"overrides list, edit", NR::overridesKey, R"([1])", false},
        {"overrides text, edit", NR::overridesKey, R"("x")", false},
    };
    for (const Case& c : cases) {
        test::MemoryStack stack;
        stack.storage.setObject(c.key, parsed(c.stored));
        const std::string before = settingsText(stack);
        const NR::Form form{"N", "X", "https://r", ""};
        auto saved = c.adding ? NR::save(&stack.storage, form, std::nullopt, "", "100", "", "")
                              : NR::save(&stack.storage, form, c.key == NR::overridesKey ? polygon : parsed(R"({"chainId":100})"),
                                         c.key == NR::overridesKey ? "137" : "100", "", "https://polygon", "");
        EXPECT_EQ(saved.problem, NR::saveFailed) << c.name;
        EXPECT_EQ(settingsText(stack), before) << c.name;
        if (c.key == NR::customKey) {
            EXPECT_THROW(NR::remove(stack.storage, "100"), Error) << c.name;
            EXPECT_EQ(settingsText(stack), before) << c.name;
        }
    }
}

TEST(NetworkRecords, EditsAndTheActiveRecord)
{
    test::MemoryStack stack;
    const Json polygon = *findId(EVMWallet::allChains(stack.storage), "137");
    // As the catalogue would list it with a bundle's endpoint.
    const std::string defaultRPC = "https://polygon.example";
    // The active network's edit hands back its new record; another network's only writes.
    auto saved = NR::save(&stack.storage, {"", "", " https://mine ", ""}, polygon, "137", "137", defaultRPC, "137");
    ASSERT_TRUE(saved.active);
    EXPECT_EQ(*saved.active->find("rpc")->string(), "https://mine");
    EXPECT_EQ(*saved.active->find("name")->string(), *polygon.find("name")->string());
    EXPECT_EQ(NR::overrideKeys(&stack.storage), (std::set<std::string, std::less<>>{"137"}));
    saved = NR::save(&stack.storage, {"", "", defaultRPC, ""}, polygon, "137", "137", defaultRPC, "1");
    EXPECT_FALSE(saved.problem);
    EXPECT_FALSE(saved.active);
    EXPECT_TRUE(NR::overrideKeys(&stack.storage).empty());

    stack.storage.setObject(NR::customKey, parsed(R"([{"name":"G","symbol":"G","chainId":100,"rpc":"a",
        "exploreruri":"e/tx/","environment":{"Mainnet":{"rpc":"a","exploreruri":"e/tx/"}}}])"));
    saved = NR::save(&stack.storage, {"", "g", "https://b", ""}, parsed(R"({"chainId":100})"), "100", "100", "a", "");
    EXPECT_FALSE(saved.problem);
    // A cleared explorer and name are stored as empty text; the empty-field check is for adding.
    EXPECT_EQ(Json(ChainCatalog::customNetworks(stack.storage)), parsed(R"([{"name":"","symbol":"G","chainId":100,
        "rpc":"https://b","exploreruri":"","environment":{"Mainnet":{"rpc":"https://b","exploreruri":""}},
        "nativeToken":{"name":"","symbol":"G"}}])"));
}

TEST(NetworkRecords, RemoveDropsEveryRecordOfTheChainAndNothingElse)
{
    test::MemoryStack stack;
    stack.storage.setObject(NR::customKey,
                            parsed(R"([{"chainId":100},{"chainId":"200"},{"chainId":"100","name":"again"}])"));
    stack.storage.setObject(NR::overridesKey, parsed(R"({"100":{"rpc":"https://x","exploreruri":""}})"));
    NR::remove(stack.storage, "100");
    EXPECT_EQ(Json(ChainCatalog::customNetworks(stack.storage)), parsed(R"([{"chainId":"200"}])"));
    EXPECT_EQ(NR::overrideKeys(&stack.storage), (std::set<std::string, std::less<>>{"100"}));
}

} // namespace

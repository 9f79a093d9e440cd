/*
 * Checks the chain catalogue from end to end: bundle settings go into ChainCatalog::build,
 * document() keeps one built result for the process, chains() hands out its lists by account type,
 * and evmChains() lays stored overrides and custom networks over the EVM list. Expected values
 * come from tables written here and from settings(), a separate parse of the repository's bundle
 * file. Because document() is not rebuilt once it exists, the bundle file has to be chosen before
 * the first test touches the catalogue. Tests that need other settings call build() directly,
 * which leaves the shared document alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include <openssl/evp.h>

#include "AccountsSupport.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Encoding/JS.hpp"

using namespace kovra;
using kovra::test::repoBundle;
using kovra::test::StorageFixture;

namespace {

// Returns the member names in stored order, so comparing the result with a vector checks order as
// well as presence. The argument must be a JSON object, since the pointer from object() is
// dereferenced unchecked.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& member : *object.object()) keys.push_back(member.key);
    return keys;
}

// A missing member and a non-text value both give the marker "<not text>". This keeps them apart
// from a real empty string, which several tests expect for an endpoint that is not configured.
std::string text(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value && value->string() ? *value->string() : "<not text>";
}

// Turns each %XX into one byte and copies other characters, so "%3Csvg" becomes "<svg". A "%" with
// fewer than two characters after it is copied as it is, while two characters that do not start a
// hex number make std::stoi throw and fail the test.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Skips the two hex digits; the loop's own increment then steps past the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The SVG text of a data URL, Base64 or percent-encoded; tells which form it was.
std::string svgOf(const std::string& icon, bool* base64 = nullptr)
{
    const std::string b64 = "data:image/svg+xml;base64,", plain = "data:image/svg+xml,";
    if (icon.starts_with(b64)) {
        std::string encoded = icon.substr(b64.size());
        // Base64 shrinks four characters to three bytes, so a buffer as long as the input is
        // always big enough.
        std::string decoded(encoded.size(), '\0');
        int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
        if (length < 0) return "<bad base64>";
        // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" reports length 3 and yields
        // "A" followed by two zeros. Cutting to that length and then dropping trailing zeros
        // leaves just "A", and SVG text has no zero bytes of its own to lose.
        decoded.resize(static_cast<std::size_t>(length));
        while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
        if (base64) *base64 = true;
        return decoded;
    }
    if (icon.starts_with(plain)) {
        if (base64) *base64 = false;
        return percentDecoded(icon.substr(plain.size()));
    }
    // Neither failure text starts with "<svg" or contains a colour, so a wrong icon shows up in
    // the caller's checks. The base64 flag is left untouched on these paths.
    return "<not an SVG data URL>";
}

// Parsed once, on first use, straight from the repository's file and not through BundleSettings.
// Switching the active bundle inside a test therefore does not change what this returns.
const Json& settings()
{
    static const Json bundle = repoBundle();
    return bundle;
}

// The bundle must hold this id as a whole number; a missing member or another kind of value would
// be dereferenced here unchecked.
int64_t ulvarChainId()
{
    return *settings().find("ulvarChainId")->exactInt64();
}

} // namespace

// Walks the expected table beside the three lists and compares records field by field. Order
// matters, since other tests address EVM networks by index: 1 is Ethereum, 2 Polygon, 3 Binance
// and 8 Robinhood. A network inserted in the middle means updating those indexes too.
TEST(ChainCatalog, BuiltInNetworksInCatalogueOrder)
{
    struct Row {
        const char* list;
        const char* name;
        const char* symbol;
        int64_t chainId; // 0: the configured Ulvar chain id
        const char* nativeName;
        const char* nativeSymbol;
        int decimals;
        std::vector<std::string> environments;
        const char* icon; // "#colour" inline SVG, "b64#colour" Base64 SVG, a file name, or an account type
    };
    const std::vector<std::string> main{"Mainnet"};
    const Row rows[] = {
        {"EVM", "Ulvar", "Ulvar", 0, "Ulvar", "Ulvar", 18, main, "Ulvar"},
        {"EVM", "Ethereum", "ETH", 1, "Ethereum", "ETH", 18, main, "#627EEA"},
        {"EVM", "Polygon", "MATIC", 137, "Polygon", "MATIC", 18, main, "#8247E5"},
        {"EVM", "Binance", "BNB", 56, "Binance", "BNB", 18, main, "#F3BA2F"},
        {"EVM", "Avalanche", "AVAX", 43114, "Avalanche", "AVAX", 18, main, "#E84142"},
        {"EVM", "Optimism", "OP", 10, "Optimism", "OP", 18, main, "b64#FF0420"},
        {"EVM", "Arbitrum One", "ARB", 42161, "Ethereum", "ETH", 18, main, "#2D374B"},
        {"EVM", "Base", "BASE", 8453, "Ethereum", "ETH", 18, main, "#0052FF"},
        {"EVM", "Robinhood", "ROBINHOOD", 4663, "Ether", "ETH", 18, main, "rsz_robinhood.jpg"},
        {"EVM", "Arc", "ARC", 5042, "USDC", "USDC", 18, main, "rsz_arc.jpg"},
        {"EVM", "Cronos", "CRONOS", 25, "Cronos", "CRO", 18, main, "rsz_cronos.jpg"},
        {"EVM", "Linea", "LINEA", 59144, "Ether", "ETH", 18, main, "rsz_linea.jpg"},
        {"EVM", "Story", "STORY", 1514, "IP", "IP", 18, main, "rsz_story.jpg"},
        {"EVM", "HyperEVM", "HYPEREVM", 999, "HYPE", "HYPE", 18, main, "rsz_hyperliquid.jpg"},
        {"EVM", "Injective", "INJECTIVE", 1776, "Injective", "INJ", 18, main, "rsz_injective.jpg"},
        {"EVM", "Monad", "MONAD", 143, "Monad", "MON", 18, main, "rsz_monad.jpg"},
        {"EVM", "MegaETH", "MEGAETH", 4326, "Ether", "ETH", 18, main, "rsz_megaeth.jpg"},
        {"Ulvar", "Ulvar", "Ulvar", 1, "Ulvar", "Ulvar", 18, {"Mainnet", "Testnet", "Devnet"}, "Ulvar"},
        {"NON-EVM", "Solana Chain", "SOL", 3, "Solana", "SOL", 9, main, "NON-EVM"},
    };

    const Json& document = ChainCatalog::document();
    EXPECT_EQ(keysOf(document), (std::vector<std::string>{"icons", "chains"}));
    EXPECT_EQ(keysOf(*document.find("chains")), (std::vector<std::string>{"EVM", "Ulvar", "NON-EVM"}));
    EXPECT_EQ(keysOf(*document.find("icons")), (std::vector<std::string>{"EVM", "Ulvar", "NON-EVM"}));
    // These sizes add up to the 19 table rows. Together with the per-list counter below, they
    // ensure that no catalogue record goes unchecked.
    EXPECT_EQ(ChainCatalog::chains("EVM").size(), 17u);
    EXPECT_EQ(ChainCatalog::chains("Ulvar").size(), 1u);
    EXPECT_EQ(ChainCatalog::chains("NON-EVM").size(), 1u);
    // An account type the catalogue does not know yields an empty list, not an error. Solana's
    // network is filed under "NON-EVM".
    EXPECT_TRUE(ChainCatalog::chains("Solana").empty());

    const std::string iconHost = text(settings(), "chainIconHost");
    // Next index to check in each list. operator[] starts a new list at 0, so rows of one list
    // must stand in catalogue order, though the lists themselves could be interleaved.
    std::map<std::string, std::size_t> position;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " " + row.name);
        const JsonArray& list = ChainCatalog::chains(row.list);
        // Has to be an ASSERT: with an EXPECT, a list that is too short would be read past its end
        // on the next line.
        ASSERT_LT(position[row.list], list.size());
        const Json& record = list[position[row.list]++];
        std::vector<std::string> keys{"name", "symbol", "icon", "rpc", "chainId", "exploreruri", "nativeToken", "environment"};
        // A Solana network names the cluster its nodes must serve.
        if (std::string(row.list) == "NON-EVM") keys.push_back("genesisHash");
        EXPECT_EQ(keysOf(record), keys);
        EXPECT_EQ(text(record, "name"), row.name);
        EXPECT_EQ(text(record, "symbol"), row.symbol);
        EXPECT_EQ(record.find("chainId")->exactInt64(), row.chainId ? row.chainId : ulvarChainId());

        const std::string icon = text(record, "icon");
        const std::string kind = row.icon;
        if (kind == "Ulvar" || kind == "NON-EVM") EXPECT_EQ(icon, ChainCatalog::accountIcon(kind));
        else if (kind.ends_with(".jpg")) EXPECT_EQ(icon, iconHost + "/icons/chains/" + kind);
        else {
            // Starts as false, so for an inline icon a form svgOf does not recognise still passes
            // the flag check; the colour and "<svg" checks after it are what catch that case.
            bool base64 = false;
            std::string svg = svgOf(icon, &base64);
            EXPECT_EQ(base64, kind.starts_with("b64")) << icon;
            // Takes the colour from the "#" onwards, so "b64#FF0420" looks for "#FF0420" and
            // "#627EEA" looks for itself.
            EXPECT_NE(svg.find(kind.substr(kind.find('#'))), std::string::npos) << svg;
            EXPECT_TRUE(svg.starts_with("<svg")) << svg;
        }

        const Json& native = *record.find("nativeToken");
        EXPECT_EQ(keysOf(native), (std::vector<std::string>{"name", "symbol", "decimals", "total_supply", "balance",
                                                            "tokenAddress", "icon", "isNative", "usdRate"}));
        EXPECT_EQ(text(native, "name"), row.nativeName);
        EXPECT_EQ(text(native, "symbol"), row.nativeSymbol);
        EXPECT_EQ(native.find("decimals")->exactInt64(), row.decimals);
        EXPECT_EQ(native.find("total_supply")->exactInt64(), 0);
        EXPECT_EQ(native.find("balance")->exactInt64(), 0);
        EXPECT_EQ(text(native, "tokenAddress"), "");
        // The native token repeats its network's icon, even where its symbol differs from the
        // network's, as with ETH on Arbitrum One.
        EXPECT_EQ(text(native, "icon"), icon);
        EXPECT_EQ(native.find("isNative")->boolean(), true);
        EXPECT_EQ(native.find("usdRate")->exactInt64(), 0);

        const Json& environments = *record.find("environment");
        EXPECT_EQ(keysOf(environments), row.environments);
        for (const auto& environment : *environments.object()) {
            EXPECT_EQ(keysOf(environment.value), (std::vector<std::string>{"rpc", "exploreruri"}));
            EXPECT_TRUE(text(environment.value, "rpc").starts_with("https://")) << environment.key;
            EXPECT_TRUE(text(environment.value, "exploreruri").ends_with("/tx/")) << environment.key;
        }
        const Json& mainnet = *environments.find("Mainnet");
        // The record's own rpc duplicates its Mainnet entry, so code that changes one has to
        // change the other, as withOverride below does.
        EXPECT_EQ(text(record, "rpc"), text(mainnet, "rpc"));
        EXPECT_TRUE(text(record, "exploreruri").ends_with("/tx/"));
        // The Ulvar list is the exception: its top-level explorer is not taken from Mainnet. The
        // next test covers how its addresses are related.
        if (std::string(row.list) != "Ulvar") {
            EXPECT_EQ(text(record, "exploreruri"), text(mainnet, "exploreruri"));
        }
    }
}

// Recovers the shared host from the record's top-level explorer and rebuilds the Testnet and
// Devnet addresses from it. This keeps the real host out of the test.
TEST(ChainCatalog, UlvarExplorersShareTheTopLevelHostExceptMainnet)
{
    const Json& ulvar = ChainCatalog::chains("Ulvar").at(0);
    const Json& environments = *ulvar.find("environment");
    const std::string top = text(ulvar, "exploreruri");
    // Must stop the test on failure: on a text shorter than the suffix, the subtraction below
    // would wrap around and substr would return the whole text as the host.
    ASSERT_TRUE(top.ends_with("/explorer/tx/")) << top;
    const std::string host = top.substr(0, top.size() - std::string("/explorer/tx/").size());
    EXPECT_EQ(text(*environments.find("Testnet"), "exploreruri"), host + "/testnet-explorer/tx/");
    EXPECT_EQ(text(*environments.find("Devnet"), "exploreruri"), host + "/devnet-explorer/tx/");
    const std::string mainnet = text(*environments.find("Mainnet"), "exploreruri");
    EXPECT_TRUE(mainnet.ends_with("/tx/"));
    // The added "/" makes this compare complete hosts; without it, a longer host name that merely
    // begins with the same letters would count as the shared one.
    EXPECT_FALSE(mainnet.starts_with(host + "/")) << mainnet;
}

// Checks drawings by fragments such as size, colours and label, so layout details may change
// freely. The encoding is fixed for each type: Base64 for EVM and Ulvar, percent-encoded for
// NON-EVM.
TEST(ChainCatalog, AccountIcons)
{
    struct Case {
        const char* type;
        bool base64;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"EVM", true, {"width=\"64\"", "height=\"64\"", "#1A1A2E", "font-size=\"18\"", "#627EEA", "bold", "Arial", ">EVM<"}},
        {"Ulvar", true, {"width=\"64\"", "#1A1A2E", "font-size=\"20\"", "#F97316", "bold", "Arial", ">Ulvar<"}},
        {"NON-EVM", false, {"width=\"64\"", "#000000", "linearGradient", "#9945FF", "#14F195", "#00D1FF"}},
    };
    for (const auto& c : cases) {
        // Begins with the wrong answer, so the check passes only if svgOf recognised the icon and
        // set the flag itself.
        bool base64 = !c.base64;
        std::string svg = svgOf(ChainCatalog::accountIcon(c.type), &base64);
        EXPECT_EQ(base64, c.base64) << c.type;
        for (const auto& part : c.parts) EXPECT_NE(svg.find(part), std::string::npos) << c.type << ": " << part;
    }
    EXPECT_EQ(ChainCatalog::accountIcon("Solana"), "");
    EXPECT_EQ(ChainCatalog::accountIcon(""), "");
}

// Compares both address and content: the address shows that document() returns the same object,
// and the snapshot, a copy, shows that the object was not rewritten in place.
TEST(ChainCatalog, IsBuiltOnceFromTheBundleSettings)
{
    const Json* first = &ChainCatalog::document();
    const Json snapshot = *first;
    EXPECT_EQ(ChainCatalog::document(), ChainCatalog::build(settings()));
    {
        kovra::test::TempDir dir;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next line points at it. Its empty "networks" would blank the endpoints if the
        // document were rebuilt, which makes a rebuild easy to notice.
        std::ofstream(dir / "bundle.json") << R"({"ulvarChainId": 7, "networks": {}})";
        kovra::test::ScopedBundleFile env(dir / "bundle.json");
        EXPECT_EQ(&ChainCatalog::document(), first);
        EXPECT_EQ(ChainCatalog::document(), snapshot);
    }
    // Runs after the inner block has destroyed env and then dir, since locals go in reverse order.
    // Moved inside the block, it would run while the temporary bundle was still selected.
    BundleSettings::reload();
}

// Feeds build() first an empty object and then a made-up bundle, so the results depend on nothing
// but the argument. The networks are still listed without settings; they just have empty
// endpoints.
TEST(ChainCatalog, EndpointsAndHostsComeOnlyFromTheSettings)
{
    // Without settings no endpoint exists: none is written in the program.
    Json bare = ChainCatalog::build(Json::emptyObject());
    for (const auto& list : *bare.find("chains")->object()) {
        for (const Json& record : *list.value.array()) {
            SCOPED_TRACE(text(record, "name"));
            EXPECT_EQ(text(record, "rpc"), "");
            EXPECT_EQ(text(record, "exploreruri"), "");
            for (const auto& environment : *record.find("environment")->object()) {
                EXPECT_EQ(text(environment.value, "rpc"), "");
                EXPECT_EQ(text(environment.value, "exploreruri"), "");
            }
            EXPECT_FALSE(text(record, "icon").starts_with("http")) << text(record, "icon");
        }
    }
    // The first EVM network takes its id from the settings, so without them it falls back to 0.
    EXPECT_EQ(bare.find("chains")->find("EVM")->at(0)->find("chainId")->exactInt64(), 0);

    // A provider whose access credential sits in the URL path, explorer origins with a trailing
    // "/", values that are not texts.
    Json configured = Json::parse(R"({
      "ulvarChainId": 777,
      "chainIconHost": "https://icons.example.test/",
      "networks": {
        "NON-EVM": {"3": {"Mainnet": {"rpc": "https://solana.example.test/v2/ACCESS-CREDENTIAL", "explorer": "https://solscan.example.test/"}}},
        "EVM": {"777": {"Mainnet": {"rpc": "https://ulvar-evm.example.test", "explorer": "https://scan.example.test"}},
                "1": {"Mainnet": {"rpc": 5, "explorer": ["x"]}}},
        "Ulvar": {"1": {"explorer": "https://u.example.test",
                        "Mainnet": {"rpc": "https://main.example.test", "explorer": "https://main-scan.example.test"},
                        "Devnet": {"rpc": "https://dev.example.test", "explorer": "https://dev-scan.example.test"}}}
      }
    })");
    Json built = ChainCatalog::build(configured);
    const Json& solana = *built.find("chains")->find("NON-EVM")->at(0);
    // The rpc address is passed on exactly, path included. Trimming it to its origin would lose
    // the credential and break access to the provider.
    EXPECT_EQ(text(solana, "rpc"), "https://solana.example.test/v2/ACCESS-CREDENTIAL");
    EXPECT_EQ(text(*solana.find("environment")->find("Mainnet"), "rpc"), "https://solana.example.test/v2/ACCESS-CREDENTIAL");
    // The trailing "/" of the configured origin is dropped before "/tx/" is added; otherwise the
    // address would contain "//tx/".
    EXPECT_EQ(text(solana, "exploreruri"), "https://solscan.example.test/tx/");

    const Json& evm = *built.find("chains")->find("EVM");
    EXPECT_EQ(evm.at(0)->find("chainId")->exactInt64(), 777);
    // Endpoints are looked up by list and chain id. As ulvarChainId is 777 here, the first EVM
    // network finds its entry under "777", so the two settings must agree.
    EXPECT_EQ(text(*evm.at(0), "rpc"), "https://ulvar-evm.example.test");
    EXPECT_EQ(text(*evm.at(0), "exploreruri"), "https://scan.example.test/tx/");
    // A number or an array in place of an address reads as an empty text and does not make build()
    // fail.
    EXPECT_EQ(text(*evm.at(1), "rpc"), "");
    EXPECT_EQ(text(*evm.at(1), "exploreruri"), "");
    EXPECT_EQ(text(*evm.at(8), "icon"), "https://icons.example.test/icons/chains/rsz_robinhood.jpg");
    EXPECT_EQ(text(*evm.at(8)->find("nativeToken"), "icon"), "https://icons.example.test/icons/chains/rsz_robinhood.jpg");

    const Json& ulvar = *built.find("chains")->find("Ulvar")->at(0);
    const Json& environments = *ulvar.find("environment");
    EXPECT_EQ(text(ulvar, "rpc"), "https://main.example.test");
    // Comes from the "explorer" beside the environments, not from Mainnet's own, which appears
    // unchanged apart from "/tx/" in the next check.
    EXPECT_EQ(text(ulvar, "exploreruri"), "https://u.example.test/explorer/tx/");
    EXPECT_EQ(text(*environments.find("Mainnet"), "exploreruri"), "https://main-scan.example.test/tx/");
    // Testnet has no entry in this bundle: its rpc stays empty, while its explorer is still
    // derived from the shared origin.
    EXPECT_EQ(text(*environments.find("Testnet"), "rpc"), "");
    EXPECT_EQ(text(*environments.find("Testnet"), "exploreruri"), "https://u.example.test/testnet-explorer/tx/");
    // A Devnet explorer of its own is still placed on the fixed Devnet path.
    EXPECT_EQ(text(*environments.find("Devnet"), "exploreruri"), "https://dev-scan.example.test/devnet-explorer/tx/");

    // The repository's bundle gives the Solana record its endpoint from the settings, too.
    const Json* configuredSolana = settings().find("networks")->find("NON-EVM")->find("3")->find("Mainnet");
    EXPECT_EQ(text(ChainCatalog::chains("NON-EVM").at(0), "rpc"), text(*configuredSolana, "rpc"));
}

namespace {

const Json& builtIn(std::size_t index)
{
    return ChainCatalog::chains("EVM").at(index);
}

// Builds the record expected after an override. It works on a copy, replaces the rpc at both
// levels and, without an explorer, leaves both explorer addresses as they were.
Json withOverride(std::size_t index, std::string_view rpc, std::optional<std::string_view> explorer)
{
    Json record = builtIn(index);
    record.set("rpc", rpc);
    if (explorer) record.set("exploreruri", *explorer);
    Json mainnet = Json::emptyObject();
    mainnet.set("rpc", rpc);
    // Falls back to Mainnet's own explorer and not the record's, because the two may differ in
    // principle and each must keep its own value.
    mainnet.set("exploreruri", explorer ? Json(*explorer) : *builtIn(index).find("environment")->find("Mainnet")->find("exploreruri"));
    record.find("environment")->set("Mainnet", mainnet);
    return record;
}

} // namespace

// Each case gives custom networks and overrides and states the complete list they should produce,
// so an unwanted change to any other record fails as well.
TEST(ChainCatalog, EvmChainsFoldsOverridesAndCustomNetworks)
{
    // A copy, not a reference: the check after the loop compares the live catalogue with it and
    // would prove nothing if both were the same object.
    const JsonArray catalogue = ChainCatalog::chains("EVM");
    Json custom1 = Json::parse(R"({"name":"Mine","chainId":1,"rpc":"https://mine.example.test","symbol":"MINE"})");
    Json custom2 = Json::parse(R"({"whatever":[1,2],"chainId":"not a number"})");
    Json custom137 = Json::parse(R"({"name":"Other","chainId":31337})");

    struct Case {
        const char* name;
        JsonArray custom;
        ChainCatalog::RpcOverrides overrides;
        // The expected list is computed when its case runs. The lambdas capture the locals above
        // by reference, so those must be declared before the table and outlive it.
        std::function<JsonArray()> expected;
    };
    // Override keys are chain ids as decimal text, and the edited index is that network's place in
    // the list: "1" is index 1, "137" index 2 and "56" index 3.
    const Case cases[] = {
        {"nothing: the built-in list unchanged", {}, {}, [&] { return catalogue; }},
        {"rpc only: both explorer bases stay",
         {},
         {{"1", {{"rpc", "https://r.example.test"}}}},
         [&] {
             JsonArray list = catalogue;
             list[1] = withOverride(1, "https://r.example.test", std::nullopt);
             return list;
         }},
        {"rpc and explorer",
         {},
         {{"137", {{"rpc", "https://p.example.test"}, {"exploreruri", "https://ps.example.test/tx/"}}}},
         [&] {
             JsonArray list = catalogue;
             list[2] = withOverride(2, "https://p.example.test", "https://ps.example.test/tx/");
             return list;
         }},
        {"empty explorer counts as none",
         {},
         {{"137", {{"rpc", "https://p.example.test"}, {"exploreruri", ""}}}},
         [&] {
             JsonArray list = catalogue;
             list[2] = withOverride(2, "https://p.example.test", std::nullopt);
             return list;
         }},
        {"empty rpc is used as it stands",
         {},
         {{"56", {{"rpc", ""}}}},
         [&] {
             // Unlike the explorer, an empty rpc counts as given: the presence of the member
             // triggers the override, and its value replaces the built-in address.
             JsonArray list = catalogue;
             list[3] = withOverride(3, "", std::nullopt);
             return list;
         }},
        {"explorer without rpc changes nothing", {}, {{"1", {{"exploreruri", "https://e.example.test/tx/"}}}},
         [&] { return catalogue; }},
        {"unknown chain id changes nothing, even a custom network's",
         {custom137},
         {{"31337", {{"rpc", "https://x.example.test"}}}},
         [&] {
             // Overrides are matched against built-in networks alone, so the custom network keeps
             // its record although its id, 31337, equals the override's key.
             JsonArray list = catalogue;
             list.push_back(custom137);
             return list;
         }},
        {"custom networks appended unchanged, a built-in chain id listed twice",
         {custom1, custom2},
         {{"1", {{"rpc", "https://r.example.test"}}}},
         [&] {
             // With id 1 listed twice, the override reaches the built-in Ethereum record and
             // custom1 keeps its own rpc. custom2 shows that custom records are not validated at
             // this stage.
             JsonArray list = catalogue;
             list[1] = withOverride(1, "https://r.example.test", std::nullopt);
             list.push_back(custom1);
             list.push_back(custom2);
             return list;
         }},
    };
    for (const auto& c : cases) {
        JsonArray result = ChainCatalog::evmChains(c.custom, c.overrides);
        EXPECT_EQ(Json(result), Json(c.expected())) << c.name;
    }
    // The catalogue itself never changes.
    EXPECT_EQ(Json(ChainCatalog::chains("EVM")), Json(catalogue));

    // Order of the environment members is kept: Mainnet replaced in place, nothing else dropped.
    Json ulvarLike = builtIn(0);
    // The first network's id depends on the bundle, so the override key is made from the record
    // itself instead of being written out.
    JsonArray result = ChainCatalog::evmChains({}, {{JS::string(ulvarLike.find("chainId")), {{"rpc", "https://u.example.test"}}}});
    EXPECT_EQ(text(*result[0].find("environment")->find("Mainnet"), "rpc"), "https://u.example.test");
    EXPECT_EQ(keysOf(result[0]), keysOf(ulvarLike));
}

// Stored text is accepted or dropped as a whole. One bad element empties the result: the 7 in the
// list discards network "A" too, and a numeric rpc for "137" also discards the valid override for
// "1". Missing members are no fault, so {} counts as a network and as an override. Broken JSON
// reads as empty.
TEST(ChainCatalog, StoredSettingsThatDoNotCountReadAsEmpty)
{
    struct Case {
        const char* customNetworks; // stored JSON text, nullptr: not stored
        std::size_t customCount;
        const char* overrides;
        std::size_t overrideCount;
    };
    const Case cases[] = {
        {nullptr, 0, nullptr, 0},
        {R"([{"name":"A","chainId":5},{"name":"B"}])", 2, R"({"1":{"rpc":"https://r.example.test"}})", 1},
        {R"({"name":"A","chainId":5})", 0, R"({"1":{"rpc":"https://r.example.test"},"137":{"rpc":5}})", 0},
        {R"([{"name":"A"},7])", 0, R"({"1":{"rpc":"https://r.example.test"},"137":"https://p"})", 0},
        {R"([{"name":"A"},null])", 0, R"([{"rpc":"x"}])", 0},
        {R"("text")", 0, R"("text")", 0},
        {R"([{"name")", 0, R"({"1":)", 0},
        {R"([])", 0, R"({})", 0},
        {R"([{}])", 1, R"({"1":{}})", 1},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so a nullptr row really tests an absent key and not a value
        // left by the row before.
        StorageFixture f;
        if (c.customNetworks) f.setText("customNetworks", c.customNetworks);
        if (c.overrides) f.setText("networkRpcOverrides", c.overrides);
        EXPECT_EQ(ChainCatalog::customNetworks(f.storage).size(), c.customCount) << (c.customNetworks ? c.customNetworks : "-");
        EXPECT_EQ(ChainCatalog::rpcOverrides(f.storage).size(), c.overrideCount) << (c.overrides ? c.overrides : "-");
        // This overload reads both settings from storage itself; the 17 built-in networks are
        // there even when the stored text is unusable.
        EXPECT_EQ(ChainCatalog::evmChains(f.storage).size(), 17 + c.customCount);
        // The count is tested first because overrides may be nullptr, which must not reach
        // std::string. The search for "rpc" separates the last row, where {"1":{}} counts as one
        // override but leaves Ethereum's record unchanged.
        if (c.overrideCount == 1 && std::string(c.overrides).find("rpc") != std::string::npos)
            EXPECT_EQ(text(ChainCatalog::evmChains(f.storage)[1], "rpc"), "https://r.example.test");
        else
            EXPECT_EQ(ChainCatalog::evmChains(f.storage)[1], builtIn(1));
    }
}

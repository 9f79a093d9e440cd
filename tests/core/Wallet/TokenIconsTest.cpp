/*
 * Checks the order in which a token's JSON, its network and a logo root lead to a picture: a
 * bundled image name, a web address, or nothing. A later source is reached when the earlier ones
 * yield nothing, and the case tables walk down that order. One test leaves the root out and has
 * the lookup take it from a settings file it writes; the others pass it in by hand or need none.
 * Finding no picture is a proper answer and comes back as an empty optional.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "Accounts/ChainCatalog.hpp"
#include "Encoding/Json.hpp"
#include "Settings/BundleSettings.hpp"
#include "TestSupport.hpp"
#include "Wallet/TokenIcons.hpp"

using namespace kovra;

namespace {

const std::string kRoot = "https://logos.example/assets/master/";
using Icon = std::optional<std::string>;

// Passes kRoot explicitly, so these cases do not depend on the bundle settings.
Icon icon(const char* token, std::optional<std::string_view> network)
{
    return TokenIcons::token(Json::parse(token), network, kRoot);
}

} // namespace

TEST(TokenIcons, Chains)
{
    // Lower-case names find their chain too. An unknown or empty name gives nothing rather than a
    // default picture, so a lookup can go on to its next source.
    EXPECT_EQ(TokenIcons::chain("eth"), Icon("ethereum.svg"));
    EXPECT_EQ(TokenIcons::chain("Ulvar"), Icon("Ulvar_icon.png"));
    EXPECT_EQ(TokenIcons::chain("non-evm"), Icon("solana.png"));
    EXPECT_EQ(TokenIcons::chain("FTM"), std::nullopt);
    EXPECT_EQ(TokenIcons::chain(""), std::nullopt);
    // Adding or removing a table entry fails here, so the count has to change along with the
    // table.
    EXPECT_EQ(TokenIcons::chainIcons().size(), 12u);
    EXPECT_EQ(TokenIcons::generic().size(), 6u);
    EXPECT_EQ(TokenIcons::trustWallet().size(), 7u);
    EXPECT_EQ(TokenIcons::byNetwork().size(), 1u);
}

TEST(TokenIcons, Tokens)
{
    struct Case {
        const char* token;
        std::optional<std::string_view> network;
        Icon expected;
    };
    // The repository path holds the address in checksum case with 0x in front: the DAI row's
    // 0x5aaeb6 becomes 0x5aAeb6, and the MATIC row gains both the prefix and the case. In the OP
    // row tokenAddress is the number 5, not text, so address is used instead. An icon that is
    // empty or not text is passed over in the same way, which lets matic with icon 7 reach
    // matic.svg.
    const Case cases[] = {
        // Native coins: generic, then the chain's image, then their own symbol as a chain.
        {R"({"symbol":"ETH","isNative":true})", "ARB", "ethereum.svg"},
        {R"({"symbol":"AVAX","isNative":true})", "AVAX", "avalanche.svg"},
        {R"({"symbol":"AVAX","isNative":true})", std::nullopt, "avalanche.svg"},
        {R"({"symbol":"XYZ","isNative":true})", std::nullopt, std::nullopt},
        {R"({"symbol":"XYZ","isNative":true})", "base", "base.svg"},
        {R"({"symbol":"ETH","isNative":true,"icon":"https://elsewhere/eth.png"})", "ETH", "ethereum.svg"},
        // Tokens: own icon, the network's table, the repository logo, generic, their symbol as a chain.
        {R"({"symbol":"USDT","icon":"https://icons/usdt.png","tokenAddress":"0xdac17f958d2ee523a2206206994597c13d831ec7"})", "ETH",
         "https://icons/usdt.png"},
        {R"({"symbol":"BUSD","tokenAddress":"0xe9e7cea3dedca5984780bafc599bd69add087d56"})", "BNB", "binance.svg"},
        {R"({"symbol":"DAI","tokenAddress":"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"})", "eth",
         kRoot + "blockchains/ethereum/assets/0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed/logo.png"},
        {R"({"symbol":"X","tokenAddress":"FB6916095CA1DF60BB79CE92CE3EA74C37C5D359"})", "MATIC",
         kRoot + "blockchains/polygon/assets/0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359/logo.png"},
        {R"({"symbol":"X","address":"0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB"})", "AVAX",
         kRoot + "blockchains/avalanchec/assets/0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB/logo.png"},
        {R"({"symbol":"X","tokenAddress":5,"address":"0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb"})", "OP",
         kRoot + "blockchains/optimism/assets/0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb/logo.png"},
        // A wrong mixed case is no EVM address: generic, then the symbol as a chain.
        {R"({"symbol":"ETH","tokenAddress":"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"})", "ETH", "ethereum.svg"},
        {R"({"symbol":"ARB","tokenAddress":"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"})", "ETH", "arbitrum.png"},
        {R"({"symbol":"X","tokenAddress":"0x5aaeb6053f3e94c9b9a09f33669435e7ef1bea"})", "ETH", std::nullopt}, // 38 digits
        {R"({"symbol":"X","tokenAddress":"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg"})", "ETH", std::nullopt},
        // Solana mints never get a repository address.
        {R"({"symbol":"BONK","tokenAddress":"DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263"})", "SOL", std::nullopt},
        {R"({"symbol":"SOL","tokenAddress":"So11111111111111111111111111111111111111112"})", "SOL", "solana.png"},
        {R"({"tokenAddress":"0xabc"})", "FTM", std::nullopt},
        {R"({"symbol":"","icon":""})", std::nullopt, std::nullopt},
        {R"({"symbol":"matic","icon":7})", "XYZ", "matic.svg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icon(c.token, c.network), c.expected) << c.token << " on " << c.network.value_or("(none)");
}

TEST(TokenIcons, RepositoryRootComesFromTheBundleSettings)
{
    kovra::test::TempDir dir;
    auto file = dir.path() / "bundle.json";
    const Json token = Json::parse(R"({"symbol":"DAI","tokenAddress":"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"})");
    struct Case {
        const char* settings;
        Icon expected;
    };
    // The second root lacks its closing slash, and the expected address still has one between
    // master and blockchains.
    const Case cases[] = {
        {R"({"tokenLogoRoot":"https://raw.example/assets/master/"})",
         "https://raw.example/assets/master/blockchains/ethereum/assets/0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed/logo.png"},
        {R"({"tokenLogoRoot":"https://raw.example/master"})",
         "https://raw.example/master/blockchains/ethereum/assets/0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed/logo.png"},
        {R"({})", std::nullopt},                                     // no root: no repository logo
        {R"({"tokenLogoRoot":"file:///tmp/"})", std::nullopt},       // only web addresses
    };
    for (const auto& c : cases) {
        // The unnamed stream closes at the end of this statement, so the settings are on disk
        // before they are read. Opening it also empties what the previous case wrote.
        std::ofstream(file) << c.settings;
        const std::string path = file.string();
        kovra::test::ScopedBundleFile env(path);
        // No root argument here: the lookup takes it from the bundle settings.
        EXPECT_EQ(TokenIcons::token(token, "ETH"), c.expected) << c.settings;
    }
    // Runs once the last env is gone, so that case's root does not linger for later tests in the
    // process.
    BundleSettings::reload();
}

// The engines seed tokens without a logo (Tolk, Wrapped Ulvar, Solana mints) with a picture of
// their account type: that picture is no token's icon, so the row shows the token's own image or
// its letter, never the word "EVM".
TEST(TokenIcons, AccountTypePicturesStandForNoToken)
{
    const auto withIcon = [](const char* symbol, const std::string& picture) {
        Json token = Json::parse(std::string(R"({"symbol":")") + symbol + R"(","tokenAddress":"0x00000000000000000000000000000000000000aa"})");
        token.set("icon", picture);
        return token;
    };
    // kRoot is passed for these rows as well, yet none expects a repository logo, so what is left
    // is a bundled picture or nothing.
    const struct {
        const char* symbol;
        const char* type;
        const char* network;
        Icon expected;
    } cases[] = {
        {"TOLK", "EVM", "Ulvar", std::nullopt},
        {"WULVAR", "Ulvar", "Ulvar", "Ulvar_icon.png"},
        {"BONK", "NON-EVM", "SOL", std::nullopt},
        {"ETH", "EVM", "XYZ", "ethereum.svg"}, // on to the generic picture of its symbol
    };
    for (const auto& c : cases) {
        const std::string picture = ChainCatalog::accountIcon(c.type);
        // An empty picture counts as no icon, so the check below could pass without testing
        // anything; stop here instead.
        ASSERT_FALSE(picture.empty()) << c.type;
        EXPECT_EQ(TokenIcons::token(withIcon(c.symbol, picture), c.network, kRoot), c.expected) << c.symbol;
    }
    // A token's own picture still wins.
    EXPECT_EQ(TokenIcons::token(withIcon("TOLK", "https://icons/tolk.png"), "Ulvar", kRoot), Icon("https://icons/tolk.png"));
}

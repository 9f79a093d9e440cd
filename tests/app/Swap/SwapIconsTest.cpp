// Where the swap screens' pictures come from, from a table, and the token icon's badge.
#include <gtest/gtest.h>

#include "SwapRig.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Swap/SwapIcons.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Wallet/TokenIcons.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

class SwapIconSources : public SwapRig {};

// Takes the token by value and hands the changed copy back, so a table row can set a logo inline
// without touching another row.
SwapToken withLogo(SwapToken token, std::optional<std::string> logo)
{
    token.logoURI = std::move(logo);
    return token;
}

// Chain id 100 is the same for every network built here, so rows differ only by name, symbol and
// logo.
SwapNetwork named(std::string name, std::string symbol, std::optional<std::string> logo)
{
    SwapNetwork n = network(100, std::move(name), std::move(symbol));
    n.logoURI = std::move(logo);
    return n;
}

TEST_F(SwapIconSources, TokensFromTheWalletsTablesTheirOwnLogoOrNone)
{
    // The expected icon is looked up, not spelled out. Without these two checks the first rows
    // could compare nothing with nothing, and a QQQ network could supply an icon where the rows
    // expect none.
    const auto wulvar = TokenIcons::chain("WUlvar");
    ASSERT_TRUE(wulvar);
    ASSERT_FALSE(TokenIcons::chain("QQQ"));
    struct Case {
        SwapToken token;
        std::optional<std::string> network;
        std::optional<std::string> icon;
    };
    // The symbol's table entry wins over the token's own logo, in any letter case. FOO falls to
    // its logo. ZZQ, with neither, borrows the network's picture: ETH gives one, QQQ or no network
    // gives none.
    const Case cases[] = {
        {withLogo(token("WUlvar"), "https://logos.invalid/w.png"), "ETH", wulvar},
        {withLogo(token("wulvar"), "https://logos.invalid/w.png"), std::nullopt, wulvar},
        {withLogo(token("WULVAR"), std::nullopt), "QQQ", wulvar},
        {withLogo(token("FOO", 18, "0x01"), "https://logos.invalid/foo.png"), "QQQ", "https://logos.invalid/foo.png"},
        {token("ZZQ"), "QQQ", std::nullopt},
        {token("ZZQ"), std::nullopt, std::nullopt},
        {token("ZZQ"), "ETH", TokenIcons::chain("ETH")},
    };
    for (const Case& c : cases) EXPECT_EQ(SwapIcons::token(c.token, c.network), c.icon) << c.token.symbol;
}

TEST_F(SwapIconSources, NetworksFromTheChainTableTheirOwnLogoOrTheFallbackByName)
{
    const std::string origin = SwapCatalogue::chainIconOrigin();
    ASSERT_FALSE(origin.empty());
    struct Case {
        SwapNetwork network;
        std::optional<std::string> icon;
    };
    // A table entry for the symbol beats the logo, as with ETH. For XDAIQ the network's logo comes
    // next, then the fallback, which matches the whole name in any case: "gnosis" hits, "Gnosis
    // Chain" does not.
    const Case cases[] = {
        {named("Ethereum", "ETH", "https://logos.invalid/eth.png"), TokenIcons::chain("ETH")},
        {named("Gnosis", "XDAIQ", std::nullopt), origin + "/icons/chains/rsz_gnosis.jpg"},
        {named("gnosis", "XDAIQ", std::nullopt), origin + "/icons/chains/rsz_gnosis.jpg"},
        {named("Gnosis Chain", "XDAIQ", std::nullopt), std::nullopt},
        {named("Gnosis", "XDAIQ", ""), std::string()}, // present but empty: no fallback
        {named("Somewhere", "XDAIQ", "https://logos.invalid/s.png"), "https://logos.invalid/s.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(SwapIcons::network(c.network), c.icon) << c.network.name;
    // Pins the size of the fallback table, so adding or removing an entry means changing this
    // count too.
    EXPECT_EQ(SwapIcons::fallbackNetworkLogos().size(), 6u);
}

TEST_F(SwapIconSources, TheBadgeIsAFractionOfTheTokenAndOnlyWhenTheNetworkHasAnIcon)
{
    // The ratio is 0.42: 40 * 0.42 = 16.8.
    EXPECT_DOUBLE_EQ(SwapTokenIcon::badgeSize(40), 16.8);
    SwapTokenIcon icon(token("ZZQ"), network(1, "Ethereum", "ETH"), 40);
    ASSERT_NE(icon.badge(), nullptr);
    // The badge's geometry is in its parent's coordinates and rect() in the icon's own, so equal
    // corners mean it sits flush at the lower right.
    EXPECT_EQ(icon.badge()->geometry().bottomRight(), icon.rect().bottomRight());
    // QQQ has no chain icon and this network has no logo, so no badge is made and the token has no
    // picture to borrow.
    SwapTokenIcon bare(token("ZZQ"), named("Nowhere", "QQQ", std::nullopt), 40);
    EXPECT_EQ(bare.badge(), nullptr);
    EXPECT_FALSE(bare.tokenIcon()->showsImage());
}

} // namespace

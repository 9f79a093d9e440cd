/*
 * Checks what `RouteTable::match` makes of a path: the page, its frame, a decoded id, the step of
 * a placeholder page, the base path and the identity. Tables of cases cover the fixed routes, the
 * routes ending in an id and the paths without a page; the last two tests compare matches with
 * each other. `match` takes a path as it stands and does not apply `Routes::resolve`, so
 * "/settings", which `resolve` would redirect, gets a placeholder here. The fixed cases are also
 * held against `Routes::fixed()`, so a route added there needs a row here too.
 */
#include <gtest/gtest.h>

#include <set>

#include "Routing/RouteTable.hpp"
#include "Routing/Routes.hpp"

using namespace kovra;

namespace {

// `step` stays empty for a route with a real page; only placeholder rows fill it in.
struct Expect {
    const char* path;
    const char* page;
    RouteFrame frame;
    const char* step = "";
};

} // namespace

TEST(RouteTable, EveryFixedRouteHasItsOwnPage)
{
    // The frame follows the prefix: "/settings/" rows get the settings frame, "/vantri-support/"
    // rows the support frame, and the others none.
    const Expect cases[] = {
        {"/settings/updates", "AppUpdatesView", RouteFrame::settings},
        {"/settings/address-book", "AddressBookView", RouteFrame::settings},
        {"/settings/address-book/edit", "AddEditContactView", RouteFrame::settings},
        {"/settings/networks", "ManageNetworksView", RouteFrame::settings},
        {"/settings/networks/edit", "AddEditNetworkView", RouteFrame::settings},
        {"/settings/private-key", "ShowPrivateKeyView", RouteFrame::settings},
        {"/settings/recovery-phrase", "ShowRecoveryPhraseView", RouteFrame::settings},
        {"/settings/rewards", "RewardsView", RouteFrame::settings},
        {"/settings/rewards/eligibility", "AirdropEligibilityView", RouteFrame::settings},
        {"/settings/rewards/dadi", "DAdiRewardsView", RouteFrame::settings},
        {"/settings/help", "HelpCenterView", RouteFrame::settings},
        {"/settings/live-fee-counter", "LiveFeeCounterView", RouteFrame::settings},
        {"/vantri-support/feedback", "FeedbackView", RouteFrame::support},
        {"/vantri-support/support", "SupportView", RouteFrame::support},
        {"/wallet", "WalletHomeView", RouteFrame::none},
        {"/wallet/accounts", "WalletListView", RouteFrame::none},
        {"/wallet/create-account", "CreateAccountView", RouteFrame::none},
        {"/wallet/import-key", "ImportPrivateKeyView", RouteFrame::none},
        {"/wallet/select-token", "SelectTokenView", RouteFrame::none},
        {"/wallet/send", "SendTokenView", RouteFrame::none},
        {"/wallet/transfer-complete", "TransferCompleteView", RouteFrame::none},
        {"/wallet/receive", "ReceiveView", RouteFrame::none},
        {"/wallet/import-token", "ImportTokenView", RouteFrame::none},
        {"/swap", "SwapView", RouteFrame::none},
        {"/swap/confirm", "SwapConfirmView", RouteFrame::none},
        {"/swap/processing", "SwapProcessingView", RouteFrame::none},
        {"/swap/success", "SwapSuccessView", RouteFrame::none},
        {"/swap/history", "SwapHistoryView", RouteFrame::none},
        {"/release-pool", "ReleasePoolView", RouteFrame::none},
        {"/release-pool/my-stakes", "MyStakesView", RouteFrame::none},
        {"/p2p", "P2PHomeView", RouteFrame::none},
        {"/p2p/connect", "P2PConnectView", RouteFrame::none},
        {"/p2p/sell", "P2PSellView", RouteFrame::none},
        {"/p2p/buy", "P2PBuyView", RouteFrame::none},
        {"/p2p/orders", "P2PMyOrdersView", RouteFrame::none},
        {"/p2p/position", "P2PPositionView", RouteFrame::none},
        {"/p2p/history", "P2PHistoryView", RouteFrame::none},
        {"/explorer", "ExplorerView", RouteFrame::none},
        {"/vantri", "VantriPortfolioView", RouteFrame::none},
        {"/vantri/positions", "PositionsActiveView", RouteFrame::none},
        {"/vantri/new-position", "NewPositionView", RouteFrame::none},
        {"/vantri/withdraw", "WithdrawCapitalView", RouteFrame::none},
        {"/vantri/transfer-processing", "TransferProcessingView", RouteFrame::none},
        {"/vantri/withdrawal-complete", "WithdrawalCompleteView", RouteFrame::none},
        {"/vantri/withdrawal-failed", "WithdrawalFailedView", RouteFrame::none},
        {"/vantri/il-scan", "ILScanView", RouteFrame::none},
        {"/vantri/welcome", "VantriWelcomeView", RouteFrame::none},
        {"/vantri/agent", "VantriNameAgentView", RouteFrame::none},
    };
    // Collects the paths tried, to find a fixed route without a row. It works in that direction
    // only: a row that is not in `Routes::fixed()` would not fail here.
    std::set<std::string> seen;
    for (const auto& c : cases) {
        auto match = RouteTable::match(c.path);
        EXPECT_EQ(RouteTable::pageName(match.page), c.page) << c.path;
        EXPECT_EQ(match.frame, c.frame) << c.path;
        // The id must be absent, not empty. "/settings/networks/edit" shares its view with
        // "/settings/networks/edit/56", and the missing id is what tells the two matches apart
        // besides their identity.
        EXPECT_FALSE(match.id) << c.path;
        EXPECT_EQ(match.step, "") << c.path;
        // None of these paths has a fragment, so the base path is the whole path.
        EXPECT_EQ(match.basePath, c.path);
        seen.insert(c.path);
    }
    // The table above covers every fixed route of the navigator.
    for (auto path : Routes::fixed()) EXPECT_TRUE(seen.count(std::string(path))) << path;
}

// The text after the route's prefix is percent-decoded as one id. When it does not decode, the
// match falls back to the placeholder of the path's group, with no id but with the frame the group
// has anyway.
TEST(RouteTable, IdRoutesDecodeTheirIdOrFallThroughToThePlaceholder)
{
    struct Case {
        const char* path;
        const char* page;
        // Optional, because an absent id and an empty one are different results: "/p2p/payment/"
        // gives "", a failed decode gives `nullopt`.
        std::optional<std::string> id;
        RouteFrame frame = RouteFrame::none;
        const char* step = "";
    };
    // "%2F" becomes a slash inside the id and does not split the path, "+" stays a plus sign, and
    // a query remains part of the id. Decoding fails on a bad or cut-off escape ("%ZZ", "%4",
    // "abc%") and also on bytes that are not UTF-8: "%E0%A4" is two bytes of a three-byte
    // character, and "%FF" never occurs in UTF-8.
    const Case cases[] = {
        {"/wallet/tx/0xabc", "TransactionDetailsView", "0xabc"},
        {"/wallet/tx/0xabc%2Fdef", "TransactionDetailsView", "0xabc/def"},
        {"/wallet/tx/0xabc?x=1", "TransactionDetailsView", "0xabc?x=1"},
        {"/wallet/tx/a+b%20c", "TransactionDetailsView", "a+b c"},
        {"/wallet/tx/%C3%A9", "TransactionDetailsView", "\xC3\xA9"},
        {"/wallet/tx/%ZZ", "PendingPage", std::nullopt, RouteFrame::none, "3b"},
        {"/wallet/tx/%4", "PendingPage", std::nullopt, RouteFrame::none, "3b"},
        {"/wallet/tx/abc%", "PendingPage", std::nullopt, RouteFrame::none, "3b"},
        {"/vantri/strategy/s-1", "StrategyDetailView", "s-1"},
        {"/vantri/position/p-1", "PositionDetailsView", "p-1"},
        {"/vantri/exit-position/p-2", "ExitPositionView", "p-2"},
        {"/vantri/strategy/%ZZ", "PendingPage", std::nullopt, RouteFrame::none, "3e"},
        {"/vantri/position/%E0%A4", "PendingPage", std::nullopt, RouteFrame::none, "3e"},
        {"/p2p/payment/uuid-1", "P2PPaymentStatusView", "uuid-1"},
        // The navigator never publishes an empty id; the route view still takes it as one.
        {"/p2p/payment/", "P2PPaymentStatusView", ""},
        {"/p2p/payment/%E0%A4", "PendingPage", std::nullopt, RouteFrame::none, "3f"},
        {"/settings/address-book/edit/c%201", "AddEditContactView", "c 1", RouteFrame::settings},
        {"/settings/networks/edit/56", "AddEditNetworkView", "56", RouteFrame::settings},
        {"/settings/networks/edit/%ZZ", "PendingPage", std::nullopt, RouteFrame::settings, "3c"},
        {"/settings/address-book/edit/%FF", "PendingPage", std::nullopt, RouteFrame::settings, "3c"},
    };
    for (const auto& c : cases) {
        auto match = RouteTable::match(c.path);
        EXPECT_EQ(RouteTable::pageName(match.page), c.page) << c.path;
        EXPECT_EQ(match.id, c.id) << c.path;
        EXPECT_EQ(match.frame, c.frame) << c.path;
        EXPECT_EQ(match.step, c.step) << c.path;
    }
}

// The placeholder's step is chosen by prefix, and "3e" serves both "/vantri/" and paths that
// belong to no group, the empty one included.
TEST(RouteTable, PathsWithoutAPageGetTheirGroupsPlaceholder)
{
    // The slash counts for settings: "/settings/" has the settings frame and "3c", while bare
    // "/settings" falls through to no frame and "3e". It does not count for the wallet, where
    // "/walletx" still gets "3b". A query is not cut off, so "/swap?x=1" is not the swap page
    // though its step is that of the swap group.
    const Expect cases[] = {
        {"/settings", "PendingPage", RouteFrame::none, "3e"},
        {"/settings/", "PendingPage", RouteFrame::settings, "3c"},
        {"/settings/unknown", "PendingPage", RouteFrame::settings, "3c"},
        {"/vantri-support/", "PendingPage", RouteFrame::support, "3g"},
        {"/vantri-support/other", "PendingPage", RouteFrame::support, "3g"},
        {"/wallet/", "PendingPage", RouteFrame::none, "3b"},
        {"/walletx", "PendingPage", RouteFrame::none, "3b"},
        {"/swap/", "PendingPage", RouteFrame::none, "3d"},
        {"/swap?x=1", "PendingPage", RouteFrame::none, "3d"},
        {"/release-pool/x", "PendingPage", RouteFrame::none, "3f"},
        {"/p2p/", "PendingPage", RouteFrame::none, "3f"},
        {"/explorer/", "PendingPage", RouteFrame::none, "3e"},
        {"/vantri/", "PendingPage", RouteFrame::none, "3e"},
        {"/elsewhere", "PendingPage", RouteFrame::none, "3e"},
        {"", "PendingPage", RouteFrame::none, "3e"},
    };
    for (const auto& c : cases) {
        auto match = RouteTable::match(c.path);
        EXPECT_EQ(RouteTable::pageName(match.page), c.page) << c.path;
        EXPECT_EQ(match.frame, c.frame) << c.path;
        EXPECT_EQ(match.step, c.step) << c.path;
        // The base path keeps a trailing slash or a query: that of "/swap?x=1" is "/swap?x=1".
        EXPECT_EQ(match.basePath, c.path);
    }
}

TEST(RouteTable, TheFragmentNeverChangesThePageItsIdentityOrItsId)
{
    auto pools = RouteTable::match("/explorer#pools");
    auto overview = RouteTable::match("/explorer#overview");
    EXPECT_EQ(pools.page, Page::explorer);
    // Compares the matches as whole values, so two different fragments may leave no difference
    // that equality sees.
    EXPECT_EQ(pools, overview);
    EXPECT_EQ(pools.basePath, "/explorer");

    // The fragment has to be cut before the id is decoded. Left on, its "%ZZ" would fail the
    // decode and turn the page into a placeholder; cut first, the id is "0xabc".
    auto tx = RouteTable::match("/wallet/tx/0xabc#x%ZZ");
    EXPECT_EQ(tx.id, "0xabc");
    EXPECT_EQ(tx.identity, RouteTable::match("/wallet/tx/0xabc").identity);
}

// Two matches can have the same page and still be different identities, so comparing pages alone
// is not enough to tell whether the route changed.
TEST(RouteTable, IdentityChangesWithTheIdAndBetweenRoutesOfOneView)
{
    EXPECT_NE(RouteTable::match("/vantri/strategy/a").identity, RouteTable::match("/vantri/strategy/b").identity);
    EXPECT_NE(RouteTable::match("/settings/networks/edit/1").identity,
              RouteTable::match("/settings/networks/edit/56").identity);
    // A new network and the editor of a known one are separate pages of the same view.
    EXPECT_NE(RouteTable::match("/settings/networks/edit").identity,
              RouteTable::match("/settings/networks/edit/1").identity);
    // "/vantri/position" is the beginning of both paths. The list must not be taken for a position
    // whose id starts after that prefix, so the id route has to match with its slash.
    EXPECT_NE(RouteTable::match("/vantri/positions").identity, RouteTable::match("/vantri/position/s").identity);
    EXPECT_EQ(RouteTable::match("/vantri/positions").page, Page::positionsActive);
    EXPECT_EQ(RouteTable::match("/wallet").identity, RouteTable::match("/wallet#a").identity);
}

/*
 * Turns a route path into the page to show, using constant tables of rows grouped by area. The
 * path loses its "#" part, its prefix picks a group, and the first row of that group that takes
 * the path gives the page and, for an id route, the decoded id. A path that no row takes still
 * gets an answer: a placeholder page carrying a group code. The identity key is added last,
 * because it is built from the chosen page's name and the base path.
 */
#include "Routing/RouteTable.hpp"

#include <span>

#include "Encoding/PercentEncoding.hpp"
#include "Routing/Routes.hpp"

namespace kovra::RouteTable {

namespace {

// An exact row takes only a path equal to its route, while an id row takes whatever begins with
// it. An id route therefore has to end in "/": a prefix "/wallet/tx" would also claim
// "/wallet/txs".
struct Row {
    std::string_view route; // the exact path, or the prefix an id follows
    bool idRoute;
    Page page;
};

// The bare "/settings" has no row, since Routes::resolve turns it into "/settings/address-book".
// The two edit pages are listed twice, once without an id and once with one; the exact route lacks
// the final "/", so no path fits both rows.
constexpr Row settingsRows[] = {
    {"/settings/updates", false, Page::appUpdates},
    {"/settings/address-book", false, Page::addressBook},
    {"/settings/address-book/edit", false, Page::addEditContact},
    {"/settings/networks", false, Page::manageNetworks},
    {"/settings/networks/edit", false, Page::addEditNetwork},
    {"/settings/private-key", false, Page::showPrivateKey},
    {"/settings/recovery-phrase", false, Page::showRecoveryPhrase},
    {"/settings/rewards", false, Page::rewards},
    {"/settings/rewards/eligibility", false, Page::airdropEligibility},
    {"/settings/rewards/dadi", false, Page::dadiRewards},
    {"/settings/help", false, Page::helpCenter},
    {"/settings/live-fee-counter", false, Page::liveFeeCounter},
    {"/settings/address-book/edit/", true, Page::addEditContact},
    {"/settings/networks/edit/", true, Page::addEditNetwork},
};

constexpr Row supportRows[] = {
    {"/vantri-support/feedback", false, Page::feedback},
    {"/vantri-support/support", false, Page::support},
};

constexpr Row walletRows[] = {
    {"/wallet", false, Page::walletHome},
    {"/wallet/accounts", false, Page::walletList},
    {"/wallet/create-account", false, Page::createAccount},
    {"/wallet/import-key", false, Page::importPrivateKey},
    {"/wallet/select-token", false, Page::selectToken},
    {"/wallet/send", false, Page::sendToken},
    {"/wallet/transfer-complete", false, Page::transferComplete},
    {"/wallet/receive", false, Page::receive},
    {"/wallet/import-token", false, Page::importToken},
    {"/wallet/tx/", true, Page::transactionDetails},
};

constexpr Row swapRows[] = {
    {"/swap", false, Page::swap},
    {"/swap/confirm", false, Page::swapConfirm},
    {"/swap/processing", false, Page::swapProcessing},
    {"/swap/success", false, Page::swapSuccess},
    {"/swap/history", false, Page::swapHistory},
};

// Two path families share this group, so select tries the rows before it looks at either prefix.
constexpr Row marketRows[] = {
    {"/release-pool", false, Page::releasePool},
    {"/release-pool/my-stakes", false, Page::myStakes},
    {"/p2p", false, Page::p2pHome},
    {"/p2p/connect", false, Page::p2pConnect},
    {"/p2p/sell", false, Page::p2pSell},
    {"/p2p/buy", false, Page::p2pBuy},
    {"/p2p/orders", false, Page::p2pMyOrders},
    {"/p2p/position", false, Page::p2pPosition},
    {"/p2p/history", false, Page::p2pHistory},
    {"/p2p/payment/", true, Page::p2pPaymentStatus},
};

constexpr Row explorerRows[] = {
    {"/explorer", false, Page::explorer},
};

// The fallback group: select comes here with each path that the earlier groups left over, not only
// with those under "/vantri".
constexpr Row portalRows[] = {
    {"/vantri", false, Page::vantriPortfolio},
    {"/vantri/positions", false, Page::positionsActive},
    {"/vantri/new-position", false, Page::newPosition},
    {"/vantri/withdraw", false, Page::withdrawCapital},
    {"/vantri/transfer-processing", false, Page::transferProcessing},
    {"/vantri/withdrawal-complete", false, Page::withdrawalComplete},
    {"/vantri/withdrawal-failed", false, Page::withdrawalFailed},
    {"/vantri/il-scan", false, Page::ilScan},
    {"/vantri/welcome", false, Page::vantriWelcome},
    {"/vantri/agent", false, Page::vantriNameAgent},
    {"/vantri/exit-position/", true, Page::exitPosition},
    {"/vantri/strategy/", true, Page::strategyDetail},
    {"/vantri/position/", true, Page::positionDetails},
};

// A text shorter than the prefix is no error: substr shortens the count to what is there, and the
// comparison then fails.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The first row of the group that takes the base path, or none.
std::optional<RouteMatch> matchRows(std::span<const Row> rows, std::string_view base)
{
    // Exact rows compare the whole base path, so a trailing "/" or a remaining "?" makes them
    // miss.
    for (const auto& row : rows) {
        if (!row.idRoute) {
            if (base == row.route) return RouteMatch{row.page, RouteFrame::none, std::string(base), {}, {}, {}};
            continue;
        }
        if (!startsWith(base, row.route)) continue;
        // The id is every character after the prefix, whatever it holds; a bad escape passes on.
        auto id = percentDecode(base.substr(row.route.size()));
        // The base path is kept as it was written and only the id is decoded. For "/wallet/tx/%zz"
        // the decoding gives none, the loop runs out of rows, and the caller falls back to the
        // placeholder.
        if (id) return RouteMatch{row.page, RouteFrame::none, std::string(base), std::move(id), {}, {}};
    }
    return std::nullopt;
}

// Keeps the base path, so two unknown paths still get different identity keys although they share
// the placeholder page.
RouteMatch pending(std::string_view base, std::string_view step)
{
    return RouteMatch{Page::pending, RouteFrame::none, std::string(base), {}, std::string(step), {}};
}

// Order matters here: the groups are tested from the top, and the last one accepts anything. Page,
// id and step are settled here, while the identity stays empty until match fills it in.
RouteMatch select(std::string_view base)
{
    auto inGroup = [&](std::span<const Row> rows, std::string_view step, RouteFrame frame) {
        auto found = matchRows(rows, base);
        RouteMatch result = found ? std::move(*found) : pending(base, step);
        // Set after the lookup so that a placeholder gets the group's frame too:
        // "/settings/nothing" is pending with step "3c", still inside the settings frame.
        result.frame = frame;
        return result;
    };
    // The final "/" is part of the test. A bare "/settings" passed straight to match reaches the
    // last return instead and becomes pending with step "3e" and no frame.
    if (startsWith(base, "/settings/")) return inGroup(settingsRows, "3c", RouteFrame::settings);
    if (startsWith(base, "/vantri-support/")) return inGroup(supportRows, "3g", RouteFrame::support);
    // No final "/" here, because "/wallet" is a route itself. As a result "/walletx" also lands in
    // this group and gets its placeholder, "3b".
    if (startsWith(base, "/wallet")) return inGroup(walletRows, "3b", RouteFrame::none);
    if (startsWith(base, "/swap")) return inGroup(swapRows, "3d", RouteFrame::none);
    if (auto found = matchRows(marketRows, base)) return std::move(*found);
    if (startsWith(base, "/release-pool") || startsWith(base, "/p2p")) return pending(base, "3f");
    // This group has no placeholder of its own: "/explorer/x" goes on to the fallback below and
    // ends as step "3e".
    if (auto found = matchRows(explorerRows, base)) return std::move(*found);
    return inGroup(portalRows, "3e", RouteFrame::none);
}

} // namespace

// The result owns copies of its strings, so the caller's path need only live until the call
// returns.
RouteMatch match(std::string_view path)
{
    // The identity uses the raw base path, not the decoded id: "/wallet/tx/a" and "/wallet/tx/%61"
    // carry the same id but count as different pages. "/wallet#x" and "/wallet" both give
    // "WalletHomeView /wallet".
    auto result = select(Routes::basePath(path));
    // Every route is its own page kind, and an id page is keyed by its whole base path, so the
    // base path names the page; only a "#" change keeps the page that is shown.
    result.identity = std::string(pageName(result.page)) + " " + result.basePath;
    return result;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    return PercentEncoding::decode(text);
}

// The names are part of the identity key, so changing one changes that key as well. The views
// point at string literals and stay valid for the whole run.
std::string_view pageName(Page page) noexcept
{
    // Without a default label a compiler can warn when a new Page value has no case.
    switch (page) {
    case Page::pending: return "PendingPage";
    case Page::appUpdates: return "AppUpdatesView";
    case Page::addressBook: return "AddressBookView";
    case Page::addEditContact: return "AddEditContactView";
    case Page::manageNetworks: return "ManageNetworksView";
    case Page::addEditNetwork: return "AddEditNetworkView";
    case Page::showPrivateKey: return "ShowPrivateKeyView";
    case Page::showRecoveryPhrase: return "ShowRecoveryPhraseView";
    case Page::rewards: return "RewardsView";
    case Page::airdropEligibility: return "AirdropEligibilityView";
    case Page::dadiRewards: return "DAdiRewardsView";
    case Page::helpCenter: return "HelpCenterView";
    case Page::liveFeeCounter: return "LiveFeeCounterView";
    case Page::feedback: return "FeedbackView";
    case Page::support: return "SupportView";
    case Page::walletHome: return "WalletHomeView";
    case Page::walletList: return "WalletListView";
    case Page::createAccount: return "CreateAccountView";
    case Page::importPrivateKey: return "ImportPrivateKeyView";
    case Page::selectToken: return "SelectTokenView";
    case Page::sendToken: return "SendTokenView";
    case Page::transferComplete: return "TransferCompleteView";
    case Page::receive: return "ReceiveView";
    case Page::importToken: return "ImportTokenView";
    case Page::transactionDetails: return "TransactionDetailsView";
    case Page::swap: return "SwapView";
    case Page::swapConfirm: return "SwapConfirmView";
    case Page::swapProcessing: return "SwapProcessingView";
    case Page::swapSuccess: return "SwapSuccessView";
    case Page::swapHistory: return "SwapHistoryView";
    case Page::releasePool: return "ReleasePoolView";
    case Page::myStakes: return "MyStakesView";
    case Page::p2pHome: return "P2PHomeView";
    case Page::p2pConnect: return "P2PConnectView";
    case Page::p2pSell: return "P2PSellView";
    case Page::p2pBuy: return "P2PBuyView";
    case Page::p2pMyOrders: return "P2PMyOrdersView";
    case Page::p2pPosition: return "P2PPositionView";
    case Page::p2pHistory: return "P2PHistoryView";
    case Page::p2pPaymentStatus: return "P2PPaymentStatusView";
    case Page::explorer: return "ExplorerView";
    case Page::vantriPortfolio: return "VantriPortfolioView";
    case Page::positionsActive: return "PositionsActiveView";
    case Page::newPosition: return "NewPositionView";
    case Page::withdrawCapital: return "WithdrawCapitalView";
    case Page::transferProcessing: return "TransferProcessingView";
    case Page::withdrawalComplete: return "WithdrawalCompleteView";
    case Page::withdrawalFailed: return "WithdrawalFailedView";
    case Page::ilScan: return "ILScanView";
    case Page::vantriWelcome: return "VantriWelcomeView";
    case Page::vantriNameAgent: return "VantriNameAgentView";
    case Page::exitPosition: return "ExitPositionView";
    case Page::strategyDetail: return "StrategyDetailView";
    case Page::positionDetails: return "PositionDetailsView";
    }
    // Reached only by a value outside the enumerators, which then reads as the placeholder.
    return "PendingPage";
}

} // namespace kovra::RouteTable

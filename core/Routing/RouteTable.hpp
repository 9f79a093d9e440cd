#pragma once
// Which page the main window shows for a route path: the page, the frame around it (settings or
// support), the id an id route carries, and the identity key that decides when a shown page is
// replaced by a fresh one.
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

enum class Page {
    pending, // no page for this path: a placeholder
    // settings
    appUpdates, addressBook, addEditContact, manageNetworks, addEditNetwork, showPrivateKey,
    showRecoveryPhrase, rewards, airdropEligibility, dadiRewards, helpCenter, liveFeeCounter,
    // support
    feedback, support,
    // wallet
    walletHome, walletList, createAccount, importPrivateKey, selectToken, sendToken, transferComplete,
    receive, importToken, transactionDetails,
    // swap
    swap, swapConfirm, swapProcessing, swapSuccess, swapHistory,
    // release pool and market
    releasePool, myStakes, p2pHome, p2pConnect, p2pSell, p2pBuy, p2pMyOrders, p2pPosition, p2pHistory,
    p2pPaymentStatus,
    // explorer and portal
    explorer, vantriPortfolio, positionsActive, newPosition, withdrawCapital, transferProcessing,
    withdrawalComplete, withdrawalFailed, ilScan, vantriWelcome, vantriNameAgent, exitPosition,
    strategyDetail, positionDetails,
};

enum class RouteFrame { none, settings, support };

struct RouteMatch {
    Page page = Page::pending;
    RouteFrame frame = RouteFrame::none;
    std::string basePath;          // the path up to its first "#"
    std::optional<std::string> id; // the decoded id of an id route
    std::string step;              // the placeholder's group code; empty for real pages
    std::string identity;          // a new value means a fresh page

    bool operator==(const RouteMatch&) const = default;
};

namespace RouteTable {

// The page for a published route path (its "#" part is ignored).
RouteMatch match(std::string_view path);

// The name of the view that shows the page, such as "WalletHomeView".
std::string_view pageName(Page page) noexcept;

// Percent-decoding of an id: escapes become bytes that must form valid UTF-8; "+" stays "+".
// None for a "%" without two hex digits or for bytes that are not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace RouteTable

} // namespace kovra

/*
 * Reduces any requested path to one the main window knows. A request is cut at "?" and "#", then
 * tried as an alias, as a fixed route and as a prefix with one id segment; what fits none becomes
 * "/vantri". These lists and the rows of RouteTable.cpp have to agree: a route missing here is
 * never resolved to, and one missing there shows the placeholder.
 */
#include "Routing/Routes.hpp"

#include <algorithm>
#include <utility>

namespace kovra::Routes {

namespace {

constexpr std::string_view home = "/vantri";

// Targets are returned without another lookup, so each must itself be a known route.
constexpr std::pair<std::string_view, std::string_view> aliases[] = {
    {"", "/vantri"},
    {"/", "/vantri"},
    {"/settings", "/settings/address-book"},
    {"/vantri-support", "/vantri-support/support"},
    {"/vantri/feedback", "/vantri-support/feedback"},
    {"/settings/support", "/vantri-support/support"},
};

} // namespace

// The list is built once, at the first call, and the reference stays valid afterwards.
const std::vector<std::string_view>& fixed()
{
    static const std::vector<std::string_view> paths = {
        "/wallet", "/wallet/accounts", "/wallet/create-account", "/wallet/import-key", "/wallet/select-token",
        "/wallet/send", "/wallet/transfer-complete", "/wallet/receive", "/wallet/import-token",
        "/swap", "/swap/confirm", "/swap/processing", "/swap/success", "/swap/history",
        "/explorer",
        "/vantri", "/vantri/welcome", "/vantri/agent", "/vantri/positions", "/vantri/new-position",
        "/vantri/withdraw", "/vantri/transfer-processing", "/vantri/withdrawal-complete",
        "/vantri/withdrawal-failed", "/vantri/il-scan",
        "/release-pool", "/release-pool/my-stakes",
        "/p2p", "/p2p/connect", "/p2p/sell", "/p2p/buy", "/p2p/orders", "/p2p/position", "/p2p/history",
        "/vantri-support/support", "/vantri-support/feedback",
        "/settings/address-book", "/settings/address-book/edit", "/settings/networks", "/settings/networks/edit",
        "/settings/private-key", "/settings/recovery-phrase", "/settings/rewards", "/settings/rewards/eligibility",
        "/settings/rewards/dadi", "/settings/help", "/settings/live-fee-counter", "/settings/updates",
    };
    return paths;
}

const std::vector<std::string_view>& parameterized()
{
    static const std::vector<std::string_view> prefixes = {
        "/wallet/tx/", "/vantri/strategy/", "/vantri/position/", "/vantri/exit-position/",
        "/p2p/payment/", "/settings/address-book/edit/", "/settings/networks/edit/",
    };
    return prefixes;
}

// With no "#", find gives npos and substr takes the whole text.
std::string_view basePath(std::string_view path) noexcept
{
    return path.substr(0, path.find('#'));
}

std::string_view hash(std::string_view path) noexcept
{
    // The npos test has to come first: substr would throw on that position, and a throw out of a
    // noexcept function ends the program.
    auto mark = path.find('#');
    return mark == std::string_view::npos ? std::string_view() : path.substr(mark);
}

std::string resolve(std::string_view request)
{
    // Cut at the first "?", dropping empty pieces: "?x" continues with "x".
    std::string_view text = request;
    // For a lone "?" both pieces are empty, so the text stays "?" and ends at the home path.
    if (auto mark = request.find('?'); mark != std::string_view::npos) {
        auto before = request.substr(0, mark);
        auto after = request.substr(mark + 1);
        if (!before.empty()) text = before;
        else if (!after.empty()) text = after;
    }
    auto base = basePath(text);

    // Only the target is returned, so "/settings#x" becomes "/settings/address-book" without its
    // "#x".
    for (const auto& [from, to] : aliases)
        if (base == from) return std::string(to);

    const auto& known = fixed();
    if (std::find(known.begin(), known.end(), base) != known.end()) return std::string(request);

    for (auto prefix : parameterized()) {
        // Demands a segment that is not empty and holds no further "/": "/wallet/tx/ab" passes,
        // "/wallet/tx/" and "/wallet/tx/a/b" do not.
        if (base.size() > prefix.size() && base.substr(0, prefix.size()) == prefix
            && base.substr(prefix.size()).find('/') == std::string_view::npos)
            return std::string(request);
    }
    return std::string(home);
}

} // namespace kovra::Routes

/*
 * Fetches the activity and the claim history on a worker, keeps both as JSON, and turns them into
 * row texts each time a caller asks for them. A load ends in show() or in the failure handler, and
 * both finish by emitting changed(), after which content() tells the view what to draw. The host
 * is held weakly, so navigation checks it before use.
 */
#include "Views/Market/P2PHistoryModel.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "Network/TaskKit.hpp"
#include "P2P/P2PService.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

// What the worker hands to the main thread. Empty claims mean that their request failed, which is
// different from an answer that holds no claims.
struct Loaded {
    Json activity;
    std::optional<Json> claims;
};

} // namespace

P2PHistoryModel::P2PHistoryModel(MarketHost& host, QObject* parent) : QObject(parent), host_(&host), loadTask_(this)
{
    // Strict mode makes a malformed address an invalid QUrl instead of letting Qt repair it.
    opener = [](const QString& link) { QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode)); };
}

void P2PHistoryModel::load()
{
    // The worker captures this shared pointer, so the service outlives the requests even if the
    // host goes away.
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    if (!service) return;
    loading_ = true;
    error_.reset();
    loadTask_.run(
        "p2p-history",
        [service] {
            // The claim history rides beside the activity; its failure fails only the claims tab,
            // while the activity's cancels it.
            auto results = TaskKit::runParallel<std::optional<Json>>({
                [service]() -> std::optional<Json> { return service->client().myActivity(limit); },
                [service]() -> std::optional<Json> {
                    try {
                        return service->client().claimHistory(limit);
                    } catch (...) {
                        return std::nullopt;
                    }
                },
            });
            // The first task returns a value or throws, so its result is set here. The second may
            // be empty and is passed on that way.
            return Loaded{std::move(*results[0]), std::move(results[1])};
        },
        [this](Loaded loaded) { show(loaded.activity, std::move(loaded.claims)); },
        [this](std::exception_ptr failure) {
            // When the host gives no message, error_ stays cleared and content() falls through to
            // the selected tab.
            if (const auto message = MarketHost::failureMessage(host_, failure)) error_ = *message;
            loading_ = false;
            emit changed();
        });
    emit changed();
}

void P2PHistoryModel::show(const Json& activity, std::optional<Json> claims)
{
    if (activity.isObject()) activity_ = activity;
    else activity_.reset();
    // Tested before the value is moved out below. No claims at all sets the flag; an answer that
    // is not an object clears it and merely leaves nothing to list.
    claimsFailed_ = !claims;
    if (claims && claims->isObject()) claims_ = std::move(*claims);
    else claims_.reset();
    loading_ = false;
    emit changed();
}

void P2PHistoryModel::setTab(Tab tab)
{
    if (tab_ == tab) return;
    tab_ = tab;
    emit changed();
}

P2PHistoryModel::Content P2PHistoryModel::content() const
{
    // The order matters: a running load hides an earlier error and earlier rows, and an error
    // covers every tab, while failed claims count only on their own tab.
    if (loading_) return Content::loading;
    if (error_) return Content::error;
    switch (tab_) {
    case Tab::buys: return list("payments").empty() ? Content::empty : Content::rows;
    case Tab::sales: return list("sales").empty() ? Content::empty : Content::rows;
    case Tab::claims:
        if (claimsFailed_) return Content::claimsFailed;
        return list("claims").empty() ? Content::empty : Content::rows;
    }
    return Content::empty;
}

std::vector<Json> P2PHistoryModel::list(const char* key) const
{
    // Compares the characters, not the pointers; any key other than "claims" is looked up in the
    // activity.
    const std::optional<Json>& source = std::string_view(key) == "claims" ? claims_ : activity_;
    return p2pObjects(source ? source->find(key) : nullptr);
}

std::vector<P2PHistoryTexts::Buy> P2PHistoryModel::buys() const
{
    std::vector<P2PHistoryTexts::Buy> out;
    for (const Json& payment : list("payments")) out.push_back(P2PHistoryTexts::buy(payment));
    return out;
}

std::vector<P2PHistoryTexts::Sale> P2PHistoryModel::sales() const
{
    std::vector<P2PHistoryTexts::Sale> out;
    for (const Json& sale : list("sales")) out.push_back(P2PHistoryTexts::sale(sale));
    return out;
}

std::vector<P2PHistoryTexts::Claim> P2PHistoryModel::claims() const
{
    std::vector<P2PHistoryTexts::Claim> out;
    for (const Json& claim : list("claims")) out.push_back(P2PHistoryTexts::claim(claim));
    return out;
}

void P2PHistoryModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PHistoryModel::openPayment(const QString& route)
{
    // The prefix is 13 characters long, so "/p2p/payment/" alone is refused and "/p2p/payment/a",
    // with 14, goes through.
    if (host_ && route.startsWith(QStringLiteral("/p2p/payment/")) && route.size() > 13) host_->goWhenUnlocked(route);
}

void P2PHistoryModel::openLink(const QString& link)
{
    if (link.isEmpty() || !WalletTokens::isWebLink(link.toStdString()) || !opener) return;
    opener(link);
}

} // namespace kovra

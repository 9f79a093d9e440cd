/*
 * Holds the state of the sell orders page and reports changes through changed(), after which the
 * view reads everything again. Orders come in through load() and show(); rows(), content() and
 * confirmingRow() are worked out from orders_ on each call, so they need no refreshing. A cancel
 * runs from askCancel() through confirmCancel() to cancel(), its uuid passing from confirming_ to
 * cancelling_ to reloading_, where it stays until the newest load ends.
 */
#include "Views/Market/P2PMyOrdersModel.hpp"

#include "Encoding/JS.hpp"
#include "P2P/P2PService.hpp"

namespace kovra {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

P2PMyOrdersModel::P2PMyOrdersModel(MarketHost& host, QObject* parent) : QObject(parent), host_(&host), loadTask_(this) {}

void P2PMyOrdersModel::load()
{
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    // Without a service no reload can come, so rows waiting for one are released here; otherwise
    // their Cancel would stay busy.
    if (!service) return finishReload();
    loading_ = true;
    error_.reset();
    loadTask_.run(
        "p2p-orders", [service] { return service->client().myActivity(limit); },
        [this](Json activity) {
            show(activity);
            finishReload();
        },
        [this](std::exception_ptr failure) {
            if (const auto message = MarketHost::failureMessage(host_, failure)) error_ = *message;
            loading_ = false;
            finishReload();
            emit changed();
        });
    emit changed();
}

void P2PMyOrdersModel::show(const Json& activity)
{
    orders_ = p2pObjects(activity.isObject() ? activity.find("orders") : nullptr);
    loading_ = false;
    emit changed();
}

void P2PMyOrdersModel::finishReload()
{
    if (reloading_.empty()) return;
    // Clears the whole set, not one uuid: each insert is followed at once by load(), and the
    // newest load replaces older ones, so the load that ends began after every cancel in the set.
    // If A and then B are cancelled, B's load covers both.
    reloading_.clear();
    emit changed();
}

void P2PMyOrdersModel::askCancel(const QString& orderUuid)
{
    if (cancelling(orderUuid)) return;
    confirming_ = orderUuid;
    emit changed();
}

std::optional<P2POrderTexts::Row> P2PMyOrdersModel::confirmingRow() const
{
    if (!confirming_) return std::nullopt;
    for (const Json& order : orders_)
        if (q(JS::string(order.find("orderUuid"))) == *confirming_) return P2POrderTexts::row(order);
    // Reached when the uuid is not in orders_, as after a reload that dropped the order;
    // confirming_ stays set, so callers must cope with a confirmation that has no row.
    return std::nullopt;
}

std::vector<P2PSignedLine> P2PMyOrdersModel::cancelLines() const
{
    if (!confirming_) return {};
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    const auto session = service ? service->client().session() : std::nullopt;
    return p2pCancelLines(session ? q(session->address) : QStringLiteral("—"), *confirming_);
}

void P2PMyOrdersModel::keepOrder()
{
    if (!confirming_) return;
    confirming_.reset();
    emit changed();
}

void P2PMyOrdersModel::confirmCancel()
{
    if (!confirming_) return;
    // Emptied before the cancel starts, so a second click finds nothing to confirm and cannot sign
    // twice.
    const QString uuid = *std::exchange(confirming_, std::nullopt);
    cancel(uuid);
    emit changed();
}

void P2PMyOrdersModel::cancel(const QString& orderUuid)
{
    if (cancelling(orderUuid)) return;
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    if (!service) return;
    notice_.reset();
    done_.reset();
    cancelling_.insert(orderUuid);
    KeyedTask::once(
        this, [service, uuid = orderUuid.toStdString()] { return service->cancelOrder(uuid); },
        [this, orderUuid](Json answer) {
            cancelling_.erase(orderUuid);
            // Must go in before load(): with no service, load() finishes the reload at once, and a
            // uuid added after that would stay busy. It also makes that path emit changed().
            reloading_.insert(orderUuid);
            // The market closes an order at once unless a buyer is paying for part of it.
            const Json* status = answer.isObject() ? answer.find("status") : nullptr;
            done_ = QString::fromUtf8(JS::string(status) == "CANCELLED" ? cancelledText : pendingText);
            load();
        },
        [this, orderUuid](std::exception_ptr failure) {
            cancelling_.erase(orderUuid);
            if (const auto message = MarketHost::failureMessage(host_, failure)) notice_ = *message;
            emit changed();
        });
    emit changed();
}

void P2PMyOrdersModel::setTab(Tab tab)
{
    if (tab_ == tab) return;
    tab_ = tab;
    emit changed();
}

P2PMyOrdersModel::Content P2PMyOrdersModel::content() const
{
    if (loading_) return Content::loading;
    if (error_) return Content::error;
    return rows().empty() ? Content::empty : Content::rows;
}

std::vector<P2POrderTexts::Row> P2PMyOrdersModel::rows() const
{
    std::vector<P2POrderTexts::Row> out;
    for (const Json& order : orders_)
        if (P2POrderTexts::inTab(tab_, JS::string(order.find("status")))) out.push_back(P2POrderTexts::row(order));
    return out;
}

bool P2PMyOrdersModel::cancelling(const QString& orderUuid) const
{
    return cancelling_.contains(orderUuid) || reloading_.contains(orderUuid);
}

void P2PMyOrdersModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PMyOrdersModel::newOrder()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p/sell"));
}

void P2PMyOrdersModel::changePrice() { newOrder(); }

} // namespace kovra

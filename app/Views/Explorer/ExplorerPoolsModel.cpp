/*
 * Holds what the pools tab shows and fetches it in two independent requests, the page of pools and
 * the history of the open pool. The press methods and requestPage only pass state_ through the
 * pure transitions and publish a difference; they start no request. Fetching happens in load and
 * followSelection, which read state_ as it stands when called. Answers come back through whileFor,
 * tied to the client that was asked, and each ends in changed().
 */
#include "Views/Explorer/ExplorerPoolsModel.hpp"

#include <utility>

#include <QStringList>

#include "Vantri/VantriClient.hpp"

namespace kovra {

using namespace ExplorerLoads;

ExplorerPoolsModel::ExplorerPoolsModel(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)), task_(this), historyTask_(this)
{
}

QString ExplorerPoolsModel::loadKey() const
{
    // For the initial state this gives "all|1|reported_apr_pct|desc". The open and highlighted
    // rows are left out, so opening a row leaves the key as it was.
    return QStringList{state_.mode, QString::number(state_.page), state_.sortBy, state_.sortDir}.join(QLatin1Char('|'));
}

void ExplorerPoolsModel::load()
{
    std::shared_ptr<VantriClient> client = client_();
    if (!client) return;
    loading_ = true;
    error_.clear();
    // The request works on copies, so a press made while it runs cannot alter what it asks for.
    const std::string mode = state_.mode.toStdString(), sortBy = state_.sortBy.toStdString(),
                      sortDir = state_.sortDir.toStdString();
    const int64_t page = state_.page;
    task_.run(
        QStringLiteral("pools|%1|%2|%3|%4").arg(state_.mode).arg(page).arg(state_.sortBy, state_.sortDir),
        [client, mode, sortBy, sortDir, page] {
            return client->explorerPoolDiscovery(mode, page, perPage, std::nullopt, sortBy, sortDir);
        },
        whileFor(client_, client,
                 [this](Json data) {
                     loading_ = false;
                     list_ = objectOrNone(std::move(data));
                     emit changed();
                 }),
        whileFor(client_, client, [this](std::exception_ptr failedWith) {
            // list_ is not touched here: rows from the last successful load stay available beside
            // the error.
            loading_ = false;
            error_ = failure(failedWith, failed);
            emit changed();
        }));
    emit changed();
}

void ExplorerPoolsModel::drop()
{
    task_.cancel();
    historyTask_.cancel();
    loading_ = historyLoading_ = false;
    // An empty optional differs from every string, even "", so the next followSelection loads
    // whichever pool is open.
    historyTaskKey_.reset();
}

void ExplorerPoolsModel::apply(const ExplorerPanels::PoolsState& next)
{
    // A press that leads nowhere publishes nothing, for example asking for page 9 of 5 while
    // already on page 5.
    if (next == state_) return;
    state_ = next;
    emit changed();
}

void ExplorerPoolsModel::pressHeader(const QString& key)
{
    apply(ExplorerPanels::pressHeader(state_, key));
}

void ExplorerPoolsModel::pressMode(const QString& mode)
{
    apply(ExplorerPanels::pressMode(state_, mode));
}

void ExplorerPoolsModel::pressRow(const QString& id)
{
    apply(ExplorerPanels::pressRow(state_, id));
}

void ExplorerPoolsModel::requestPage(int64_t page)
{
    apply(ExplorerPanels::requestPage(state_, page, ExplorerPanels::poolPaging(list_).total));
}

void ExplorerPoolsModel::reveal(const QString& address)
{
    state_.highlighted = address;
    state_.expanded = address;
    state_.mode = QStringLiteral("all");
    state_.page = 1;
}

void ExplorerPoolsModel::followSelection()
{
    // The first call gets past this even with no pool open, because an unset key is not equal to
    // "". The key is stored before the request starts, so a failed history is not asked again
    // until the pool changes or drop() resets the key.
    if (historyTaskKey_ == state_.expanded) return;
    historyTaskKey_ = state_.expanded;
    loadHistory();
}

void ExplorerPoolsModel::loadHistory()
{
    // The rows of the pool opened before are not this pool's.
    historyTask_.cancel();
    history_ = Json(JsonArray());
    historyLoading_ = false;
    std::shared_ptr<VantriClient> client = client_();
    if (state_.expanded.isEmpty() || !client) {
        emit changed();
        return;
    }
    const QString pool = state_.expanded;
    historyLoading_ = true;
    historyTask_.run(
        QStringLiteral("pool-history|") + pool,
        [client, address = pool.toStdString()] { return client->explorerPoolHistory(address, historyDays); },
        whileFor(client_, client,
                 [this](Json data) {
                     historyLoading_ = false;
                     history_ = listOrEmpty(std::move(data));
                     emit changed();
                 }),
        whileFor(client_, client, [this](std::exception_ptr) {
            historyLoading_ = false;
            history_ = Json(JsonArray());
            emit changed();
        }));
    emit changed();
}

} // namespace kovra

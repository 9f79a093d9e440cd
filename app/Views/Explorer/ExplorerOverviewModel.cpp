/*
 * Loads the protocol's figures and one page of transactions as a pair and keeps them for the view.
 * load() raises the flag and emits, a worker asks for both, and the answers are applied only while
 * their client is still the current one. requestPage() holds the page within range before it
 * reaches load().
 */
#include "Views/Explorer/ExplorerOverviewModel.hpp"

#include <utility>

#include "Vantri/VantriClient.hpp"

namespace kovra {

using namespace ExplorerLoads;

ExplorerOverviewModel::ExplorerOverviewModel(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)), task_(this)
{
}

void ExplorerOverviewModel::load(int64_t page)
{
    std::shared_ptr<VantriClient> client = client_();
    if (!client) return;
    loading_ = true;
    error_.clear();
    task_.run(
        QStringLiteral("overview|%1").arg(page),
        [client, page] {
            return paired([&] { return client->explorerOverview(); },
                          [&] { return client->explorerProtocolTransactions(page, perPage); });
        },
        whileFor(client_, client,
                 [this](Pair answers) {
                     loading_ = false;
                     // Either request failing leaves both hero_ and transactions_ as they were, so
                     // new figures never stand beside an older page.
                     if (answers.secondFailed) {
                         error_ = failure(answers.secondFailed, failed);
                     } else {
                         hero_ = ExplorerTexts::hero(answers.first);
                         transactions_ = objectOrNone(std::move(answers.second));
                     }
                     emit changed();
                 }),
        whileFor(client_, client, [this](std::exception_ptr failedWith) {
            loading_ = false;
            error_ = failure(failedWith, failed);
            emit changed();
        }));
    emit changed();
}

void ExplorerOverviewModel::drop()
{
    // The cancelled callbacks can no longer lower the flag, so it is done here. Nothing is
    // emitted: publishing is left to the caller.
    task_.cancel();
    loading_ = false;
}

void ExplorerOverviewModel::requestPage(int64_t page)
{
    load(pageWithin(page, transactions_));
}

void ExplorerOverviewModel::show(ExplorerTexts::Hero hero, std::optional<Json> transactions, bool loading, QString error)
{
    hero_ = std::move(hero);
    transactions_ = std::move(transactions);
    loading_ = loading;
    error_ = std::move(error);
    emit changed();
}

} // namespace kovra

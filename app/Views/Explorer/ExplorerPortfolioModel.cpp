/*
 * Runs three requests that depend on each other in turn: the wallet's portfolio, the selected
 * vault's lists and the open position's detail. Setters record a wallet, vault or filter without
 * fetching; load and followSelection fetch for the values held at that moment. Replacing a vault's
 * lists also cancels and closes the position opened from them. Answers are handed over through
 * whileFor, tied to the client that was asked, and each ends in changed().
 */
#include "Views/Explorer/ExplorerPortfolioModel.hpp"

#include <utility>

#include "Vantri/VantriClient.hpp"

namespace kovra {

using namespace ExplorerLoads;

ExplorerPortfolioModel::ExplorerPortfolioModel(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)), task_(this), vaultTask_(this), positionTask_(this)
{
}

void ExplorerPortfolioModel::setWallet(const QString& wallet)
{
    if (wallet == wallet_) return;
    wallet_ = wallet;
    // The portfolio under way is another wallet's: it must not appear under this one.
    task_.cancel();
    // The cancelled request no longer reports back, so its callbacks cannot clear this flag.
    loading_ = false;
}

QString ExplorerPortfolioModel::loadKey() const
{
    // With wallet "w1" and the initial filter this is "w1|all". The transaction page is not part
    // of it, since requestPage calls load directly.
    return wallet_ + QLatin1Char('|') + strategyFilter_;
}

void ExplorerPortfolioModel::load(int64_t page)
{
    std::shared_ptr<VantriClient> client = client_();
    if (!client) return;
    // Without a wallet there is nothing to ask for, so the results of all three requests are
    // emptied. Clearing the selected vault also turns the followSelection key into "|", so a vault
    // loaded before is let go at the next call. The strategy filter survives.
    if (wallet_.isEmpty()) {
        task_.cancel();
        loading_ = false;
        error_.clear();
        selectedVaultId_.clear();
        vaults_.reset();
        transactions_.reset();
        selectedPosition_.reset();
        vaultHistory_ = Json(JsonArray());
        vaultPositions_ = Json(JsonArray());
        emit changed();
        return;
    }
    loading_ = true;
    error_.clear();
    // Copies for the request, which must not read members that can change while it runs.
    const std::string address = wallet_.toStdString();
    const std::string strategy = strategyFilter_.toStdString();
    task_.run(
        QStringLiteral("portfolio|%1|%2|%3").arg(wallet_).arg(page).arg(strategyFilter_),
        [client, address, strategy, page] {
            return paired([&] { return client->explorerVaults(address); },
                          [&] { return client->explorerWalletTransactions(address, page, perPage, strategy); });
        },
        whileFor(client_, client,
                 [this](Pair answers) {
                     loading_ = false;
                     vaults_ = objectOrNone(std::move(answers.first));
                     // The vaults are kept even when only the transactions failed. In that case
                     // transactions_ still holds the page loaded before, next to the new error.
                     if (answers.secondFailed) error_ = failure(answers.secondFailed, failed);
                     else transactions_ = objectOrNone(std::move(answers.second));
                     emit changed();
                 }),
        whileFor(client_, client, [this](std::exception_ptr failedWith) {
            loading_ = false;
            // Both payloads stay as they were, so a failed reload does not blank a portfolio
            // already loaded.
            error_ = failure(failedWith, failed);
            emit changed();
        }));
    emit changed();
}

void ExplorerPortfolioModel::drop()
{
    task_.cancel();
    vaultTask_.cancel();
    positionTask_.cancel();
    loading_ = vaultLoading_ = false;
    // With the key unset, the next followSelection loads again even for the same vault and wallet.
    vaultTaskKey_.reset();
}

void ExplorerPortfolioModel::requestPage(int64_t page)
{
    // The limit comes from the transactions loaded last, not from the answer this call will bring.
    load(pageWithin(page, transactions_));
}

void ExplorerPortfolioModel::followSelection()
{
    // The wallet is part of the key because the same vault has other positions under another
    // wallet: going from "v1|w1" to "v1|w2" loads again.
    const QString key = selectedVaultId_ + QLatin1Char('|') + wallet_;
    if (vaultTaskKey_ == key) return;
    // Stored before the request, so a failed load is not repeated on every call; it takes another
    // vault or wallet, or drop(), to ask again.
    vaultTaskKey_ = key;
    loadVault();
}

void ExplorerPortfolioModel::loadVault()
{
    // Whatever an earlier vault or wallet still delivers belongs to neither now, and its lists and
    // open position must not stand under the new vault's title.
    vaultTask_.cancel();
    positionTask_.cancel();
    selectedPosition_.reset();
    vaultHistory_ = Json(JsonArray());
    vaultPositions_ = Json(JsonArray());
    vaultLoading_ = false;
    std::shared_ptr<VantriClient> client = client_();
    if (selectedVaultId_.isEmpty() || wallet_.isEmpty() || !client) {
        emit changed();
        return;
    }
    const std::string vault = selectedVaultId_.toStdString(), wallet = wallet_.toStdString();
    vaultLoading_ = true;
    vaultTask_.run(
        QStringLiteral("vault|%1|%2").arg(selectedVaultId_, wallet_),
        [client, vault, wallet] {
            return paired([&] { return client->explorerPositions(wallet, std::nullopt, vault, std::nullopt); },
                          [&] { return client->explorerVaultNavHistory(vault, wallet, historyDays); });
        },
        whileFor(client_, client,
                 [this](Pair answers) {
                     // Unlike the portfolio, the two lists stand or fall together: if the history
                     // fails, the positions that did arrive are discarded too. The failure sets no
                     // error text.
                     const bool failedAny = static_cast<bool>(answers.secondFailed);
                     vaultLoading_ = false;
                     vaultPositions_ = failedAny ? Json(JsonArray()) : listOrEmpty(std::move(answers.first));
                     vaultHistory_ = failedAny ? Json(JsonArray()) : listOrEmpty(std::move(answers.second));
                     emit changed();
                 }),
        whileFor(client_, client, [this](std::exception_ptr) {
            vaultLoading_ = false;
            vaultPositions_ = Json(JsonArray());
            vaultHistory_ = Json(JsonArray());
            emit changed();
        }));
    emit changed();
}

void ExplorerPortfolioModel::selectVault(const QString& id)
{
    // Cancelling first keeps a detail still under way from opening after the vault has changed.
    // The vault's lists are left to followSelection, so selecting the same vault again closes the
    // position but keeps its lists.
    positionTask_.cancel();
    selectedPosition_.reset();
    selectedVaultId_ = id;
    emit changed();
}

void ExplorerPortfolioModel::openPosition(const QString& id)
{
    // Without an id the request would name the position list itself.
    if (wallet_.isEmpty() || id.isEmpty()) return;
    std::shared_ptr<VantriClient> client = client_();
    if (!client) {
        positionTask_.cancel();
        // With no client to ask, the position open until now closes instead of staying under the
        // new click.
        return setSelectedPosition(std::nullopt);
    }
    const std::string position = id.toStdString(), wallet = wallet_.toStdString();
    // A later click, another vault or another wallet replaces this request and drops its answer.
    positionTask_.run(
        QStringLiteral("position|%1|%2|%3").arg(selectedVaultId_, wallet_, id),
        [client, position, wallet] { return client->explorerPositionDetail(position, wallet); },
        whileFor(client_, client, [this](Json data) { setSelectedPosition(objectOrNone(std::move(data))); }),
        whileFor(client_, client, [this](std::exception_ptr) { setSelectedPosition(std::nullopt); }));
}

void ExplorerPortfolioModel::setSelectedPosition(std::optional<Json> position)
{
    // Success, failure and a missing client all end here, so each of them publishes.
    selectedPosition_ = std::move(position);
    emit changed();
}

void ExplorerPortfolioModel::setStrategyFilter(const QString& filter)
{
    // Only the filter changes here; the transactions held are still those of the earlier filter
    // until load runs again.
    strategyFilter_ = filter;
    emit changed();
}

} // namespace kovra

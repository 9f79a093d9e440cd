#pragma once
// The explorer's Portfolio tab for one wallet: its vaults and a page of its transactions (under a
// strategy filter), asked side by side; the selected vault's positions and value history; the
// open position's detail. Another wallet, vault or click, or a client for another signed-in
// wallet, drops what the one before still delivers, and nothing of an earlier vault stands under
// the next one's title. Main thread only.
#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "Views/Explorer/ExplorerLoads.hpp"

namespace kovra {

class ExplorerPortfolioModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* failed = "Failed to load portfolio.";

    explicit ExplorerPortfolioModel(ExplorerLoads::ClientSource client, QObject* parent = nullptr);

    // The wallet the tab shows. Another wallet drops the portfolio under way; nothing is published
    // (whoever hands the wallet over publishes once it has moved to the tab).
    void setWallet(const QString& wallet);
    // The part of the page's load id that is this tab's: the wallet and the strategy filter.
    QString loadKey() const;
    // The wallet's vaults and the page of its transactions; without a wallet the tab empties.
    void load(int64_t page);
    // Loads the selected vault's lists once the vault or the wallet has moved.
    void followSelection();
    // What is under way is dropped, unseen, and the selected vault's lists are asked again at the
    // next followSelection (the page starts again for another wallet).
    void drop();
    // A pager's request: the page held within the payload's page count, then loaded.
    void requestPage(int64_t page);
    // A vault card: the open position closes, then the vault is selected.
    void selectVault(const QString& id);
    // A position row: its detail is fetched for the wallet and replaces the open one; a failure
    // closes it. A row without an id, or a tab without a wallet, opens nothing.
    void openPosition(const QString& id);
    void setStrategyFilter(const QString& filter);

    const QString& wallet() const { return wallet_; }
    bool loading() const { return loading_; }
    const QString& error() const { return error_; }
    const std::optional<Json>& vaults() const { return vaults_; }
    const std::optional<Json>& transactions() const { return transactions_; }
    const QString& strategyFilter() const { return strategyFilter_; }
    const QString& selectedVaultId() const { return selectedVaultId_; }
    bool vaultLoading() const { return vaultLoading_; }
    const Json& vaultHistory() const { return vaultHistory_; }
    const Json& vaultPositions() const { return vaultPositions_; }
    const std::optional<Json>& selectedPosition() const { return selectedPosition_; }

signals:
    // Anything the tab shows changed.
    void changed();

private:
    void loadVault();
    void setSelectedPosition(std::optional<Json> position);

    ExplorerLoads::ClientSource client_;
    KeyedTask task_;
    KeyedTask vaultTask_;
    KeyedTask positionTask_;
    std::optional<QString> vaultTaskKey_;

    QString wallet_;
    bool loading_ = false;
    QString error_;
    std::optional<Json> vaults_;
    std::optional<Json> transactions_;
    QString strategyFilter_ = QStringLiteral("all");
    QString selectedVaultId_;
    bool vaultLoading_ = false;
    Json vaultHistory_ = Json(JsonArray());
    Json vaultPositions_ = Json(JsonArray());
    std::optional<Json> selectedPosition_;
};

} // namespace kovra

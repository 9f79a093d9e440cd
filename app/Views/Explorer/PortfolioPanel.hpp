#pragma once
// The explorer's Portfolio tab: the wallet prompt, loading and failure lines, or the wallet's
// summary cards, its vault cards (the selected one outlined), the selected vault's value history
// and positions with the open position's detail, and the wallet's paged transactions. Rebuilt
// from the model when what it shows changes; clicks go to the model.
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Kit/Button.hpp"

class QVBoxLayout;

namespace kovra {

class CardButton;
class ExplorerPortfolioModel;
class TransactionList;

class PortfolioPanel : public QWidget {
    Q_OBJECT
public:
    // `openLink` opens a transaction's page.
    PortfolioPanel(ExplorerPortfolioModel& model, std::function<void(const QString&)> openLink, QWidget* parent = nullptr);
    // Rebuilds when anything the panel shows has changed.
    void render();

    // The state line's title and message when no content shows ("" otherwise).
    QString stateTitle() const { return stateTitle_; }
    QString stateMessage() const { return stateMessage_; }
    const std::vector<QPointer<CardButton>>& vaultCards() const { return vaultCards_; }
    const std::vector<QPointer<CardButton>>& positionRows() const { return positionRows_; }
    // The open position's card, or nullptr.
    QWidget* positionDetail() const { return positionDetail_; }
    // The vault detail's section, or nullptr.
    QWidget* vaultDetail() const { return vaultDetail_; }
    Button* allStrategies() const { return allStrategies_; }
    TransactionList* transactions() const { return transactions_; }

private:
    struct Seen;
    void build();
    QWidget* content();
    QWidget* vaultDetailFor(const Json& vault);

    ExplorerPortfolioModel& model_;
    std::function<void(const QString&)> openLink_;
    QVBoxLayout* column_;
    std::shared_ptr<Seen> seen_;
    QString stateTitle_;
    QString stateMessage_;
    std::vector<QPointer<CardButton>> vaultCards_;
    std::vector<QPointer<CardButton>> positionRows_;
    QPointer<QWidget> positionDetail_;
    QPointer<QWidget> vaultDetail_;
    QPointer<Button> allStrategies_;
    QPointer<TransactionList> transactions_;
};

} // namespace kovra

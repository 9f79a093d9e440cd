#pragma once
// The strategies tab: one card per strategy holding the wallet's positions (name and colour,
// value, share of the portfolio, "View all N pools"), largest first, two to a row; a click on a
// card opens the strategy's page while the wallet is unlocked. Without positions, one empty card.
#include <vector>

#include <QWidget>

#include "Vantri/VantriPortfolioGroups.hpp"

class QGridLayout;

namespace kovra {

class PortalHost;

class ActiveStrategies : public QWidget {
    Q_OBJECT
public:
    explicit ActiveStrategies(PortalHost& host, QWidget* parent = nullptr);
    void setPositions(const std::vector<VantriPortfolio::Position>& positions);

    const std::vector<VantriPortfolio::StrategyCard>& cards() const { return cards_; }
    // The card of a strategy id, or nullptr; the empty card while there are none.
    QWidget* card(const std::string& id) const;
    QWidget* emptyCard() const { return empty_; }

private:
    PortalHost& host_;
    std::vector<VantriPortfolio::StrategyCard> cards_;
    QGridLayout* grid_;
    QWidget* empty_;
};

} // namespace kovra

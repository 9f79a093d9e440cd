#pragma once
// The lower half of the portfolio page: the Positions / Strategies tabs with their counts and the
// Ultra-Safe / Brisel switch, over the pools table, the strategy cards or the Brisel vault card.
// The tab starts on Positions; the view belongs to the page, which hears of every change.
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "Vantri/VantriPortfolioRecords.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

class ActiveStrategies;
class PortalHost;
class BriselVaultSummary;
class PoolsTable;

class PortfolioTabs : public QWidget {
    Q_OBJECT
public:
    enum class Tab { positions, strategies };

    PortfolioTabs(PortalHost& model, std::function<void(VantriPortfolio::View)> onView, QWidget* parent = nullptr);

    // The Ultra-Safe positions with their counts, and the Brisel holding (or why it is missing).
    void setData(const std::vector<VantriPortfolio::Position>& ultraPositions, const PortfolioTexts::TabCounts& counts,
                 const VantriPortfolio::BriselSummary& brisel, bool briselPreview,
                 const std::optional<QString>& briselError = std::nullopt);
    void setView(VantriPortfolio::View view);
    void setTab(Tab tab);
    Tab tab() const { return tab_; }
    VantriPortfolio::View view() const { return view_; }

    QAbstractButton* tabButton(Tab tab) const;
    QAbstractButton* viewButton(VantriPortfolio::View view) const;
    QWidget* tabGroup() const { return tabGroup_; }
    PoolsTable* pools() const { return pools_; }
    ActiveStrategies* strategies() const { return strategies_; }
    BriselVaultSummary* brisel() const { return brisel_; }
    QWidget* shown() const;

private:
    void render();

    std::function<void(VantriPortfolio::View)> onView_;
    Tab tab_ = Tab::positions;
    VantriPortfolio::View view_ = VantriPortfolio::View::ultraSafe;
    QWidget* tabGroup_;
    QAbstractButton* tabButtons_[2];
    QAbstractButton* viewButtons_[2];
    QWidget* shown_ = nullptr;
    PoolsTable* pools_;
    ActiveStrategies* strategies_;
    BriselVaultSummary* brisel_;
};

} // namespace kovra

#pragma once
// One strategy's page: the loading screen, then the header with the strategy's total and its
// tile under the portal's top bar, the deployed-capital and fees cards, the "Active positions" /
// "Closed positions" tabs, and either the three foldable APR tiers of its pools or its closed positions.
#include <QString>
#include <QWidget>

#include "Views/Positions/StrategyDetailModel.hpp"

class QLabel;
class QLayout;
class QStackedLayout;
class QVBoxLayout;

namespace kovra {

class Button;
class GlassCard;
class PortalHost;
class UnderlineTabs;
class VantriPage;
class VantriPageHeader;
class VantriTopNav;

class StrategyDetailView : public QWidget {
    Q_OBJECT
public:
    // The model is made here unless given (then it is the caller's and must outlive the view);
    // a view of its own model loads at once.
    StrategyDetailView(PortalHost& host, const QString& id, StrategyDetailModel* model = nullptr, bool snapshot = false,
                       QWidget* parent = nullptr);

    StrategyDetailModel& model() const { return *model_; }
    bool showsLoading() const;
    QLabel* total() const { return total_; }
    UnderlineTabs* tabs() const { return tabs_; }
    VantriTopNav* topNav() const { return topNav_; }
    QWidget* tierBox() const { return tierBox_; }
    QWidget* closedBox() const { return closedBox_; }
    QLabel* errorText() const { return error_; }

private:
    QLayout* buildTotal();
    QWidget* buildErrorCard();
    QWidget* buildBody();
    QLayout* buildFigures();
    void render();
    void renderHeader();
    void renderSummary();
    void renderTiers();
    QWidget* buildTier(StrategyDetailModel::Tier tier);
    void renderClosed();

    StrategyDetailModel* model_;
    PortalHost& host_;
    QStackedLayout* stack_;
    QWidget* loadingScreen_;
    VantriPage* page_;
    VantriTopNav* topNav_ = nullptr;
    QString navAgent_;
    QString navWallet_;
    VantriPageHeader* header_ = nullptr;
    QVBoxLayout* headerSlot_;
    QWidget* tile_;
    QLabel* total_;
    QLabel* deployed_;
    QLabel* fees_;
    QLabel* apr_;
    GlassCard* errorCard_;
    QLabel* error_;
    Button* retry_;
    QWidget* body_;
    UnderlineTabs* tabs_;
    QWidget* tierBox_;
    QVBoxLayout* tierRows_;
    QWidget* closedBox_;
    QVBoxLayout* closedRows_;
};

} // namespace kovra

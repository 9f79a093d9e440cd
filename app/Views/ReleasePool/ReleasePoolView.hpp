#pragma once
// The release-pool overview at "/release-pool": the header (back, logo, title, info, the staked
// progress with its refresh, My Stakes and P2P), the phase cards, the fixed release schedule, the
// sold chart, and beside them the pool pie with the three totals that open the history sheets;
// the accuracy note below. Renders its model and forwards the user's actions.
#include <QWidget>

#include "Views/ReleasePool/ReleasePoolModel.hpp"

class QBoxLayout;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class PoolPieView;
class RPCard;
class RPErrorRow;
class RPPage;
class RPPillButton;
class RPStakeProgress;
class RPSymbolButton;
class SoldChartModel;
class SoldChartView;
class TotalRow;

class ReleasePoolView : public QWidget {
    Q_OBJECT
public:
    // Takes both models as its children; loads them unless `preloaded`. A `snapshot` page does not
    // scroll (pictures).
    ReleasePoolView(ReleasePoolModel* model, SoldChartModel* chart, bool preloaded = false, bool snapshot = false,
                    QWidget* parent = nullptr);

    ReleasePoolModel& model() const { return *model_; }
    SoldChartView* chart() const { return chart_; }
    PoolPieView* pie() const { return pie_; }
    RPStakeProgress* progress() const { return progress_; }
    RPSymbolButton* backButton() const { return back_; }
    RPSymbolButton* infoButton() const { return info_; }
    RPPillButton* myStakesButton() const { return myStakes_; }
    RPPillButton* marketButton() const { return market_; }
    TotalRow* totalRow(int index) const { return totals_[index]; }
    // The phase area's error card's row, or nullptr.
    RPErrorRow* phasesError() const;
    RPErrorRow* summaryError() const { return summaryError_; }
    QWidget* phaseArea() const { return phases_; }
    AppSheet* infoSheet() const { return infoSheet_; }
    AppSheet* historySheet() const { return historySheet_; }
    RPPage* page() const { return page_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void placeSummaryError(ReleasePoolModel::SummaryArea area);
    void renderPhases();
    QWidget* header();
    // Stacks the header's two halves, the phase cards and the right-hand card under each other
    // where the page is too narrow to hold them side by side, so nothing runs past its edge.
    void fitToWidth();

    ReleasePoolModel* model_;
    RPPage* page_;
    RPSymbolButton* back_;
    RPSymbolButton* info_;
    RPStakeProgress* progress_;
    RPPillButton* myStakes_;
    RPPillButton* market_;
    QWidget* phases_;
    QBoxLayout* headerRow_;
    QBoxLayout* phaseRow_;
    QBoxLayout* body_;
    SoldChartView* chart_;
    RPCard* summaryCard_;
    PoolPieView* pie_;
    TotalRow* totals_[3];
    RPErrorRow* summaryError_;
    AppSheet* infoSheet_;
    AppSheet* historySheet_;
};

} // namespace kovra

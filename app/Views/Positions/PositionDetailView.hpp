#pragma once
// One position's page: back arrow; the loading or failed card (with Retry); else the heading, the
// summary card (value, status, invested, PnL, "Exit Position" while active), the tab picker and
// the chosen tab: performance (PnL cards and the 24-hour chart), pools (open and closed) or
// activity.
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kovra {

class ArrowBackButton;
class Badge;
class Button;
class GlassCard;
class PortalHost;
class PositionChart;
class PositionDetailModel;
class SegmentedPicker;
class VantriHero;
class VantriPage;
class VantriTopNav;

class PositionDetailView : public QWidget {
    Q_OBJECT
public:
    // The model is made here unless given (then it is the caller's and must outlive the view);
    // a view of its own model loads at once.
    PositionDetailView(PortalHost& host, const QString& id, PositionDetailModel* model = nullptr,
                       bool snapshot = false, QWidget* parent = nullptr);

    PositionDetailModel& model() const { return *model_; }
    QLabel* stateText() const { return stateText_; }
    Button* retryButton() const { return retry_; }
    QWidget* details() const { return details_; }
    Button* exitButton() const { return exit_; }
    SegmentedPicker* tabs() const { return tabs_; }
    VantriTopNav* topNav() const { return topNav_; }
    QStackedWidget* tabPages() const { return pages_; }
    PositionChart* chart() const { return chart_; }

private:
    QWidget* buildStateCard();
    QWidget* buildDetails();
    QWidget* buildSummary();
    QWidget* buildPerformancePage();
    QWidget* buildPoolsPage();
    QWidget* buildActivityPage();
    void render();
    void renderPools(QVBoxLayout* rows, bool closed);
    void renderActivity();

    PositionDetailModel* model_;
    PortalHost* host_;
    VantriPage* page_ = nullptr;
    VantriTopNav* topNav_ = nullptr;
    QString navAgent_;
    QString navWallet_;
    ArrowBackButton* back_;
    GlassCard* stateCard_;
    QLabel* stateText_;
    Button* retry_;
    QWidget* details_;
    VantriHero* hero_;
    QLabel* value_;
    Badge* activeBadge_;
    Badge* otherBadge_;
    QLabel* invested_;
    QLabel* pnl_;
    Button* exit_;
    SegmentedPicker* tabs_;
    QStackedWidget* pages_;
    QLabel* currentPnl_;
    QLabel* pnlPercent_;
    QLabel* noSnapshots_;
    PositionChart* chart_;
    QVBoxLayout* openRows_;
    QVBoxLayout* closedRows_;
    QVBoxLayout* activityRows_;
};

} // namespace kovra

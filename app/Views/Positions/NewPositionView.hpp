#pragma once
// The new-position page at "/vantri/new-position": the top bar, the header, then the loading
// line, the deposit form (amount, estimates, allocation, progress, cool-off note, summary bar) or
// the no-asset message, and the asset picker over the page while it is open. It owns its model:
// starts it when shown, stops it when hidden (unless the model was loaded beforehand, for
// pictures), and answers the deposit's question with the confirmation box.
#include <QPointer>
#include <QWidget>

#include "Kit/Portal/AssetPicker.hpp"
#include "Views/Positions/NewPositionModel.hpp"

class QLabel;

namespace kovra {

class AllocationCard;
class AmountCard;
class CoolOffNote;
class EstimateCard;
class ProgressBanner;
class PortalHost;
class PulsingText;
class SummaryBar;
class VantriPage;
class VantriTopNav;

class NewPositionView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool preloaded = false; // the model was loaded beforehand: never started or stopped
        bool snapshot = false;  // laid out from the top without scrolling (pictures)
    };

    // Takes the model as its child; a new one on the application's timers when none is given.
    NewPositionView(PortalHost& host, Options options, NewPositionModel* model = nullptr, QWidget* parent = nullptr);
    explicit NewPositionView(PortalHost& host, QWidget* parent = nullptr);

    NewPositionModel& model() const { return *model_; }
    PulsingText* loadingText() const { return loading_; }
    QWidget* form() const { return form_; }
    QLabel* noAssetMessage() const { return noAsset_; }
    AmountCard* amountCard() const { return amount_; }
    EstimateCard* bridgeCard() const { return bridge_; }
    EstimateCard* collateralCard() const { return collateral_; }
    AllocationCard* allocationCard() const { return allocation_; }
    ProgressBanner* progressBanner() const { return progress_; }
    SummaryBar* summaryBar() const { return summary_; }
    AssetPicker* picker() const { return picker_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void render();

    PortalHost& host_;
    Options options_;
    NewPositionModel* model_;
    VantriPage* page_;
    VantriTopNav* topNav_ = nullptr;
    QString navAgent_, navWallet_;
    PulsingText* loading_;
    QWidget* form_;
    QWidget* noAssetBox_;
    QLabel* noAsset_;
    AmountCard* amount_;
    EstimateCard* bridge_;
    EstimateCard* collateral_;
    AllocationCard* allocation_;
    ProgressBanner* progress_;
    CoolOffNote* coolOff_;
    SummaryBar* summary_;
    QPointer<AssetPicker> picker_;
};

} // namespace kovra

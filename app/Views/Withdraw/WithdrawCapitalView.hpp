#pragma once
// The withdraw-capital page at "/vantri/withdraw": the top bar and header, then the loading line,
// the load error, or the destination card, the intent card (or the info line), the pending
// request banner, the amount card, the cool-off note, the error banner and the review button. It
// owns its model, starts it when shown and stops it when hidden, and asks the user's confirmation
// with the confirmation box.
#include <QPointer>
#include <QWidget>

#include "Kit/RichText.hpp"
#include "Views/Withdraw/WithdrawCapitalModel.hpp"
#include "Views/Withdraw/WithdrawCards.hpp"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace kovra {

class PortalHost;
class PulsingText;
class VantriPage;
class VantriTopNav;

class WithdrawCapitalView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool preloaded = false; // the model was loaded beforehand: never started or stopped
        bool snapshot = false;
    };
    WithdrawCapitalView(PortalHost& host, Options options, WithdrawCapitalModel* model = nullptr, QWidget* parent = nullptr);
    explicit WithdrawCapitalView(PortalHost& host, QWidget* parent = nullptr);

    WithdrawCapitalModel& model() const { return *model_; }
    QWidget* loadingLine() const { return loadingBox_; }
    QLabel* loadingText() const { return loadingText_; }
    QLabel* loadErrorText() const { return loadError_; }
    QWidget* form() const { return form_; }
    WithdrawAmountCard* amountCard() const { return amount_; }
    QAbstractButton* reviewButton() const { return review_; }
    QLabel* infoLine() const { return info_; }
    QLabel* errorBanner() const { return errorBanner_; }
    QLabel* coolOffText() const { return coolOff_; }
    QLabel* receiveText() const { return receiveValue_; }
    // The cool-off note: the label for the amount and " cool-off period" in bold between two plain runs.
    static TextRuns coolOffRuns(double amount);
    QLabel* walletChip() const { return walletChip_; }
    IntentStatusCard* intentCard() const { return intentCard_; }
    PendingRequestBanner* pendingBanner() const { return banner_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QWidget* buildLoadingLine(QWidget* body);
    QWidget* buildLoadError(QWidget* body);
    QWidget* buildForm(QWidget* body);
    QWidget* buildDestination();
    QWidget* buildCoolOffNote();
    void addReview(QVBoxLayout* form);
    void render();
    void renderIntent();

    PortalHost& host_;
    Options options_;
    WithdrawCapitalModel* model_;
    VantriPage* page_;
    VantriTopNav* topNav_ = nullptr;
    QString navAgent_, navWallet_;
    QWidget* loadingBox_;
    QLabel* loadingText_;
    QWidget* errorBox_;
    QLabel* loadError_;
    QWidget* form_;
    QLabel* walletChip_;
    QLabel* amountValue_;
    QLabel* receiveValue_;
    QVBoxLayout* intentSlot_;
    QPointer<IntentStatusCard> intentCard_;
    std::optional<JsonObject> shownIntent_;
    QLabel* info_;
    QVBoxLayout* bannerSlot_;
    QPointer<PendingRequestBanner> banner_;
    std::optional<JsonObject> shownPending_;
    WithdrawAmountCard* amount_;
    QLabel* coolOff_;
    QLabel* errorBanner_;
    QAbstractButton* review_;
};

} // namespace kovra

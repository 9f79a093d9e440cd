#pragma once
// The user's stakes page at "/release-pool/my-stakes": the header (back, the account, the staked
// progress, P2P), then either the loading line, the missing-account card, or the figures: three
// summary cards (staked, sold per exchange, USD with "Claim USDT"), the account's sold chart and
// the claim's outcome line on the left; the slots A, B, C with "Stake Now" and the daily table on
// the right. Presents the stake sheet and the history sheets. Renders its model and forwards the
// user's actions. SummaryCard is the small figure card used three times.
#include <QAbstractButton>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class MyStakesModel;
class RPErrorRow;
class RPLinkButton;
class RPPage;
class RPPillButton;
class RPStakeProgress;
class RPSymbolButton;
class SoldChartView;

class SummaryCard : public QWidget {
    Q_OBJECT
public:
    SummaryCard(const QString& icon, const QString& tone, const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QLabel* value() const { return value_; }
    QVBoxLayout* foot() const { return foot_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* value_;
    QVBoxLayout* foot_;
};

// "Claim USDT" on an orange capsule, with a mini spinner while a claim runs; half opacity while disabled.
class ClaimButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClaimButton(QWidget* parent = nullptr);
    void setClaiming(bool claiming);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool claiming_ = false;
};

// A slot's "Stake Now": orange while the slot takes stakes, locked and grey otherwise.
class StakeNowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StakeNowButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

class MyStakesView : public QWidget {
    Q_OBJECT
public:
    // Takes the model as its child and loads it unless `preloaded`. A `snapshot` page does not
    // scroll (pictures).
    explicit MyStakesView(MyStakesModel* model, bool preloaded = false, bool snapshot = false, QWidget* parent = nullptr);

    MyStakesModel& model() const { return *model_; }
    RPSymbolButton* backButton() const { return back_; }
    QLabel* title() const { return title_; }
    RPPillButton* marketButton() const { return market_; }
    QLabel* loadingLine() const { return loadingLine_; }
    RPErrorRow* errorRow() const { return errorRow_; }
    RPErrorRow* loadErrorRow() const { return loadErrorRow_; }
    QWidget* figures() const { return figures_; }
    SummaryCard* card(int index) const { return cards_[index]; }
    ClaimButton* claimButton() const { return claim_; }
    RPLinkButton* stakeHistoryLink() const { return stakeHistory_; }
    RPLinkButton* claimHistoryLink() const { return claimHistory_; }
    RPLinkButton* dailyViewAll() const { return dailyAll_; }
    QAbstractButton* chip(int index) const { return chips_[index]; }
    QLabel* notice() const { return notice_; }
    StakeNowButton* stakeNow(int slot) const { return stakeNow_[slot]; }
    QLabel* slotLimit(int slot) const { return slotLimits_[slot]; }
    QLabel* dailyAmount(int row) const { return daily_[row]; }
    SoldChartView* chart() const { return chart_; }
    AppSheet* stakeSheet() const { return stakeSheet_; }
    AppSheet* historySheet() const { return historySheet_; }

private:
    void render();
    QWidget* header();
    QWidget* leftColumn(QWidget* parent);
    QWidget* rightColumn(QWidget* parent);

    MyStakesModel* model_;
    RPPage* page_;
    RPSymbolButton* back_;
    QLabel* title_;
    RPStakeProgress* progress_;
    RPPillButton* market_;
    QLabel* loadingLine_;
    QWidget* errorCard_;
    RPErrorRow* errorRow_;
    QWidget* loadErrorCard_;
    RPErrorRow* loadErrorRow_;
    QWidget* figures_;
    SummaryCard* cards_[3];
    ClaimButton* claim_;
    RPLinkButton* stakeHistory_;
    RPLinkButton* claimHistory_;
    RPLinkButton* dailyAll_;
    QAbstractButton* chips_[3];
    QVBoxLayout* chartSlot_;
    SoldChartView* chart_ = nullptr;
    QWidget* noticePanel_;
    QLabel* notice_;
    StakeNowButton* stakeNow_[3];
    QLabel* slotLimits_[3];
    QLabel* daily_[6];
    AppSheet* stakeSheet_;
    AppSheet* historySheet_;
};

} // namespace kovra

#pragma once
// The stake sheet of one slot, 480 points wide: the amount with MAX, the balance and the checks;
// the confirmation of what will be signed; the result with the hash, copy and explorer link; or,
// when the submission may have gone through unanswered, that outcome without a second Confirm.
// Renders its model (owned by the stakes page, which may outlive the sheet) and locks the modal
// while a submission runs. RPStakeButton is the programme's full-width orange action.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace kovra {

class Button;
class RPLinkButton;
class RPSymbolButton;
class StakeSheetModel;
class DepositRow;
class ElidedLabel;

class RPStakeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RPStakeButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool busy_ = false;
};

class StakeSheet : public QWidget {
    Q_OBJECT
public:
    explicit StakeSheet(StakeSheetModel* model, QWidget* parent = nullptr);

    StakeSheetModel* model() const { return model_; }
    RPSymbolButton* closeButton() const { return close_; }
    QLineEdit* amountField() const { return field_; }
    Button* maxButton() const { return max_; }
    QLabel* balanceLabel() const { return balance_; }
    QLabel* fieldError() const { return fieldError_; }
    RPStakeButton* stakeButton() const { return stake_; }
    QLabel* notice() const { return notice_; }
    QLabel* confirmAmount() const { return confirmAmount_; }
    Button* backButton() const { return back_; }
    RPStakeButton* confirmButton() const { return confirm_; }
    ElidedLabel* hashLabel() const { return hash_; }
    Button* copyButton() const { return copy_; }
    RPLinkButton* explorerLink() const { return explorer_; }
    RPStakeButton* doneButton() const { return done_; }
    QWidget* step(int index) const { return steps_[index]; }

signals:
    void closed();

private:
    void render();
    QWidget* amountStep();
    QWidget* confirmStep();
    QWidget* resultStep();
    QWidget* unknownStep();

    QPointer<StakeSheetModel> model_;
    RPSymbolButton* close_;
    QWidget* steps_[4];
    QLineEdit* field_;
    Button* max_;
    QLabel* limit_;
    QLabel* balance_;
    QLabel* address_;
    QLabel* fieldError_;
    RPStakeButton* stake_;
    QWidget* noticeRow_;
    QLabel* notice_;
    QLabel* confirmAmount_;
    DepositRow* from_;
    Button* back_;
    RPStakeButton* confirm_;
    QLabel* stakedAmount_;
    ElidedLabel* hash_;
    Button* copy_;
    RPLinkButton* explorer_;
    RPStakeButton* done_;
    QLabel* unknownAmount_;
    RPStakeButton* unknownClose_;
};

} // namespace kovra

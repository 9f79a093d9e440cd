#pragma once
// The "Reposition into Brisel" dialog, an in-window modal over the page: how much may move, the
// amount in dollars, "Confirm & sign", and the queued result. It renders its model on changed(),
// forwards the field, MAX, the primary button and the close button, keeps the modal locked while
// a signed request is on its way, and asks the modal host to close it when the model says so.
#include <functional>

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class BriselPreviewBadge;
class Button;
class RepositionDialogModel;

class BriselRepositionDialog : public QWidget {
    Q_OBJECT
public:
    // Takes the model as its child and starts its availability load.
    explicit BriselRepositionDialog(RepositionDialogModel* model, QWidget* parent = nullptr);

    // A sheet of the presenter that shows a new dialog, with a fresh model, each time it is
    // presented.
    static AppSheet* sheet(QWidget* presenter, std::function<RepositionDialogModel*()> makeModel);

    RepositionDialogModel& model() const { return *model_; }
    QLineEdit* amountField() const { return amount_; }
    QAbstractButton* maxButton() const { return max_; }
    QAbstractButton* closeButton() const { return close_; }
    Button* primaryButton() const { return primary_; }
    Button* doneButton() const { return done_; }
    BriselPreviewBadge* badge() const { return badge_; }
    QLabel* availableLabel() const { return available_; }
    QLabel* alreadyLabel() const { return already_; }
    QLabel* destinationLabel() const { return destination_; }
    QLabel* signerLabel() const { return signer_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* queuedLabel() const { return queued_; }
    QWidget* form() const { return form_; }
    QWidget* queuedView() const { return queuedView_; }
    // The amount row's outline is red: the amount is above the maximum.
    bool warnsTooBig() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLayout* buildHeader();
    QWidget* buildDescription();
    QWidget* buildTotal();
    QWidget* buildForm();
    QWidget* buildAmountRow();
    void addDestination(QVBoxLayout* form);
    void addMessages(QVBoxLayout* form);
    QWidget* buildQueuedView();
    void connectModel();
    void render();

    RepositionDialogModel* model_;
    BriselPreviewBadge* badge_;
    QAbstractButton* close_;
    QLabel* total_;
    QWidget* form_;
    QWidget* inputRow_;
    QLineEdit* amount_;
    QAbstractButton* max_;
    QLabel* available_;
    QWidget* alreadyRow_;
    QLabel* already_;
    QLabel* destination_;
    QLabel* signer_;
    QWidget* noticeRow_;
    QLabel* notice_;
    QWidget* errorBox_;
    QLabel* error_;
    Button* primary_;
    QWidget* queuedView_;
    QLabel* queued_;
    Button* done_;
};

} // namespace kovra

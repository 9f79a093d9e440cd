#pragma once
// The sell order page: the form (position, amount, price, days, the Tolk preview), the review
// step and the placed order, as its model says. The form's fields stay while the user types; the
// rest is made anew on each change. Starts the model when first shown.
#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kovra {

class P2PButton;
class P2PCard;
class P2PInput;
class P2PNote;
class P2PSellModel;

class P2PSellView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PSellView(P2PSellModel* model, QWidget* parent = nullptr);
    P2PSellModel& model() const { return *model_; }
    P2PInput* amountInput() const { return amount_; }
    P2PInput* priceInput() const { return price_; }
    P2PInput* daysInput() const { return days_; }
    QComboBox* positionPicker() const { return picker_; }
    P2PButton* reviewButton() const { return review_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void render();
    void renderForm();
    void renderConfirm();
    void renderDone();
    // Empties a part whose content is made anew, and gives its column.
    static QVBoxLayout* renew(QWidget* part);

    P2PSellModel* model_;
    P2PCard* card_;
    P2PNote* note_;
    QWidget* form_;
    QWidget* confirm_;
    QWidget* done_;
    QComboBox* picker_;
    QLabel* amountLabel_;
    P2PInput* amount_;
    QLabel* amountHint_;
    P2PInput* price_;
    QLabel* priceHint_;
    QLabel* daysLabel_;
    P2PInput* days_;
    QWidget* preview_;
    QWidget* formNotice_;
    P2PButton* review_;
    bool started_ = false;
};

} // namespace kovra

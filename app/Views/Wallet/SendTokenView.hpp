#pragma once
// The send page ("/wallet/send") in its three steps: the form (recipient typed or picked from the
// saved contacts, amount in token or dollar units, Max, Continue), the review of exactly what will
// be signed with the network fee, and the sending block. Renders SendTokenModel; the inputs are
// built once so typing never loses focus, and each step shows its own part.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kovra {

class AppSheet;
class Button;
class InputField;
class Panel;
class PageTitle;
class SendTokenModel;

class SendTokenView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit SendTokenView(SendTokenModel* model, QWidget* parent = nullptr);

    SendTokenModel& model() const { return *model_; }
    InputField* recipientField() const { return recipient_; }
    InputField* amountField() const { return amount_; }

private:
    void buildForm(QVBoxLayout* content, QWidget* column);
    void render();
    void renderReview();
    QWidget* contactsSheet();

    SendTokenModel* model_;
    PageTitle* title_ = nullptr;
    Panel* form_ = nullptr;
    Panel* review_ = nullptr;
    QWidget* sending_ = nullptr;
    QLabel* available_ = nullptr;
    InputField* recipient_ = nullptr;
    QLabel* contact_ = nullptr;
    InputField* amount_ = nullptr;
    Button* mode_ = nullptr;
    QLabel* conversion_ = nullptr;
    QLabel* error_ = nullptr;
    Button* continue_ = nullptr;
    QLabel* formHint_ = nullptr;
    AppSheet* contacts_ = nullptr;
    bool reviewShown_ = false;
};

} // namespace kovra

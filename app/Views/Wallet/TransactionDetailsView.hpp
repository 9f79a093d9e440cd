#pragma once
// The details of one history record ("/wallet/tx/<hash>"): status, network, sender, recipient,
// hash and time, with copy menus, Copy Hash and View on Explorer. Renders TransactionDetailsModel.
#include <QWidget>

class QVBoxLayout;

namespace kovra {

class TransactionDetailsModel;

class TransactionDetailsView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit TransactionDetailsView(TransactionDetailsModel* model, QWidget* parent = nullptr);

    TransactionDetailsModel& model() const { return *model_; }

private:
    void render();

    TransactionDetailsModel* model_;
    QVBoxLayout* content_ = nullptr;
    QWidget* body_ = nullptr;
};

} // namespace kovra

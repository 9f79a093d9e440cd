#pragma once
// The transfer result ("/wallet/transfer-complete"): the amount, its dollar value, the recipient
// and the hash with copy menus, Back to Wallet and View on Explorer; "Transfer Pending" with a note
// when the network has not confirmed it yet, or the missing-details card. Renders
// TransferCompleteModel.
#include <QWidget>

namespace kovra {

class TransferCompleteModel;

class TransferCompleteView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit TransferCompleteView(TransferCompleteModel* model, QWidget* parent = nullptr);

    TransferCompleteModel& model() const { return *model_; }

private:
    TransferCompleteModel* model_;
};

} // namespace kovra

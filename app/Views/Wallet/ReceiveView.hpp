#pragma once
// The receive page ("/wallet/receive"): the network, the address's QR code on a light card, the
// account name, the address with its copy menu, Copy and Share, and the network note. Renders
// ReceiveModel again whenever the active account or network changes.
#include <QWidget>

class QLabel;

namespace kovra {

class Button;
class QRCodeView;
class ReceiveModel;

class ReceiveView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit ReceiveView(ReceiveModel* model, QWidget* parent = nullptr);

    ReceiveModel& model() const { return *model_; }
    QRCodeView* qrCode() const { return qr_; }

private:
    void render();

    ReceiveModel* model_;
    QLabel* network_;
    QWidget* qrCard_;
    QRCodeView* qr_;
    QLabel* noAddress_;
    QLabel* name_;
    QLabel* address_;
    QLabel* note_;
};

} // namespace kovra

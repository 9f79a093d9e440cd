#pragma once
// The status page of one market payment, as its model says: loading, an error, not found, or the
// payment's cards (progress, summary with its transaction, what was bought, refunds, done). Made
// anew on each change. Starts the model when first shown.
#include <QWidget>

namespace kovra {

class P2PIconButton;
class P2PPage;
class P2PPaymentStatusModel;

class P2PPaymentStatusView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PPaymentStatusView(P2PPaymentStatusModel* model, QWidget* parent = nullptr);
    P2PPaymentStatusModel& model() const { return *model_; }
    P2PPage* page() const { return page_; }
    P2PIconButton* refreshButton() const { return refresh_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* progressCard(QWidget* parent);
    QWidget* summaryCard(QWidget* parent);
    QWidget* legsCard(QWidget* parent);
    QWidget* refundsCard(QWidget* parent);
    QWidget* doneCard(QWidget* parent);

    P2PPaymentStatusModel* model_;
    P2PPage* page_;
    P2PIconButton* refresh_;
    QWidget* body_;
    bool started_ = false;
};

} // namespace kovra

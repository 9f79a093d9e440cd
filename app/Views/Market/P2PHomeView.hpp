#pragma once
// The market's home page: the loading view, the explainer, or the trading view with the order
// book and the trade history, as its model says. Rebuilt from the model on each change; starts
// the model when first shown.
#include <QWidget>

class QVBoxLayout;

namespace kovra {

class P2PHomeModel;
class P2PTable;

class P2PHomeView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PHomeView(P2PHomeModel* model, QWidget* parent = nullptr);
    P2PHomeModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* loadingView();
    QWidget* tradingView();
    QWidget* orderBook(QWidget* parent);
    QWidget* tradeHistory(QWidget* parent);

    P2PHomeModel* model_;
    QVBoxLayout* layout_;
    bool started_ = false;
};

} // namespace kovra

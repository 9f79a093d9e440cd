#pragma once
// The user's sell orders page: Refresh and New order in the header, the warning of a failed
// cancel or the word on the last one, the confirmation of a cancel with what it signs, and one card with the tabs over the state (loading, error, empty) or the orders table
// with Change price and Cancel on each open order. Starts the model's load when first shown.
#include <QWidget>

namespace kovra {

class P2PIconButton;
class P2PMyOrdersModel;
class P2PPage;
class P2PSegments;
class P2PTable;

class P2PMyOrdersView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PMyOrdersView(P2PMyOrdersModel* model, QWidget* parent = nullptr);
    P2PMyOrdersModel& model() const { return *model_; }
    P2PPage* page() const { return page_; }
    P2PIconButton* refreshButton() const { return refresh_; }
    P2PSegments* segments() const { return segments_; }
    // The orders table on show; null in any other state.
    P2PTable* table() const { return table_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* confirmation();

    P2PMyOrdersModel* model_;
    P2PPage* page_;
    P2PIconButton* refresh_;
    QWidget* banner_;
    P2PSegments* segments_;
    QWidget* state_;
    P2PTable* table_ = nullptr;
    bool started_ = false;
};

} // namespace kovra

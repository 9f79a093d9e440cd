#pragma once
// The purchase page as its model says: loading, the closed and first-group cards, the offers
// table with its amount fields and the summary, or the pay card with its countdown. The page is
// made anew when the offers, picks or step change; while an amount is typed only its field's
// outline and the summary follow. Starts the model when first shown.
#include <map>
#include <string>

#include <QWidget>

class QVBoxLayout;

namespace kovra {

class P2PBuyModel;
class P2PInput;
class P2PPage;

class P2PBuyView : public QWidget {
    Q_OBJECT
public:
    // Takes the model.
    explicit P2PBuyView(P2PBuyModel* model, QWidget* parent = nullptr);
    P2PBuyModel& model() const { return *model_; }
    P2PPage* page() const { return page_; }
    // The amount field of a picked offer; null when it is not picked.
    P2PInput* amountInput(const std::string& orderUuid) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void renderCard();
    QWidget* offersCard(QWidget* parent);
    void summaryCard(QVBoxLayout* stack, QWidget* card);
    void payCard(QVBoxLayout* stack, QWidget* card);

    P2PBuyModel* model_;
    P2PPage* page_;
    QWidget* body_;
    QWidget* dynamic_ = nullptr; // the summary or pay card, drawn anew on every change
    std::map<std::string, P2PInput*> inputs_;
    bool started_ = false;
};

} // namespace kovra

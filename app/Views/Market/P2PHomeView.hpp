#pragma once
// The market's home page: the loading view, the explainer, or the trading view with the order
// book and the trade history, as its model says; starts the model when first shown. A load that
// changes only the book (or nothing) keeps the page: the book's rows are known by their offer
// and updated in place. Anything else on the page that changed builds it again.
#include <optional>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "Views/Market/P2PHomeModel.hpp"

class QVBoxLayout;

namespace kovra {

class P2PIconButton;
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
    // What the trading page shows beside the book's rows.
    struct Frame {
        QString subtitle;
        bool buying = false;
        bool signedIn = false;
        bool trades = false;
        std::optional<QString> error;
        bool emptyBook = true;
        std::vector<P2PHomeModel::Stat> stats;
        std::vector<P2PHomeModel::Fill> fills;
        bool operator==(const Frame&) const = default;
    };
    Frame frame(bool emptyBook) const;

    void render();
    std::vector<QWidget*> makeAsk(int index);
    bool updateAsk(const std::vector<QWidget*>& cells, int index);
    QWidget* loadingView();
    QWidget* tradingView();
    QWidget* orderBook(QWidget* parent);
    QWidget* tradeHistory(QWidget* parent);

    P2PHomeModel* model_;
    QVBoxLayout* layout_;
    bool started_ = false;
    // The trading page now shown, with what it shows; none while another view is shown.
    std::optional<Frame> shown_;
    P2PIconButton* refresh_ = nullptr;
    P2PTable* book_ = nullptr;
    std::vector<P2PHomeModel::Ask> asks_;
    // What each row of the book shows, known by its first cell.
    std::unordered_map<const QWidget*, P2PHomeModel::Ask> rows_;
};

} // namespace kovra

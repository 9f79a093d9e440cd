#pragma once
// The swap history page: the title with "Export CSV", then the loading card, the empty state with
// "Start Swapping", or the day groups of swap cards and "Load More". Everything comes from
// SwapHistoryModel; the list is drawn anew on each change.
#include <QWidget>

#include "Views/Swap/SwapHistoryModel.hpp"

class QVBoxLayout;

namespace kovra {

class Button;

class SwapHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit SwapHistoryView(SwapHistoryModel* model, QWidget* parent = nullptr);
    SwapHistoryModel& model() const { return *model_; }

private:
    void render();
    QWidget* card(std::size_t index, QWidget* parent);

    SwapHistoryModel* model_;
    Button* export_;
    QVBoxLayout* list_;
};

} // namespace kovra

#pragma once
// The swap history page: the title with "Export CSV", then the loading card, the empty state with
// "Start Swapping", or the day groups of swap cards and "Load More". Everything comes from
// SwapHistoryModel. A load draws the list anew; a "Load More" step only adds the cards of the
// records it brought (each day group is a column of its own, so a card can join an earlier group),
// and the token pictures and the buttons are updated in place. The groups and cards are placed by
// hand (PlacedColumn), so a step lays out only its own cards, whatever the length of the list.
#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "Views/Swap/SwapHistoryModel.hpp"

class QVBoxLayout;

namespace kovra {

class Button;
class PlacedColumn;

class SwapHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit SwapHistoryView(SwapHistoryModel* model, QWidget* parent = nullptr);
    SwapHistoryModel& model() const { return *model_; }

private:
    // The card columns that line up down the list: amount, hash, status, explorer.
    static constexpr std::size_t columnCount = 4;
    struct GroupBox {
        std::string label;
        PlacedColumn* box = nullptr;
    };

    void render();
    void append(std::size_t first);
    void showControls();
    void showPictures();
    QWidget* card(std::size_t index, QWidget* parent);
    void fillPair(QWidget* pair, std::size_t index);
    // Gives the column boxes from `first` on the width of the widest box so far, and every box
    // that width when a new box is the widest.
    void lineUp(const std::array<std::size_t, columnCount>& first);

    SwapHistoryModel* model_;
    Button* export_;
    QVBoxLayout* list_;
    PlacedColumn* groupColumn_ = nullptr; // the day groups, once there are records
    Button* more_ = nullptr;
    std::vector<GroupBox> groups_;   // as the model's groups, in order
    std::vector<QWidget*> pairs_;    // each record's token icons
    std::array<std::vector<QWidget*>, columnCount> columns_;
    std::array<int, columnCount> widest_{};
};

} // namespace kovra

#pragma once
// The token picker sheet, 640 × 560: the back arrow and "Select Token", the networks on the left,
// the search and the token rows with their balances on the right. A token chosen goes to
// `onSelect` with its network, then the sheet closes.
#include <functional>

#include <QWidget>

#include "Swap/SwapRecords.hpp"

class QVBoxLayout;

namespace kovra {

class InputField;
class SwapPickerModel;

class SwapPickerView : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const SwapNetwork&, const SwapToken&)>;

    // Takes the model.
    SwapPickerView(SwapPickerModel* model, OnSelect onSelect, QWidget* parent = nullptr);
    SwapPickerModel& model() const { return *model_; }
    InputField* searchField() const { return search_; }
    // The token rows as shown, in order (tests click them).
    QList<QWidget*> tokenRows() const;
    QList<QWidget*> networkRows() const;

    // Delivers the token on the current network and closes the sheet.
    void choose(const SwapToken& token);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    void renderNetworks();
    void renderTokens();

    SwapPickerModel* model_;
    OnSelect onSelect_;
    InputField* search_;
    QVBoxLayout* networks_;
    QVBoxLayout* tokens_;
};

} // namespace kovra

#pragma once
// The confirmation screen's page: both sides with their dollar values, the fee rows, the estimated
// time, the steps while the swap runs, the failure in red, and "Cancel" / "Confirm Swap" (only
// "Go Back" after a failure); the "Missing swap quote" card without a reviewed swap.
#include <QPointer>
#include <QWidget>

#include "Kit/Button.hpp"
#include "Views/Swap/SwapConfirmModel.hpp"

class QVBoxLayout;

namespace kovra {

class SwapConfirmView : public QWidget {
    Q_OBJECT
public:
    explicit SwapConfirmView(SwapConfirmModel* model, QWidget* parent = nullptr);
    SwapConfirmModel& model() const { return *model_; }
    Button* confirmButton() const { return confirm_; }

private:
    void render();

    SwapConfirmModel* model_;
    QVBoxLayout* content_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<Button> confirm_;
};

} // namespace kovra

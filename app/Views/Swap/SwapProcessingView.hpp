#pragma once
// The processing screen's page: the empty card, the running swap with its steps, or the submitted
// swap with its hash rows and buttons. Everything comes from SwapProcessingModel; the panel is
// drawn again on changed().
#include <QPointer>
#include <QWidget>

#include "Views/Swap/SwapProcessingModel.hpp"
#include "Views/Swap/SwapStepsList.hpp"

class QVBoxLayout;

namespace kovra {

class SwapProcessingView : public QWidget {
    Q_OBJECT
public:
    // Takes the model and shows the screen (the run is found or started).
    explicit SwapProcessingView(SwapProcessingModel* model, QWidget* parent = nullptr);
    SwapProcessingModel& model() const { return *model_; }

    QWidget* panel() const { return panel_; }
    SwapStepsList* stepsList() const { return steps_; }

private:
    void render();

    SwapProcessingModel* model_;
    QVBoxLayout* content_;
    QPointer<QWidget> panel_;
    QPointer<SwapStepsList> steps_;
};

} // namespace kovra

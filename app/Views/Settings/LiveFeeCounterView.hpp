#pragma once
// The live fee counter page: one panel with the setting's name and explanation, the switch and
// its status line.
#include <QWidget>

#include "Views/Settings/LiveFeeCounterModel.hpp"

class QLabel;

namespace kovra {

class SwitchToggle;

class LiveFeeCounterView : public QWidget {
    Q_OBJECT
public:
    explicit LiveFeeCounterView(LiveFeeCounterModel* model, bool snapshot = false, QWidget* parent = nullptr);
    LiveFeeCounterModel& model() const { return *model_; }
    SwitchToggle* toggle() const { return toggle_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* descriptionLabel() const { return description_; }

private:
    void render();

    LiveFeeCounterModel* model_;
    SwitchToggle* toggle_;
    QLabel* status_;
    QLabel* description_;
};

} // namespace kovra

#pragma once
// The token picker ("/wallet/select-token"): placeholders while the list loads, one row per
// sendable token, or the empty card. Renders SelectTokenModel.
#include <QWidget>

class QVBoxLayout;

namespace kovra {

class SelectTokenModel;

class SelectTokenView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit SelectTokenView(SelectTokenModel* model, QWidget* parent = nullptr);

    SelectTokenModel& model() const { return *model_; }

private:
    void render();

    SelectTokenModel* model_;
    QVBoxLayout* content_ = nullptr;
    QWidget* body_ = nullptr;
};

} // namespace kovra

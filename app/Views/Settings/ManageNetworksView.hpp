#pragma once
// The networks page: the heading with "Add Network", the custom networks (when there are any) and
// the built-in ones, one row each (symbol disc, name, symbol and chain id, "Unencrypted" and
// "Custom RPC" badges, Edit, and Delete on custom rows, which asks first).
#include <QWidget>

#include "Views/Settings/ManageNetworksModel.hpp"

class QVBoxLayout;

namespace kovra {

class AppSheet;
class Button;

class ManageNetworksView : public QWidget {
    Q_OBJECT
public:
    // Takes the model and loads the lists at once.
    explicit ManageNetworksView(ManageNetworksModel* model, bool snapshot = false, QWidget* parent = nullptr);
    ManageNetworksModel& model() const { return *model_; }
    Button* addButton() const { return add_; }
    QVBoxLayout* rows() const { return rows_; }
    AppSheet* removeSheet() const { return removeSheet_; }
    // The confirmation's body, also drawn on its own for review.
    static QWidget* buildRemoveConfirmation(ManageNetworksModel& model);

private:
    void render();

    ManageNetworksModel* model_;
    Button* add_;
    QVBoxLayout* rows_;
    AppSheet* removeSheet_;
};

} // namespace kovra

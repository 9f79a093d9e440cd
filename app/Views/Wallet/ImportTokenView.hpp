#pragma once
// The import-token page ("/wallet/import-token"): the network picker, the contract address with
// "Paste", the lookup's state, the found token's symbol, name, decimals and balance, and "Import
// Token". It renders ImportTokenModel on changed() and forwards what the user does.
#include <QWidget>

class QLabel;

namespace kovra {

class Button;
class DetailRow;
class ImportTokenModel;
class InputField;
class MenuButton;

class ImportTokenView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit ImportTokenView(ImportTokenModel* model, QWidget* parent = nullptr);

    ImportTokenModel& model() const { return *model_; }
    MenuButton* networkPicker() const { return network_; }
    InputField* addressField() const { return address_; }
    Button* pasteButton() const { return paste_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    QWidget* detailRows() const { return details_; }
    Button* importButton() const { return import_; }

private:
    void render();

    ImportTokenModel* model_;
    MenuButton* network_;
    InputField* address_;
    Button* paste_;
    QLabel* status_;
    QLabel* error_;
    QWidget* details_;
    DetailRow* symbol_;
    DetailRow* name_;
    DetailRow* decimals_;
    DetailRow* balance_;
    Button* import_;
};

} // namespace kovra

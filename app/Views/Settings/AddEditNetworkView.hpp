#pragma once
// The network editor page: name, RPC address with Test Connection and Reset RPC, the test's status
// line, the detected chain id, symbol, explorer address with its note, and save.
#include <QWidget>

#include "Views/Settings/AddEditNetworkModel.hpp"

class QLabel;

namespace kovra {

class Button;
class InputField;

class AddEditNetworkView : public QWidget {
    Q_OBJECT
public:
    // Takes the model and loads the network at once.
    explicit AddEditNetworkView(AddEditNetworkModel* model, bool snapshot = false, QWidget* parent = nullptr);
    AddEditNetworkModel& model() const { return *model_; }
    InputField* nameField() const { return name_; }
    InputField* rpcField() const { return rpc_; }
    InputField* chainIdField() const { return chainId_; }
    InputField* symbolField() const { return symbol_; }
    InputField* explorerField() const { return explorer_; }
    QLabel* explorerNote() const { return explorerNote_; }
    Button* testButton() const { return test_; }
    Button* resetButton() const { return reset_; }
    QLabel* statusLine() const { return status_; }
    Button* saveButton() const { return save_; }

private:
    void render();

    AddEditNetworkModel* model_;
    QLabel* title_;
    InputField* name_;
    InputField* rpc_;
    Button* test_;
    Button* reset_;
    QLabel* status_;
    InputField* chainId_;
    InputField* symbol_;
    InputField* explorer_;
    QLabel* explorerNote_;
    Button* save_;
};

} // namespace kovra

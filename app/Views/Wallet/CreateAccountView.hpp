#pragma once
// The create-account page ("/wallet/create-account"): the account type, the account name and
// "Create Account". It
// renders CreateAccountModel on changed() and forwards what the user does.
#include <QWidget>

namespace kovra {

class Button;
class CreateAccountModel;
class InputField;
class SegmentedPicker;

class CreateAccountView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit CreateAccountView(CreateAccountModel* model, QWidget* parent = nullptr);

    CreateAccountModel& model() const { return *model_; }
    SegmentedPicker* typePicker() const { return type_; }
    InputField* nameField() const { return name_; }
    Button* submitButton() const { return submit_; }

private:
    void render();

    CreateAccountModel* model_;
    SegmentedPicker* type_;
    InputField* name_;
    Button* submit_;
};

} // namespace kovra

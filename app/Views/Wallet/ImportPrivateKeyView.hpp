#pragma once
// The import-key page ("/wallet/import-key"): the account name, the private key in a masked
// field, and "Import Wallet". It renders ImportPrivateKeyModel on changed() and forwards what the
// user does; the key's text goes from the field to the model's secret copy and is cleared from
// the field once the import is done.
#include <QWidget>

namespace kovra {

class Button;
class ImportPrivateKeyModel;
class InputField;

class ImportPrivateKeyView : public QWidget {
    Q_OBJECT
public:
    // The view owns the model.
    explicit ImportPrivateKeyView(ImportPrivateKeyModel* model, QWidget* parent = nullptr);

    ImportPrivateKeyModel& model() const { return *model_; }
    InputField* nameField() const { return name_; }
    InputField* keyField() const { return key_; }
    Button* submitButton() const { return submit_; }

private:
    void render();

    ImportPrivateKeyModel* model_;
    InputField* name_;
    InputField* key_;
    Button* submit_;
};

} // namespace kovra

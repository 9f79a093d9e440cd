#pragma once
// The contact editor page: name, address with its paste button and detected type, and save.
#include <QWidget>

#include "Views/Settings/AddEditContactModel.hpp"

namespace kovra {

class Badge;
class Button;
class InputField;

class AddEditContactView : public QWidget {
    Q_OBJECT
public:
    // Takes the model and loads the contact at once.
    explicit AddEditContactView(AddEditContactModel* model, bool snapshot = false, QWidget* parent = nullptr);
    AddEditContactModel& model() const { return *model_; }
    InputField* nameField() const { return name_; }
    InputField* addressField() const { return address_; }
    Button* pasteButton() const { return paste_; }
    Badge* typeBadge() const { return badge_; }
    Button* saveButton() const { return save_; }

private:
    void render();

    AddEditContactModel* model_;
    InputField* name_;
    InputField* address_;
    Button* paste_;
    Badge* badge_;
    Button* save_;
};

} // namespace kovra

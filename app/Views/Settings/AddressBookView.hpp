#pragma once
// The address book page: the heading with "Add Contact", the search, and one row per contact
// (avatar, name, shortened address, chain badge; a trash button asks before deleting).
#include <QWidget>

#include "Views/Settings/AddressBookModel.hpp"

class QVBoxLayout;

namespace kovra {

class AppSheet;
class Button;
class InputField;

class AddressBookView : public QWidget {
    Q_OBJECT
public:
    // Takes the model and loads the list at once.
    explicit AddressBookView(AddressBookModel* model, bool snapshot = false, QWidget* parent = nullptr);
    AddressBookModel& model() const { return *model_; }
    InputField* searchField() const { return search_; }
    Button* addButton() const { return add_; }
    QVBoxLayout* rows() const { return rows_; }
    AppSheet* deleteSheet() const { return deleteSheet_; }
    // The confirmation's body, also drawn on its own for review.
    static QWidget* buildDeleteConfirmation(AddressBookModel& model);

private:
    void render();

    AddressBookModel* model_;
    InputField* search_;
    Button* add_;
    QVBoxLayout* rows_;
    AppSheet* deleteSheet_;
};

} // namespace kovra

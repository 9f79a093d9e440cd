#pragma once
// The new-ticket form shown in the window's modal area: subject, description, up to three files
// and the create button. It hands its input to the page's model, which creates the ticket and
// closes the sheet; it stays locked (no backdrop click, no Escape) while a file uploads or the
// ticket is being created.
#include <QWidget>

namespace kovra {

class Button;
class InputField;
class SupportEditor;
class SupportErrorLine;
class SupportModel;

class NewTicketSheet : public QWidget {
    Q_OBJECT
public:
    NewTicketSheet(SupportModel& model, QWidget* parent = nullptr);

    InputField* subject() const { return subject_; }
    SupportEditor* description() const { return description_; }
    Button* chooseButton() const { return choose_; }
    Button* createButton() const { return create_; }
    Button* cancelButton() const { return cancel_; }
    SupportErrorLine* errorLine() const { return error_; }

private:
    void render();

    SupportModel& model_;
    InputField* subject_;
    SupportEditor* description_;
    Button* choose_;
    Button* create_;
    Button* cancel_;
    SupportErrorLine* error_;
};

} // namespace kovra

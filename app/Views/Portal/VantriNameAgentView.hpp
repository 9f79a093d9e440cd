#pragma once
// The agent-name page: the back arrow, the title and the name field with its status mark and line,
// the error line and "Initiate Identity" in a form card. Renders its model on changed() and
// forwards the field's edits and the button.
#include <QWidget>

class QLabel;

namespace kovra {

class ArrowBackButton;
class InputField;
class PortalHost;
class SpinningArrow;
class TimerSource;
class VantriErrorText;
class VantriLargeButton;
class VantriNameAgentModel;

class VantriNameAgentView : public QWidget {
    Q_OBJECT
public:
    static const QString placeholder;

    // `timers` paces the pause before a check (the application's own when null); snapshot: the
    // card fills the height instead of scrolling (pictures).
    explicit VantriNameAgentView(PortalHost& host, TimerSource* timers = nullptr, bool snapshot = false,
                                 QWidget* parent = nullptr);

    VantriNameAgentModel& model() const { return *model_; }
    InputField* nameField() const { return field_; }
    VantriLargeButton* submitButton() const { return submit_; }
    ArrowBackButton* backArrow() const { return back_; }
    QLabel* statusLine() const { return status_; }
    // The mark beside the field: "checkmark", "xmark", "spinner" or "" for none.
    QString mark() const { return mark_; }
    VantriErrorText* errorLabel() const { return error_; }

private:
    void render();

    VantriNameAgentModel* model_;
    ArrowBackButton* back_;
    InputField* field_;
    QLabel* markIcon_;
    SpinningArrow* spinner_;
    QLabel* status_;
    VantriErrorText* error_;
    VantriLargeButton* submit_;
    QString mark_;
};

} // namespace kovra

#pragma once
// The exit page: the form card with the back arrow, "Exit Position", the title with the route's
// id, the question, the error line, and "Confirm Exit" / "Cancel".
#include <QWidget>

class QLabel;

namespace kovra {

class ArrowBackButton;
class ExitPositionModel;
class PortalHost;
class VantriErrorText;
class VantriLargeButton;

class ExitPositionView : public QWidget {
    Q_OBJECT
public:
    static const QString question;

    ExitPositionView(PortalHost& host, const QString& id, bool snapshot = false, QWidget* parent = nullptr);

    ExitPositionModel& model() const { return *model_; }
    QLabel* title() const { return title_; }
    VantriErrorText* errorText() const { return error_; }
    VantriLargeButton* confirmButton() const { return confirm_; }
    VantriLargeButton* cancelButton() const { return cancel_; }
    ArrowBackButton* backButton() const { return back_; }

private:
    void render();

    ExitPositionModel* model_;
    ArrowBackButton* back_;
    QLabel* title_;
    VantriErrorText* error_;
    VantriLargeButton* confirm_;
    VantriLargeButton* cancel_;
};

} // namespace kovra

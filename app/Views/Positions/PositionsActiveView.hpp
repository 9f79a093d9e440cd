#pragma once
// The active positions page: back arrow, heading, and a loading, empty, failed or filled list of
// position cards. Builds kit widgets, renders its model on changed() and forwards presses.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kovra {

class ArrowBackButton;
class Button;
class GlassCard;
class PortalHost;
class PositionsActiveModel;

class PositionsActiveView : public QWidget {
    Q_OBJECT
public:
    // The model is made here unless given (then it is the caller's and must outlive the view);
    // a view of its own model loads at once.
    PositionsActiveView(PortalHost& host, PositionsActiveModel* model = nullptr, bool snapshot = false,
                        QWidget* parent = nullptr);

    PositionsActiveModel& model() const { return *model_; }
    QWidget* list() const { return list_; }
    QLabel* stateText() const { return stateText_; }
    Button* retryButton() const { return retry_; }
    ArrowBackButton* backButton() const { return back_; }

private:
    void render();

    PositionsActiveModel* model_;
    ArrowBackButton* back_;
    GlassCard* stateCard_;
    QLabel* stateText_;
    Button* retry_;
    QWidget* list_;
    QVBoxLayout* rows_;
};

} // namespace kovra

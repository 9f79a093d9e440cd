#pragma once
// The feedback survey page: one panel per status of its model (loading, the sign-in card, the
// load error, no active cycle) and, when ready, the survey form in the portal page: the heading
// with its notices, a card per category with its questions and notes, and the Cancel and submit
// buttons. Renders the model on changed(), rebuilds the form on surveyChanged(), and forwards
// clicks and edits.
#include <vector>

#include <QWidget>

#include "Views/Support/FeedbackModel.hpp"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace kovra {

class PortalHost;
class QuestionInput;
class SurveyEditor;
class VantriLargeButton;
class VantriPage;

// The message card of the page's panels: a title, a message and an optional button.
class FeedbackMessageCard : public QWidget {
    Q_OBJECT
public:
    FeedbackMessageCard(const QString& title, const QString& message, const QString& action = {}, QWidget* parent = nullptr);
    QLabel* message() const { return message_; }
    VantriLargeButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* message_;
    VantriLargeButton* button_ = nullptr;
};

// A notice of the form's heading: its lines at 13 points, padded 14, on a tint in a rounded
// rectangle of radius 12, across the column.
class SurveyNotice : public QWidget {
    Q_OBJECT
public:
    SurveyNotice(const QColor& fill, QWidget* parent = nullptr);
    QLabel* addLine(const QString& text, bool semibold, const QColor& colour);
    QLabel* line(int index) const { return lines_.at(static_cast<std::size_t>(index)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_;
    std::vector<QLabel*> lines_;
};

class FeedbackView : public QWidget {
    Q_OBJECT
public:
    using Status = FeedbackModel::Status;

    // snapshot: the page fills the height instead of scrolling (pictures).
    explicit FeedbackView(PortalHost& host, bool snapshot = false, QWidget* parent = nullptr);

    FeedbackModel& model() const { return *model_; }
    // The panel shown now.
    Status panel() const;
    FeedbackMessageCard* noSessionCard() const { return noSession_; }
    FeedbackMessageCard* errorCard() const { return error_; }
    QLabel* heading() const { return heading_; }
    SurveyNotice* thanksNotice() const { return thanks_; }
    SurveyNotice* earlierNotice() const { return earlier_; }
    SurveyNotice* submitErrorNotice() const { return submitError_; }
    VantriLargeButton* cancelButton() const { return cancel_; }
    VantriLargeButton* submitButton() const { return submit_; }
    const std::vector<QuestionInput*>& inputs() const { return inputs_; }
    const std::vector<QLabel*>& questionLabels() const { return labels_; }
    const std::vector<SurveyEditor*>& noteEditors() const { return notes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void buildSurvey();
    QWidget* category(const Json& record);

    FeedbackModel* model_;
    QStackedLayout* stack_;
    FeedbackMessageCard* noSession_;
    FeedbackMessageCard* error_;
    VantriPage* page_;
    QLabel* heading_;
    SurveyNotice* thanks_;
    SurveyNotice* earlier_;
    SurveyNotice* submitError_;
    QWidget* cards_;
    VantriLargeButton* cancel_;
    VantriLargeButton* submit_;
    std::vector<QuestionInput*> inputs_;
    std::vector<QLabel*> labels_;
    std::vector<SurveyEditor*> notes_;
};

} // namespace kovra

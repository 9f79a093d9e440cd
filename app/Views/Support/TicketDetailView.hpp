#pragma once
// One ticket's page in place of the list: the loading panel, the error panel, or the
// conversation (back button, header, bubbles, then the composer with "Close ticket" for an open
// ticket, or the closed note and the feedback card). Renders the ticket model on changed(); the
// editors and drafts live on across renders, so a reload never loses what is being written.
#include <cstdint>
#include <functional>

#include <QPointer>
#include <QWidget>

#include "Kit/Portal/ConfirmDialog.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace kovra {

class Button;
class Panel;
class SupportEditor;
class SupportErrorLine;
class TicketModel;

class TicketDetailView : public QWidget {
    Q_OBJECT
public:
    TicketDetailView(TicketModel& model, std::function<void()> back, QWidget* parent = nullptr);

    QWidget* loadingPanel() const { return loading_; }
    QWidget* problemPanel() const { return problem_; }
    QWidget* conversation() const { return conversation_; }
    SupportEditor* replyEditor() const { return reply_; }
    Button* sendButton() const { return send_; }
    Button* attachButton() const { return attach_; }
    Button* closeButton() const { return close_; }
    QWidget* composer() const { return composer_; }
    QWidget* feedbackForm() const { return feedbackForm_; }
    QWidget* feedbackGiven() const { return feedbackGiven_; }
    Button* rateButton() const { return rate_; }
    QAbstractButton* star(int value) const;
    SupportEditor* noteEditor() const { return note_; }
    // The open "Close this ticket?" box, if any.
    ConfirmDialog* closeQuestion() const { return closeQuestion_; }

private:
    void render();
    void buildConversation();
    QWidget* buildComposer();
    QWidget* buildFeedbackForm();
    void renderStars();
    void askToClose();

    TicketModel& model_;
    QPointer<ConfirmDialog> closeQuestion_;
    QWidget* loading_;
    QWidget* problem_;
    SupportErrorLine* problemLine_;
    QWidget* conversation_;
    QVBoxLayout* header_;
    QVBoxLayout* messages_;
    QWidget* closedNote_;
    QWidget* composer_;
    QWidget* closeRow_;
    SupportEditor* reply_ = nullptr;
    Button* attach_ = nullptr;
    Button* send_ = nullptr;
    Button* close_ = nullptr;
    SupportErrorLine* composerError_ = nullptr;
    QWidget* feedbackForm_;
    QWidget* feedbackGiven_ = nullptr;
    QVBoxLayout* feedbackSlot_;
    QList<QAbstractButton*> stars_;
    SupportEditor* note_ = nullptr;
    Button* rate_ = nullptr;
    uint64_t builtRevision_ = UINT64_MAX;
};

} // namespace kovra

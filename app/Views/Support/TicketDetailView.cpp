/*
 * Shows one support ticket and passes what the user does to TicketModel. The constructor builds
 * the loading panel, the error panel and the conversation once; after that the model's changed()
 * runs render(), which shows one of the three and brings buttons, texts and stars in line with the
 * model. The header, the bubbles and the given-feedback panel are built again in
 * buildConversation() when the model's revision differs from the one last built. Typing, stars and
 * buttons write to the model, and the page learns the outcome through the next changed().
 */
#include "Views/Support/TicketDetailView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Positions/ConfirmDialog.hpp"
#include "Kit/FlowLayout.hpp"
#include "Views/Support/SupportWidgets.hpp"
#include "Views/Support/TicketModel.hpp"

namespace kovra {
namespace {

// A message's rounded surface, at most 560 wide.
class Bubble : public QWidget {
public:
    Bubble(bool mine, QWidget* parent) : QWidget(parent), mine_(mine)
    {
        setObjectName(mine ? QStringLiteral("bubbleYou") : QStringLiteral("bubbleSupport"));
        setMaximumWidth(Theme::ipx(560));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Both fills are translucent, so the panel behind shows through: the accent at 12% for the
        // user's own messages, white at 5% for the others.
        QColor fill = mine_ ? SupportColours::accent() : QColor(Qt::white);
        fill.setAlphaF(mine_ ? 0.12f : 0.05f);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), Theme::px(12), Theme::px(12));
    }

private:
    bool mine_;
};

// Lays out one message as a row: the bubble and a stretch beside it. The returned holder owns
// everything inside, so deleting it when the thread is rebuilt removes labels and attachment
// previews too.
QWidget* bubble(const SupportFormat::Message& message, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Bubble(message.fromUser, holder);
    auto* stack = new QVBoxLayout(frame);
    const int inset = Theme::ipx(12);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(Theme::ipx(6));
    auto* author = new QHBoxLayout;
    author->addWidget(makeLabel(QString::fromStdString(message.author), Theme::font(12, Theme::Weight::semibold), Theme::textPrimary(), frame));
    author->addStretch(1);
    author->addWidget(makeLabel(QString::fromStdString(message.time), Theme::font(11.5), Theme::textSecondary(), frame));
    stack->addLayout(author);
    // The body is optional. A message that carries only files gets no label, which would otherwise
    // leave an empty line and its spacing above the previews.
    if (message.body) {
        auto* body = makeLabel(QString::fromStdString(*message.body), Theme::font(13.5), Theme::textPrimary(), frame);
        body->setObjectName(QStringLiteral("messageBody"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        stack->addWidget(body);
    }
    if (!message.attachments.empty()) {
        auto* files = new QWidget(frame);
        auto* flow = new FlowLayout(8, files);
        for (const SupportFormat::Attachment& attachment : message.attachments) flow->addWidget(new AttachmentPreview(attachment, files));
        stack->addWidget(files);
    }
    // The stretch goes before the bubble for the user's messages, pushing them right, and after it
    // for the others, which stay left. With factors 3 and 1, a row of 600 gives the bubble about
    // 450 and the gap about 150; in wider rows the bubble's maximum width stops it from growing
    // and the gap takes the rest.
    if (message.fromUser) line->addStretch(1);
    line->addWidget(frame, 3);
    if (!message.fromUser) line->addStretch(1);
    return holder;
}

QLabel* starLabel(const QColor& colour, double size, QWidget* parent)
{
    return supportSymbol(QStringLiteral("star.fill"), colour, size, parent);
}

QColor dimWhite(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

void TicketDetailView::askToClose()
{
    // One question at a time; the answer closes the ticket only while this page shows it open.
    if (closeQuestion_ && closeQuestion_->isVisible()) return;
    // The answer arrives later, when the page may already be gone. The guarded pointer turns null
    // in that case and the callback does nothing.
    QPointer<TicketDetailView> page(this);
    closeQuestion_ = ConfirmDialog::ask(QStringLiteral("Close this ticket?"), window(), [page](bool ok) {
        if (!page || !ok) return;
        // The detail is read again at the time of the answer, not when the question was asked,
        // because a poll can replace it while the box is open. If the ticket was closed meanwhile,
        // a yes sends no second request.
        const auto& detail = page->model_.detail();
        if (detail && !detail->ticket.closed) page->model_.close();
    });
}

// Builds the widgets that live as long as the page. The model is held by reference, and the page
// both listens to it and calls it.
TicketDetailView::TicketDetailView(TicketModel& model, std::function<void()> back, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("ticketDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(14));

    loading_ = supportWaitingPanel(QStringLiteral("Loading ticket…"), this);
    column->addWidget(loading_);
    auto* problem = new Panel(20, 14, this);
    problemLine_ = new SupportErrorLine({}, problem);
    problem->stack()->addWidget(problemLine_);
    problem_ = problem;
    column->addWidget(problem_);

    conversation_ = new QWidget(this);
    auto* talk = new QVBoxLayout(conversation_);
    talk->setContentsMargins(0, 0, 0, 0);
    talk->setSpacing(Theme::ipx(14));
    auto* backButton = new QToolButton(conversation_);
    backButton->setObjectName(QStringLiteral("allTickets"));
    backButton->setText(QStringLiteral("All tickets"));
    backButton->setAutoRaise(true);
    backButton->setCursor(Qt::PointingHandCursor);
    backButton->setFont(Theme::font(13, Theme::Weight::semibold));
    backButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 0; }")
                                  .arg(SupportColours::link().name()));
    // An empty std::function throws when called, so a page made without a way back ignores the
    // click.
    connect(backButton, &QToolButton::clicked, this, [back] {
        if (back) back();
    });
    talk->addWidget(backButton, 0, Qt::AlignLeft);
    auto* header = new Panel(20, 14, conversation_);
    header_ = header->stack();
    talk->addWidget(header);
    auto* thread = new Panel(20, 14, conversation_);
    auto* messagesBox = new QWidget(thread);
    // The layout is kept and its box is reached through parentWidget(): buildConversation()
    // parents the bubbles to that box and hides it when there are no messages.
    messages_ = new QVBoxLayout(messagesBox);
    messages_->setContentsMargins(0, 0, 0, 0);
    messages_->setSpacing(Theme::ipx(14));
    thread->stack()->addWidget(messagesBox);
    closedNote_ = makeLabel(QStringLiteral("This ticket is closed. Reply is disabled."), Theme::font(13), Theme::textSecondary(), thread);
    thread->stack()->addWidget(closedNote_);
    // buildComposer() first parents its box to the page. Moving it into the thread panel makes it
    // hide and show with the conversation; the feedback form below is moved the same way.
    composer_ = buildComposer();
    composer_->setParent(thread);
    thread->stack()->addWidget(composer_);
    closeRow_ = new QWidget(thread);
    auto* closeLine = new QHBoxLayout(closeRow_);
    closeLine->setContentsMargins(0, 0, 0, 0);
    closeLine->addStretch(1);
    close_ = new Button(QStringLiteral("Close ticket"), Button::Kind::small, closeRow_);
    close_->setObjectName(QStringLiteral("closeTicket"));
    close_->setSmallStyle(true, false);
    closeLine->addWidget(close_);
    thread->stack()->addWidget(closeRow_);
    connect(close_, &QAbstractButton::clicked, this, &TicketDetailView::askToClose);
    // A question left open for a ticket the page no longer shows goes with it, unanswered.
    connect(&model_, &QObject::destroyed, this, [this] {
        if (closeQuestion_ && closeQuestion_->isVisible()) closeQuestion_->reject();
    });
    talk->addWidget(thread);

    auto* feedbackBox = new QWidget(conversation_);
    feedbackSlot_ = new QVBoxLayout(feedbackBox);
    feedbackSlot_->setContentsMargins(0, 0, 0, 0);
    feedbackForm_ = buildFeedbackForm();
    feedbackForm_->setParent(feedbackBox);
    feedbackSlot_->addWidget(feedbackForm_);
    talk->addWidget(feedbackBox);
    column->addWidget(conversation_);

    connect(&model_, &TicketModel::changed, this, &TicketDetailView::render);
    // Has to come last, since render() uses widgets created throughout the constructor. It gives
    // the page its first state without waiting for a changed().
    render();
}

// Makes the reply editor, its buttons, the attachment chips and the error line. It runs once per
// page, so the text cursor and selection are not lost when messages are rebuilt.
QWidget* TicketDetailView::buildComposer()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("composer"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(8));
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(10));
    reply_ = new SupportEditor(QStringLiteral("Write a message…"), 70, box);
    reply_->setObjectName(QStringLiteral("replyEditor"));
    // Filled before textChanged is connected, so a reply the model already holds is shown without
    // being written back.
    reply_->setPlainText(model_.body());
    connect(reply_, &QPlainTextEdit::textChanged, this, [this] { model_.setBody(reply_->toPlainText()); });
    row->addWidget(reply_, 1, Qt::AlignBottom);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Theme::ipx(8));
    attach_ = new Button(QStringLiteral("Attach"), Button::Kind::small, box);
    attach_->setObjectName(QStringLiteral("attachFiles"));
    attach_->setSymbol(QStringLiteral("paperclip"));
    send_ = new Button(QStringLiteral("Send"), Button::Kind::small, box);
    send_->setObjectName(QStringLiteral("sendReply"));
    send_->setSmallStyle(false, true);
    send_->setSymbol(QStringLiteral("paperplane"));
    buttons->addWidget(attach_);
    buttons->addWidget(send_);
    row->addLayout(buttons);
    stack->addLayout(row);
    auto* chips = new DraftChips(model_.drafts(), box);
    stack->addWidget(chips);
    composerError_ = new SupportErrorLine({}, box);
    stack->addWidget(composerError_);
    connect(attach_, &QAbstractButton::clicked, this, [this] {
        // Clears the complaint from an earlier attempt before the picker opens, so that an error
        // seen afterwards belongs to this choice of files.
        model_.drafts().setError({});
        pickSupportFiles(this, model_.drafts());
    });
    connect(send_, &QAbstractButton::clicked, this, [this] { model_.send(); });
    // Attachments are locked while a reply is on its way: send() has already copied the records,
    // and its success clears all drafts, so a file changed in between would be lost. Using chips
    // as the context ends the connection with that widget.
    connect(&model_, &TicketModel::changed, chips, [this, chips] { chips->setDisabled(model_.sending()); });
    return box;
}

QWidget* TicketDetailView::buildFeedbackForm()
{
    auto* panel = new Panel(20, 14, this);
    panel->setObjectName(QStringLiteral("feedbackForm"));
    panel->stack()->addWidget(makeLabel(QStringLiteral("How did we do?"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), panel));
    panel->stack()->addWidget(makeLabel(QStringLiteral("Quick feedback helps us keep support fast and useful."), Theme::font(13),
                                        Theme::textSecondary(), panel));
    auto* starsRow = new QHBoxLayout;
    starsRow->setSpacing(Theme::ipx(4));
    // Star number and list position differ by one: the star for 3 is stored at index 2. Each click
    // handler captures its own copy of value.
    for (int value = 1; value <= 5; ++value) {
        auto* star = new QToolButton(panel);
        star->setObjectName(QStringLiteral("star%1").arg(value));
        star->setAutoRaise(true);
        star->setCursor(Qt::PointingHandCursor);
        star->setIconSize(QSize(Theme::ipx(18), Theme::ipx(18)));
        connect(star, &QToolButton::clicked, this, [this, value] { model_.setRating(value); });
        stars_ << star;
        starsRow->addWidget(star);
    }
    starsRow->addStretch(1);
    panel->stack()->addLayout(starsRow);
    note_ = new SupportEditor(QStringLiteral("Anything else you'd like to share? (optional)"), 70, panel);
    note_->setObjectName(QStringLiteral("feedbackNote"));
    // The note flows one way, from editor to model. render() does not write it back, so a
    // changed() cannot disturb typing here.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { model_.setNote(note_->toPlainText()); });
    panel->stack()->addWidget(note_);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    rate_ = new Button(QStringLiteral("Submit feedback"), Button::Kind::small, panel);
    rate_->setObjectName(QStringLiteral("submitFeedback"));
    rate_->setSmallStyle(false, true);
    footer->addWidget(rate_);
    panel->stack()->addLayout(footer);
    connect(rate_, &QAbstractButton::clicked, this, [this] { model_.rate(); });
    return panel;
}

// Takes the rating value from 1 to 5, not an index; 0 or 6 gives null.
QAbstractButton* TicketDetailView::star(int value) const
{
    return value >= 1 && value <= stars_.size() ? stars_[value - 1] : nullptr;
}

void TicketDetailView::renderStars()
{
    for (int value = 1; value <= stars_.size(); ++value) {
        // Stars up to the chosen rating are gold. With a rating of 3, values 1 to 3 are lit and 4
        // and 5 are dim; at 0, before any choice, all five are dim.
        const QColor colour = model_.rating() < value ? dimWhite(0.2) : SupportColours::gold();
        stars_[value - 1]->setIcon(QIcon(Symbols::pixmap(QStringLiteral("star.fill"), colour, Theme::px(18))));
    }
}

// Replaces the parts that depend on the ticket's content: header, bubbles and the panel with
// feedback already given. The composer and the feedback form are left alone, so unfinished input
// survives.
void TicketDetailView::buildConversation()
{
    // Needs a detail to be present. render() calls this only when the model is not loading and
    // problem() is empty, and problem() is never empty without a detail.
    const SupportFormat::Detail& detail = *model_.detail();
    const SupportFormat::Ticket& ticket = detail.ticket;
    clearLayout(header_);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(4));
    // The header labels are made without a parent. Qt gives them to the header's widget once the
    // finished row is added to header_, and clearLayout() can then clear them at the next build.
    auto* subject = makeLabel(QString::fromStdString(ticket.subject), Theme::font(18, Theme::Weight::bold), Theme::textPrimary());
    subject->setObjectName(QStringLiteral("ticketSubject"));
    subject->setWordWrap(true);
    titles->addWidget(subject);
    titles->addWidget(makeLabel(QString::fromStdString(ticket.headerLine()), Theme::font(12.5), Theme::textSecondary()));
    top->addLayout(titles, 1);
    top->addWidget(new TicketBadge(ticket.badge), 0, Qt::AlignTop);
    header_->addLayout(top);
    if (ticket.closed && !ticket.closedLine.empty())
        header_->addWidget(makeLabel(QString::fromStdString(ticket.closedLine), Theme::font(12.5), Theme::textSecondary()));

    clearLayout(messages_);
    for (const SupportFormat::Message& message : detail.messages) messages_->addWidget(bubble(message, messages_->parentWidget()));
    // An empty box that stayed visible would still take up the panel's spacing above the composer
    // or the closed note.
    messages_->parentWidget()->setVisible(!detail.messages.empty());

    if (feedbackGiven_) {
        // The old panel is deleted only when control returns to the event loop, so the pointer is
        // cleared now and feedbackGiven() cannot hand out a panel about to go.
        feedbackGiven_->deleteLater();
        feedbackGiven_ = nullptr;
    }
    // The same two flags decide in render() whether the form shows, so a closed ticket has either
    // this panel or the form, not both.
    if (ticket.closed && ticket.feedbackGiven) {
        auto* given = new Panel(20, 14, feedbackSlot_->parentWidget());
        given->setObjectName(QStringLiteral("feedbackGiven"));
        given->stack()->addWidget(makeLabel(QStringLiteral("Your feedback"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), given));
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::ipx(3));
        // The rating becomes a count of lit stars. With a count of 4, k from 0 to 3 is gold and k
        // = 4 is dim.
        const int lit = SupportFormat::litStars(ticket.feedbackRating);
        for (int k = 0; k < 5; ++k) {
            QLabel* star = starLabel(k < lit ? SupportColours::gold() : dimWhite(0.15), 16, given);
            star->setObjectName(k < lit ? QStringLiteral("starLit") : QStringLiteral("starDim"));
            row->addWidget(star);
        }
        row->addStretch(1);
        given->stack()->addLayout(row);
        if (!ticket.feedbackNote.empty())
            given->stack()->addWidget(makeLabel(QString::fromStdString(ticket.feedbackNote), Theme::font(13), Theme::textSecondary(), given));
        feedbackSlot_->addWidget(given);
        feedbackGiven_ = given;
    }
}

// Safe to repeat: it reads the model and sets each widget to match, whatever caused the changed().
// Loading hides both other panels, a problem hides the conversation, and only without either does
// the conversation show.
void TicketDetailView::render()
{
    const QString problem = model_.problem();
    loading_->setVisible(model_.loading());
    problem_->setVisible(!model_.loading() && !problem.isEmpty());
    problemLine_->setText(problem);
    const bool talking = !model_.loading() && problem.isEmpty();
    conversation_->setVisible(talking);
    // Skips the rebuild when only local state changed. Choosing a star, for example, emits
    // changed() with the same revision, so the bubbles and any text selected in them stay.
    // builtRevision_ starts at UINT64_MAX, so the first detail is always built.
    if (talking && builtRevision_ != model_.revision()) {
        builtRevision_ = model_.revision();
        buildConversation();
    }
    // The test for talking comes first because the detail may be empty while loading or after a
    // failure, and must not be dereferenced then.
    const bool closed = talking && model_.detail()->ticket.closed;
    closedNote_->setVisible(closed);
    composer_->setVisible(!closed);
    closeRow_->setVisible(!closed);
    const bool given = closed && model_.detail()->ticket.feedbackGiven;
    feedbackForm_->setVisible(closed && !given);

    // Writing the text moves the cursor and drops the undo history, so it happens only on a real
    // difference, such as the body being cleared after a successful send. The textChanged it
    // causes calls setBody(), which emits nothing, so there is no loop.
    if (reply_->toPlainText() != model_.body()) reply_->setPlainText(model_.body());
    // The editor is locked during a send because success clears the body, and words typed
    // meanwhile would vanish with it.
    reply_->setEnabled(!model_.sending());
    attach_->setEnabled(!model_.sending());
    send_->setText(model_.sending() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    send_->setBusy(model_.sending());
    // canSend() does not look at the text, so the button also works on an empty reply; send() then
    // answers with the error line.
    send_->setEnabled(model_.canSend());
    composerError_->setText(model_.composerError());
    composerError_->setVisible(!model_.composerError().isEmpty());

    renderStars();
    rate_->setText(model_.savingFeedback() ? QStringLiteral("Saving…") : QStringLiteral("Submit feedback"));
    // Disabled until a star is chosen and again while feedback is being saved.
    rate_->setEnabled(model_.canRate());
}

} // namespace kovra

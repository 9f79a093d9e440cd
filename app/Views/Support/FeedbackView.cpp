/*
 * Draws the feedback survey as a stack of five panels, one for each model status. The view keeps
 * no answers itself: inputs write to FeedbackModel, whose signals come back to refresh them. A new
 * survey rebuilds the category cards through buildSurvey(), while render() only updates texts,
 * visibility and the current panel, so typing does not recreate widgets. The panels' order in the
 * stack is relied on by both render() and panel(), and the model starts loading when the view is
 * first shown.
 */
#include "Views/Support/FeedbackView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/GlassCard.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"
#include "Views/Support/QuestionInput.hpp"

namespace kovra {
namespace {

// Takes the colour by value and replaces its alpha, so the theme's colour is untouched and any
// opacity it had is not multiplied in.
QColor tinted(QColor colour, double opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

// The content in the middle of the portal backdrop.
QWidget* centred(QWidget* content)
{
    // Equal stretches above and below share the spare height, which keeps the content in the
    // vertical middle.
    auto* area = new QWidget;
    auto* grid = new QVBoxLayout(area);
    grid->addStretch(1);
    grid->addWidget(content, 0, Qt::AlignHCenter);
    grid->addStretch(1);
    return VantriAtmosphere::around(area, nullptr);
}

// A record that is not an object, a missing key and a null value all give an empty string, so
// callers can put the result straight into a label.
QString text(const Json& record, const char* key)
{
    const Json* value = record.isObject() ? record.find(key) : nullptr;
    return QString::fromStdString(value && !value->isNull() ? JS::string(value) : std::string());
}

} // namespace

FeedbackMessageCard::FeedbackMessageCard(const QString& title, const QString& message, const QString& action,
                                         QWidget* parent)
    : QWidget(parent)
{
    // As wide as the longest message may be, so every message wraps the same way.
    setFixedWidth(Theme::ipx(480));
    auto* column = new QVBoxLayout(this);
    // The padding comes out of the fixed width: 480 less 28 on each side leaves 424 units for the
    // text, before theme scaling.
    const int pad = Theme::ipx(28);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(12));
    auto* heading = makeLabel(title, Theme::font(22, Theme::Weight::bold), Theme::textPrimary());
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    message_ = makeLabel(message, Theme::font(13), Theme::textSecondary());
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter);
    column->addWidget(message_);
    // button_ is assigned only here, so a card made without an action has no button to connect to;
    // of the cards below, only the sign-in card has one.
    if (!action.isEmpty()) {
        column->addSpacing(Theme::ipx(6));
        button_ = new VantriLargeButton(action, true);
        column->addWidget(button_, 0, Qt::AlignHCenter);
    }
}

void FeedbackMessageCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the outline on pixel centres inside the widget, where its outer
    // half is not clipped away.
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(18), Theme::white(0.028),
                             Theme::white(0.1));
}

SurveyNotice::SurveyNotice(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill)
{
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(14);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(4));
}

// The label is both laid out and kept in lines_, so its text can be changed later by position, as
// render() does with the submit error.
QLabel* SurveyNotice::addLine(const QString& text, bool semibold, const QColor& colour)
{
    auto* label = makeLabel(text, Theme::font(13, semibold ? Theme::Weight::semibold : Theme::Weight::regular), colour);
    label->setWordWrap(true);
    layout()->addWidget(label);
    lines_.push_back(label);
    return label;
}

void SurveyNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transparent stroke leaves only the filled shape, so unlike the message card it needs no
    // inset for an outline.
    Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(12), fill_, Qt::transparent);
}

FeedbackView::FeedbackView(PortalHost& host, bool snapshot, QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this))
{
    model_ = new FeedbackModel(host, this);

    auto* loading = makeLabel(QStringLiteral("Loading feedback…"), Theme::font(13), Theme::textSecondary());
    // Panels are added in the order loading, no session, error, empty, survey. Their positions 0
    // to 4 are the numbers used in render() and the order listed in panel(), so a panel added or
    // moved here must be changed in both.
    stack_->addWidget(centred(loading));
    noSession_ = new FeedbackMessageCard(
        QStringLiteral("Please sign in first"),
        QStringLiteral("We need your wallet signed in to show feedback questions tied to your account."),
        QStringLiteral("Connect wallet"));
    stack_->addWidget(centred(noSession_));
    // Created without a message because render() fills it in from the model.
    error_ = new FeedbackMessageCard(QStringLiteral("Couldn't load feedback"), QString());
    stack_->addWidget(centred(error_));
    stack_->addWidget(centred(new FeedbackMessageCard(
        QStringLiteral("No active feedback cycle"), QStringLiteral("There's nothing to answer right now. Thanks for checking in!"))));

    page_ = new VantriPage(860, false, snapshot);
    auto* head = new QWidget;
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, Theme::ipx(44), 0, 0);
    headColumn->setSpacing(Theme::ipx(12));
    heading_ = makeLabel(QString(), Theme::font(26, Theme::Weight::bold), Theme::textPrimary());
    heading_->setWordWrap(true);
    headColumn->addWidget(heading_);
    const QColor green = Theme::Portal::positive();
    thanks_ = new SurveyNotice(tinted(green, 0.1));
    thanks_->addLine(QStringLiteral("Thanks — your feedback was submitted."), true, green);
    thanks_->addLine(QStringLiteral("You can edit and re-submit any time while this cycle is active."), false, green);
    headColumn->addWidget(thanks_);
    earlier_ = new SurveyNotice(Theme::white(0.04));
    earlier_->addLine(QStringLiteral("You've already submitted this cycle. Your previous answers are pre-filled — edit "
                                     "and re-submit to update them."),
                      false, Theme::textPrimary());
    headColumn->addWidget(earlier_);
    submitError_ = new SurveyNotice(tinted(Theme::Portal::negative(), 0.08));
    submitError_->addLine(QString(), false, VantriErrorText::red());
    headColumn->addWidget(submitError_);
    page_->content()->addWidget(head);

    cards_ = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(Theme::ipx(18));
    page_->content()->addWidget(cards_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::ipx(12));
    actions->addStretch(1);
    cancel_ = new VantriLargeButton(QStringLiteral("Cancel"), false);
    submit_ = new VantriLargeButton(QStringLiteral("Submit feedback"), true);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    page_->content()->addLayout(actions);
    stack_->addWidget(page_);

    connect(model_, &FeedbackModel::changed, this, &FeedbackView::render);
    connect(model_, &FeedbackModel::surveyChanged, this, &FeedbackView::buildSurvey);
    connect(model_, &FeedbackModel::answersChanged, this, [this] {
        // Each input re-reads its answer after any change, so inputs that share a question key
        // stay in step.
        for (QuestionInput* input : inputs_) input->refresh();
    });
    // The notices stand above the form: the button that ended the submission is at its foot.
    connect(model_, &FeedbackModel::submitEnded, this, [this] {
        // The heading is the scroll target because the notices sit directly beneath it; the scroll
        // area may be absent, hence the test.
        if (QScrollArea* scroll = page_->scrollArea()) scroll->ensureWidgetVisible(heading_);
    });
    connect(cancel_, &QAbstractButton::clicked, model_, &FeedbackModel::cancel);
    connect(submit_, &QAbstractButton::clicked, model_, &FeedbackModel::submit);
    connect(noSession_->button(), &QAbstractButton::clicked, model_, &FeedbackModel::connectWallet);
    // Nothing has been signalled yet, so this first call hides the three notices and sets the
    // initial panel and button text.
    render();
}

void FeedbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show, but the model ignores all calls after the first, so returning to the page
    // does not reload it or lose typed answers.
    model_->start();
}

FeedbackView::Status FeedbackView::panel() const
{
    // Maps the stack position back to a status and must list them in the order the panels were
    // added: position 3, for example, is the empty panel.
    static const Status order[] = {Status::loading, Status::noSession, Status::error, Status::empty, Status::ready};
    return order[stack_->currentIndex()];
}

void FeedbackView::buildSurvey()
{
    // These lists hold plain pointers to widgets in the layout emptied below, so they are cleared
    // first and a later refresh cannot reach a removed input.
    inputs_.clear();
    labels_.clear();
    notes_.clear();
    auto* column = static_cast<QVBoxLayout*>(cards_->layout());
    clearLayout(column);
    for (const Json& record : model_->categories()) column->addWidget(category(record));
    // Without categories, as after a failed load, the container is hidden so that it takes no
    // space between the head and the buttons.
    cards_->setVisible(!model_->categories().empty());
}

QWidget* FeedbackView::category(const Json& record)
{
    auto* card = new GlassCard(20, 16);
    auto* header = new QVBoxLayout;
    header->setSpacing(Theme::ipx(4));
    auto* title = makeLabel(text(record, "title"), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary());
    title->setWordWrap(true);
    header->addWidget(title);
    // A missing, null or empty description adds no label, which avoids a blank gap under the
    // title.
    if (const Json* description = record.find("description"); JS::truthy(description)) {
        auto* line = makeLabel(QString::fromStdString(JS::string(description)), Theme::font(13), Theme::textSecondary());
        line->setWordWrap(true);
        header->addWidget(line);
    }
    card->stack()->addLayout(header);

    for (const Json& element : FeedbackForm::questions(record)) {
        // An element that is not an object is treated as an empty question, so the lookups below
        // still work and the row appears with blank text.
        const Json question = element.isObject() ? element : Json::emptyObject();
        auto* row = new QVBoxLayout;
        row->setSpacing(Theme::ipx(10));
        // The portal's text goes in as escaped plain text, the required mark after it in orange.
        auto* label = RichText::label();
        label->setFont(Theme::font(14, Theme::Weight::medium));
        label->setWordWrap(true);
        TextRuns runs{TextRun(text(question, "text"), Theme::textPrimary())};
        if (JS::truthy(question.find("is_required"))) runs.append(TextRun(QStringLiteral(" *"), Theme::Portal::orange()));
        RichText::setRuns(label, runs);
        row->addWidget(label);
        labels_.push_back(label);
        const std::string key = FeedbackForm::questionKey(question);
        // Both callbacks capture the key by value, since the local one ends with this loop pass,
        // and go to the model for the answer. A rebuilt form therefore shows the values the model
        // holds.
        auto* input = new QuestionInput(
            question, [this, key] { return model_->response(key); },
            [this, key](FeedbackForm::Value value) { model_->setResponse(key, std::move(value)); });
        row->addWidget(input);
        inputs_.push_back(input);
        card->stack()->addLayout(row);
    }

    auto* notes = new QVBoxLayout;
    notes->setSpacing(Theme::ipx(6));
    notes->addWidget(makeLabel(QStringLiteral("Additional thoughts on this section (optional)"),
                               Theme::font(12.5, Theme::Weight::semibold), Theme::textSecondary()));
    auto* editor = new SurveyEditor(QStringLiteral("Anything else you'd like to share about this category?"), 70);
    const std::string key = FeedbackForm::categoryKey(record);
    // The stored note is put in before textChanged is connected, so filling the editor is not
    // taken for an edit and written back.
    editor->show(model_->note(key));
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, key] { model_->setNote(key, editor->toPlainText()); });
    // Two categories without an id share one note.
    connect(model_, &FeedbackModel::answersChanged, editor, [this, editor, key] { editor->show(model_->note(key)); });
    notes->addWidget(editor);
    notes_.push_back(editor);
    card->stack()->addLayout(notes);
    return card;
}

// Sets everything from the model's current state on each call, so it can run after any change and
// in any order of events.
void FeedbackView::render()
{
    const FeedbackModel& m = *model_;
    switch (m.status()) {
    case Status::loading: stack_->setCurrentIndex(0); break;
    case Status::noSession: stack_->setCurrentIndex(1); break;
    case Status::error: stack_->setCurrentIndex(2); break;
    case Status::empty: stack_->setCurrentIndex(3); break;
    case Status::ready: stack_->setCurrentIndex(4); break;
    }
    error_->message()->setText(m.errorPanelMessage());
    heading_->setText(m.heading());
    thanks_->setVisible(m.submittedNow());
    // A successful submission sets both flags in the model; the second test then lets only the
    // thanks notice show. After a reload submittedNow() is false again, and an earlier submission
    // brings up this notice instead.
    earlier_->setVisible(m.alreadySubmitted() && !m.submittedNow());
    submitError_->setVisible(m.submitError().has_value());
    submitError_->line(0)->setText(m.submitError().value_or(QString()));
    submit_->setText(m.submitLabel());
    // The model ignores a second submit() as well; disabling the button makes the wait visible.
    submit_->setEnabled(!m.submitting());
}

} // namespace kovra

/*
 * Lays out the reposition form and the queued view that follows it, and mirrors a
 * RepositionDialogModel into them. The constructor builds both views, connects them, renders once
 * and only then starts the model, so a change reported at once finds its widgets in place. After
 * that, input goes to the model and comes back through changed() to render(), which sets what is
 * shown, enabled and locked. The form and the queued view sit in the same stack, and the model's
 * phase decides which one is visible.
 */
#include "Views/Portfolio/BriselRepositionDialog.hpp"

#include <cmath>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/BriselPreviewBadge.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portfolio/RepositionDialogModel.hpp"

namespace kovra {

namespace {

// These colours are functions, so the theme is asked when a widget needs them and not during
// static initialisation.
QColor faint() { return Theme::scaled(Theme::textSecondary(), 0.72); }
QColor line() { return Theme::white(0.06); }
// Also the mark of an amount without a warning: warnsTooBig() compares the input row's outline
// with this colour, so the row must use exactly this one in its normal state.
QColor strongLine() { return Theme::white(0.11); }

// A rounded, filled and outlined panel holding a row or a stack.
class Box : public QWidget {
public:
    // The radius is given unscaled and scaled at paint time, while the padding must arrive already
    // scaled, as padding() returns it.
    Box(QBoxLayout::Direction direction, double radius, QColor fill, QColor stroke, QMargins padding, QWidget* parent)
        : QWidget(parent), radius_(radius), fill_(fill), stroke_(stroke)
    {
        layout_ = new QBoxLayout(direction, this);
        layout_->setContentsMargins(padding);
    }
    // Content is added through this layout, with the box as the parent of the widgets.
    QBoxLayout* box() const { return layout_; }
    QColor stroke() const { return stroke_; }
    void setStroke(const QColor& stroke)
    {
        // render() sets the stroke on every model change, so an equal colour returns without a
        // repaint.
        if (stroke == stroke_) return;
        stroke_ = stroke;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(radius_), fill_, stroke_);
    }

private:
    double radius_;
    QColor fill_;
    QColor stroke_;
    QBoxLayout* layout_;
};

QMargins padding(double horizontal, double vertical)
{
    // QMargins takes left, top, right, bottom: padding(14, 12) gives 14 at the left and right and
    // 12 above and below, each scaled.
    return {Theme::ipx(horizontal), Theme::ipx(vertical), Theme::ipx(horizontal), Theme::ipx(vertical)};
}

// "MAX": a small orange pill, faded while it does nothing.
class MaxButton : public QAbstractButton {
public:
    explicit MaxButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("MAX"));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a click leaves the focus in the amount field, so typing can
        // go on after MAX.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        QFontMetricsF metrics(labelFont());
        // Room for the text plus 10 px on each side, and 4 px above and below. Rounding up keeps
        // the text from being cut: at scale 1 a text 25.3 px wide gives 45.3, so the button is 46
        // wide.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + Theme::px(20))),
                static_cast<int>(std::ceil(metrics.height() + Theme::px(8)))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Disabled wins over pressed: 0.45 when disabled, 0.8 while held down, else full strength.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.45);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(8), Theme::scaled(Theme::orange(), 0.1),
                                 Theme::scaled(Theme::orange(), 0.3));
        painter.setFont(labelFont());
        painter.setPen(Theme::orange());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Shared by sizeHint() and paintEvent(), so the size is measured with the font that is drawn.
    static QFont labelFont() { return Theme::font(11.5, Theme::Weight::semibold); }
};

// The "×" in the header.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("\u00D7"));
        // The text is a multiplication sign, which would be read out as such without this name.
        setAccessibleName(QStringLiteral("Close"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(Theme::ipx(24), Theme::ipx(24));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (!isEnabled()) painter.setOpacity(0.4);
        painter.setFont(Theme::font(20));
        painter.setPen(isDown() || underMouse() ? Theme::textSecondary() : faint());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A caption followed by its value in the mono font.
QLabel* addLine(QBoxLayout* into, QWidget* parent, const QString& caption, double size, const QColor& captionColour,
                const QColor& valueColour)
{
    auto* row = new QHBoxLayout;
    // No spacing, because the captions passed in end with a colon and a space of their own.
    row->setSpacing(0);
    row->addWidget(makeLabel(caption, Theme::font(size), captionColour, parent));
    auto* value = makeLabel({}, Theme::monoFont(size), valueColour, parent);
    row->addWidget(value);
    row->addStretch(1);
    into->addLayout(row);
    // Only the value is returned, since the caption never changes; the value stays empty until
    // render() fills it.
    return value;
}

} // namespace

BriselRepositionDialog::BriselRepositionDialog(RepositionDialogModel* model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // The dialog takes ownership: the model is deleted with it, so it must come from new and
    // belong to nobody else.
    model_->setParent(this);
    setAccessibleName(QStringLiteral("Reposition into Brisel"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding(24, 24));
    stack->setSpacing(0);
    stack->addLayout(buildHeader());
    stack->addSpacing(Theme::ipx(8));
    stack->addWidget(buildDescription());
    stack->addSpacing(Theme::ipx(18));
    stack->addWidget(buildTotal());
    stack->addSpacing(Theme::ipx(16));
    stack->addWidget(buildForm());
    stack->addWidget(buildQueuedView());
    connectModel();
    render();
    model_->start();
}

// The title, the preview badge and the close button.
QLayout* BriselRepositionDialog::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(8));
    header->addWidget(makeLabel(QStringLiteral("Reposition into Brisel"), Theme::font(17, Theme::Weight::semibold),
                                Theme::textPrimary(), this));
    // Created in any case and shown by render() only while the model reports preview data.
    badge_ = new BriselPreviewBadge(this);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    close_ = new CloseButton(this);
    header->addWidget(close_, 0, Qt::AlignTop);
    return header;
}

QWidget* BriselRepositionDialog::buildDescription()
{
    QLabel* description = RichText::label(this);
    // The name is a run of its own so that it can stand out in the primary colour; the other two
    // runs name no colour.
    RichText::setRuns(description, {{QStringLiteral("Reposition part of your existing Vantri portfolio into the managed Brisel vault. "
                                                    "Your wallet signature confirms this amount is moving into ")},
                                    {QStringLiteral("Brisel"), Theme::textPrimary()},
                                    {QStringLiteral(".")}},
                      3);
    description->setFont(Theme::font(12.5));
    setLabelColour(description, Theme::textSecondary());
    description->setWordWrap(true);
    return description;
}

QWidget* BriselRepositionDialog::buildTotal()
{
    // A child of the dialog and not of form_, so the total stays visible after the form gives way
    // to the queued view.
    auto* totalBox = new Box(QBoxLayout::LeftToRight, 10, Theme::white(0.02), line(), padding(13, 11), this);
    totalBox->box()->addWidget(makeLabel(QStringLiteral("Total portfolio value"), Theme::font(12.5), Theme::textSecondary(), totalBox));
    totalBox->box()->addStretch(1);
    total_ = makeLabel({}, Theme::monoFont(12.5, Theme::Weight::medium), Theme::textPrimary(), totalBox);
    totalBox->box()->addWidget(total_);
    return totalBox;
}

// The amount with its limits, where it goes and who signs, the notice, the error and the button.
QWidget* BriselRepositionDialog::buildForm()
{
    // form_ must be set before anything else here: buildAmountRow(), addDestination() and
    // addMessages() use it as the parent of their widgets.
    form_ = new QWidget(this);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(makeLabel(QStringLiteral("Amount to reposition"), Theme::font(12), faint(), form_));
    form->addSpacing(Theme::ipx(6));
    form->addWidget(buildAmountRow());
    form->addSpacing(Theme::ipx(8));

    auto* balances = new QVBoxLayout;
    balances->setSpacing(Theme::ipx(4));
    available_ = addLine(balances, form_, QStringLiteral("Available to reposition: "), 11.5, faint(), Theme::textSecondary());
    // A widget rather than a bare layout, so that render() can hide the caption and its value in
    // one step.
    alreadyRow_ = new QWidget(form_);
    auto* alreadyLine = new QVBoxLayout(alreadyRow_);
    alreadyLine->setContentsMargins(0, 0, 0, 0);
    already_ = addLine(alreadyLine, alreadyRow_, QStringLiteral("Already in Brisel: "), 11.5, faint(), Theme::textSecondary());
    balances->addWidget(alreadyRow_);
    form->addLayout(balances);
    form->addSpacing(Theme::ipx(16));
    form->addWidget(makeRule(line(), form_));
    addDestination(form);
    addMessages(form);
    // Created without a title; render() sets the title and the enabled state from the model.
    primary_ = new Button(QString(), Button::Kind::primary, form_);
    form->addWidget(primary_);
    return form_;
}

// "$", the amount field and MAX in an outlined row.
QWidget* BriselRepositionDialog::buildAmountRow()
{
    auto* inputRow = new Box(QBoxLayout::LeftToRight, 10, Theme::white(0.02), strongLine(), padding(14, 12), form_);
    // Box is known only inside this file. render() and warnsTooBig() cast this pointer back to Box
    // without a check, so nothing else may be stored here.
    inputRow_ = inputRow;
    inputRow->box()->setSpacing(Theme::ipx(8));
    inputRow->box()->addWidget(makeLabel(QStringLiteral("$"), Theme::font(16), faint(), inputRow));
    amount_ = new QLineEdit(inputRow);
    amount_->setFrame(false);
    amount_->setPlaceholderText(QStringLiteral("0.00"));
    amount_->setFont(Theme::monoFont(18, Theme::Weight::medium));
    amount_->setAccessibleName(QStringLiteral("Amount to reposition"));
    // The row draws the outline and the fill, so the field gives up its frame and background and
    // keeps only its text colours.
    QPalette fieldPalette = amount_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Theme::textPrimary());
    fieldPalette.setColor(QPalette::PlaceholderText, faint());
    amount_->setPalette(fieldPalette);
    amount_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    inputRow->box()->addWidget(amount_, 1);
    max_ = new MaxButton(inputRow);
    inputRow->box()->addWidget(max_, 0, Qt::AlignVCenter);
    return inputRow;
}

// The destination, and the wallet that signs as the message names it: with the amount, all the
// user confirms.
void BriselRepositionDialog::addDestination(QVBoxLayout* form)
{
    auto* destination = new QHBoxLayout;
    destination->setContentsMargins(0, Theme::ipx(10), 0, Theme::ipx(4));
    destination->addWidget(makeLabel(QStringLiteral("Destination \u00B7 Brisel"), Theme::font(12.5), Theme::textSecondary(), form_));
    destination->addStretch(1);
    destination_ = makeLabel({}, Theme::monoFont(12.5), Theme::textPrimary(), form_);
    destination->addWidget(destination_);
    form->addLayout(destination);
    auto* signer = new QHBoxLayout;
    signer->setContentsMargins(0, 0, 0, Theme::ipx(10));
    signer->addWidget(makeLabel(QStringLiteral("Signing wallet"), Theme::font(12.5), Theme::textSecondary(), form_));
    signer->addStretch(1);
    signer_ = makeLabel({}, Theme::monoFont(11.5), Theme::textSecondary(), form_);
    // Lets the user select and copy the address, for example to compare it with the one in the
    // wallet.
    signer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    signer->addWidget(signer_);
    form->addLayout(signer);
}

// The notice and the error box, each shown only with something to say.
void BriselRepositionDialog::addMessages(QVBoxLayout* form)
{
    noticeRow_ = new QWidget(form_);
    auto* noticeHolder = new QVBoxLayout(noticeRow_);
    // The gap below belongs to the holder, so hiding the row removes the 12 px along with the
    // text.
    noticeHolder->setContentsMargins(0, 0, 0, Theme::ipx(12));
    notice_ = makeLabel({}, Theme::font(12), faint(), noticeRow_);
    notice_->setWordWrap(true);
    noticeHolder->addWidget(notice_);
    form->addWidget(noticeRow_);

    // The member is the outer holder with the gap below, which render() shows or hides; the local
    // errorBox inside it is the red panel that is painted.
    errorBox_ = new QWidget(form_);
    auto* errorHolder = new QVBoxLayout(errorBox_);
    errorHolder->setContentsMargins(0, 0, 0, Theme::ipx(12));
    auto* errorBox = new Box(QBoxLayout::TopToBottom, 8, Theme::scaled(Theme::red(), 0.08),
                             Theme::scaled(Theme::red(), 0.25), padding(12, 10), errorBox_);
    errorHolder->addWidget(errorBox);
    error_ = makeLabel({}, Theme::font(12.5), QColor(252, 165, 165), errorBox);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorBox->box()->addWidget(error_);
    form->addWidget(errorBox_);
}

// "Reposition queued" with what happens next, and Done.
QWidget* BriselRepositionDialog::buildQueuedView()
{
    queuedView_ = new QWidget(this);
    auto* queued = new QVBoxLayout(queuedView_);
    queued->setContentsMargins(0, 0, 0, 0);
    queued->setSpacing(0);
    auto* queuedBox = new Box(QBoxLayout::TopToBottom, 12, Theme::scaled(Theme::green(), 0.08),
                              Theme::scaled(Theme::green(), 0.28), padding(16, 16), queuedView_);
    queuedBox->box()->setSpacing(Theme::ipx(6));
    queuedBox->box()->addWidget(makeLabel(QStringLiteral("Reposition queued"), Theme::font(13, Theme::Weight::semibold),
                                          Theme::green(), queuedBox));
    auto* queuedLines = new QVBoxLayout;
    queuedLines->setSpacing(Theme::ipx(4));
    // Filled by render() from the model, while the sentence below it is fixed.
    queued_ = makeLabel({}, Theme::font(12.5), Theme::textSecondary(), queuedBox);
    queued_->setWordWrap(true);
    queuedLines->addWidget(queued_);
    auto* later = makeLabel(QStringLiteral("Your portfolio will update when the vault completes the reposition."),
                            Theme::font(12.5), faint(), queuedBox);
    later->setWordWrap(true);
    queuedLines->addWidget(later);
    queuedBox->box()->addLayout(queuedLines);
    queued->addWidget(queuedBox);
    queued->addSpacing(Theme::ipx(18));
    done_ = new Button(QStringLiteral("Done"), Button::Kind::primary, queuedView_);
    queued->addWidget(done_);
    return queuedView_;
}

// The model's changes render; the field, MAX, the buttons and close go to the model.
void BriselRepositionDialog::connectModel()
{
    connect(model_, &RepositionDialogModel::changed, this, &BriselRepositionDialog::render);
    // The dialog closes only at the model's request: the close button and Done both call the
    // model's close(), and the answer arrives through this signal.
    connect(model_, &RepositionDialogModel::closeRequested, this, [this] { ModalHost::dismissFrom(this); });
    // textEdited reports only the user's edits, so the setText() in render() does not come back
    // here. setAmount() runs first as the argument, and the cursor is placed after it, because
    // setText() would have moved the cursor to the end.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The cleaned text replaces the typed one; the cursor stays after what was typed.
        amount_->setCursorPosition(model_->setAmount(text, amount_->cursorPosition()));
    });
    connect(max_, &QAbstractButton::clicked, model_, &RepositionDialogModel::useMax);
    connect(primary_, &QAbstractButton::clicked, model_, &RepositionDialogModel::submit);
    connect(close_, &QAbstractButton::clicked, model_, &RepositionDialogModel::close);
    connect(done_, &QAbstractButton::clicked, model_, &RepositionDialogModel::close);
}

AppSheet* BriselRepositionDialog::sheet(QWidget* presenter, std::function<RepositionDialogModel*()> makeModel)
{
    // makeModel runs when the sheet builds its content, not when sheet() is called. It must return
    // a new model each time, since each dialog takes ownership of the one it gets, and whatever it
    // captures must still exist at that moment.
    return new AppSheet(
        presenter, [makeModel = std::move(makeModel)] { return new BriselRepositionDialog(makeModel()); },
        QStringLiteral("brisel-reposition"));
}

bool BriselRepositionDialog::warnsTooBig() const
{
    // Reads the warning back from the outline that render() last set: the normal colour means no
    // warning, and any other colour counts as one.
    return static_cast<Box*>(inputRow_)->stroke() != strongLine();
}

QSize BriselRepositionDialog::sizeHint() const
{
    const int width = Theme::ipx(460);
    // The width is fixed, and the wrapped labels need more lines the narrower they are, so the
    // height is asked for at exactly this width. Without such labels the layout's plain hint is
    // enough.
    return {width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height()};
}

void BriselRepositionDialog::render()
{
    const RepositionDialogModel& m = *model_;
    badge_->setVisible(m.previewData());
    total_->setText(m.totalText());
    const bool queued = m.phase() == RepositionDialogModel::Phase::queued;
    // The two calls take opposite values, so exactly one of the views is visible at a time.
    form_->setVisible(!queued);
    queuedView_->setVisible(queued);

    // setText() moves the cursor to the end and clears the undo history even for the same text, so
    // it is called only when the model's amount differs from the field's.
    if (amount_->text() != m.amount()) amount_->setText(m.amount());
    // Nothing more to type once a signed request is on its way or may have been queued.
    const bool settled = m.isSubmitting() || m.isUnanswered();
    // Read-only instead of disabled: the amount can still be selected and copied while it can no
    // longer change.
    amount_->setReadOnly(settled);
    // MAX would change the amount as typing does, so it stops together with the field, whatever
    // the model's own maxEnabled() says.
    max_->setEnabled(m.maxEnabled() && !settled);
    // Set on every pass, so the outline returns to normal as soon as the amount fits again.
    static_cast<Box*>(inputRow_)->setStroke(m.tooBig() ? Theme::scaled(Theme::red(), 0.5) : strongLine());
    available_->setText(m.availableText());
    const auto already = m.alreadyInBriselText();
    // No value hides the whole line, caption included; the empty text set below is then not seen.
    alreadyRow_->setVisible(already.has_value());
    already_->setText(already.value_or(QString()));
    destination_->setText(m.destinationText());
    signer_->setText(m.signerText());
    // A disabled button always says why.
    const auto notice = m.primaryHint();
    noticeRow_->setVisible(notice.has_value());
    notice_->setText(notice.value_or(QString()));
    errorBox_->setVisible(m.error().has_value());
    error_->setText(m.error().value_or(QString()));
    primary_->setText(m.primaryTitle());
    primary_->setEnabled(m.primaryEnabled());
    queued_->setText(m.queuedText());

    // A signed request on its way keeps the dialog open: the backdrop and Escape do nothing.
    ModalHost::setLocked(this, m.isSubmitting());
    // The close button follows canClose(), which the model answers separately from the lock on the
    // backdrop and Escape.
    close_->setEnabled(m.canClose());
    // Rows may have appeared or gone, which changes the height; this makes the surrounding layout
    // ask sizeHint() again.
    updateGeometry();
}

} // namespace kovra

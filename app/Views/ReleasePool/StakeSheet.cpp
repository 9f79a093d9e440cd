/*
 * Builds the four pages of the stake sheet once and then only refills and switches them. User
 * input goes one way, from the widgets into the model's methods, and the model answers with
 * changed(), on which render() copies its whole state back into the labels, fields and buttons. No
 * page keeps state of its own, so a new widget that depends on the model has to be updated in
 * render(). The pages sit in steps_ in the order amount, confirm, result, unknown, and the numeric
 * values of the model's Step must follow that order. Closing is left to whoever listens to
 * closed() or to the model's signals.
 */
#include "Views/ReleasePool/StakeSheet.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/ElidedLabel.hpp"
#include "Kit/KitStyle.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/DepositCards.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"

namespace kovra {

namespace {

// A faint rounded panel (white at 3 %) holding a column.
class FaintPanel : public QWidget {
public:
    // The radius is kept unscaled and goes through Theme::px() at each paint, while the padding is
    // scaled once here. Callers add their rows straight to the public column and may change its
    // spacing, as the result page does.
    FaintPanel(QColor fill, double radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius)
    {
        column = new QVBoxLayout(this);
        const int pad = Theme::ipx(14);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(Theme::ipx(4));
    }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(radius_)), fill_, Qt::transparent);
    }

private:
    QColor fill_;
    double radius_;
};

// The amount row's outline.
class Outline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A stroke is centred on its path, so the half pixel inset keeps the outer half of the
        // line inside the widget instead of being clipped at the edge.
        Paint::fillStroke(painter, Paint::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10)),
                          Qt::transparent, Theme::border());
    }
};

QLabel* secondary(const QString& text, double size, QWidget* parent)
{
    return makeLabel(text, Theme::font(size), Theme::textSecondary(), parent);
}

} // namespace

// The expanding width lets the button fill its column or share a row, while the fixed vertical
// policy makes the height from sizeHint() the height it really gets.
RPStakeButton::RPStakeButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(14, Theme::Weight::semibold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only the drawing. It does not disable the button, so render() sets the enabled state
// beside it.
void RPStakeButton::setBusy(bool busy)
{
    if (busy_ == busy) return;
    busy_ = busy;
    update();
}

QSize RPStakeButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 48 points of side padding also leave room for the 22 points that the busy mark takes in
    // paintEvent(), so turning busy needs no new size hint.
    return QSize(static_cast<int>(metrics.horizontalAdvance(text()) + Theme::px(48)),
                 static_cast<int>(std::ceil(metrics.height() + Theme::px(24))));
}

void RPStakeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is set on the painter before anything is drawn, so fill, mark and text of a
    // disabled button fade together.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    QColor fill = Theme::Pool::orange();
    fill.setAlphaF(isDown() ? 0.85 : 1.0);
    Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), fill, Qt::transparent);
    painter.setFont(font());
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    // The busy mark takes a 14 point slot and an 8 point gap, and mark and text are centred as one
    // group. At scale 1, with a width of 400 and a text of 100, the text starts at 150 when idle;
    // when busy the mark starts at 139 and the text at 161.
    const double mark = busy_ ? Theme::px(14 + 8) : 0;
    const double x = (width() - textWidth - mark) / 2;
    if (busy_) {
        // A quarter arc stands for the progress indicator.
        QPen pen(Qt::white, Theme::px(2));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double side = Theme::px(12);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. This
        // starts at twelve o'clock and runs 270 degrees, leaving the upper right quarter open.
        painter.drawArc(QRectF(x, (height() - side) / 2, side, side), 90 * 16, 270 * 16);
        painter.setPen(Qt::white);
    }
    // The extra unit of width keeps rounding in the text measurement from clipping the last glyph.
    painter.drawText(QRectF(x + mark, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// The model must not be null here, because the title and several page texts are read from it while
// building. The later checks of model_ only cover a model that is destroyed while the sheet still
// exists.
StakeSheet::StakeSheet(StakeSheetModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("stakeSheet"));
    setFixedWidth(Theme::ipx(480));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(14));
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(model_->title(), Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), this));
    header->addStretch(1);
    close_ = new RPSymbolButton(QStringLiteral("xmark"), 14, false, QStringLiteral("Close"), this);
    header->addWidget(close_);
    column->addLayout(header);
    // Each builder also assigns the member widgets of its page, so all four have to run before the
    // first render(), which touches every page including the hidden ones.
    steps_[0] = amountStep();
    steps_[1] = confirmStep();
    steps_[2] = resultStep();
    steps_[3] = unknownStep();
    for (QWidget* step : steps_) column->addWidget(step);

    noticeRow_ = new QWidget(this);
    noticeRow_->setObjectName(QStringLiteral("stakeNotice"));
    noticeRow_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the tinted background and rounded corners are not
    // inherited by the icon and the label inside the row.
    noticeRow_->setStyleSheet(QStringLiteral("#stakeNotice { background: rgba(255,107,107,20); border-radius: %1px; }")
                                  .arg(Theme::ipx(8)));
    auto* noticeLine = new QHBoxLayout(noticeRow_);
    noticeLine->setContentsMargins(Theme::ipx(10), Theme::ipx(10), Theme::ipx(10), Theme::ipx(10));
    noticeLine->setSpacing(Theme::ipx(8));
    auto* mark = new QLabel(noticeRow_);
    mark->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle"), Theme::Pool::errorText(), Theme::px(12.5), false,
                                    devicePixelRatioF()));
    noticeLine->addWidget(mark, 0, Qt::AlignTop);
    notice_ = makeLabel({}, Theme::font(12.5), Theme::Pool::errorText(), noticeRow_);
    notice_->setWordWrap(true);
    noticeLine->addWidget(notice_, 1);
    // With a vertical maximum the row never grows past its hint, and the stretch below takes any
    // spare height instead.
    noticeRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(noticeRow_);
    column->addStretch(1);

    connect(close_, &QAbstractButton::clicked, this, &StakeSheet::closed);
    // Connected after all widgets exist. The call to render() that follows hides three of the four
    // pages and fills in the texts that were created empty.
    connect(model_, &StakeSheetModel::changed, this, &StakeSheet::render);
    render();
}

// Builds the page where the amount is typed. The checks live in the model; this page only forwards
// edits and presses, and render() shows the verdict in fieldError_ and in the enabled state of the
// Stake button.
QWidget* StakeSheet::amountStep()
{
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    auto* card = new FaintPanel(Theme::white(0.03), 10, step);
    card->column->addWidget(secondary(QStringLiteral("Maximum Stakeable Balance"), 12, card));
    limit_ = makeLabel(model_->limitText(), Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), card);
    card->column->addWidget(limit_);
    column->addWidget(card);
    column->addWidget(secondary(QStringLiteral("Amount to Stake"), 12, step));

    auto* outline = new Outline(step);
    auto* row = new QHBoxLayout(outline);
    row->setContentsMargins(Theme::ipx(12), Theme::ipx(6), Theme::ipx(12), Theme::ipx(6));
    row->setSpacing(Theme::ipx(8));
    // A bare edit: the outline is the field's only frame.
    field_ = new QLineEdit(outline);
    KitStyle::makeBare(*field_);
    field_->setPlaceholderText(QStringLiteral("0.00"));
    field_->setFont(Theme::font(18, Theme::Weight::semibold));
    // Bounds what can be typed or pasted. Whether the text is a valid amount is decided later, in
    // the model's review().
    field_->setMaxLength(64);
    row->addWidget(field_, 1);
    auto* unit = makeLabel(QStringLiteral("Ulvar"), Theme::font(13, Theme::Weight::semibold), Theme::textSecondary(), outline);
    row->addWidget(unit);
    max_ = new Button(QStringLiteral("MAX"), Button::Kind::small, outline);
    max_->setSmallStyle(false, false);
    row->addWidget(max_);
    column->addWidget(outline);

    auto* balanceRow = new QHBoxLayout;
    balanceRow->addWidget(secondary(QStringLiteral("Account Balance: "), 12, step));
    balance_ = makeLabel({}, Theme::font(12, Theme::Weight::semibold), Theme::textPrimary(), step);
    balanceRow->addWidget(balance_);
    balanceRow->addStretch(1);
    address_ = secondary({}, 12, step);
    balanceRow->addWidget(address_);
    balanceRow->setSpacing(0);
    column->addLayout(balanceRow);
    fieldError_ = makeLabel({}, Theme::font(12), Theme::Pool::errorText(), step);
    fieldError_->setWordWrap(true);
    column->addWidget(fieldError_);
    stake_ = new RPStakeButton(QStringLiteral("Stake"), step);
    column->addWidget(stake_);

    // The model is the context object, so the connection goes away with it and the lambda cannot
    // run on a null model_. The field belongs to the sheet, so the captured pointer does not
    // outlive the sheet either.
    connect(field_, &QLineEdit::textChanged, model_, [this](const QString& text) { model_->setAmount(text); });
    connect(max_, &QAbstractButton::clicked, model_, &StakeSheetModel::applyMax);
    connect(stake_, &QAbstractButton::clicked, model_, &StakeSheetModel::review);
    return step;
}

// Builds the page that repeats what will be signed. The amount is filled in by render() from the
// reviewed value, not from the text field.
QWidget* StakeSheet::confirmStep()
{
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(12));
    column->addWidget(secondary(QStringLiteral("You are about to stake"), 12, step), 0, Qt::AlignHCenter);
    confirmAmount_ = makeLabel({}, Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), step);
    column->addWidget(confirmAmount_, 0, Qt::AlignHCenter);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(Theme::ipx(8));
    // This row and the address rows below are filled once and not touched by render(), so they
    // keep showing the values the model had when the sheet was built.
    rows->addWidget(new DepositRow(QStringLiteral("Category"), QString::fromStdString(model_->slot().name), step));
    from_ = new DepositRow(QStringLiteral("From"), model_->shortAddress(), step);
    rows->addWidget(from_);
    auto* deposit = new DepositRow(QStringLiteral("To (deposit)"), model_->depositAddress(), step);
    // Addresses in the face without contextual forms, so "0x" never reads as "0×".
    deposit->valueLabel()->setFont(Theme::addressFont(13, Theme::Weight::semibold));
    from_->valueLabel()->setFont(Theme::addressFont(13, Theme::Weight::semibold));
    rows->addWidget(deposit);
    rows->addWidget(new DepositRow(QStringLiteral("Network fee"), QStringLiteral("auto"), step));
    column->addLayout(rows);
    auto* warning = secondary(QStringLiteral("This signs a transaction with your wallet and submits it to the network. "
                                             "It cannot be undone."),
                              11, step);
    warning->setWordWrap(true);
    column->addWidget(warning);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    back_ = new Button(QStringLiteral("Back"), Button::Kind::small, step);
    back_->setSmallStyle(false, false);
    buttons->addWidget(back_);
    confirm_ = new RPStakeButton(QStringLiteral("Confirm & Stake"), step);
    buttons->addWidget(confirm_, 1);
    column->addLayout(buttons);
    // Both presses go straight to the model, which checks its step and busy state itself, so a
    // late click on either button does nothing.
    connect(back_, &QAbstractButton::clicked, model_, &StakeSheetModel::back);
    connect(confirm_, &QAbstractButton::clicked, model_, &StakeSheetModel::confirm);
    return step;
}

// Builds the success page. Hash, copy button and explorer link are filled or hidden by render(),
// because a successful reply may come without a usable hash.
QWidget* StakeSheet::resultStep()
{
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(12));
    auto* check = new QLabel(step);
    check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Theme::Pool::green(), Theme::px(34), false, devicePixelRatioF()));
    column->addWidget(check, 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Staked Successfully"), Theme::font(17, Theme::Weight::bold),
                                Theme::textPrimary(), step),
                      0, Qt::AlignHCenter);
    stakedAmount_ = makeLabel({}, Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), step);
    column->addWidget(stakedAmount_, 0, Qt::AlignHCenter);
    auto* card = new FaintPanel(Theme::white(0.03), 10, step);
    card->column->setSpacing(Theme::ipx(8));
    card->column->addWidget(secondary(QStringLiteral("Transaction Hash"), 12, card));
    auto* hashRow = new QHBoxLayout;
    hash_ = new ElidedLabel({}, Theme::monoFont(12), Theme::textPrimary(), card);
    hash_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hashRow->addWidget(hash_, 1);
    copy_ = new Button(QStringLiteral("Copy"), Button::Kind::small, card);
    copy_->setSmallStyle(false, false);
    copy_->setSymbol(QStringLiteral("doc.on.doc"));
    copy_->setToolTip(QStringLiteral("Copy"));
    hashRow->addWidget(copy_);
    card->column->addLayout(hashRow);
    explorer_ = new RPLinkButton(QStringLiteral("View on explorer"), card);
    card->column->addWidget(explorer_, 0, Qt::AlignLeft);
    column->addWidget(card);
    done_ = new RPStakeButton(QStringLiteral("Done"), step);
    column->addWidget(done_);
    connect(copy_, &QAbstractButton::clicked, model_, [this] {
        // Copies the model's full hash rather than the label's text, which may be shortened to
        // fit. markCopied() then switches the button text to "Copied" for a while through a
        // render.
        CopyMenu::copyText(model_->txHash());
        model_->markCopied();
    });
    connect(explorer_, &QAbstractButton::clicked, model_, [this] {
        // The address is asked for again at the click, and nothing opens when the model has no
        // valid one.
        if (const auto url = model_->explorerURL()) QDesktopServices::openUrl(QUrl(*url));
    });
    // Goes through the model, which emits staked() from the result step, whereas the cross in the
    // header only emits closed().
    connect(done_, &QAbstractButton::clicked, model_, &StakeSheetModel::done);
    return step;
}

// Builds the page for a submission with an unclear outcome. It offers only Close, with no way back
// to the confirmation, since sending again could stake twice.
QWidget* StakeSheet::unknownStep()
{
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(12));
    column->addWidget(secondary(QStringLiteral("Submitted without an answer"), 12, step), 0, Qt::AlignHCenter);
    unknownAmount_ = makeLabel({}, Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), step);
    column->addWidget(unknownAmount_, 0, Qt::AlignHCenter);
    auto* text = secondary(QStringLiteral("The signed transfer reached the network's door but no answer came back. Close this "
                                          "sheet: your stakes are read again so you can see whether it went through."),
                           12, step);
    text->setWordWrap(true);
    column->addWidget(text);
    unknownClose_ = new RPStakeButton(QStringLiteral("Close"), step);
    column->addWidget(unknownClose_);
    connect(unknownClose_, &QAbstractButton::clicked, this, &StakeSheet::closed);
    return step;
}

// Brings every page up to date with the model, hidden ones included, so switching pages needs no
// extra work. It runs on each changed() and must stay free of model changes, apart from the echo
// of the text field described below.
void StakeSheet::render()
{
    if (!model_) return;
    const StakeSheetModel& m = *model_;
    const int current = static_cast<int>(m.step());
    // Layouts skip hidden widgets, so only the current page takes up space.
    for (int i = 0; i < 4; ++i) steps_[i]->setVisible(i == current);

    // Writing only on a difference keeps the cursor in place during normal typing and ends the
    // loop through textChanged. Typing "1a2" makes the model keep "12"; the field is set to "12",
    // which calls setAmount() again, and that call returns because nothing differs.
    if (field_->text() != m.amount()) field_->setText(m.amount());
    field_->setEnabled(!m.busy());
    // Input is shut while a submission runs, matching setAmount() and applyMax(), which ignore
    // calls in that state.
    max_->setEnabled(m.canMax() && !m.busy());
    limit_->setText(m.limitText());
    balance_->setText(m.balanceText());
    address_->setText(QStringLiteral("Address: ") + m.shortAddress());
    const auto error = m.fieldError();
    fieldError_->setVisible(error.has_value());
    fieldError_->setText(error.value_or(QString()));
    stake_->setEnabled(m.canReview());

    confirmAmount_->setText(m.reviewedText());
    back_->setEnabled(!m.busy());
    // Disabling, the busy mark and the "Signing…" text all follow the same flag, so a failed
    // submission gives the button back with its usual text.
    confirm_->setEnabled(!m.busy());
    confirm_->setBusy(m.busy());
    confirm_->setText(m.busy() ? QStringLiteral("Signing…") : QStringLiteral("Confirm & Stake"));

    stakedAmount_->setText(m.reviewedText());
    hash_->setFullText(m.shownHash());
    // Tests the raw hash, while the link below has stricter rules, so a hash of unexpected form
    // can still be copied although it gets no link.
    copy_->setVisible(!m.txHash().isEmpty());
    copy_->setText(m.copied() ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    explorer_->setVisible(m.explorerURL().has_value());
    unknownAmount_->setText(m.reviewedText());

    // The success page never shows a notice; the other three share this one row beneath them.
    const bool showsNotice = m.notice() && m.step() != StakeSheetModel::Step::result;
    noticeRow_->setVisible(showsNotice);
    notice_->setText(m.notice().value_or(QString()));
    // Set on every render, so the lock is released by the same changed() that reports the end of
    // the submission, whether it succeeded or failed.
    ModalHost::setLocked(this, m.busy());
    // Comes last, since the height depends on the page, texts and notice chosen above. The width
    // stays fixed.
    adjustSize();
}

} // namespace kovra

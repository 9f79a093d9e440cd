/*
 * Builds the widgets that fit the question's type and links them to the answer through two
 * callbacks. A click or edit takes a copy of the answer from current(), changes one field and
 * passes the copy to write_. The buttons and cards do not mark themselves when clicked: they
 * change when refresh() runs, so the owner has to call it after storing an answer. Refreshing
 * writes nothing back, since the button and card setters emit no signal and the editor is silenced
 * while its text is replaced.
 */
#include "Views/Support/QuestionInput.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

const QColor darkText(8, 9, 12);

// Keeps the alpha, which QColor::name() drops by default. White with alpha 10 becomes
// rgba(255,255,255,10).
QString cssColour(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

} // namespace

ScaleButton::ScaleButton(int number, QWidget* parent) : QAbstractButton(parent), number_(number)
{
    setText(QString::number(number));
    setFixedSize(Theme::ipx(36), Theme::ipx(34));
    setCursor(Qt::PointingHandCursor);
    // The name repeats from one question to the next, so look it up within a single QuestionInput.
    setObjectName(QStringLiteral("scale-%1").arg(number));
}

// A flag of its own, apart from QAbstractButton's checked state: the button is not checkable, so a
// click alone never changes its look.
void ScaleButton::setSelected(bool selected)
{
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void ScaleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), selected_ ? Theme::Portal::orange() : Theme::white(0.05),
                             Qt::transparent);
    // Dark on the orange fill, the normal light text otherwise.
    painter.setPen(selected_ ? darkText : Theme::textPrimary());
    painter.setFont(Theme::font(13, Theme::Weight::semibold));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

OptionCard::OptionCard(const QString& option, bool radio, QWidget* parent) : QAbstractButton(parent), radio_(radio)
{
    setText(option);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(13.5));
}

// Hides the non-virtual QAbstractButton::setChecked(), so a call through a base pointer would not
// reach this flag or the painting that depends on it.
void OptionCard::setChecked(bool checked)
{
    if (checked_ == checked) return;
    checked_ = checked;
    update();
}

QSize OptionCard::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Left margin 12, glyph column 18, gap 10 and right margin 12 make 52 beside the text. The
    // height is at least 18 + 20 = 38, and the fixed vertical policy holds the card to it.
    return {Theme::ipx(12 + 18 + 10 + 12) + metrics.horizontalAdvance(text()),
            std::max(metrics.height(), Theme::ipx(18)) + Theme::ipx(20)};
}

void OptionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so an outline centred on this edge is not cut off by the
    // widget's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = Theme::Portal::orange();
    tint.setAlphaF(checked_ ? 0.08 : 0);
    QColor outline = Theme::Portal::orange();
    outline.setAlphaF(0.4);
    Paint::fillStrokeRounded(painter, box, Theme::px(10), checked_ ? tint : Theme::white(0.03),
                             checked_ ? outline : Theme::border());
    // The glyph: a ring with a dot (radio) or a rounded square with a tick (check box).
    const double side = Theme::px(16);
    // Centred vertically, so it stays level with the label if the card grows taller.
    const QRectF glyph(Theme::px(12), (height() - side) / 2, side, side);
    const QColor colour = checked_ ? Theme::Portal::orange() : Theme::textSecondary();
    painter.setPen(QPen(colour, Theme::px(1.5)));
    painter.setBrush(Qt::NoBrush);
    if (radio_) {
        painter.drawEllipse(glyph.adjusted(1, 1, -1, -1));
        if (checked_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // The two radii are a quarter of the side, so the dot is half as wide as the glyph's
            // square.
            painter.drawEllipse(glyph.center(), side * 0.25, side * 0.25);
        }
    } else if (checked_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(glyph.adjusted(1, 1, -1, -1), Theme::px(3), Theme::px(3));
        painter.setPen(QPen(darkText, Theme::px(1.8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The points are fractions of the glyph's side, so the tick scales with it.
        const QPointF tick[] = {{glyph.left() + side * 0.27, glyph.top() + side * 0.52},
                                {glyph.left() + side * 0.44, glyph.top() + side * 0.69},
                                {glyph.left() + side * 0.74, glyph.top() + side * 0.34}};
        painter.drawPolyline(tick, 3);
    } else {
        painter.drawRoundedRect(glyph.adjusted(1, 1, -1, -1), Theme::px(3), Theme::px(3));
    }
    painter.setPen(Theme::textPrimary());
    painter.setFont(font());
    // The 22 is the gap of 10 plus the right margin of 12. With unscaled sizes and a card 300
    // wide, the glyph ends at 28, the label starts at 38 and is 250 wide, which leaves 12 free.
    const QRectF label(glyph.right() + Theme::px(10), 0, width() - glyph.right() - Theme::px(22), height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

SurveyEditor::SurveyEditor(const QString& placeholder, double height, QWidget* parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(placeholder);
    setFixedHeight(Theme::ipx(height));
    setFont(Theme::font(13.5));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: %3px; "
                                 "padding: %4px; color: %5; }")
                      .arg(cssColour(Theme::white(0.04)), cssColour(Theme::border()))
                      .arg(Theme::ipx(10))
                      .arg(Theme::ipx(6))
                      .arg(cssColour(Theme::textPrimary())));
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, Theme::textSecondary());
    setPalette(colours);
}

// Hides QWidget::show(), so making the editor visible through this type needs setVisible(true) or
// the qualified base call.
void SurveyEditor::show(const QString& text)
{
    // Typing writes the answer, and a refresh then brings the same text back; replacing it would
    // also wipe the undo history.
    if (toPlainText() == text) return;
    // Showing the answer is no edit of it.
    const QSignalBlocker quiet(this);
    setPlainText(text);
}

const QString QuestionInput::placeholder = QStringLiteral("Your answer…");

double QuestionInput::legendWidth(int count)
{
    // 42 is a button of 36 plus the gap of 6. Five numbers give 210, so the minimum of 300
    // applies; eleven give 462.
    return std::max(300.0, 42.0 * count);
}

// Both callbacks must be callable: read_ already runs inside this constructor, through refresh().
QuestionInput::QuestionInput(const Json& question, Read read, Write write, QWidget* parent)
    : QWidget(parent), type_(JS::string(question.isObject() ? question.find("question_type") : nullptr)),
      options_(FeedbackForm::options(question)), read_(std::move(read)), write_(std::move(write))
{
    // Must come before the build calls, which add their rows to layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(6));
    if (type_ == FeedbackForm::scale15) {
        buildScale(1, 5, QStringLiteral("1 — strongly disagree"), QStringLiteral("5 — strongly agree"));
    } else if (type_ == FeedbackForm::nps010) {
        buildScale(0, 10, QStringLiteral("0 — not at all likely"), QStringLiteral("10 — extremely likely"));
    } else if (type_ == FeedbackForm::singleSelect || type_ == FeedbackForm::multiSelect) {
        buildChoices(type_ == FeedbackForm::singleSelect);
    } else if (type_ == FeedbackForm::freeText) {
        // Created without a parent; adding it to the column makes this widget its owner.
        editor_ = new SurveyEditor(placeholder, 80);
        column->addWidget(editor_);
        connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
            FeedbackForm::Value value = current();
            const std::string text = editor_->toPlainText().toStdString();
            value.text = text;
            write_(std::move(value));
        });
    }
    // Shows an answer that already exists. The edit handler is connected by now, but show() blocks
    // its signal, so nothing is written.
    refresh();
}

// Returns a copy that the caller may change freely. A null answer becomes an empty value, so the
// first click on an unanswered question needs no special case.
FeedbackForm::Value QuestionInput::current() const
{
    const FeedbackForm::Value* value = read_();
    return value ? *value : FeedbackForm::Value{};
}

void QuestionInput::buildScale(int low, int high, const QString& lowText, const QString& highText)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(6));
    for (int number = low; number <= high; ++number) {
        auto* button = new ScaleButton(number);
        connect(button, &QAbstractButton::clicked, this, [this, number] {
            FeedbackForm::Value value = current();
            // Clicking the selected number again writes the same number; a rating can be changed
            // here but not taken back.
            value.scale = number;
            write_(std::move(value));
        });
        scale_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    // QLayout itself has no addLayout(). The cast holds because the constructor installs a
    // QVBoxLayout first.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    legend_ = new QWidget;
    legend_->setObjectName(QStringLiteral("legend"));
    // Both ends count: 0 to 10 is eleven numbers, hence 462 wide, close to the 456 of the button
    // row above.
    legend_->setFixedWidth(Theme::ipx(legendWidth(high - low + 1)));
    auto* ends = new QHBoxLayout(legend_);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->addWidget(makeLabel(lowText, Theme::font(11.5), Theme::textSecondary()));
    ends->addStretch(1);
    ends->addWidget(makeLabel(highText, Theme::font(11.5), Theme::textSecondary()));
    layout()->addWidget(legend_);
}

// Adds one card per option in the same order, because refresh() pairs cards_[i] with options_[i].
void QuestionInput::buildChoices(bool radio)
{
    for (const std::string& option : options_) {
        auto* card = new OptionCard(QString::fromStdString(option), radio);
        connect(card, &QAbstractButton::clicked, this, [this, option, radio] {
            if (radio) {
                FeedbackForm::Value value = current();
                // Replaces the whole selection, so a single choice never stores more than the
                // clicked option.
                value.selected = {option};
                write_(std::move(value));
            } else {
                toggle(option);
            }
        });
        cards_.push_back(card);
        layout()->addWidget(card);
    }
}

// Removing takes out each copy of the option; adding appends it and then thins the whole list.
// From {B, A, B}, toggling B gives {A}, while toggling C gives {B, A, C}.
void QuestionInput::toggle(const std::string& option)
{
    FeedbackForm::Value value = current();
    auto& selected = value.selected;
    if (std::find(selected.begin(), selected.end(), option) != selected.end()) {
        selected.erase(std::remove(selected.begin(), selected.end(), option), selected.end());
    } else {
        selected.push_back(option);
        // Repeats go, each text keeping its first place.
        std::vector<std::string> distinct;
        for (const std::string& text : selected)
            if (std::find(distinct.begin(), distinct.end(), text) == distinct.end()) distinct.push_back(text);
        selected = std::move(distinct);
    }
    write_(std::move(value));
}

void QuestionInput::refresh()
{
    const FeedbackForm::Value value = current();
    // Tests for presence before comparing, since 0 is a real answer on the scale from 0 to 10 and
    // must differ from no answer.
    for (ScaleButton* button : scale_) button->setSelected(value.scale && *value.scale == button->number());
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const std::string& option = options_[i];
        // A single choice looks at the first stored text alone. With {A, B} stored, radio cards
        // mark A, while check boxes mark both.
        const bool checked = type_ == FeedbackForm::singleSelect
                                 ? !value.selected.empty() && value.selected.front() == option
                                 : std::find(value.selected.begin(), value.selected.end(), option) != value.selected.end();
        cards_[i]->setChecked(checked);
    }
    // Null for the other question types.
    if (editor_) editor_->show(QString::fromStdString(value.text));
}

} // namespace kovra

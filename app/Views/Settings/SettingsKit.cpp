/*
 * Lays out the shared frame of the settings pages and paints the parts of their lists.
 * SettingsPage places itself inside the view it is given: the view's layout holds a canvas,
 * wrapped in a scroll area unless a snapshot is drawn, and the canvas holds the column that
 * callers fill through content(). The title and the password field pass on the signals of their
 * inner widgets, so callers connect to the outer one.
 */
#include "Views/Settings/SettingsKit.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

SettingsPage::SettingsPage(QWidget* view, bool snapshot) : QWidget(nullptr), scrolls_(!snapshot)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new QWidget;
    auto* column = new QVBoxLayout(canvas);
    column->setContentsMargins(0, 0, 0, Theme::ipx(24));
    // The column is at most 760 wide and leading; the rest of the width stays empty.
    auto* row = new QHBoxLayout;
    setMaximumWidth(Theme::ipx(maxWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(Theme::ipx(16));
    // This widget starts without a parent. The canvas adopts it when the row joins the column's
    // layout, and the canvas then goes into the view, so the page is deleted with the view.
    row->addWidget(this, 1, Qt::AlignTop);
    row->addStretch(0);
    column->addLayout(row);
    // Keeps a short page at the top of a taller window.
    column->addStretch(1);
    // A snapshot puts the canvas straight into the view, so no scroll area clips it or adds a bar.
    if (snapshot) {
        outer->addWidget(canvas, 1);
        return;
    }
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so wrapped labels break to fit; the horizontal bar
    // can therefore stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(canvas);
    // setWidget turns the canvas's background on; the page sits on the window's gradient instead.
    canvas->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

SettingsTitle::SettingsTitle(const QString& title, const std::optional<QString>& subtitle, bool withBack, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(6));
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Theme::ipx(12));
    if (withBack) {
        auto* arrow = new ArrowBackButton(this);
        arrow->setObjectName(QStringLiteral("back"));
        connect(arrow, &QAbstractButton::clicked, this, &SettingsTitle::back);
        heading->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    title_ = makeLabel(title, Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), this);
    heading->addWidget(title_, 1, Qt::AlignVCenter);
    stack->addLayout(heading);
    // Without a subtitle no label is added, so no gap is left under the heading.
    if (subtitle) {
        QLabel* line = makeLabel(*subtitle, Theme::font(13), Theme::textSecondary(), this);
        line->setObjectName(QStringLiteral("subtitle"));
        line->setWordWrap(true);
        stack->addWidget(line);
    }
}

RevealPasswordField::RevealPasswordField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), input_(new InputField(placeholder, true, this)), toggle_(new Button(QStringLiteral("Show"), Button::Kind::small, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(input_, 1, Qt::AlignVCenter);
    toggle_->setObjectName(QStringLiteral("showPassword"));
    toggle_->setSymbol(QStringLiteral("eye"));
    toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    // Focus given to this widget goes on to the input, so callers need not reach inside.
    setFocusProxy(input_);
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setShown(!shown_); });
    connect(input_, &InputField::textChanged, this, &RevealPasswordField::textChanged);
    connect(input_, &InputField::submitted, this, &RevealPasswordField::submitted);
}

QString RevealPasswordField::text() const { return input_->text(); }

void RevealPasswordField::setText(const QString& text)
{
    // Equal text is left alone, so writing back what textChanged() has just reported does not
    // disturb the typing or start another round.
    if (input_->text() != text) input_->setText(text);
}

// Keeps the flag, the echo mode and the button in step, and leaves the text as it is. The button
// names the next action: shown text offers "Hide". The constructor sets the hidden look without
// calling this, so its label and symbol have to match the false case here.
void RevealPasswordField::setShown(bool shown)
{
    shown_ = shown;
    input_->edit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    toggle_->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    toggle_->setSymbol(shown ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
}

InitialDisc::InitialDisc(const QString& initial) : initial_(initial) { setFixedSize(Theme::ipx(38), Theme::ipx(38)); }

void InitialDisc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::orange();
    fill.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    // The pen was switched off to draw the disc without an outline. It has to be set again,
    // because drawText() draws with the pen.
    painter.setPen(Theme::textPrimary());
    painter.setFont(Theme::font(15, Theme::Weight::bold));
    painter.drawText(rect(), Qt::AlignCenter, initial_);
}

SettingsListRow::SettingsListRow(const QString& initial, const QString& name, QLabel* detail)
    : line_(new QHBoxLayout(this))
{
    const int p = Theme::ipx(14);
    line_->setContentsMargins(p, p, p, p);
    line_->setSpacing(Theme::ipx(12));
    line_->addWidget(new InitialDisc(initial), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(2));
    texts->addWidget(makeLabel(name, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary()));
    texts->addWidget(detail);
    // The texts take the spare width, so whatever a subclass adds on line() sits at the right
    // edge.
    line_->addLayout(texts, 1);
}

void SettingsListRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), Theme::surface(),
                             Theme::border());
}

} // namespace kovra

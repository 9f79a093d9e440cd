/*
 * Builds the surfaces, headings, placeholders and scrolling column that pages are put together
 * from, plus small helpers for labels, rules and emptying layouts. The glass widgets share one
 * base that paints the surface and holds a vertical stack; the derived constructors only choose
 * its measures and, for the empty state, fill it. A screen starts with a scrolling page placed in
 * its view, then adds a heading and its own widgets to the column. A press on the heading's arrow
 * travels outwards as a signal for the screen to handle. Measures pass through Theme's scaling
 * before they reach Qt.
 */
#include "Kit/PageKit.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "Kit/Button.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so QLabel never runs its rich-text detection on it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Changes the same palette role that makeLabel sets. palette() hands out a read-only reference, so
// the edited copy has to be set again to take effect.
void setLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QWidget* makeRule(const QColor& colour, QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // A bare QWidget paints nothing itself; this makes Qt fill it with the palette's Window colour
    // set below.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, colour);
    rule->setPalette(palette);
    return rule;
}

void clearLayout(QLayout* layout)
{
    // takeAt(0) moves the remaining items down, so index 0 is the next one until it returns null
    // for an empty layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            // A nested layout owns none of its widgets: they are the page's children and would stay
            // on screen, drawn under the new ones.
            clearLayout(child);
        }
        // takeAt gave up ownership of the item. For a widget this frees only the layout's wrapper;
        // for a nested layout the item is that layout itself, so it must be emptied first.
        delete item;
    }
}

GlassFrame::GlassFrame(double radius, bool elevated, double padding, double spacing, QWidget* parent)
    : QWidget(parent), radius_(radius), elevated_(elevated), stack_(new QVBoxLayout(this))
{
    int p = Theme::ipx(padding);
    stack_->setContentsMargins(p, p, p, p);
    stack_->setSpacing(Theme::ipx(spacing));
}

void GlassFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The radius is stored unscaled and scaled at each paint, so radius() returns the value the
    // constructor was given.
    Paint::glass(painter, rect(), Theme::px(radius_), elevated_);
}

Card::Card(QWidget* parent) : GlassFrame(20, true, 28, 16, parent)
{
    setMaximumWidth(Theme::ipx(460));
}

Panel::Panel(double padding, double spacing, QWidget* parent) : GlassFrame(16, true, padding, spacing, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

EmptyCard::EmptyCard(const std::optional<QString>& icon, const QString& title, const std::optional<QString>& message,
                     QWidget* parent)
    : GlassFrame(16, true, 24, 8, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (icon) {
        auto* symbol = new QLabel(this);
        symbol->setPixmap(Symbols::pixmap(*icon, Theme::textSecondary(), Theme::px(22), false, devicePixelRatioF()));
        stack()->addWidget(symbol, 0, Qt::AlignHCenter);
    }
    stack()->addWidget(makeLabel(title, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), this), 0,
                       Qt::AlignHCenter);
    if (message) {
        auto* text = makeLabel(*message, Theme::font(13), Theme::textSecondary(), this);
        // Aligns the text inside the label, not the label inside the stack: the label keeps the
        // full width of the card and wraps there.
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        stack()->addWidget(text);
    }
}

Skeleton::Skeleton(double height, std::optional<double> width, QWidget* parent)
    : QWidget(parent), pulse_(new QVariantAnimation(this))
{
    setFixedHeight(Theme::ipx(height));
    if (width) setFixedWidth(Theme::ipx(*width));
    else setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One way takes 900 ms, so a full pulse from 0.08 to 0.04 and back lasts 1.8 s. The start
    // value equals the initial fill_, so the first paint matches.
    pulse_->setStartValue(0.08);
    pulse_->setEndValue(0.04);
    pulse_->setDuration(900);
    pulse_->setEasingCurve(QEasingCurve::InOutSine);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fill_ = value.toDouble();
        update();
    });
    // Forward then back, forever.
    connect(pulse_, &QVariantAnimation::finished, this, [this] {
        // Turning round avoids the jump from 0.04 to 0.08 that a plain loop would make. finished
        // comes only when a run reaches its end, so stopping the animation from outside does not
        // restart it here.
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        pulse_->start();
    });
    // Only while it can be seen: the wallet home hides its placeholders once loaded, for good.
    new MotionGate(*this, *pulse_);
}

bool Skeleton::pulsing() const
{
    return pulse_->state() == QAbstractAnimation::Running;
}

void Skeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The transparent stroke makes fillStroke skip the outline. rounded() caps the radius at half
    // the shorter side: a bar 100 by 12 with radius 10 gets 6 and becomes a capsule.
    Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), Theme::white(fill_), Qt::transparent);
}

PageTitle::PageTitle(const std::optional<QString>& eyebrow, const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(14));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(2));
    if (eyebrow) texts->addWidget(makeLabel(*eyebrow, Theme::font(12, Theme::Weight::semibold), Theme::orange(), this));
    title_ = makeLabel(title, Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), this);
    texts->addWidget(title_);
    row->addLayout(texts, 1);
}

// Relies on the constructor having installed a QHBoxLayout, which the cast does not check. Index 0
// puts the arrow before the texts; each call inserts another button.
ArrowBackButton* PageTitle::addBackButton()
{
    auto* button = new ArrowBackButton(this);
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, button, 0, Qt::AlignVCenter);
    connect(button, &QAbstractButton::clicked, this, &PageTitle::back);
    return button;
}

ContentPage::ContentPage(double maxWidth, bool centered, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    auto* row = new QHBoxLayout(canvas);
    row->setContentsMargins(Theme::ipx(32), Theme::ipx(44), Theme::ipx(32), Theme::ipx(48));
    row->setSpacing(0);
    column_ = new QWidget(canvas);
    column_->setMaximumWidth(Theme::ipx(maxWidth));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The canvas and the column draw nothing of their own: a page that grows (a list loading more)
    // repaints what it newly shows, not everything in view.
    canvas->setAttribute(Qt::WA_StaticContents);
    column_->setAttribute(Qt::WA_StaticContents);
    content_ = new QVBoxLayout(column_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(Theme::ipx(16));
    // The column takes the width up to its maximum; what is left goes to the sides.
    if (centered) row->addStretch(1);
    // The factor 1000 against 1 gives the column nearly all the width until its maximum stops it.
    // With 1000 available and a maximum of 600, the remaining 400 is split 200 and 200 when
    // centred, or lies wholly on the right otherwise. AlignTop keeps a short column from being
    // stretched down the canvas.
    row->addWidget(column_, 1000, Qt::AlignTop);
    row->addStretch(1);
    // The canvas was created without a parent; the scroll area owns it from here on.
    setWidget(canvas);
    // setWidget turns the canvas's background on; the page column is drawn over what lies behind it.
    canvas->setAutoFillBackground(false);
}

ContentPage* ContentPage::fill(QWidget* view, double maxWidth)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ContentPage(maxWidth, true, view);
    outer->addWidget(page);
    return page;
}

// The heading's back() is not connected here: the caller does that through the returned pointer.
PageTitle* ContentPage::addTitle(const std::optional<QString>& eyebrow, const QString& title)
{
    auto* heading = new PageTitle(eyebrow, title, column_);
    heading->addBackButton();
    content_->addWidget(heading);
    return heading;
}

// Static, so the text can be had without a widget. The step is inserted as given: "4" yields "This
// page arrives in Phase 4 of the native rebuild."
QString PendingPage::message(const QString& step)
{
    return QStringLiteral("This page arrives in Phase ") + step + QStringLiteral(" of the native rebuild.");
}

PendingPage::PendingPage(const QString& path, const QString& step, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(Theme::ipx(8));
    // This stretch and the equal one at the end share the spare height, which keeps the two labels
    // in the vertical middle.
    stack->addStretch(1);
    auto* pathLabel = makeLabel(path, Theme::monoFont(13), Theme::textSecondary(), this);
    pathLabel->setObjectName(QStringLiteral("pendingPath"));
    stack->addWidget(pathLabel, 0, Qt::AlignHCenter);
    auto* text = makeLabel(message(step), Theme::font(13), Theme::textSecondary(), this);
    text->setObjectName(QStringLiteral("pendingMessage"));
    stack->addWidget(text, 0, Qt::AlignHCenter);
    stack->addStretch(1);
}

} // namespace kovra

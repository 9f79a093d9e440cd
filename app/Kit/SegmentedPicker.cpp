/*
 * Shows a row of checkable buttons of which at most one is checked, and reports the user's choice.
 * A click goes through setCurrent(), which updates the stored index and each button's checked
 * state, and is then announced by currentChanged(). Code that calls setCurrent() itself gets the
 * same update without the signal, so a listener can write the value back without a loop. The
 * picker paints the background, and the segments paint themselves on top of it.
 */
#include "Kit/SegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

class Segment : public QAbstractButton {
public:
    Segment(const QString& title, SegmentedPicker::Style style, QWidget* parent) : QAbstractButton(parent), style_(style)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // A capsule segment keeps the width of its title, while a framed one may stretch to fill
        // the row.
        setSizePolicy(capsule() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        QFontMetrics metrics(font());
        if (capsule()) return {metrics.horizontalAdvance(text()) + Theme::ipx(28), metrics.height() + Theme::ipx(12)};
        return {metrics.horizontalAdvance(text()) + Theme::ipx(24), metrics.height() + Theme::ipx(12)};
    }

protected:
    bool capsule() const { return style_ == SegmentedPicker::Style::capsule; }
    // Hides QWidget::font(), which is not virtual, so that sizeHint() measures with the font that
    // paintEvent() draws with; a difference would clip titles or pad them unevenly.
    QFont font() const { return capsule() ? Theme::font(12.5, Theme::Weight::semibold) : Theme::font(13, Theme::Weight::semibold); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (capsule()) {
            const QPainterPath shape = Paint::capsule(QRectF(rect()));
            // Checked is tested before hover, so the chosen segment looks the same under the
            // mouse.
            if (isChecked()) painter.fillPath(shape, Theme::white(0.1));
            else if (underMouse()) painter.fillPath(shape, Theme::white(0.04));
            painter.setFont(font());
            painter.setPen(isChecked() ? Theme::textPrimary() : Theme::textSecondary());
            painter.drawText(rect(), Qt::AlignCenter, text());
            if (hasFocus()) {
                painter.setPen(QPen(Theme::scaled(Theme::orange(), 0.6), 1));
                painter.drawPath(Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
            }
            return;
        }
        if (isChecked())
            Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(8),
                                     Theme::white(0.1), Theme::white(0.06));
        else if (underMouse())
            Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), Theme::white(0.03), Qt::transparent);
        painter.setFont(Theme::font(13, Theme::Weight::semibold));
        painter.setPen(isChecked() ? Theme::textPrimary() : Theme::textSecondary());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(8), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
    }

private:
    SegmentedPicker::Style style_;
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : SegmentedPicker(titles, Style::framed, parent) {}

SegmentedPicker::SegmentedPicker(const QStringList& titles, Style style, QWidget* parent) : QWidget(parent), style_(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    int p = Theme::ipx(3);
    // For the capsule style these margins add up with the segment's own padding: 12 + 2 × 3 gives
    // the 18 points used for the minimum height below.
    row->setContentsMargins(p, p, p, p);
    row->setSpacing(Theme::ipx(2));
    // The capsule's height even without segments.
    if (style_ == Style::capsule) setMinimumHeight(QFontMetrics(Theme::font(12.5, Theme::Weight::semibold)).height() + Theme::ipx(18));
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], style_, this);
        // Matches the initial value of current_, which is 0.
        segment->setChecked(i == 0);
        row->addWidget(segment);
        segments_.push_back(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // A checkable button toggles itself when clicked, so clicking the chosen segment would
            // uncheck it; setCurrent() checks it again. It runs before the signal so that
            // listeners already read the new current(). The signal is also sent when the segment
            // was chosen before.
            setCurrent(i);
            emit currentChanged(i);
        });
    }
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    // The range is checked before the cast, because -1 as an unsigned index would be a huge
    // number.
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedPicker::setCurrent(int index)
{
    // Any index outside the range becomes -1, which equals no `i` in the loop below, so all
    // segments end up unchecked.
    if (index < 0 || index >= count()) index = -1;
    current_ = index;
    for (int i = 0; i < count(); ++i) segments_[static_cast<std::size_t>(i)]->setChecked(i == index);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (style_ == Style::capsule) {
        painter.fillPath(Paint::capsule(QRectF(rect())), Theme::white(0.05));
        return;
    }
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10), Theme::surface(),
                             Theme::border());
}

} // namespace kovra
